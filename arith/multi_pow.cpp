// Products of many powers: Pippenger's buckets for curve groups, products
// of single powers for every other field.
#include "vek/multi_pow.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "../curves/jacobian.h"

namespace vek {
namespace {

// r = prod bases[i]^exps[i] through pow_mpz, mul and invert; r is not a base.
void product_of_powers(element *r, element *bases, mpz_t *exps, int n) {
    field *f = r->field;
    f->set1(r);
    element t;
    element_init(&t, f);
    mpz_t m;
    mpz_init(m);
    for (int i = 0; i < n; i++) {
        if (mpz_sgn(exps[i]) == 0) continue;
        mpz_abs(m, exps[i]);
        f->pow_mpz(&t, &bases[i], m);
        if (mpz_sgn(exps[i]) < 0) f->invert(&t, &t);
        f->mul(r, r, &t);
    }
    mpz_clear(m);
    element_clear(&t);
}

}  // namespace

void element_multi_pow_threads(element *x, element *bases, mpz_t *exps, int n, int threads) {
    field *f = x->field;
    for (int i = 0; i < n; i++) element_check_same("element_multi_pow", x, &bases[i]);
    if (n <= 0) {
        f->set1(x);
        return;
    }
    if (point *r = curve_group_point(x)) {
        std::vector<point *> p(static_cast<size_t>(n));
        std::vector<mpz_srcptr> e(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            p[i] = static_cast<point *>(bases[i].data);
            e[i] = exps[i];
        }
        jac_multi_mul_threads(r, p.data(), e.data(), n, threads);
        return;
    }
    threads = std::max(1, std::min(threads, n));
    std::vector<element> part(static_cast<size_t>(threads));
    for (element &e : part) element_init(&e, f);
    int chunk = (n + threads - 1) / threads;
    if (threads == 1) {
        product_of_powers(&part[0], bases, exps, n);
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++) {
            int lo = std::min(n, t * chunk), hi = std::min(n, lo + chunk);
            pool.emplace_back(
                [&, t, lo, hi] { product_of_powers(&part[t], bases + lo, exps + lo, hi - lo); });
        }
        for (std::thread &th : pool) th.join();
    }
    for (int t = 1; t < threads; t++) f->mul(&part[0], &part[0], &part[t]);
    f->set(x, &part[0]);
    for (element &e : part) element_clear(&e);
}

void element_multi_pow(element *x, element *bases, mpz_t *exps, int n) {
    element_multi_pow_threads(x, bases, exps, n, 1);
}

}  // namespace vek
