// PLONK and fflonk verification: the challenges of a Keccak-256 transcript,
// the scalar work in F_r on GMP integers (a few hundred products, next to
// nothing beside the pairings), the point terms of the batched opening as
// one multi-exponentiation over the proof's points plus one over the key's
// fixed points (through the key's table once prepared), and the opening as
// e(-W, [tau]) e(S, [1]) = 1 (over the key's prepared lines).
#include "vek/plonk.h"

#include <gmpxx.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "vek/curve.h"
#include "vek/keccak.h"
#include "vek/multi_pow.h"

namespace vek {

namespace {

// Arithmetic mod r on nonnegative residues.
struct Fr {
    mpz_class r;
    explicit Fr(pairing *p) : r(p->r) {}
    mpz_class mod(const mpz_class &a) const {
        mpz_class out;
        mpz_mod(out.get_mpz_t(), a.get_mpz_t(), r.get_mpz_t());
        return out;
    }
    mpz_class mul(const mpz_class &a, const mpz_class &b) const { return mod(a * b); }
    mpz_class add(const mpz_class &a, const mpz_class &b) const { return mod(a + b); }
    mpz_class sub(const mpz_class &a, const mpz_class &b) const { return mod(a - b); }
    mpz_class pow(const mpz_class &a, unsigned long e) const {
        mpz_class out;
        mpz_powm_ui(out.get_mpz_t(), a.get_mpz_t(), e, r.get_mpz_t());
        return out;
    }
    bool below(const mpz_t a) const { return mpz_sgn(a) >= 0 && mpz_cmp(a, r.get_mpz_t()) < 0; }
};

// Every value replaced by its inverse through one inversion; false (values
// unchanged) when one of them is 0 mod r. prod_inv is the inverse of the
// product of them all.
bool batch_invert(const Fr &F, std::vector<mpz_class *> &v, mpz_class &prod_inv) {
    std::vector<mpz_class> prefix(v.size() + 1);
    prefix[0] = 1;
    for (std::size_t i = 0; i < v.size(); i++) prefix[i + 1] = F.mul(prefix[i], *v[i]);
    mpz_class acc;
    if (mpz_invert(acc.get_mpz_t(), prefix[v.size()].get_mpz_t(), F.r.get_mpz_t()) == 0) return false;
    prod_inv = acc;
    for (std::size_t i = v.size(); i-- > 0;) {
        mpz_class inv = F.mul(acc, prefix[i]);
        acc = F.mul(acc, *v[i]);
        *v[i] = inv;
    }
    return true;
}

// The Fiat-Shamir transcript: bytes absorbed since the last challenge.
class Transcript {
 public:
    explicit Transcript(pairing *p) {
        // The uncompressed G1 form is x || y in the bytes of p.
        element g;
        element_init(&g, p->G1);
        point_len_ = static_cast<std::size_t>(pairing_element_length_in_bytes(&g, 0));
        element_clear(&g);
    }
    void point(const element *e) {
        const std::size_t at = buf_.size();
        buf_.resize(at + point_len_, 0);
        // O is written as zeros, which is what the finite-point form gives
        // for (0, 0) and what the BN254 form is anyway.
        element *m = const_cast<element *>(e);
        if (!m->field->is1(m)) pairing_element_to_bytes(buf_.data() + at, m, 0);
    }
    void scalar(const mpz_class &v) {
        const std::size_t at = buf_.size();
        buf_.resize(at + 32, 0);
        std::size_t count = 0;
        unsigned char tmp[32];
        mpz_export(tmp, &count, 1, 1, 1, 0, v.get_mpz_t());
        std::memcpy(buf_.data() + at + 32 - count, tmp, count);
    }
    mpz_class challenge(const Fr &F) {
        unsigned char h[32];
        keccak256(h, buf_.data(), buf_.size());
        buf_.clear();
        mpz_class v;
        mpz_import(v.get_mpz_t(), 32, 1, 1, 1, 0, h);
        return F.mod(v);
    }

