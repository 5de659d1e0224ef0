// The C++ face of Groth16 verification: keys and proofs from coordinates,
// checked through groth16_point_from_coordinates.
#include "vek/groth16.hpp"

#include <gmp.h>

#include <memory>
#include <optional>
#include <string>

#include "../internal/integer_text.h"
#include "vek/curve.h"
#include "vek/decode.h"

namespace vek {

namespace groth16 {

namespace {

// Turns coordinate lists into Groth16 verifying keys and checks proofs against them with the C
// functions. Building a key and checking a proof take the same path: Mpzs lends the coordinates to
// C as an array of integers, and set_point loads one point and reports a code. The two sides treat
// a bad point differently: the key's constructor throws and names the point, while groth16_verify
// returns false. The C record of a key sits in a State behind a shared pointer, next to the
// Pairing whose record it was initialised with. Keys are accepted only when G1 is that of BN254 or
// BLS12-381.
bool is_named(const Pairing &P) {
    const int kind = curve_group_kind_of(P.raw()->G1);
    return kind == CURVE_GROUP_BLS12_381_G1 || kind == CURVE_GROUP_BN254_G1;
}

// The coordinates as GMP integers, for the C functions.
struct Mpzs {
    // One slot more than needed is allocated and left uninitialised, so the destructor must stop
    // at n, as the constructor does.
    explicit Mpzs(const Coordinates &c) : n(c.size()), v(new mpz_t[c.size() + 1]) {
        for (std::size_t i = 0; i < n; i++) mpz_init_set(v[i], c[i].get_mpz_t());
    }
    ~Mpzs() {
        for (std::size_t i = 0; i < n; i++) mpz_clear(v[i]);
    }
    Mpzs(const Mpzs &) = delete;
    Mpzs &operator=(const Mpzs &) = delete;
    std::size_t n;
    std::unique_ptr<mpz_t[]> v;
};

// e = the point of c, or a VEK_DECODE_* code; a wrong count is LENGTH.
int set_point(element *e, const Coordinates &c, bool g2) {
    // The count has to be tested here because the C function gets a bare pointer and no length. A
    // G1 point is x, y, z, and a G2 point has two integers for each of these, hence 3 and 6. On a
    // wrong count e is still set to the identity, so it holds a definite value.
    if (c.size() != (g2 ? 6u : 3u)) {
        e->field->set1(e);
        return VEK_DECODE_LENGTH;
    }
    Mpzs z(c);
    return groth16_point_from_coordinates(e, z.v.get());
}

}  // namespace

struct VerifyingKey::State {
    // This copy keeps the pairing record alive for vk. The destructor's body clears vk before the
    // member P is released, so the order is right without further care.
    Pairing P;
    groth16_vk vk;
    State(const Pairing &p, int n) : P(p) { groth16_vk_init(&vk, P.raw(), n); }
    ~State() { groth16_vk_clear(&vk); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
};

VerifyingKey::VerifyingKey(const Pairing &P, const Coordinates &alpha, const Coordinates &beta,
                           const Coordinates &gamma, const Coordinates &delta,
                           const std::vector<Coordinates> &ic) {
    if (!is_named(P)) throw Error("vek: Groth16 keys are of BN254 or BLS12-381");
    if (ic.empty()) throw Error("vek: a Groth16 key needs ic[0]");
    // ic holds one point more than there are public inputs: three points make a key for 2 inputs.
    // The test for an empty ic must come first, since size() - 1 would wrap around. If a later
    // step throws, s_ is already built and its State clears the half-filled key.
    s_ = std::make_shared<State>(P, static_cast<int>(ic.size() - 1));
    groth16_vk &vk = s_->vk;
    auto need = [](int got, const std::string &what) {
        if (got != 0) {
            const char *why = got == VEK_DECODE_LENGTH ? "wrong number of coordinates"
                              : got == VEK_DECODE_NOT_CANONICAL
                                  ? "a coordinate outside [0, p), or z not 1 (O is 0, 1, 0)"
                                  : vek_decode_reason(got);
            throw Error("vek: verifying key: " + what + ": " + why);
        }
    };
    need(set_point(&vk.alpha, alpha, false), "alpha");
    need(set_point(&vk.beta, beta, true), "beta");
    need(set_point(&vk.gamma, gamma, true), "gamma");
    need(set_point(&vk.delta, delta, true), "delta");
    for (std::size_t i = 0; i < ic.size(); i++)
        need(set_point(&vk.ic[i], ic[i], false), "ic[" + std::to_string(i) + "]");
}

const Pairing &VerifyingKey::pairing() const { return s_->P; }

std::size_t VerifyingKey::inputs() const { return static_cast<std::size_t>(s_->vk.n); }

groth16_vk *VerifyingKey::raw() const { return &s_->vk; }

Pairing curve(std::string_view name) {
    if (name == "bn254" || name == "bn128") return Pairing::bn254();
    if (name == "bls12_381" || name == "bls12381") return Pairing::bls12_381();
    throw Error("vek: unknown curve \"" + std::string(name) + "\" (bn254 or bls12_381)");
}

// The layer's one reader of integer text, on digits alone.
mpz_class decimal(std::string_view text, std::string_view what) {
    std::optional<mpz_class> v;
    // Signs, spaces and prefixes such as 0x are refused here before the parser sees them. Empty
    // text passes this test, so its outcome is the parser's.
    if (text.find_first_not_of("0123456789") == std::string_view::npos) v = detail::parse_integer(text);
    if (!v) throw Error("vek: " + std::string(what) + " is not a decimal number");
    return *v;
}

}  // namespace groth16

bool groth16_verify(const groth16::VerifyingKey &vk, const groth16::Proof &proof,
                    const std::vector<mpz_class> &inputs) {
    groth16_vk *k = vk.raw();
    if (inputs.size() != static_cast<std::size_t>(k->n)) return false;
    groth16_proof pf;
    groth16_proof_init(&pf, k->p);
    // The chain stops at the first bad point, but control still reaches groth16_proof_clear, as it
    // must once pf is initialised.
    bool ok = groth16::set_point(&pf.a, proof.a, false) == 0 &&
              groth16::set_point(&pf.b, proof.b, true) == 0 &&
              groth16::set_point(&pf.c, proof.c, false) == 0;
    if (ok) {
        groth16::Mpzs x(inputs);
        // This is the C function of the same name with four arguments, not a recursive call. Any
        // result other than 1 counts as a refusal.
        ok = groth16_verify(k, &pf, x.v.get(), k->n) == 1;
    }
    groth16_proof_clear(&pf);
    return ok;
}

}  // namespace vek
