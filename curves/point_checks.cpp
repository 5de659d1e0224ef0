// Validity of decoded points: canonical coordinates, the curve equation,
// the subgroup; and element_is_valid on top of them.
#include "../internal/point_checks.h"

#include <cstring>
#include <gmp.h>
#include <vector>

#include "vek/decode.h"
#include "vek/named_curves.h"

namespace vek {
namespace point_checks {

int read_canonical(element *c, const unsigned char *buf) {
    field *f = c->field;
    int n = f->from_bytes(c, buf);
    int len = f->fixed_length_in_bytes >= 0 ? f->fixed_length_in_bytes : f->length_in_bytes(c);
    if (n <= 0 || len != n) return 0;
    std::vector<unsigned char> again(static_cast<size_t>(n));
    if (f->to_bytes(again.data(), c) != n) return 0;
    return std::memcmp(again.data(), buf, static_cast<size_t>(n)) == 0 ? n : 0;
}

// Every curve of curve_init_cc_ab and of the constructors and maps built
// on it keeps its a and b in cc_curve_data.
bool on_curve(point *p) {
    if (p->inf_flag) return true;
    curve *c = p->curve;
    if (!curve_is_cc(c)) return false;
    cc_curve_data *cd = static_cast<cc_curve_data *>(c->data);
    field *f = c->field;
    if (p->x.field != f || p->y.field != f) return false;
    element l, r;
    element_init(&l, f);
    element_init(&r, f);
    f->square(&r, &p->x);
    f->add(&r, &r, &cd->a);
    f->mul(&r, &r, &p->x);
    f->add(&r, &r, &cd->b);
    f->square(&l, &p->y);
    bool ok = f->cmp(&l, &r) == 0;
    element_clear(&l);
    element_clear(&r);
    return ok;
}

bool has_order_dividing(point *p, mpz_t r) {
    point t;
    point_init(&t, p->curve);
    p->curve->mul(&t, r, p);
    bool ok = t.inf_flag;
    point_clear(&t);
    return ok;
}

int check(element *e) {
    point *p = static_cast<point *>(e->data);
    if (p->inf_flag) return 0;
    if (!on_curve(p)) return VEK_DECODE_NOT_ON_CURVE;
    field *G = e->field;
    const curve_group_data *d = static_cast<const curve_group_data *>(G->data);
    if (mpz_cmp_ui(d->cofac, 1) == 0) return 0;
    // The curve's own multiplication: a split by the group's endomorphism
    // holds only inside the subgroup, which is what is being asked.
    return has_order_dividing(p, G->order) ? 0 : VEK_DECODE_NOT_IN_SUBGROUP;
}

}  // namespace point_checks

int element_is_valid(element *e) {
    if (!field_is_curve_group(e->field)) return 0;
    return point_checks::check(e) == 0;
}

}  // namespace vek