 private:
    std::size_t point_len_;
    std::vector<unsigned char> buf_;
};

bool is_g1(const element *e, pairing *p) {
    element *m = const_cast<element *>(e);
    element g2;
    element_init(&g2, p->G2);
    const bool ok = m->field == p->G1 && pairing_check_inputs(m, &g2, p) == nullptr;
    element_clear(&g2);
    return ok;
}

bool is_g2(const element *e, pairing *p) {
    element *m = const_cast<element *>(e);
    element g1;
    element_init(&g1, p->G1);
    const bool ok = m->field == p->G2 && pairing_check_inputs(&g1, m, p) == nullptr;
    element_clear(&g1);
    return ok;
}

bool is_named(pairing *p, bool bn254_only) {
    const int kind = curve_group_kind_of(p->G1);
    return kind == CURVE_GROUP_BN254_G1 || (!bn254_only && kind == CURVE_GROUP_BLS12_381_G1);
}

// Whether x has order exactly m (m > 1) in F_r^*: x^m = 1 and x^(m/q) != 1
// for the primes q of m given.
bool has_order(const Fr &F, const mpz_class &x, unsigned long m, std::initializer_list<unsigned long> primes) {
    if (F.pow(x, m) != 1) return false;
    for (unsigned long q : primes)
        if (F.pow(x, m / q) == 1) return false;
    return true;
}

// The common checks of a key's numbers; null or the faulty field's name.
const char *check_numbers(const Fr &F, int power, const mpz_t k1, const mpz_t k2, const mpz_t w) {
    const unsigned long two_adicity = mpz_scan1(mpz_class(F.r - 1).get_mpz_t(), 0);
    if (power < 1 || static_cast<unsigned long>(power) > two_adicity || power > 62) return "power";
    if (!F.below(k1)) return "k1";
    if (!F.below(k2)) return "k2";
    if (!F.below(w) || !has_order(F, mpz_class(w), 1UL << power, {2})) return "w";
    return nullptr;
}

// The Lagrange polynomials L_1..L_m of the domain at xi need
// w^(i-1) (xi^n - 1) / (n (xi - w^(i-1))); den[i] = n (xi - w^i).
void lagrange_denominators(const Fr &F, std::vector<mpz_class> &den, std::vector<mpz_class> &wi,
                           const mpz_class &xi, const mpz_class &w, unsigned long n, int m) {
    mpz_class x = 1;
    for (int i = 0; i < m; i++) {
        wi.push_back(x);
        den.push_back(F.mul(n, F.sub(xi, x)));
        x = F.mul(x, w);
    }
}

// out = sum of exps[i] bases[i], the group written multiplicatively.
void sum(element *out, const std::vector<const element *> &bases, const std::vector<mpz_class> &exps,
         pairing *p) {
    const int n = static_cast<int>(bases.size());
    std::vector<element> b(static_cast<std::size_t>(n));
    std::vector<mpz_t> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        element_init(&b[i], p->G1);
        p->G1->set(&b[i], const_cast<element *>(bases[i]));
        mpz_init_set(e[i], exps[i].get_mpz_t());
    }
    element_multi_pow(out, b.data(), e.data(), n);
    for (int i = 0; i < n; i++) {
        mpz_clear(e[i]);
        element_clear(&b[i]);
    }
}

// out = the sum over the key's fixed points (through its table when it has
// one) plus the sum over the proof's points.
void sum_split(element *out, const multi_pow_table *table, const std::vector<const element *> &fixed,
               const std::vector<mpz_class> &fixed_exps, const std::vector<const element *> &var,
               const std::vector<mpz_class> &var_exps, pairing *p) {
    if (!table) {
        std::vector<const element *> bases = fixed;
        bases.insert(bases.end(), var.begin(), var.end());
        std::vector<mpz_class> exps = fixed_exps;
        exps.insert(exps.end(), var_exps.begin(), var_exps.end());
        sum(out, bases, exps, p);
        return;
    }
    const int n = static_cast<int>(fixed.size());
    std::vector<mpz_t> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) mpz_init_set(e[i], fixed_exps[i].get_mpz_t());
    element f;
    element_init(&f, p->G1);
    element_multi_pow_fixed(&f, const_cast<multi_pow_table *>(table), e.data(), n);
    sum(out, var, var_exps, p);
    p->G1->mul(out, out, &f);
    element_clear(&f);
    for (int i = 0; i < n; i++) mpz_clear(e[i]);
}

