// pairing_element_from_bytes on every group (G1, G2, GT, Zr) of BLS12-381,
// BN254 and a small supersingular pairing: any input either gives a code in
// [-5, -1] and the identity (the element held another value before), or its
// own length and an element of the group whose encoding, in the form its
// length names, is the input itself. Membership is checked by another path
// than the decoder's: the curve equation and [r]P = O through the curve
// group's own scalar multiplication (element_is_valid; the decoder uses an
// endomorphism), f^r = 1 through the target field's pow_mpz (the decoder
// uses limbs where the record has them).
//
// Input: byte 0 picks the record (0-2: BLS12-381, BN254, supersingular) as
// (byte 0 mod 12) / 4 and the group (G1, G2, GT, Zr) as (byte 0 mod 4);
// the rest is the encoding. Every decoder refuses a length that none of its
// forms has before any arithmetic, so an input costs at most one decoding
// and one check.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_util.h"

namespace {

using namespace vek;
using fuzz::E;
using fuzz::Z;

// A source of its own for the supersingular parameters, so that they do
// not depend on what was drawn before.
void fixed_random(mpz_t z, mpz_t limit, void *state) {
    mpz_urandomm(z, *static_cast<gmp_randstate_t *>(state), limit);
}

void init_small_supersingular(pairing *p) {
    gmp_randstate_t state;
    gmp_randinit_default(state);
    gmp_randseed_ui(state, 13);
    random_push(fixed_random, &state);
    Z q, r, h;
    // r of 16 bits, q of 28: a point of a random x lies in G1 with odds
    // about 1/2^13, so that the fuzzer meets valid points.
    pairing_gen_supersingular(q, r, h, 16, 28);
    random_pop();
    gmp_randclear(state);
    pairing_init_supersingular(p, q, r);
}

// A record and, for each group, an element other than the identity that
// each decode starts from.
struct record {
    pairing p;
    field *groups[4];
    element other[4];

    explicit record(void (*init)(pairing *)) {
        init(&p);
        groups[0] = p.G1;
        groups[1] = p.G2;
        groups[2] = p.GT;
        groups[3] = p.Zr;
        for (int i = 0; i < 4; i++) element_init(&other[i], groups[i]);
        pairing_g1_generator(&other[0], &p);
        pairing_g2_generator(&other[1], &p);
        pairing_apply(&other[2], &other[0], &other[1], &p);
        p.Zr->set_si(&other[3], 7);
    }
};

// Built once, never released: a harness lives as long as its process.
record *record_of(int i) {
    static record *all[3] = {new record(pairing_init_bls12_381), new record(pairing_init_bn254),
                             new record(init_small_supersingular)};
    return all[i];
}

bool is_identity(element *e, int group) {
    field *f = e->field;
    if (group == 3) return f->is0(e);
    if (group == 2) return f->is1(e);
    return static_cast<point *>(e->data)->inf_flag != 0;
}

// f^r = 1 for the target field's value of an element of GT.
bool in_gt(element *e, pairing *p) {
    field *K = pairing_target_field(p);
    E f(K), t(K);
    pairing_gt_to_target(&f, e, p);
    K->pow_mpz(&t, &f, p->r);
    return K->is1(&t) && !K->is0(&f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int pick = data[0] % 12;
    record &rec = *record_of(pick / 4);
    const int group = pick % 4;
    const unsigned char *bytes = data + 1;
    const size_t len = size - 1;

    if (group == 2) {
        // The same bytes as a Miller value: nonzero and canonical, or 1.
        field *K = pairing_target_field(&rec.p);
        E f(K);
        const int got = pairing_target_from_bytes(&f, bytes, len, &rec.p);
        if (got < 0) {
            FUZZ_CHECK(got >= VEK_DECODE_NOT_IN_SUBGROUP && K->is1(&f));
        } else {
            FUZZ_CHECK(static_cast<size_t>(got) == len && !K->is0(&f));
            std::vector<unsigned char> back(len + 1);
            FUZZ_CHECK(pairing_target_to_bytes(back.data(), &f, &rec.p) == got);
            FUZZ_CHECK(std::memcmp(back.data(), bytes, len) == 0);
        }
    }

    E e(rec.groups[group]);
    e.e.field->set(&e, &rec.other[group]);
    FUZZ_CHECK(!is_identity(&e, group));
    const int code = pairing_element_from_bytes(&e, bytes, len);
    if (code < 0) {
        FUZZ_CHECK(code >= VEK_DECODE_NOT_IN_SUBGROUP);
        FUZZ_CHECK(is_identity(&e, group));
        return 0;
    }
    FUZZ_CHECK(static_cast<size_t>(code) == len);
    if (group == 2) FUZZ_CHECK(in_gt(&e, &rec.p));
    if (group < 2) FUZZ_CHECK(element_is_valid(&e));
    const int compressed = static_cast<int>(len) == pairing_element_length_in_bytes(&e, 1);
    FUZZ_CHECK(pairing_element_length_in_bytes(&e, compressed) == code);
    std::vector<unsigned char> again(len + 1);
    FUZZ_CHECK(pairing_element_to_bytes(again.data(), &e, compressed) == code);
    FUZZ_CHECK(std::memcmp(again.data(), bytes, len) == 0);
    return 0;
}
