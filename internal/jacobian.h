// Jacobian coordinates for the curves of curve_init_cc_ab, built on the
// coordinate field's slots: (X, Y, Z) stands for (X/Z^2, Y/Z^3), Z = 0 for O.
// Scalar multiplication, fixed-base sums and multi-scalar multiplication
// run here and invert once at the end. Internal to the library.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <vector>

#include "point_formulas.h"
#include "vek/curve.h"
#include "vek/field.h"

namespace vek {

using jac_point = coords::jacobian<element>;

// The kind of a curve of curve_init_cc_ab.
int jac_a_kind(curve *c);

// The curve's constants and the scratch elements of one computation; one
// context serves one thread.
class jac_curve {
public:
    explicit jac_curve(curve *c);
    ~jac_curve();
    jac_curve(const jac_curve &) = delete;
    jac_curve &operator=(const jac_curve &) = delete;

    curve *c;
    field *f;
    int a_kind;

    void init(jac_point *P);
    void clear(jac_point *P);
    bool is_inf(jac_point *P) { return f->is0(&P->Z); }
    void set_inf(jac_point *P) { f->set0(&P->Z); }
    void set(jac_point *R, jac_point *P);
    void from_affine(jac_point *R, point *p);
    // r = P in affine coordinates, with one inversion.
    void to_affine(point *r, jac_point *P);
    // The affine forms of k points with one inversion between them.
    void batch_to_affine(point *r, jac_point *P, int k);

    // The formulas of point_formulas.h on the slots, branching on the
    // values; R may be P or Q in all three.
    void dbl_var(jac_point *R, jac_point *P);
    void add_var(jac_point *R, jac_point *P, jac_point *Q);
    void add_affine_var(jac_point *R, jac_point *P, point *q);
    void neg(jac_point *R, jac_point *P);