// tbl = the table of the n points (copied) and G1's generator after them.
void build_table(multi_pow_table *tbl, const std::vector<const element *> &points, pairing *p) {
    const std::size_t n = points.size();
    std::vector<element> b(n + 1);
    for (std::size_t i = 0; i < n; i++) {
        element_init(&b[i], p->G1);
        p->G1->set(&b[i], const_cast<element *>(points[i]));
    }
    element_init(&b[n], p->G1);
    pairing_g1_generator(&b[n], p);
    element_multi_pow_fixed_init(tbl, b.data(), static_cast<int>(n + 1));
    for (element &e : b) element_clear(&e);
}

// e(-w, x2) e(s, G2's generator) = 1, through the key's lines when it has
// them.
bool opening_holds(element *w, element *s, const element *x2, const pairing_g2_lines *lines, pairing *p) {
    element g1[2], g2[2], out;
    for (int i = 0; i < 2; i++) {
        element_init(&g1[i], p->G1);
        element_init(&g2[i], p->G2);
    }
    element_init(&out, p->GT);
    p->G1->invert(&g1[0], w);
    p->G2->set(&g2[0], const_cast<element *>(x2));
    p->G1->set(&g1[1], s);
    pairing_g2_generator(&g2[1], p);
    if (lines) {
        pairing_g2_lines *ls[2] = {const_cast<pairing_g2_lines *>(&lines[0]), const_cast<pairing_g2_lines *>(&lines[1])};
        pairing_product_lines(&out, g1, ls, 2, p);
    } else {
        pairing_product(&out, g1, g2, 2, p);
    }
    const bool ok = p->GT->is1(&out) != 0;
    element_clear(&out);
    for (int i = 0; i < 2; i++) {
        element_clear(&g1[i]);
        element_clear(&g2[i]);
    }
    return ok;
}

// lines = those of x2 and of G2's generator.
void build_lines(pairing_g2_lines *lines, const element *x2, pairing *p) {
    element g;
    element_init(&g, p->G2);
    pairing_g2_generator(&g, p);
    pairing_g2_lines_init(&lines[0], const_cast<element *>(x2), p);
    pairing_g2_lines_init(&lines[1], &g, p);
    element_clear(&g);
}

void unprepare(int *prepared, multi_pow_table *table, pairing_g2_lines *lines) {
    if (!*prepared) return;
    element_multi_pow_fixed_clear(table);
    pairing_g2_lines_clear(&lines[0]);
    pairing_g2_lines_clear(&lines[1]);
    *prepared = 0;
}

}  // namespace

void plonk_vk_init(plonk_vk *vk, pairing *p, int n_public) {
    vk->p = p;
    vk->n_public = n_public;
    vk->power = 0;
    vk->prepared = 0;
    mpz_inits(vk->k1, vk->k2, vk->w, nullptr);
    for (element *e : {&vk->qm, &vk->ql, &vk->qr, &vk->qo, &vk->qc, &vk->s1, &vk->s2, &vk->s3})
        element_init(e, p->G1);
    element_init(&vk->x2, p->G2);
}

void plonk_vk_clear(plonk_vk *vk) {
    unprepare(&vk->prepared, &vk->table, vk->lines);
    element_clear(&vk->x2);
    for (element *e : {&vk->qm, &vk->ql, &vk->qr, &vk->qo, &vk->qc, &vk->s1, &vk->s2, &vk->s3})
        element_clear(e);
    mpz_clears(vk->k1, vk->k2, vk->w, nullptr);
}

