// hash_to_curve and encode_to_curve on fuzzed messages and DSTs, for every
// suite: the result is 1, a point on the curve, in the group of prime order
// (r*P = O), and the same when hashed again and through the slot version
// (which the limb path must equal); for an empty DST, which the RFC
// forbids, it is 0 and O.
//
// Input: byte 0 picks the group (low two bits) and the encoding (bit 2);
// byte 1 is the DST's length (a DST longer than 255 bytes is made by
// repeating the DST, to reach the RFC's oversize rule); then the DST, then
// the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../internal/map_limbs.h"
#include "../tests/std_groups.h"  // the groups as the library builds them
#include "vek/curve.h"
#include "vek/hash_to_curve.h"

namespace {

using namespace vek;

struct groups {
    stdgroups::group g[4] = {stdgroups::group(CURVE_GROUP_P256),
                             stdgroups::group(CURVE_GROUP_SECP256K1),
                             stdgroups::group(CURVE_GROUP_BLS12_381_G1),
                             stdgroups::group(CURVE_GROUP_BLS12_381_G2)};
};

bool on_curve(point *p) {
    if (p->inf_flag) return true;
    field *F = p->x.field;
    auto *cd = static_cast<cc_curve_data *>(p->curve->data);
    element l, r;
    element_init(&l, F);
    element_init(&r, F);
    F->square(&l, &p->y);
    F->square(&r, &p->x);
    F->add(&r, &r, &cd->a);
    F->mul(&r, &r, &p->x);
    F->add(&r, &r, &cd->b);
    bool ok = F->cmp(&l, &r) == 0;
    element_clear(&l);
    element_clear(&r);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static groups all;
    if (size < 2) return 0;
    field *G = all.g[data[0] & 3].G;
    const bool encode = data[0] & 4;
    size_t dst_len = data[1];
    data += 2;
    size -= 2;
    if (dst_len > size) dst_len = size;
    std::string dst(reinterpret_cast<const char *>(data), dst_len);
    if (data[-2] & 8)
        while (!dst.empty() && dst.size() <= 255) dst += dst;
    const uint8_t *msg = data + dst_len;
    const size_t msg_len = size - dst_len;

    element P, Q, t;
    element_init(&P, G);
    element_init(&Q, G);
    element_init(&t, G);
    auto *fn = encode ? encode_to_curve : hash_to_curve;
    point *p = static_cast<point *>(P.data);
    if (dst.empty()) {
        if (fn(&P, msg, msg_len, dst.data(), dst.size()) != 0 || !p->inf_flag) std::abort();
        element_clear(&P);
        element_clear(&Q);
        element_clear(&t);
        return 0;
    }
    if (fn(&P, msg, msg_len, dst.data(), dst.size()) != 1) std::abort();
    if (!on_curve(p)) std::abort();
    G->pow_mpz(&t, &P, G->order);
    if (!static_cast<point *>(t.data)->inf_flag) std::abort();
    if (fn(&Q, msg, msg_len, dst.data(), dst.size()) != 1 || G->cmp(&P, &Q) != 0) std::abort();
    {
        h2c::slot_only_scope reference;
        if (fn(&Q, msg, msg_len, dst.data(), dst.size()) != 1 || G->cmp(&P, &Q) != 0) std::abort();
    }
    element_clear(&P);
    element_clear(&Q);
    element_clear(&t);
    return 0;
}
