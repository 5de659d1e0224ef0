// The C++ face of PLONK and fflonk verification: keys and proofs from
// coordinates, checked through groth16_point_from_coordinates.
#include "vek/plonk.hpp"

#include <gmp.h>

#include <memory>
#include <string>

#include "vek/curve.h"
#include "vek/decode.h"

namespace vek {

namespace {

// e = the point of c (3 integers for G1, 6 for G2), or a VEK_DECODE_* code;
// a wrong count is LENGTH.
int set_point(element *e, const groth16::Coordinates &c, bool g2) {
    // The count is settled before anything is copied: z below has room for 6, and the C function
    // is not told how many integers it gets. For the same reason e must already be initialised in
    // the group that g2 names.
    if (c.size() != (g2 ? 6u : 3u)) {
        // Leaves e as the group's identity, so it holds a definite value even though no
        // coordinates were read.
        e->field->set1(e);
        return VEK_DECODE_LENGTH;
    }
    mpz_t z[6];
    for (std::size_t i = 0; i < c.size(); i++) mpz_init_set(z[i], c[i].get_mpz_t());
    const int got = groth16_point_from_coordinates(e, z);
    // Runs over the same count as the init loop: for G1 only z[0] to z[2] were initialised, and
    // clearing the others would touch garbage.
    for (std::size_t i = 0; i < c.size(); i++) mpz_clear(z[i]);
    return got;
}

// A key's point, or vek::Error naming its field.
void key_point(element *e, const groth16::Coordinates &c, bool g2, const char *name) {
    // Two integers for Qm, for example, end as "vek: verification key: Qm: wrong number of
    // coordinates". Codes without a text of their own here take the one from vek_decode_reason.
    const int got = set_point(e, c, g2);
    if (got == 0) return;
    const char *why = got == VEK_DECODE_LENGTH        ? "wrong number of coordinates"
                      : got == VEK_DECODE_NOT_CANONICAL ? "a coordinate outside [0, p), or z not 1 (O is 0, 1, 0)"
                                                        : vek_decode_reason(got);
    throw Error(std::string("vek: verification key: ") + name + ": " + why);
}

int kind(const Pairing &P) { return curve_group_kind_of(P.raw()->G1); }

// bad is null when the key's check passed; otherwise it is the text that goes into the message as
// the offending field.
void check_numbers(const char *bad) {
    if (bad) throw Error(std::string("vek: verification key: ") + bad + ": not a value of a valid key");
}

// The limit is tested on the size_t, before the cast, so a huge count cannot wrap into a small
// int. 1048576 is accepted and 1048577 is refused.
int count_of(std::size_t n) {
    if (n > 1u << 20) throw Error("vek: verification key: nPublic: too large");
    return static_cast<int>(n);
}

// The proof's points decoded; false at the first that fails its checks.
bool ok_points(std::initializer_list<std::pair<element *, const groth16::Coordinates *>> points) {
    // Every point here is read as G1. Unlike key_point, a bad point gives false and no exception,
    // wrong coordinate counts included. Points after the first bad one are not set, so the caller
    // must not go on to verify.
    for (const auto &[e, c] : points)
        if (set_point(e, *c, false) != 0) return false;
    return true;
}

// GMP integers for the C functions.
struct Mpzs {
    // The array has one slot more than n, so it is never of length zero, even for no inputs. The
    // spare slot is not initialised, and the destructor stops at n to leave it alone.
    explicit Mpzs(const std::vector<mpz_class> &v) : n(v.size()), z(new mpz_t[v.size() + 1]) {
        for (std::size_t i = 0; i < n; i++) mpz_init_set(z[i], v[i].get_mpz_t());
    }
    ~Mpzs() {
        for (std::size_t i = 0; i < n; i++) mpz_clear(z[i]);
    }
    // A copy of the raw mpz_t handles would have the same limbs cleared twice.
    Mpzs(const Mpzs &) = delete;
    Mpzs &operator=(const Mpzs &) = delete;
    std::size_t n;
    std::unique_ptr<mpz_t[]> z;
};

}  // namespace

namespace plonk {

// Holds its own Pairing because the key is initialised from P.raw(). P is declared before vk and
// so exists first; on the way out the destructor body clears vk while P is still there.
struct VerifyingKey::State {
    Pairing P;
    plonk_vk vk;
    State(const Pairing &p, int n) : P(p) { plonk_vk_init(&vk, P.raw(), n); }
    ~State() { plonk_vk_clear(&vk); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
};

VerifyingKey::VerifyingKey(const Pairing &P, const KeyParts &k) {
    if (kind(P) != CURVE_GROUP_BN254_G1 && kind(P) != CURVE_GROUP_BLS12_381_G1)
        throw Error("vek: PLONK keys are of BN254 or BLS12-381");
    // From here on s_ owns an initialised key, so if a later line throws, the State destructor
    // still clears it.
    s_ = std::make_shared<State>(P, count_of(k.n_public));
    plonk_vk &vk = s_->vk;
    vk.power = k.power;
    mpz_set(vk.k1, k.k1.get_mpz_t());
    mpz_set(vk.k2, k.k2.get_mpz_t());
    mpz_set(vk.w, k.w.get_mpz_t());
    key_point(&vk.qm, k.qm, false, "Qm");
    key_point(&vk.ql, k.ql, false, "Ql");
    key_point(&vk.qr, k.qr, false, "Qr");
    key_point(&vk.qo, k.qo, false, "Qo");
    key_point(&vk.qc, k.qc, false, "Qc");
    key_point(&vk.s1, k.s1, false, "S1");
    key_point(&vk.s2, k.s2, false, "S2");
    key_point(&vk.s3, k.s3, false, "S3");
    key_point(&vk.x2, k.x2, true, "X_2");
    // Needs every number and point in place, since the numbers above were copied without any test.
    // The preparation after it then runs only on a key that passed.
    check_numbers(plonk_vk_check(&vk));
    plonk_vk_prepare(&vk);
}

const Pairing &VerifyingKey::pairing() const { return s_->P; }

std::size_t VerifyingKey::inputs() const { return static_cast<std::size_t>(s_->vk.n_public); }

// Hands out a mutable pointer from a const key. It stays valid only while some holder of s_ is
// alive.
plonk_vk *VerifyingKey::raw() const { return &s_->vk; }

}  // namespace plonk

namespace fflonk {

struct VerifyingKey::State {
    Pairing P;
    fflonk_vk vk;
    State(const Pairing &p, int n) : P(p) { fflonk_vk_init(&vk, P.raw(), n); }
    ~State() { fflonk_vk_clear(&vk); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
};

VerifyingKey::VerifyingKey(const Pairing &P, const KeyParts &k) {
    // Narrower than PLONK above: BLS12-381 is refused here, before any state is made.
    if (kind(P) != CURVE_GROUP_BN254_G1) throw Error("vek: fflonk keys are of BN254");
    s_ = std::make_shared<State>(P, count_of(k.n_public));
    fflonk_vk &vk = s_->vk;
    vk.power = k.power;
    // Each pair is target first, source second. The targets are pointers to the key's own numbers,
    // so the loop writes straight into vk.
    const std::pair<mpz_ptr, const mpz_class *> numbers[] = {
        {vk.k1, &k.k1}, {vk.k2, &k.k2}, {vk.w, &k.w}, {vk.w3, &k.w3}, {vk.w4, &k.w4}, {vk.w8, &k.w8}, {vk.wr, &k.wr}};
    for (const auto &[to, from] : numbers) mpz_set(to, from->get_mpz_t());
    key_point(&vk.c0, k.c0, false, "C0");
    key_point(&vk.x2, k.x2, true, "X_2");
    check_numbers(fflonk_vk_check(&vk));
    fflonk_vk_prepare(&vk);
}

const Pairing &VerifyingKey::pairing() const { return s_->P; }

std::size_t VerifyingKey::inputs() const { return static_cast<std::size_t>(s_->vk.n_public); }

fflonk_vk *VerifyingKey::raw() const { return &s_->vk; }

}  // namespace fflonk

bool plonk_verify(const plonk::VerifyingKey &vk, const plonk::Proof &proof, const std::vector<mpz_class> &inputs) {
    plonk_vk *k = vk.raw();
    // A wrong number of inputs makes the answer false and does not throw: a key with n_public 2
    // given one input, for example. It also ensures that the n_public passed below matches the
    // array's length. Nothing has been initialised yet, so returning here needs no clean-up.
    if (inputs.size() != static_cast<std::size_t>(k->n_public)) return false;
    plonk_proof pf;
    plonk_proof_init(&pf, k->p);
    bool ok = ok_points({{&pf.a, &proof.a}, {&pf.b, &proof.b}, {&pf.c, &proof.c}, {&pf.z, &proof.z},
                         {&pf.t1, &proof.t1}, {&pf.t2, &proof.t2}, {&pf.t3, &proof.t3}, {&pf.wxi, &proof.wxi},
                         {&pf.wxiw, &proof.wxiw}});
    if (ok) {
        mpz_set(pf.eval_a, proof.eval_a.get_mpz_t());
        mpz_set(pf.eval_b, proof.eval_b.get_mpz_t());
        mpz_set(pf.eval_c, proof.eval_c.get_mpz_t());
        mpz_set(pf.eval_s1, proof.eval_s1.get_mpz_t());
        mpz_set(pf.eval_s2, proof.eval_s2.get_mpz_t());
        mpz_set(pf.eval_zw, proof.eval_zw.get_mpz_t());
        Mpzs x(inputs);
        // This call takes four arguments and a raw plonk_vk, so it reaches the C function and not
        // this three-argument one. Any result other than 1 counts as false.
        ok = plonk_verify(k, &pf, x.z.get(), k->n_public) == 1;
    }
    // Reached whether or not the points decoded; a return placed between init and this line would
    // leak the proof.
    plonk_proof_clear(&pf);
    return ok;
}

bool fflonk_verify(const fflonk::VerifyingKey &vk, const fflonk::Proof &proof, const std::vector<mpz_class> &inputs) {
    fflonk_vk *k = vk.raw();
    // The evaluations are counted up front because the loop below reads FFLONK_EVALUATIONS of them
    // by index.
    if (inputs.size() != static_cast<std::size_t>(k->n_public) || proof.evaluations.size() != FFLONK_EVALUATIONS)
        return false;
    fflonk_proof pf;
    fflonk_proof_init(&pf, k->p);
    bool ok = ok_points({{&pf.c1, &proof.c1}, {&pf.c2, &proof.c2}, {&pf.w1, &proof.w1}, {&pf.w2, &proof.w2}});
    if (ok) {
        for (int i = 0; i < FFLONK_EVALUATIONS; i++) mpz_set(pf.eval[i], proof.evaluations[i].get_mpz_t());
        Mpzs x(inputs);
        // As in plonk_verify, the argument list selects the C function, and x lives until the end
        // of this block, past the call that reads it.
        ok = fflonk_verify(k, &pf, x.z.get(), k->n_public) == 1;
    }
    fflonk_proof_clear(&pf);
    return ok;
}

}  // namespace vek