void plonk_proof_init(plonk_proof *pf, pairing *p) {
    for (element *e : {&pf->a, &pf->b, &pf->c, &pf->z, &pf->t1, &pf->t2, &pf->t3, &pf->wxi, &pf->wxiw})
        element_init(e, p->G1);
    mpz_inits(pf->eval_a, pf->eval_b, pf->eval_c, pf->eval_s1, pf->eval_s2, pf->eval_zw, nullptr);
}

void plonk_proof_clear(plonk_proof *pf) {
    mpz_clears(pf->eval_a, pf->eval_b, pf->eval_c, pf->eval_s1, pf->eval_s2, pf->eval_zw, nullptr);
    for (element *e : {&pf->a, &pf->b, &pf->c, &pf->z, &pf->t1, &pf->t2, &pf->t3, &pf->wxi, &pf->wxiw})
        element_clear(e);
}

void fflonk_vk_init(fflonk_vk *vk, pairing *p, int n_public) {
    vk->p = p;
    vk->n_public = n_public;
    vk->power = 0;
    vk->prepared = 0;
    mpz_inits(vk->k1, vk->k2, vk->w, vk->w3, vk->w4, vk->w8, vk->wr, nullptr);
    element_init(&vk->c0, p->G1);
    element_init(&vk->x2, p->G2);
}

void fflonk_vk_clear(fflonk_vk *vk) {
    unprepare(&vk->prepared, &vk->table, vk->lines);
    element_clear(&vk->x2);
    element_clear(&vk->c0);
    mpz_clears(vk->k1, vk->k2, vk->w, vk->w3, vk->w4, vk->w8, vk->wr, nullptr);
}

void fflonk_proof_init(fflonk_proof *pf, pairing *p) {
    for (element *e : {&pf->c1, &pf->c2, &pf->w1, &pf->w2}) element_init(e, p->G1);
    for (int i = 0; i < FFLONK_EVALUATIONS; i++) mpz_init(pf->eval[i]);
}

void fflonk_proof_clear(fflonk_proof *pf) {
    for (int i = 0; i < FFLONK_EVALUATIONS; i++) mpz_clear(pf->eval[i]);
    for (element *e : {&pf->c1, &pf->c2, &pf->w1, &pf->w2}) element_clear(e);
}

void plonk_vk_prepare(plonk_vk *vk) {
    unprepare(&vk->prepared, &vk->table, vk->lines);
    build_table(&vk->table, {&vk->qm, &vk->ql, &vk->qr, &vk->qo, &vk->s1, &vk->s2, &vk->s3}, vk->p);
    build_lines(vk->lines, &vk->x2, vk->p);
    vk->prepared = 1;
}

void fflonk_vk_prepare(fflonk_vk *vk) {
    unprepare(&vk->prepared, &vk->table, vk->lines);
    build_table(&vk->table, {}, vk->p);
    build_lines(vk->lines, &vk->x2, vk->p);
    vk->prepared = 1;
}

const char *plonk_vk_check(const plonk_vk *vk) {
    if (!is_named(vk->p, false)) return "curve";
    return check_numbers(Fr(vk->p), vk->power, vk->k1, vk->k2, vk->w);
}

const char *fflonk_vk_check(const fflonk_vk *vk) {
    if (!is_named(vk->p, true)) return "curve";
    const Fr F(vk->p);
    if (const char *bad = check_numbers(F, vk->power, vk->k1, vk->k2, vk->w)) return bad;
    if (!F.below(vk->w3) || !has_order(F, mpz_class(vk->w3), 3, {3})) return "w3";
    if (!F.below(vk->w4) || !has_order(F, mpz_class(vk->w4), 4, {2})) return "w4";
    if (!F.below(vk->w8) || !has_order(F, mpz_class(vk->w8), 8, {2})) return "w8";
    if (!F.below(vk->wr) || F.pow(mpz_class(vk->wr), 3) != mpz_class(vk->w)) return "wr";
    return nullptr;
}

