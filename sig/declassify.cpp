// The memcheck declassification that the signature schemes share.
#include "../internal/declassify.h"

#include <gmp.h>

#ifdef VEK_HAVE_MEMCHECK
#include <valgrind/memcheck.h>

#include "../internal/montfp_internal.h"
#include "vek/curve.h"
#include "vek/fieldquadratic.h"
#endif

namespace vek {

// Marks secret-derived bytes as defined for memcheck, so that later branches on them raise no
// report; a point is handled flag first, then each coordinate down to its limbs, and without
// VEK_HAVE_MEMCHECK nothing happens.
void declassify(const void *p, size_t n) {
#ifdef VEK_HAVE_MEMCHECK
    (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
    (void)p;
    (void)n;
#endif
}

#ifdef VEK_HAVE_MEMCHECK
namespace {

// Recurses through quadratic extensions until a field has no quadratic base.
void declassify_coordinate(element *c) {
    if (field_quadratic_base(c->field)) {
        auto *q = static_cast<fq_element_data *>(c->data);
        declassify_coordinate(&q->x);
        declassify_coordinate(&q->y);
        return;
    }
    mp_limb_t form[8];  // the widest prime the library has, 6 limbs, fits
    mont_fp_ct_get_form(form, c);
    declassify(form, sizeof form);
    // Memcheck's definedness follows copied data, so writing the marked limbs back carries the
    // marking into c.
    mont_fp_ct_set_form(c, form);
}

}  // namespace
#endif

void declassify_point(element *e) {
#ifdef VEK_HAVE_MEMCHECK
    // Outside Valgrind the point is left untouched, sparing the limb copies.
    if (!RUNNING_ON_VALGRIND) return;
    point *p = static_cast<point *>(e->data);
    declassify(&p->inf_flag, sizeof p->inf_flag);
    declassify_coordinate(&p->x);
    declassify_coordinate(&p->y);
#else
    (void)e;
#endif
}

}  // namespace vek
