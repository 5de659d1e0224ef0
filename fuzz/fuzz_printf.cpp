// element_snprintf and element_fprintf with fuzzed formats. The input
// drives a generator of formats (text, %%, %m and conversions with flags,
// widths, precisions, '*' and length letters, valid and invalid), which
// records the type of every argument its format consumes, so that exactly
// those are passed: the harness itself has no undefined behaviour.
// Properties: the result counts the bytes written (snprintf and fprintf
// agree byte for byte), a trailing %n stores that count and every %n a
// count no larger, a short buffer holds the prefix, and a format with an
// invalid conversion gives -1.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_util.h"

using namespace vek;

namespace {

enum kind { INT, LONG, DOUBLE, STR, MPZ, ELEM, COUNT };

struct arg {
    kind k;
    int i = 0;
    long l = 0;
    double d = 0;
    const char *s = nullptr;
    mpz_ptr z = nullptr;
    element *e = nullptr;
    int *n = nullptr;
};

// Elements of F_19, F_19(i) and of the curve y^2 = x^3 + x + 6 over F_19(i)
// as a group, made once and never released.
struct elements {
    field fp, fi, group;
    curve c, c2;
    element e[3];
    elements() {
        fuzz::Z p("19"), order("396"), cofac("1");
        field_init_tiny_fp(&fp, p);
        field_init_fi(&fi, &fp);
        fuzz::E a(&fp), b(&fp);
        fp.set_si(&a, 1);
        fp.set_si(&b, 6);
        curve_init_cc_ab(&c, &a, &b);
        cc_init_map_curve(&c2, &c, &fi, element_field_to_fi);
        field_init_curve_group(&group, &c2, order, cofac);
        element_init(&e[0], &fp);
        element_init(&e[1], &fi);
        element_init(&e[2], &group);
        fp.set_si(&e[0], 17);
        fi.random(&e[1]);
        group.random(&e[2]);
    }
};

elements &els() {
    static elements *all = new elements;
    return *all;
}

constexpr int max_args = 4;

struct conversion {
    const char *text;  // length letters and the conversion letter
    int type;          // a kind, or -1 for a combination with no argument type
    bool precision;    // takes a precision
    bool flags;        // takes the numeric flags
};

const conversion conversions[] = {
    {"d", INT, true, true},     {"i", INT, true, true},    {"u", INT, true, true},
    {"x", INT, true, true},     {"X", INT, true, true},    {"o", INT, true, true},
    {"hd", INT, true, true},    {"hhu", INT, true, true},  {"c", INT, false, false},
    {"ld", LONG, true, true},   {"lx", LONG, true, true},  {"zu", LONG, true, true},
    {"f", DOUBLE, true, true},  {"e", DOUBLE, true, true}, {"g", DOUBLE, true, true},
    {"a", DOUBLE, true, true},  {"s", STR, true, false},   {"Zd", MPZ, true, true},
    {"Zx", MPZ, true, true},    {"B", ELEM, true, true},   {"n", COUNT, false, false},
    {"Ld", -1, false, false},   {"hs", -1, false, false},  {"Zf", -1, false, false},
    {"lp", -1, false, false},
};

const double doubles[] = {0.0, -1.5, 3.25, 1e300, -2.5e-300, 1.0 / 3.0, 123456789.0};
const char *const strings[] = {"", "abc", "hello, world", "%d%B%n"};

struct generated {
    std::string format;
    std::vector<arg> args;
    bool invalid = false;
};

generated generate(FuzzedDataProvider &in, std::vector<mpz_ptr> &ints, int *counts) {
    generated g;
    int used_counts = 0;
    const int pieces = in.ConsumeIntegralInRange(0, 12);
    for (int piece = 0; piece < pieces && in.remaining_bytes() > 0; piece++) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: {
            std::string t = in.ConsumeRandomLengthString(8);
            for (char ch : t)
                if (ch != '%' && ch != '\0') g.format += ch;
            break;
        }
        case 1: g.format += "%%"; break;
        case 2: g.format += "%m"; break;
        default: {
            const conversion &c = conversions[in.ConsumeIntegralInRange<size_t>(
                0, std::size(conversions) - 1)];
            // Arguments still free: the value's own, then '*' width and precision.
            int room = max_args - static_cast<int>(g.args.size()) - (c.type >= 0 ? 1 : 0);
            if (room < 0) {
                g.format += "%%";
                break;
            }
            std::string conv = "%";
            if (c.flags) {
                for (int k = in.ConsumeIntegralInRange(0, 2); k > 0; k--)
                    conv += "-+ #0"[in.ConsumeIntegralInRange(0, 4)];
            } else if (in.ConsumeBool()) {
                conv += '-';
            }
            std::vector<arg> taken;
            if (c.type != COUNT && c.type >= 0) {
                switch (in.ConsumeIntegralInRange(0, room > 0 ? 2 : 1)) {
                case 1: conv += std::to_string(in.ConsumeIntegralInRange(0, 40)); break;
                case 2: {
                    room--;
                    conv += '*';
                    arg a{INT};
                    a.i = in.ConsumeIntegralInRange(-40, 40);
                    taken.push_back(a);
                    break;
                }
                default: break;
                }
                if (c.precision) {
                    switch (in.ConsumeIntegralInRange(0, room > 0 ? 2 : 1)) {
                    case 1: conv += "." + std::to_string(in.ConsumeIntegralInRange(0, 30)); break;
                    case 2: {
                        conv += ".*";
                        arg a{INT};
                        a.i = in.ConsumeIntegralInRange(-5, 30);
                        taken.push_back(a);
                        break;
                    }
                    default: break;
                    }
                }
            }
            conv += c.text;
            if (c.type < 0) {
                // Nothing after an invalid conversion is read.
                g.invalid = true;
                g.format += conv;
                g.args.insert(g.args.end(), taken.begin(), taken.end());
                return g;
            }
            arg a{static_cast<kind>(c.type)};
            switch (a.k) {
            case INT:
                a.i = c.text[0] == 'c' ? 'a' + in.ConsumeIntegralInRange(0, 25)
                                       : in.ConsumeIntegral<int>();
                break;
            case LONG: a.l = in.ConsumeIntegral<long>(); break;
            case DOUBLE: a.d = doubles[in.ConsumeIntegralInRange<size_t>(0, std::size(doubles) - 1)]; break;
            case STR: a.s = strings[in.ConsumeIntegralInRange<size_t>(0, std::size(strings) - 1)]; break;
            case MPZ: {
                mpz_ptr z = ints[g.args.size() + taken.size()];
                std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 40));
                mpz_import(z, bytes.size(), -1, 1, -1, 0, bytes.data());
                if (in.ConsumeBool()) mpz_neg(z, z);
                a.z = z;
                break;
            }
            case ELEM: a.e = &els().e[in.ConsumeIntegralInRange(0, 2)]; break;
            case COUNT: a.n = &counts[used_counts++]; break;
            }
            taken.push_back(a);
            g.format += conv;
            g.args.insert(g.args.end(), taken.begin(), taken.end());
        }
        }
    }
    return g;
}