int plonk_verify(const plonk_vk *vk, const plonk_proof *pf, mpz_t *inputs, int n) {
    pairing *p = vk->p;
    if (n != vk->n_public || n < 0 || plonk_vk_check(vk) != nullptr) return 0;
    const Fr F(p);
    for (int i = 0; i < n; i++)
        if (!F.below(inputs[i])) return 0;
    const mpz_srcptr evals[] = {pf->eval_a, pf->eval_b, pf->eval_c, pf->eval_s1, pf->eval_s2, pf->eval_zw};
    for (mpz_srcptr v : evals)
        if (mpz_sgn(v) < 0 || mpz_cmp(v, p->r) >= 0) return 0;
    const element *points[] = {&vk->qm, &vk->ql, &vk->qr, &vk->qo, &vk->qc, &vk->s1, &vk->s2, &vk->s3,
                               &pf->a, &pf->b, &pf->c, &pf->z, &pf->t1, &pf->t2, &pf->t3, &pf->wxi, &pf->wxiw};
    for (const element *e : points)
        if (!is_g1(e, p)) return 0;
    if (!is_g2(&vk->x2, p)) return 0;

    // The challenges.
    Transcript t(p);
    for (int i = 0; i < 8; i++) t.point(points[i]);
    for (int i = 0; i < n; i++) t.scalar(mpz_class(inputs[i]));
    for (const element *e : {&pf->a, &pf->b, &pf->c}) t.point(e);
    const mpz_class beta = t.challenge(F);
    t.scalar(beta);
    const mpz_class gamma = t.challenge(F);
    t.scalar(beta);
    t.scalar(gamma);
    t.point(&pf->z);
    const mpz_class alpha = t.challenge(F);
    t.scalar(alpha);
    for (const element *e : {&pf->t1, &pf->t2, &pf->t3}) t.point(e);
    const mpz_class xi = t.challenge(F);
    const mpz_class a(pf->eval_a), b(pf->eval_b), c(pf->eval_c), s1(pf->eval_s1), s2(pf->eval_s2),
        zw(pf->eval_zw);
    t.scalar(xi);
    for (const mpz_class *v : {&a, &b, &c, &s1, &s2, &zw}) t.scalar(*v);
    mpz_class v[6];
    v[1] = t.challenge(F);
    for (int i = 2; i <= 5; i++) v[i] = F.mul(v[i - 1], v[1]);
    t.point(&pf->wxi);
    t.point(&pf->wxiw);
    const mpz_class u = t.challenge(F);

    // The vanishing polynomial and the Lagrange polynomials at xi.
    const unsigned long size = 1UL << vk->power;
    const mpz_class w(vk->w), k1(vk->k1), k2(vk->k2);
    const mpz_class xin = F.pow(xi, size), zh = F.sub(xin, 1);
    std::vector<mpz_class> den, wi;
    lagrange_denominators(F, den, wi, xi, w, size, n > 1 ? n : 1);
    std::vector<mpz_class *> todo;
    for (mpz_class &d : den) todo.push_back(&d);
    mpz_class ignored;
    if (!batch_invert(F, todo, ignored)) return 0;
    std::vector<mpz_class> L(den.size());
    for (std::size_t i = 0; i < den.size(); i++) L[i] = F.mul(F.mul(wi[i], zh), den[i]);
    mpz_class pi = 0;
    for (int i = 0; i < n; i++) pi = F.sub(pi, F.mul(mpz_class(inputs[i]), L[static_cast<std::size_t>(i)]));

    // r0, the constant part of the linearisation.
    const mpz_class alpha2 = F.mul(alpha, alpha);
    const mpz_class e1 = F.mul(F.add(F.add(a, F.mul(beta, s1)), gamma), F.add(F.add(b, F.mul(beta, s2)), gamma));
    const mpz_class r0 = F.sub(F.sub(pi, F.mul(L[0], alpha2)), F.mul(F.mul(F.mul(alpha, e1), F.add(c, gamma)), zw));

    // [D] + v1 A + ... + v5 S2 - [E] + xi Wxi + u xi w Wxiw: the key's terms
    // and the proof's in a sum each.
    const mpz_class bxi = F.mul(beta, xi);
    const mpz_class z_coef = F.add(
        F.add(F.mul(F.mul(F.mul(F.add(F.add(a, bxi), gamma), F.add(F.add(b, F.mul(bxi, k1)), gamma)),
                          F.add(F.add(c, F.mul(bxi, k2)), gamma)),
                    alpha),
              F.mul(L[0], alpha2)),
        u);
    const mpz_class s3_coef = F.mul(F.mul(F.mul(e1, alpha), beta), zw);
    const mpz_class e = F.add(
        F.add(F.add(F.sub(F.mul(v[1], a), r0), F.mul(v[2], b)), F.add(F.mul(v[3], c), F.mul(v[4], s1))),
        F.add(F.mul(v[5], s2), F.mul(u, zw)));
    element gen, s, wsum;
    element_init(&gen, p->G1);
    element_init(&s, p->G1);
    element_init(&wsum, p->G1);
    pairing_g1_generator(&gen, p);
    sum_split(&s, vk->prepared ? &vk->table : nullptr,
              {&vk->qm, &vk->ql, &vk->qr, &vk->qo, &vk->s1, &vk->s2, &vk->s3, &gen},
              {F.mul(a, b), a, b, c, v[4], v[5], F.sub(0, s3_coef), F.sub(0, e)},
              {&pf->z, &pf->t1, &pf->t2, &pf->t3, &pf->a, &pf->b, &pf->c, &pf->wxi, &pf->wxiw},
              {z_coef, F.sub(0, zh), F.sub(0, F.mul(zh, xin)), F.sub(0, F.mul(zh, F.mul(xin, xin))), v[1], v[2],
               v[3], xi, F.mul(F.mul(u, xi), w)},
              p);
    p->G1->mul(&s, &s, const_cast<element *>(&vk->qc));  // q_C's coefficient is 1
    // Wxi + u Wxiw: one product, which costs less than a sum of two terms.
    mpz_class uu = u;
    p->G1->pow_mpz(&wsum, const_cast<element *>(&pf->wxiw), uu.get_mpz_t());
    p->G1->mul(&wsum, &wsum, const_cast<element *>(&pf->wxi));
    const bool ok = opening_holds(&wsum, &s, &vk->x2, vk->prepared ? vk->lines : nullptr, p);
    element_clear(&wsum);
    element_clear(&s);
    element_clear(&gen);
    return ok ? 1 : 0;
}

