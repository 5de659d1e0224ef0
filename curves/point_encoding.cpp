// Compressed and x-only encodings of curve-group elements.
#include <cstddef>
#include <cstring>

#include "../internal/point_checks.h"
#include "vek/curve.h"
#include "vek/field.h"

namespace vek {
namespace {

point *point_of(element *e) { return static_cast<point *>(e->data); }

int x_length(point *p) {
    field *f = p->x.field;
    return f->fixed_length_in_bytes >= 0 ? f->fixed_length_in_bytes
                                         : f->length_in_bytes(&p->x);
}

// Reads a canonical x and rebuilds the point with the root of the
// coordinate field's sqrt; returns the bytes read, or 0 when x is not
// canonical or no point has it (the root then fails the curve equation).
// x is decoded into a temporary so that from_x never sees its own point's
// coordinate as the abscissa.
int read_x(point *p, const unsigned char *buffer) {
    if (!p->curve->from_x) return 0;
    element x;
    element_init(&x, p->x.field);
    int n = point_checks::read_canonical(&x, buffer);
    if (n) {
        p->curve->from_x(p, &x);
        if (!point_checks::on_curve(p)) n = 0;
    }
    element_clear(&x);
    return n;
}

// Neither form has an encoding of O: its stale coordinates would read back
// as a finite point. The buffer is zeroed so that it holds nothing of them.
int refuse_infinity(unsigned char *buffer, int len) {
    std::memset(buffer, 0, static_cast<size_t>(len));
    return 0;
}

// Returns n, or 0 with e set to O when e's point is outside the group.
int accept(element *e, int n) {
    if (n && point_checks::check(e) == 0) return n;
    point_of(e)->inf_flag = 1;
    return 0;
}

}  // namespace

int element_to_bytes_compressed(unsigned char *buffer, element *e) {
    point *p = point_of(e);
    if (p->inf_flag) return refuse_infinity(buffer, x_length(p) + 1);
    int n = p->x.field->to_bytes(buffer, &p->x);
    buffer[n] = p->y.field->sign(&p->y) > 0 ? 1 : 0;
    return n + 1;
}

// The flag 1 asks for the root of positive sign, 0 for the other one; y = 0
// has sign 0 and only the flag 0, so that every point has one encoding.
int element_from_bytes_compressed(element *e, const unsigned char *buffer) {
    point *p = point_of(e);
    int n = read_x(p, buffer);
    if (!n || buffer[n] > 1) return accept(e, 0);
    int s = p->y.field->sign(&p->y);
    if (buffer[n] == 1 && s == 0) return accept(e, 0);
    if ((buffer[n] == 1 && s < 0) || (buffer[n] == 0 && s > 0)) {
        p->y.field->neg(&p->y, &p->y);
    }
    return accept(e, n + 1);
}

int element_length_in_bytes_compressed(element *e) {
    return x_length(point_of(e)) + 1;
}

int element_to_bytes_x_only(unsigned char *buffer, element *e) {
    point *p = point_of(e);
    if (p->inf_flag) return refuse_infinity(buffer, x_length(p));
    return p->x.field->to_bytes(buffer, &p->x);
}

int element_from_bytes_x_only(element *e, const unsigned char *buffer) {
    return accept(e, read_x(point_of(e), buffer));
}

int element_length_in_bytes_x_only(element *e) {
    return x_length(point_of(e));
}

}  // namespace vek