// Calls call(a...) with the generated arguments, each with its own type.
// What one format gives: through element_vsnprintf into a large buffer,
// element_vfprintf into memory and element_vsnprintf into cut bytes.
struct outcome {
    const char *format;
    size_t cut;
    int result = -2, streamed_result = -2, small_result = -2;
    std::string text, streamed;
    char small[65];
};

// The three calls share one argument list, copied for each.
void run_all(outcome *o, ...) {
    static char big[1 << 14];
    va_list args, copy;
    va_start(args, o);
    va_copy(copy, args);
    errno = EINVAL;  // what %m writes, the same for every call
    o->result = element_vsnprintf(big, sizeof big, o->format, copy);
    va_end(copy);
    if (o->result >= 0 && static_cast<size_t>(o->result) < sizeof big) o->text = big;
    char *text = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&text, &len);
    FUZZ_CHECK(mem != nullptr);
    va_copy(copy, args);
    errno = EINVAL;
    o->streamed_result = element_vfprintf(mem, o->format, copy);
    va_end(copy);
    std::fclose(mem);
    o->streamed.assign(text, len);
    std::free(text);
    va_copy(copy, args);
    errno = EINVAL;
    o->small_result = element_vsnprintf(o->small, o->cut, o->format, copy);
    va_end(copy);
    va_end(args);
}

// Calls run_all with the generated arguments, each with its own type, and
// the trailing count.
template <typename... A>
void apply(outcome *o, const std::vector<arg> &v, size_t k, int *total, A... a) {
    if constexpr (sizeof...(A) >= max_args) {
        run_all(o, a..., total);
    } else {
        if (k == v.size()) return run_all(o, a..., total);
        const arg &x = v[k];
        switch (x.k) {
        case INT: return apply(o, v, k + 1, total, a..., x.i);
        case LONG: return apply(o, v, k + 1, total, a..., x.l);
        case DOUBLE: return apply(o, v, k + 1, total, a..., x.d);
        case STR: return apply(o, v, k + 1, total, a..., x.s);
        case MPZ: return apply(o, v, k + 1, total, a..., static_cast<mpz_srcptr>(x.z));
        case ELEM: return apply(o, v, k + 1, total, a..., x.e);
        case COUNT: return apply(o, v, k + 1, total, a..., x.n);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<mpz_ptr> ints;
    for (int i = 0; i < max_args; i++) {
        ints.push_back(new __mpz_struct);
        mpz_init(ints.back());
    }
    int counts[max_args];
    generated g = generate(in, ints, counts);
    const size_t cut = in.ConsumeIntegralInRange<size_t>(0, 64);
    // A trailing %n, passed after the generated arguments, stores the total.
    const std::string format = g.format + "%n";

    outcome o;
    o.format = format.c_str();
    o.cut = cut;
    int total = -2;
    for (int &c : counts) c = -1;
    apply(&o, g.args, 0, &total);
    const int r = o.result;

    FUZZ_CHECK(o.streamed_result == r);
    FUZZ_CHECK(o.small_result == r);
    if (g.invalid) {
        FUZZ_CHECK(r == -1);
    } else {
        FUZZ_CHECK(r >= 0 && static_cast<size_t>(r) == o.text.size());
        FUZZ_CHECK(o.streamed == o.text);
        FUZZ_CHECK(total == r);
        for (const arg &a : g.args)
            if (a.k == COUNT) FUZZ_CHECK(*a.n >= 0 && *a.n <= r);
        if (cut > 0) {
            const size_t kept = std::min(cut - 1, static_cast<size_t>(r));
            FUZZ_CHECK(std::strlen(o.small) == kept);
            FUZZ_CHECK(o.text.compare(0, kept, o.small) == 0);
        }
    }
    for (mpz_ptr z : ints) {
        mpz_clear(z);
        delete z;
    }
    return 0;
}
