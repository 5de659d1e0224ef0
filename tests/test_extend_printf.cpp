// element_printf and friends: the element conversion, the conversions handed
// to GMP with arguments of their own types, and the edges of the format.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "counting_field.h"
#include "vek/curve.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"

using namespace vek;
using counting::elem;

namespace {

struct printed {
    int result;
    std::string text;
};

// Runs element_vfprintf into a temporary file and reads back what it wrote.
printed print(const char *format, ...) {
    FILE *fp = tmpfile();
    EXPECT_NE(fp, nullptr);
    va_list args;
    va_start(args, format);
    int n = element_vfprintf(fp, format, args);
    va_end(args);
    rewind(fp);
    std::string s;
    int c;
    while ((c = fgetc(fp)) != EOF) s += static_cast<char>(c);
    fclose(fp);
    return {n, s};
}

class ExtendPrintf : public ::testing::Test {
protected:
    void SetUp() override { counting::init(&f19, 19); }
    void TearDown() override { field_clear(&f19); }
    field f19;
};

void expect_printed(const printed &got, const std::string &want, const char *format) {
    EXPECT_EQ(got.text, want) << "format \"" << format << "\"";
    EXPECT_EQ(got.result, static_cast<int>(want.size())) << "format \"" << format << "\"";
}

}  // namespace

TEST_F(ExtendPrintf, ElementConversionOnStandardOutput) {
    // Over the single-limb F_19 and over the test field.
    field tiny;
    mpz_t p;
    mpz_init_set_ui(p, 19);
    field_init_tiny_fp(&tiny, p);
    mpz_clear(p);
    element five;
    element_init(&five, &tiny);
    tiny.set_si(&five, 5);
    elem eighteen(&f19, 18);

    testing::internal::CaptureStdout();
    int n1 = element_printf("%B\n", &five);
    int n2 = element_printf("%B\n", static_cast<element *>(eighteen));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "5\n18\n");
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(n2, 3);
    element_clear(&five);
    field_clear(&tiny);
}

TEST_F(ExtendPrintf, ElementsAmongOtherConversions) {
    elem a(&f19, 18), b(&f19, 0);
    // Flags and a width before 'B' are ignored; a '*' width still takes its int.
    expect_printed(print("[%B %10B]", static_cast<element *>(a), static_cast<element *>(b)),
                   "[18 0]", "[%B %10B]");
    expect_printed(print("%-*B|%d", 7, static_cast<element *>(a), 42), "18|42", "%-*B|%d");
    expect_printed(print("%d:%B:%s", -3, static_cast<element *>(a), "end"), "-3:18:end",
                   "%d:%B:%s");
}

TEST_F(ExtendPrintf, GmpConversionsAndPlainText) {
    mpz_t z;
    mpz_init_set_str(z, "-123456789012345678901234567890", 10);
    expect_printed(print("%Zd", z), "-123456789012345678901234567890", "%Zd");
    expect_printed(print("modulus = %Zd\n", z), "modulus = -123456789012345678901234567890\n",
                   "modulus = %Zd\n");
    expect_printed(print("%#Zx", z), "-0x18ee90ff6c373e0ee4e3f0ad2", "%#Zx");
    mpz_clear(z);

    expect_printed(print("field %X unknown\n", 255u), "field FF unknown\n", "field %X unknown\n");
    expect_printed(print("no conversion at all"), "no conversion at all", "plain");

    // %m names errno as it was on entry, and takes no argument.
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    errno = ENOENT;
    EXPECT_EQ(element_fprintf(fp, "[%m]%d", 4), 28);
    rewind(fp);
    char buf[64] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, fp), 28u);
    EXPECT_STREQ(buf, "[No such file or directory]4");
    fclose(fp);
    expect_printed(print(""), "", "empty");
}

TEST_F(ExtendPrintf, PercentEscapeAndUnfinishedConversions) {
    const struct {
        const char *format;
        const char *want;
    } cases[] = {
        {"%%", "%"},
        {"100%%", "100%"},
        {"%%d", "%d"},          // the escape takes no argument, so 'd' is text
        {"a%%b%%%%c", "a%b%%c"},
        {"text then %", "text then "},  // a lone '%' at the end drops only itself
        {"%", ""},
        {"abc %-08", "abc "},   // ends inside a conversion: nothing is consumed
        {"abc %l", "abc "},
    };
    for (const auto &c : cases) expect_printed(print(c.format), c.want, c.format);

    // The same after a conversion that did take an argument.
    expect_printed(print("%d%% done %", 7), "7% done ", "%d%% done %");
}