int fflonk_verify(const fflonk_vk *vk, const fflonk_proof *pf, mpz_t *inputs, int n) {
    pairing *p = vk->p;
    if (n != vk->n_public || n < 0 || fflonk_vk_check(vk) != nullptr) return 0;
    const Fr F(p);
    for (int i = 0; i < n; i++)
        if (!F.below(inputs[i])) return 0;
    mpz_class ev[FFLONK_EVALUATIONS];
    for (int i = 0; i < FFLONK_EVALUATIONS; i++) {
        if (!F.below(pf->eval[i])) return 0;
        ev[i] = mpz_class(pf->eval[i]);
    }
    for (const element *e : {&vk->c0, &pf->c1, &pf->c2, &pf->w1, &pf->w2})
        if (!is_g1(e, p)) return 0;
    if (!is_g2(&vk->x2, p)) return 0;

    // The challenges; xi is the 24th power of its seed, so that the seed's
    // powers give the roots of the three opening sets without a root taken.
    Transcript t(p);
    t.point(&vk->c0);
    for (int i = 0; i < n; i++) t.scalar(mpz_class(inputs[i]));
    t.point(&pf->c1);
    const mpz_class beta = t.challenge(F);
    t.scalar(beta);
    const mpz_class gamma = t.challenge(F);
    t.scalar(gamma);
    t.point(&pf->c2);
    const mpz_class seed = t.challenge(F);
    t.scalar(seed);
    for (int i = 0; i < FFLONK_INV; i++) t.scalar(ev[i]);
    const mpz_class alpha = t.challenge(F);
    t.scalar(alpha);
    t.point(&pf->w1);
    const mpz_class y = t.challenge(F);

    const unsigned long size = 1UL << vk->power;
    const mpz_class w(vk->w), k1(vk->k1), k2(vk->k2), w3(vk->w3), w4(vk->w4), w8(vk->w8), wr(vk->wr);
    const mpz_class h0 = F.pow(seed, 3), h1 = F.pow(seed, 6), h2 = F.pow(seed, 8), h3 = F.mul(h2, wr);
    const mpz_class xi = F.pow(seed, 24), xiw = F.mul(xi, w);
    const mpz_class zh = F.sub(F.pow(xi, size), 1);

    // The opening sets: S0 the roots of X^8 - xi, S1 of X^4 - xi, S2 of
    // (X^3 - xi)(X^3 - xi w). The prover's inverse covers, for each point s
    // of each set, Z'(s) (y - s), the Lagrange basis's denominator at y.
    std::vector<mpz_class> den;
    mpz_class s = h0;
    for (int k = 0; k < 8; k++, s = F.mul(s, w8)) den.push_back(F.mul(F.mul(8, F.pow(s, 7)), F.sub(y, s)));
    s = h1;
    for (int k = 0; k < 4; k++, s = F.mul(s, w4)) den.push_back(F.mul(F.mul(4, F.pow(s, 3)), F.sub(y, s)));
    const mpz_class gap = F.sub(xi, xiw);
    s = h2;
    for (int k = 0; k < 3; k++, s = F.mul(s, w3))
        den.push_back(F.mul(F.mul(F.mul(3, F.mul(s, s)), gap), F.sub(y, s)));
    s = h3;
    for (int k = 0; k < 3; k++, s = F.mul(s, w3))
        den.push_back(F.mul(F.mul(F.mul(3, F.mul(s, s)), F.sub(0, gap)), F.sub(y, s)));
    const mpz_class y3 = F.pow(y, 3), y4 = F.pow(y, 4), y8 = F.mul(y4, y4);
    const mpz_class zs0 = F.sub(y8, xi), zs1 = F.sub(y4, xi), zs2 = F.mul(F.sub(y3, xi), F.sub(y3, xiw));
    std::vector<mpz_class> lden, wi;
    lagrange_denominators(F, lden, wi, xi, w, size, n > 1 ? n : 1);
    mpz_class zh_inv = zh, zs1_inv = zs1, zs2_inv = zs2;
    std::vector<mpz_class *> todo = {&zh_inv, &zs1_inv, &zs2_inv};
    for (mpz_class &d : den) todo.push_back(&d);
    for (mpz_class &d : lden) todo.push_back(&d);
    mpz_class prod_inv;
    if (!batch_invert(F, todo, prod_inv) || prod_inv != ev[FFLONK_INV]) return 0;
    // 1 / (xi - xi w) from the inverses above: 3 h2^2 gap (y - h2) is the
    // first S2 denominator, whose inverse is den[12].
    const mpz_class gap_inv = F.mul(F.mul(den[12], F.mul(3, F.mul(h2, h2))), F.sub(y, h2));

    std::vector<mpz_class> L(lden.size());
    for (std::size_t i = 0; i < lden.size(); i++) L[i] = F.mul(F.mul(wi[i], zh), lden[i]);
    mpz_class pi = 0;
    for (int i = 0; i < n; i++) pi = F.sub(pi, F.mul(mpz_class(inputs[i]), L[static_cast<std::size_t>(i)]));

    // The quotients at xi the verifier computes: the gate's T0, the
    // permutation's start T1 and its grand product T2.
    const mpz_class &a = ev[FFLONK_A], &b = ev[FFLONK_B], &c = ev[FFLONK_C], &z = ev[FFLONK_Z],
                    &zw = ev[FFLONK_ZW];
    const mpz_class gate = F.add(F.add(F.add(F.mul(ev[FFLONK_QL], a), F.mul(ev[FFLONK_QR], b)),
                                       F.add(F.mul(ev[FFLONK_QM], F.mul(a, b)), F.mul(ev[FFLONK_QO], c))),
                                 F.add(ev[FFLONK_QC], pi));
    const mpz_class t0 = F.mul(gate, zh_inv);
    const mpz_class t1 = F.mul(F.mul(L[0], F.sub(z, 1)), zh_inv);
    const mpz_class bxi = F.mul(beta, xi);
    const mpz_class lhs = F.mul(F.mul(F.mul(F.add(F.add(a, bxi), gamma), F.add(F.add(b, F.mul(bxi, k1)), gamma)),
                                      F.add(F.add(c, F.mul(bxi, k2)), gamma)),
                                z);
    const mpz_class rhs =
        F.mul(F.mul(F.mul(F.add(F.add(a, F.mul(beta, ev[FFLONK_S1])), gamma),
                          F.add(F.add(b, F.mul(beta, ev[FFLONK_S2])), gamma)),
                    F.add(F.add(c, F.mul(beta, ev[FFLONK_S3])), gamma)),
              zw);
    const mpz_class t2 = F.mul(F.sub(lhs, rhs), zh_inv);

    // The interpolations at y. C0 = sum X^j P_j(X^8) over ql, qr, qo, qm, qc,
    // s1, s2, s3; C1 = a + X b + X^2 c + X^3 T0 at X^4; C2 = z + X T1 + X^2 T2
    // at X^3, opened at xi and at xi w, whose two parts a line in X^3 joins.
    const int c0_order[] = {FFLONK_QL, FFLONK_QR, FFLONK_QO, FFLONK_QM, FFLONK_QC, FFLONK_S1, FFLONK_S2, FFLONK_S3};
    mpz_class r0 = 0, yj = 1;
    for (int j : c0_order) {
        r0 = F.add(r0, F.mul(ev[j], yj));
        yj = F.mul(yj, y);
    }
    const mpz_class r1 = F.add(F.add(a, F.mul(y, b)), F.add(F.mul(F.mul(y, y), c), F.mul(y3, t0)));
    const mpz_class ra = F.add(F.add(z, F.mul(y, t1)), F.mul(F.mul(y, y), t2));
    const mpz_class rb = F.add(F.add(zw, F.mul(y, ev[FFLONK_T1W])), F.mul(F.mul(y, y), ev[FFLONK_T2W]));
    const mpz_class r2 = F.mul(F.sub(F.mul(ra, F.sub(y3, xiw)), F.mul(rb, F.sub(y3, xi))), gap_inv);

    // F - E - J + y W2, F = C0 + q1 C1 + q2 C2, E = (r0 + q1 r1 + q2 r2) G,
    // J = Z_S0(y) W1, the opening normalised by Z_{T\S0}(y).
    const mpz_class q1 = F.mul(F.mul(alpha, zs0), zs1_inv);
    const mpz_class q2 = F.mul(F.mul(F.mul(alpha, alpha), zs0), zs2_inv);
    const mpz_class e = F.add(F.add(r0, F.mul(q1, r1)), F.mul(q2, r2));
    element gen, sm;
    element_init(&gen, p->G1);
    element_init(&sm, p->G1);
    pairing_g1_generator(&gen, p);
    sum_split(&sm, vk->prepared ? &vk->table : nullptr, {&gen}, {F.sub(0, e)},
              {&pf->c1, &pf->c2, &pf->w1, &pf->w2}, {q1, q2, F.sub(0, zs0), y}, p);
    p->G1->mul(&sm, &sm, const_cast<element *>(&vk->c0));  // C0's coefficient is 1
    const bool ok = opening_holds(const_cast<element *>(&pf->w2), &sm, &vk->x2, vk->prepared ? vk->lines : nullptr, p);
    element_clear(&sm);
    element_clear(&gen);
    return ok ? 1 : 0;
}

}  // namespace vek
