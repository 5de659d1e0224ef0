// The curve group's decoders (full, compressed, x-only) on P-256 and on
// y^2 = x^3 + x + 6 over F_19. The first byte picks curve and decoder, the
// rest are the encoding. Properties: the decoded point re-encodes to the
// canonical bytes (coordinates reduced modulo p, the flag byte 0 or 1) and
// those decode to the same point; where x has a point, the compressed and
// x-only decoders give a point of the curve with that x and the asked sign.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

using namespace vek;

namespace {

struct group {
    field coords;
    curve c;
    field g;
};

group *make_group(const char *p, long a, const char *b) {
    group *r = new group;
    fuzz::Z zp(p), zb(b), order("1"), cofac("1");
    field_init_fp(&r->coords, zp);
    fuzz::E ea(&r->coords), eb(&r->coords);
    r->coords.set_si(&ea, a);
    r->coords.set_mpz(&eb, zb);
    curve_init_cc_ab(&r->c, &ea, &eb);
    field_init_curve_group(&r->g, &r->c, order, cofac);
    return r;
}

// Built once and never released, so that the leak check at exit sees them
// still reachable.
std::vector<group *> &groups() {
    static auto *all = new std::vector<group *>{
        make_group("0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff", -3,
                   "0x5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b"),
        make_group("19", 1, "6"),
    };
    return *all;
}

point *point_of(element *e) { return static_cast<point *>(e->data); }

// y^2 = x^3 + a x + b for a finite point.
bool on_curve(point *p) {
    field *f = p->x.field;
    auto *cd = static_cast<cc_curve_data *>(p->curve->data);
    fuzz::E l(f), r(f), t(f);
    f->square(&l, &p->y);
    f->square(&r, &p->x);
    f->add(&r, &r, &cd->a);
    f->mul(&r, &r, &p->x);
    f->add(&r, &r, &cd->b);
    return f->cmp(&l, &r) == 0;
}

// x = the reduced little-endian bytes; returns whether x^3 + a x + b is a
// square, that is whether some point has this x.
bool has_point(field *f, curve *c, element *x, const unsigned char *bytes) {
    f->from_bytes(x, bytes);
    auto *cd = static_cast<cc_curve_data *>(c->data);
    fuzz::E r(f);
    f->square(&r, x);
    f->add(&r, &r, &cd->a);
    f->mul(&r, &r, x);
    f->add(&r, &r, &cd->b);
    return f->is_sqr(&r);
}

std::vector<unsigned char> reduced(field *f, const unsigned char *bytes) {
    fuzz::Z v;
    const size_t len = static_cast<size_t>(f->fixed_length_in_bytes);
    fuzz::from_le(v, bytes, len);
    mpz_mod(v, v, f->order);
    return fuzz::to_le(v, len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::vector<group *> &all = groups();
    group *gr = all[(data[0] >> 2) % all.size()];
    field *g = &gr->g, *f = &gr->coords;
    const size_t n = static_cast<size_t>(f->fixed_length_in_bytes);
    const int form = data[0] & 3;
    fuzz::E e(g), back(g), x(f);
    point *p = point_of(&e);

    if (form == 0 || form == 3) {
        std::vector<unsigned char> in = fuzz::exactly(data + 1, size - 1, 2 * n);
        FUZZ_CHECK(g->from_bytes(&e, in.data()) == static_cast<int>(2 * n));
        FUZZ_CHECK(!p->inf_flag);
        std::vector<unsigned char> want = reduced(f, in.data());
        std::vector<unsigned char> y = reduced(f, in.data() + n);
        want.insert(want.end(), y.begin(), y.end());
        std::vector<unsigned char> out(2 * n);
        FUZZ_CHECK(g->to_bytes(out.data(), &e) == static_cast<int>(2 * n));
        FUZZ_CHECK(out == want);
        FUZZ_CHECK(g->from_bytes(&back, out.data()) == static_cast<int>(2 * n));
        FUZZ_CHECK(g->cmp(&e, &back) == 0);
    } else if (form == 1) {
        std::vector<unsigned char> in = fuzz::exactly(data + 1, size - 1, n + 1);
        FUZZ_CHECK(element_length_in_bytes_compressed(&e) == static_cast<int>(n + 1));
        const bool exists = has_point(f, &gr->c, &x, in.data());
        FUZZ_CHECK(element_from_bytes_compressed(&e, in.data()) == static_cast<int>(n + 1));
        if (!exists) return 0;  // no point: nothing is promised of the result yet
        FUZZ_CHECK(!p->inf_flag && on_curve(p));
        FUZZ_CHECK(f->cmp(&p->x, &x) == 0);
        const int s = f->sign(&p->y);
        FUZZ_CHECK(in[n] != 0 ? s >= 0 : s <= 0);
        std::vector<unsigned char> want = reduced(f, in.data());
        want.push_back(s > 0 ? 1 : 0);
        std::vector<unsigned char> out(n + 1);
        FUZZ_CHECK(element_to_bytes_compressed(out.data(), &e) == static_cast<int>(n + 1));
        FUZZ_CHECK(out == want);
        element_from_bytes_compressed(&back, out.data());
        FUZZ_CHECK(g->cmp(&e, &back) == 0);
    } else {
        std::vector<unsigned char> in = fuzz::exactly(data + 1, size - 1, n);
        FUZZ_CHECK(element_length_in_bytes_x_only(&e) == static_cast<int>(n));
        const bool exists = has_point(f, &gr->c, &x, in.data());
        FUZZ_CHECK(element_from_bytes_x_only(&e, in.data()) == static_cast<int>(n));
        if (!exists) return 0;
        FUZZ_CHECK(!p->inf_flag && on_curve(p));
        FUZZ_CHECK(f->cmp(&p->x, &x) == 0);
        std::vector<unsigned char> out(n);
        FUZZ_CHECK(element_to_bytes_x_only(out.data(), &e) == static_cast<int>(n));
        FUZZ_CHECK(out == reduced(f, in.data()));
        element_from_bytes_x_only(&back, out.data());
        FUZZ_CHECK(g->cmp(&e, &back) == 0);
    }
    return 0;
}