TEST_F(ExtendPrintf, ArgumentsAreReadWithTheTypeOfTheirConversion) {
    // Doubles travel apart from integers on x86-64 and narrow types are
    // promoted: a routine that reads every argument as one word loses them.
    expect_printed(print("%d %f %d", 1, 2.5, 3), "1 2.500000 3", "%d %f %d");
    expect_printed(print("%.2f|%e|%g|%a", 0.125, 1e10, 0.5, 1.0),
                   "0.12|1.000000e+10|0.5|0x1p+0", "%.2f|%e|%g|%a");
    expect_printed(print("%Lf|%d", 1.25L, 9), "1.250000|9", "%Lf|%d");
    expect_printed(print("%F|%8.2F|%LF|%FF", 3.0, 2.0, 1.5L, 0.25), "3.000000|    2.00|1.500000|0.250000F",
                   "%F|%8.2F|%LF|%FF");
    expect_printed(print("%d %ld %lld", -1, -2L, -3LL), "-1 -2 -3", "%d %ld %lld");
    expect_printed(print("%u %lu %llu", 4000000000u, 18446744073709551615ul, 1ull << 63),
                   "4000000000 18446744073709551615 9223372036854775808", "%u %lu %llu");
    expect_printed(print("%zu %zd %jd %ju %td", static_cast<size_t>(1) << 40,
                         static_cast<ptrdiff_t>(-5), static_cast<intmax_t>(-1) << 40,
                         static_cast<uintmax_t>(7), static_cast<ptrdiff_t>(-9)),
                   "1099511627776 -5 -1099511627776 7 -9", "%zu %zd %jd %ju %td");
    expect_printed(print("%hhd %hd %hhu %qd", 300, 70000, 257, -8LL), "44 4464 1 -8",
                   "%hhd %hd %hhu %qd");
    expect_printed(print("%x %lX %o %#x", 255u, 0xABCDEF012345ul, 8u, 16u),
                   "ff ABCDEF012345 10 0x10", "%x %lX %o %#x");
    expect_printed(print("%c%c|%5s|%-4s|%.2s", 'o', 'k', "ab", "cd", "xyz"), "ok|   ab|cd  |xy",
                   "%c%c|%5s|%-4s|%.2s");
    expect_printed(print("%lc%ls", static_cast<wint_t>(L'w'), L"ide"), "wide", "%lc%ls");
    expect_printed(print("%p", reinterpret_cast<void *>(0x1234)), "0x1234", "%p");
    expect_printed(print("%*d|%-*d|%.*f|%.*f", 4, 7, 3, 8, 1, 2.25, -1, 0.5),
                   "   7|8  |2.2|0.500000", "%*d|%-*d|%.*f|%.*f");
}

TEST_F(ExtendPrintf, GmpTypesBesideIntegers) {
    mpq_t q;
    mpq_init(q);
    mpq_set_si(q, -3, 4);
    mpf_t fl;
    mpf_init_set_d(fl, 2.5);
    mp_limb_t limbs[2] = {1, 1};
    expect_printed(print("%Qd %.3Ff %Mx %Nx %d", q, fl, static_cast<mp_limb_t>(~0ul), limbs,
                         static_cast<mp_size_t>(2), 5),
                   "-3/4 2.500 ffffffffffffffff 10000000000000001 5",
                   "%Qd %.3Ff %Mx %Nx %d");
    mpf_clear(fl);
    mpq_clear(q);
}

TEST_F(ExtendPrintf, CountConversionStoresTheTotalSoFar) {
    elem e(&f19, 12);
    int n1 = -1;
    long n2 = -1;
    mpz_t nz;
    mpz_init(nz);
    expect_printed(print("ab%n%B%% %ln%Zn!", &n1, static_cast<element *>(e), &n2, nz), "ab12% !",
                   "ab%n%B%% %ln%Zn!");
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(n2, 6);
    EXPECT_EQ(mpz_get_si(nz), 6);
    mpz_clear(nz);
}

TEST_F(ExtendPrintf, FailedWritesAndUntypedConversionsGiveMinusOne) {
    FILE *ro = fopen("/dev/null", "r");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(element_fprintf(ro, "text"), -1);
    EXPECT_EQ(element_fprintf(ro, "%d", 5), -1);
    EXPECT_EQ(element_fprintf(ro, "%%"), -1);
    fclose(ro);

    // A length that does not fit its conversion names no argument type.
    for (const char *format : {"%Ld", "%hs", "%Zf", "%lp"}) {
        EXPECT_EQ(print(format, 1).result, -1) << format;
    }
}