    // The curve's a and the formulas' scratch elements.
    static constexpr int scratch_count = 10;
    element *a_coeff() { return &a; }
    element *scratch() { return t; }

private:
    element a;
    element t[scratch_count];
};

// Whether c runs the affine operations of curve_init_cc_ab (or a copy made
// by cc_init_map_curve), which the Jacobian code computes the same way.
bool jac_serves(curve *c);

// r = sum of n_i * p_i over k points (a negative n_i takes -p_i), in
// affine coordinates. r may be any p_i.
void jac_multi_mul(point *r, point *const *p, const mpz_srcptr *n, int k);
// The same with the points split among the given number of threads.
void jac_multi_mul_threads(point *r, point *const *p, const mpz_srcptr *n, int k, int threads);
// The window width of Pippenger's method for k scalars of the given length.
unsigned jac_pippenger_window(int k, size_t bits);
// What jac_multi_mul runs for k scalars of the given length: Pippenger's
// window width, or 0 for interleaved signed windows.
unsigned jac_multi_window(int k, size_t bits);
// The window of the affine buckets that the limb path uses once
// jac_multi_window chooses buckets.
unsigned jac_affine_window(int k, size_t bits);
// r = n * p; r may be p.
void jac_mul(point *r, mpz_t n, point *p);
// The point of an element of a curve group whose curve jac_serves, else null.
point *curve_group_point(element *e);

// An endomorphism phi that acts as multiplication by lambda on every point
// of the group of prime order n it serves, and a basis b of the lattice of
// (k_0, .., k_{dim-1}) with sum k_i lambda^i = 0 mod n: the rows b[j], short
// enough that a split of any k has |k_i| < 2^bits. GLV on curves with a = 0,
// (x, y) -> (beta x, y), splits in two; psi on the twists of the pairing
// curves splits in four.
struct jac_endo {
    int dim;  // 2 or 4
    mpz_t n, lambda;
    mpz_t b[4][4];
    // Babai's rounding by products: c_j = (k g_j + 2^(shift-1)) >> shift with
    // g_j = round(2^shift alpha_j), alpha the first row of b's inverse.
    mpz_t g[4];
    size_t shift, bits;
    // r = phi(p) for an affine point; r may be p.
    void (*phi)(point *r, point *p, const jac_endo *e);
    const void *ctx;  // what phi reads (the record holding its constants)
    mpz_t beta;       // the GLV map's beta, in [0, p)
    // phi on projective coordinates, for the tables of the secret path and
    // of jac_mul_endo: (X : Y : Z) -> (cx s(X) : cy s(Y) : s(Z)), s the
    // conjugation of F_p(sqrt d) when conj, else the identity; cx, cy as
    // c0 + c1 sqrt(d) (c1 = 0 over F_p). The GLV map has cx = beta, cy = 1;
    // whoever fills a record by jac_endo_init sets them.
    int conj;
    mpz_t cx[2], cy[2];
};
// A GLV endomorphism (x, y) -> (beta x, y) with eigenvalue lambda (lambda^3 =
// 1 mod n); the basis comes from the extended Euclidean algorithm on n and
// lambda.
void jac_endo_init_glv(jac_endo *e, mpz_srcptr n, mpz_srcptr lambda, mpz_srcptr beta);
// Any endomorphism phi with eigenvalue lambda and the given dim x dim basis
// (row after row). Stops the process when a row is off the lattice or the
// rows do not span it (|det| != n): the constants are the library's own.
void jac_endo_init(jac_endo *e, mpz_srcptr n, mpz_srcptr lambda, int dim, const mpz_srcptr *basis,
                   void (*phi)(point *, point *, const jac_endo *), const void *ctx);
void jac_endo_clear(jac_endo *e);
// sum k_i lambda^i = k mod n with |k_i| < 2^bits, k[0..dim); any k.
void jac_endo_split(mpz_t *k, mpz_srcptr k_in, const jac_endo *e);
// r = k * p through the split: dim short signed-window chains on p, phi(p),
// .., interleaved; on limbs with a = 0, one table of p's odd multiples at
// one Z (affine on an isomorphic curve, no inversion) and its images by
// phi through cx, cy. r may be p. Right only where phi acts as lambda on p.
void jac_mul_endo(point *r, mpz_t k, point *p, const jac_endo *e);
// jac_multi_mul_threads through the endomorphism: each n_i split into
// e->dim parts of about 1/dim of its length on p_i, phi(p_i), .., so the
// sum runs over dim k points with that many fewer windows. Right only where
// phi acts as lambda on every p_i.
void jac_multi_mul_endo(point *r, point *const *p, const mpz_srcptr *n, int k, int threads,
                        const jac_endo *e);
// Whether jac_multi_mul_endo is the faster way to a sum of k terms: as
// measured on BLS12-381 G1, from about 16 to 1,024 terms of the two-way
// split (below, the interleaved windows of the unsplit scalars win; above,
// the doubled count of bucket additions costs more than the halved bucket
// sums save). The four-way split of G2 is not taken.
bool jac_endo_sum_pays(int k, const jac_endo *e);
// The endomorphism of the group of e where curve_group_point(e) serves, else null.
const jac_endo *curve_group_endo(element *e);

// r = n * g through a table of signed 8-bit windows of g, built once per
// process for each slot (0 or 1) from the g of its first call: 33 mixed
// additions and no doubling. g must have the prime order `order` (n is
// taken mod order). Returns false, writing nothing, when g is not the point
// the slot's table was built from or c's coordinates do not suit it.
bool jac_generator_mul(point *r, mpz_srcptr n, point *g, mpz_srcptr order, int slot);
// r = n * g + the sum of m_i * p_i over k points (a negative m_i takes
// -p_i), the sum by interleaved windows and n * g from the slot's table
// added into the same accumulator: one conversion to affine. The same
// conditions and false as jac_generator_mul; r may be any p_i. Variable time.
bool jac_generator_mul_add(point *r, mpz_srcptr n, point *g, mpz_srcptr order, int slot,
                           point *const *p, const mpz_srcptr *m, int k);

// A table for sums over fixed points p_0 .. p_{n-1}: 2^(window w) p_i in
// affine limb form for every window w < windows, so that a sum of scalars
// below 2^bits takes one bucket pass and no doubling.
struct jac_fixed {
    std::vector<unsigned char> table;
    unsigned window = 0;
    size_t windows = 0, bits = 0;
    int n = 0;
};
// The window of a fixed table of k points for scalars of the given length.
unsigned jac_fixed_window(int k, size_t bits);
// Builds t for the k points of one curve, the work split among up to
// threads threads; false when the curve's arithmetic has no limb form.
bool jac_fixed_build(jac_fixed *t, point *const *p, int k, size_t bits, int threads);
// r = sum n_i p_i over the first k <= t->n points, each |n_i| < 2^t->bits
// (a negative n_i takes -p_i), split among up to threads threads.
void jac_fixed_mul(point *r, const jac_fixed *t, const mpz_srcptr *n, int k, int threads);

// r = the sum of k affine points (accumulated in Jacobian coordinates).
void jac_sum(point *r, point *const *p, int k);

}  // namespace vek
