// pairing_product_lines against pairing_product: random pairs of both named
// curves (O on either side included), the lines kept across many products,
// and the supersingular record, which keeps the point and pairs it the
// usual way.
#include <gtest/gtest.h>

#include <vector>

#include "vek/vek.hpp"

using namespace vek;

namespace {

void check_products(const Pairing &P, int rounds) {
    pairing *p = P.raw();
    Rng rng(11);
    for (int n : {0, 1, 2, 3, 9, 10}) {
        for (int round = 0; round < rounds; round++) {
            std::vector<element> a(n), b(n);
            std::vector<pairing_g2_lines> lines(n);
            std::vector<pairing_g2_lines *> at(n);
            for (int i = 0; i < n; i++) {
                element_init(&a[i], p->G1);
                element_init(&b[i], p->G2);
                p->G1->set(&a[i], G1(P.g1() * P.zr(rng.below(P.r()))).raw());
                p->G2->set(&b[i], G2(P.g2() * P.zr(rng.below(P.r()))).raw());
                if (n == 3 && i == 1) p->G1->set1(&a[i]);  // O in G1
                if (n == 3 && i == 2) p->G2->set1(&b[i]);  // O in G2
                pairing_g2_lines_init(&lines[i], &b[i], p);
                at[i] = &lines[i];
            }
            GT want = P.gt_one(), got = P.gt_one();
            pairing_product(want.raw(), a.data(), b.data(), n, p);
            pairing_product_lines(got.raw(), a.data(), at.data(), n, p);
            EXPECT_TRUE(want == got) << P.name() << " n = " << n;
            if (n == 2) {
                // The same lines with other G1 points.
                p->G1->set(&a[0], G1(P.g1() * 7).raw());
                pairing_product(want.raw(), a.data(), b.data(), n, p);
                pairing_product_lines(got.raw(), a.data(), at.data(), n, p);
                EXPECT_TRUE(want == got) << P.name();
                EXPECT_FALSE(want.is_one());
            }
            for (int i = 0; i < n; i++) {
                pairing_g2_lines_clear(&lines[i]);
                element_clear(&b[i]);
                element_clear(&a[i]);
            }
        }
    }
}

TEST(PairingLines, SameProductAsPairingProduct) {
    check_products(Pairing::bn254(), 2);
    check_products(Pairing::bls12_381(), 2);
}

TEST(PairingLines, RecordsWithoutLimbLinesPairTheCopy) {
    const Pairing P = Pairing::supersingular(256, 80);
    check_products(P, 1);
}

}  // namespace