namespace {

// F_19, F_19(i) and the curve y^2 = x^3 + x + 6 over F_19(i) as a group,
// with one element of each: 3, (3, 0) and the point ((0, 0), (5, 0)).
struct over_f19i {
    field fp, fi, group;
    curve e, e2;
    element x, xi, pt;
    over_f19i() {
        mpz_t p, order, cofac;
        mpz_init_set_ui(p, 19);
        mpz_init_set_ui(order, 396);
        mpz_init_set_ui(cofac, 1);
        field_init_tiny_fp(&fp, p);
        field_init_fi(&fi, &fp);
        element a, b;
        element_init(&a, &fp);
        element_init(&b, &fp);
        fp.set_si(&a, 1);
        fp.set_si(&b, 6);
        curve_init_cc_ab(&e, &a, &b);
        cc_init_map_curve(&e2, &e, &fi, element_field_to_fi);
        field_init_curve_group(&group, &e2, order, cofac);
        element_clear(&a);
        element_clear(&b);
        mpz_clear(p);
        mpz_clear(order);
        mpz_clear(cofac);

        element_init(&x, &fp);
        element_init(&xi, &fi);
        element_init(&pt, &group);
        fp.set_si(&x, 3);
        fi.set_si(&xi, 3);
        point *q = static_cast<point *>(pt.data);
        q->inf_flag = 0;
        fi.set_si(&q->x, 0);
        fi.set_si(&q->y, 5);
    }
    ~over_f19i() {
        element_clear(&pt);
        element_clear(&xi);
        element_clear(&x);
        field_clear(&group);
        e2.curve_clear(&e2);
        e.curve_clear(&e);
        field_clear(&fi);
        field_clear(&fp);
    }
};

}  // namespace

// The result and %n count every byte that came out, the brackets and blanks
// of an extension element or a point included; a width before B changes
// nothing. The same through element_snprintf, whose result is the whole
// length even when the buffer is too short.
TEST(ExtendPrintfCounts, ElementsOfF19F19iAndPointsOverIt) {
    over_f19i k;
    const struct {
        const char *format;
        element *e;
        const char *want;
        int before_n;  // what %n after the element stores
    } cases[] = {
        {"%B%n", &k.x, "3", 1},
        {"%B%n", &k.xi, "[3 0]", 5},
        {"%B%n", &k.pt, "[0 0] [5 0]", 11},
        {"<%8B>%n", &k.xi, "<[3 0]>", 7},
        {"<%-12B>%n", &k.pt, "<[0 0] [5 0]>", 13},
        {"x=%B, %n", &k.xi, "x=[3 0], ", 9},
    };
    for (const auto &c : cases) {
        int n = -1;
        printed got = print(c.format, c.e, &n);
        expect_printed(got, c.want, c.format);
        EXPECT_EQ(n, c.before_n) << c.format;

        const int len = static_cast<int>(strlen(c.want));
        char buf[32];
        n = -1;
        EXPECT_EQ(element_snprintf(buf, sizeof buf, c.format, c.e, &n), len) << c.format;
        EXPECT_STREQ(buf, c.want) << c.format;
        EXPECT_EQ(n, c.before_n) << c.format;
        char small[4] = {'?', '?', '?', '?'};
        EXPECT_EQ(element_snprintf(small, sizeof small, c.format, c.e, &n), len) << c.format;
        EXPECT_EQ(std::string(small), std::string(c.want).substr(0, 3)) << c.format;
        EXPECT_EQ(element_snprintf(nullptr, 0, c.format, c.e, &n), len) << c.format;
    }
    // A %n before the elements counts what precedes it, and two elements add up.
    int n1 = -1, n2 = -1;
    expect_printed(print("a%n%B|%B%n", &n1, &k.xi, &k.pt, &n2), "a[3 0]|[0 0] [5 0]", "two");
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 18);
}

// A stream that refuses every byte: a failed %B or %Zd gives -1 as a failed
// piece of plain text does, on a stream without a buffer to hide it.
TEST(ExtendPrintfCounts, FailedElementAndIntegerWritesGiveMinusOne) {
    over_f19i k;
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);
    mpz_t z;
    mpz_init_set_str(z, "123456789012345678901234567890", 10);
    EXPECT_EQ(element_fprintf(full, "%B", &k.x), -1);
    EXPECT_EQ(element_fprintf(full, "%B", &k.xi), -1);
    EXPECT_EQ(element_fprintf(full, "%B", &k.pt), -1);
    EXPECT_EQ(element_fprintf(full, "%Zd", z), -1);
    mpz_clear(z);
    fclose(full);
}
