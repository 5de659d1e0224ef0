// Affine group operations on the limb forms of a curve's coordinates.
#include "../internal/point_kernel.h"

#include <cstring>
#include <type_traits>

#include "../internal/jacobian.h"
#include "../internal/limb_members.h"

namespace vek {
namespace {

// Each operation reads its operands into local limb forms and writes r last, so r may be a or b.
// The field member is held by value; the curve is a plain pointer that must outlive the kernel.
template <class K>
class affine_kernel final : public point_kernel {
    using el = typename K::el;

public:
    affine_kernel(const K &k, curve *c) : k_(k), c_(c) {}

    void add(point *r, const point *a, const point *b) const override { sum(r, a, b, false); }
    void sub(point *r, const point *a, const point *b) const override { sum(r, a, b, true); }

    void neg(point *r, const point *a) const override { copy(r, a, true); }
    void set(point *r, const point *a) const override {
        if (r != a) copy(r, a, false);
    }

    int cmp(const point *a, const point *b) const override {
        // Equality only: 0 for equal, 1 for different, with no order implied. O equals only O, and
        // its coordinates are not compared because nothing keeps them current.
        if (a->inf_flag || b->inf_flag) return a->inf_flag && b->inf_flag ? 0 : 1;
        el u, v;
        k_.from_element(u, &a->x);
        k_.from_element(v, &b->x);
        if (!same_form(u, v)) return 1;
        k_.from_element(u, &a->y);
        k_.from_element(v, &b->y);
        return same_form(u, v) ? 0 : 1;
    }

private:
    K k_;
    curve *c_;

    void load(el &x, el &y, const point *p, bool negate) const {
        k_.from_element(x, &p->x);
        k_.from_element(y, &p->y);
        if (negate) k_.neg(y, y);
    }
    // r = a, or -a.
    void copy(point *r, const point *a, bool negate) const {
        // Only the flag is written, so r keeps whatever coordinates it had.
        if (a->inf_flag) {
            r->inf_flag = 1;
            return;
        }
        el x, y;
        load(x, y, a, negate);
        store(r, x, y);
    }
    void store(point *r, const el &x, const el &y) const {
        k_.to_element(&r->x, x);
        k_.to_element(&r->y, y);
        r->inf_flag = 0;
    }
    // The forms are canonical (below p), so equal values have equal limbs.
    static bool same_form(const el &a, const el &b) { return std::memcmp(&a, &b, sizeof(el)) == 0; }

    // a + b, or a - b, by the chord and tangent as cc_add and cc_double
    // compute them: a curve whose doubling ignores a doubles with a = 0.
    void sum(point *r, const point *a, const point *b, bool minus_b) const {
        if (b->inf_flag) {
            set(r, a);
            return;
        }
        el x2, y2;
        load(x2, y2, b, minus_b);
        // y2 already carries the sign, so O - b comes out as -b.
        if (a->inf_flag) {
            store(r, x2, y2);
            return;
        }
        el x1, y1;
        load(x1, y1, a, false);
        el lambda, s, t;
        if (same_form(x1, x2)) {
            // With equal x, the points are either opposite or the same. Opposite points sum to O,
            // and so does a point with y = 0 added to itself; its tangent would need 1/(2y).
            if (!same_form(y1, y2) || k_.is_zero_mask(y1)) {
                r->inf_flag = 1;
                return;
            }
            k_.sqr(s, x1);
            k_.add(lambda, s, s);
            k_.add(lambda, lambda, s);
            if (curve_kind_of(c_) != CURVE_KIND_CC_A0) {
                k_.from_element(t, &static_cast<cc_curve_data *>(c_->data)->a);
                k_.add(lambda, lambda, t);
            }
            k_.add(s, y1, y1);
        } else {
            k_.sub(lambda, y2, y1);
            k_.sub(s, x2, x1);
        }
        // s is nonzero here: x2 - x1 for the chord, 2 y1 for the tangent. On y^2 = x^3 + 1,
        // doubling (2, 3) gives lambda = 12/6 = 2, x = 4 - 2 - 2 = 0 and y = 2(2 - 0) - 3 = 1.
        k_.inv_vartime(s, s);
        k_.mul(lambda, lambda, s);
        k_.sqr(s, lambda);
        k_.sub(s, s, x1);
        k_.sub(s, s, x2);  // x2 = x1 when doubling
        k_.sub(t, x1, s);
        k_.mul(t, t, lambda);
        k_.sub(t, t, y1);
        store(r, s, t);
    }
};

}  // namespace

point_kernel *point_kernel_new(curve *c) {
    if (!jac_serves(c)) return nullptr;
    point_kernel *made = nullptr;
    // The callback receives the member as a const reference; decay_t strips that so the kernel
    // stores its own copy.
    limbfield::with_member(c, [&](const auto &k) {
        made = new affine_kernel<std::decay_t<decltype(k)>>(k, c);
    });
    return made;
}

const point_kernel *point_kernel_of(const element *e) {
    // The kind is tested first because data may be cast to curve_group_data only for a curve
    // group.
    if (e->field->kind != FIELD_CURVE_GROUP) return nullptr;
    return static_cast<const curve_group_data *>(e->field->data)->kernel;
}

}  // namespace vek
