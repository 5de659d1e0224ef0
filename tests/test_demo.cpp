// The demonstration program: its 53 lines, and the order-18 pairings over
// F_19(i) for every random point it could draw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "curve_helpers.h"
#include "miller.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

// The order-18 values e_18(P, mP), m = 1 .. 18, repeat with period 9.
const long kE18[] = {17, 4, 11, 16, 6, 7, 5, 9, 1};

// Builds the full output in order: 1 + 18 + 1 + 3 + 1 + 9 + 1 + 1 + 18 = 53 lines.
std::vector<std::string> expected_lines() {
    // Multiples of R = (0, 5), which has order 18: mR and (18 - m)R share x and have opposite y,
    // such as 8R = (10, 3) and 10R = (10, 16).
    const char *multiples[] = {"0 5",  "4 6",  "2 4",   "3 6",  "14 3", "12 13", "18 2", "10 3", "6 0",
                               "10 16", "18 17", "12 6", "14 16", "3 13", "2 15", "4 13", "0 14", "O"};
    // The pairing values are successive powers mod 19: 11, 11^2 = 7, 11^3 = 1 here, and the powers
    // of 4 in the next table.
    const char *e3[] = {"11", "7", "1"};
    const char *e9[] = {"4", "16", "7", "9", "17", "11", "6", "5", "1"};
    std::vector<std::string> lines{"Y^2 = X^3 + X + 6 over F_19"};
    for (int i = 1; i <= 18; i++) lines.push_back(std::to_string(i) + "R = " + multiples[i - 1]);
    lines.push_back("P = 12 13");
    for (int j = 1; j <= 3; j++) lines.push_back("e_3(P," + std::to_string(j) + "R) = " + e3[j - 1]);
    lines.push_back("P = 4 6");
    for (int k = 1; k <= 9; k++) lines.push_back("e_9(P," + std::to_string(k) + "P) = " + e9[k - 1]);
    lines.push_back("moving to F_19^2");
    lines.push_back("P = [0 0] [5 0]");
    // The index wraps after nine values, so m = 10 gives 17 again and m = 18 gives 1.
    for (int m = 1; m <= 18; m++)
        lines.push_back("e_18(P," + std::to_string(m) + "P) = [" + std::to_string(kE18[(m - 1) % 9]) + " 0]");
    return lines;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(DemoProgram, WritesTheFiftyThreeLinesAndNothingElse) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char dir[] = "/tmp/vek_demo_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const std::string cmd = std::string("'") + VEK_DEMO_BINARY + "' >" + out + " 2>" + err + " </dev/null";
    int status = std::system(cmd.c_str());
    // The exit code has a meaning only if the process ended normally, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string text;
    for (const std::string &line : expected_lines()) text += line + "\n";
    ASSERT_EQ(expected_lines().size(), 53u);
    EXPECT_EQ(slurp(out), text);
    EXPECT_EQ(slurp(err), "");
    // rmdir removes only an empty directory, so both files go first.
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir);
}

// The stage over F_19(i) with E2, P2 = (0, 5) and a given R2, as the
// program runs it: the values c of e_18(P2, mP2) for m = 1 .. 18.
std::vector<fi_value> e18_values(curve *E2, point *P2, point *R2) {
    field *K = E2->field;
    // Each value is a quotient of two Miller results, at T1 = P2 + R2 and at R2, raised to a final
    // power. Since T1 - R2 = P2, the random point R2 serves as an offset.
    std::vector<fi_value> values;
    owned_point Q2(E2);
    owned_element c(K);
    mpz_t z;
    mpz_init(z);
    for (int m = 1; m <= 18; m++) {
        mpz_set_si(z, m);
        E2->mul(Q2.get(), z, P2);
        owned_point T1(E2), T2(E2);
        owned_element d(K);
        mpz_t e;
        // The final exponent is (19^2 - 1) / 18 = 360 / 18 = 20, which turns the quotient into an
        // 18th root of unity.
        mpz_init_set_ui(e, 20);
        E2->add(T1.get(), P2, R2);
        E2->add(T2.get(), Q2.get(), P2);
        // T2 = (m + 1)P2 is O at m = 17, because P2 has order 18, and O has no coordinates to
        // pass. The other branch uses P2 and 2P2 instead: their difference is -P2, which equals
        // 17P2.
        if (!T2->inf_flag) {
            miller(c.get(), T1.get(), &T2->x, &T2->y, &P2->x, &P2->y, 18);
            miller(d.get(), R2, &T2->x, &T2->y, &P2->x, &P2->y, 18);
        } else {
            owned_point T3(E2);
            E2->dbl(T3.get(), P2);
            miller(c.get(), T1.get(), &P2->x, &P2->y, &T3->x, &T3->y, 18);
            miller(d.get(), R2, &P2->x, &P2->y, &T3->x, &T3->y, 18);
        }
        K->invert(d.get(), d.get());
        K->mul(c.get(), c.get(), d.get());
        K->pow_mpz(c.get(), c.get(), e);
        mpz_clear(e);
        values.push_back(get_fi(c.get()));
    }
    mpz_clear(z);
    return values;
}

// Whatever point the random source yields, the listed lines follow as long
// as its order does not divide 18: 360 of the 395 finite points.
TEST(DemoStage, EveryRandomPointOfOrderNotDividing18GivesTheListedValues) {
    small_curve sc(19, 1, 6);
    field K;
    field_init_fi(&K, &sc.F);
    curve E2;
    cc_init_map_curve(&E2, &sc.E, &K, element_field_to_fi);
    {
        // The inner block ends the lifetime of these points and elements before the curve and
        // field they belong to are cleared.
        owned_point P2(&E2), R2(&E2), T(&E2);
        owned_element zero(&K);
        E2.from_x(P2.get(), zero.get());
        // x = 0 has the two roots 5 and 14, and the stage is defined for (0, 5).
        ASSERT_TRUE((get_fi(&P2->y) == fi_value{5, 0}));

        mpz_t n18;
        mpz_init_set_ui(n18, 18);
        int qualifying = 0, listed = 0;
        const std::vector<fi_point> all = fi_points(19, 1, 6);
        // The curve has 18 points over F_19, hence 396 over F_19(i), and O is not in the list.
        ASSERT_EQ(all.size(), 395u);
        for (const fi_point &r : all) {
            put_fi(R2.get(), r);
            E2.mul(T.get(), n18, R2.get());
            // 18 * R2 differs from O exactly when the order of R2 does not divide 18. Of the 36
            // points that fail this, O is one, which leaves 395 - 35 = 360.
            bool qualifies = !T->inf_flag;
            qualifying += qualifies;
            std::vector<fi_value> got = e18_values(&E2, P2.get(), R2.get());
            bool as_listed = true;
            // One differing value out of the 18 clears the flag for this point; the second
            // coordinate must be 0 too.
            for (int m = 1; m <= 18; m++) as_listed &= got[m - 1] == fi_value{kE18[(m - 1) % 9], 0};
            listed += as_listed;
            // Checks both directions: the other 35 points must also fail to give the full list.
            EXPECT_EQ(as_listed, qualifies) << "R2 = (" << r.x.u << "+" << r.x.v << "i, " << r.y.u << "+"
                                            << r.y.v << "i)";
        }
        EXPECT_EQ(qualifying, 360);
        EXPECT_EQ(listed, 360);
        mpz_clear(n18);
    }
    E2.curve_clear(&E2);
    field_clear(&K);
}

}  // namespace
