// Compressed and x-only encodings of curve-group elements.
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

// Reads x and rebuilds the point with the root of the coordinate field's
// sqrt; returns the bytes read. x is decoded into a temporary so that
// from_x never sees its own point's coordinate as the abscissa.
int read_x(point *p, const unsigned char *buffer) {
    element x;
    element_init(&x, p->x.field);
    int n = x.field->from_bytes(&x, buffer);
    p->curve->from_x(p, &x);
    element_clear(&x);
    return n;
}

}  // namespace

int element_to_bytes_compressed(unsigned char *buffer, element *e) {
    point *p = point_of(e);
    int n = p->x.field->to_bytes(buffer, &p->x);
    buffer[n] = p->y.field->sign(&p->y) > 0 ? 1 : 0;
    return n + 1;
}

// Any nonzero flag byte asks for the positive root; y = 0 is never negated.
int element_from_bytes_compressed(element *e, const unsigned char *buffer) {
    point *p = point_of(e);
    int n = read_x(p, buffer);
    int s = p->y.field->sign(&p->y);
    if ((buffer[n] != 0 && s < 0) || (buffer[n] == 0 && s > 0)) {
        p->y.field->neg(&p->y, &p->y);
    }
    return n + 1;
}

int element_length_in_bytes_compressed(element *e) {
    return x_length(point_of(e)) + 1;
}

int element_to_bytes_x_only(unsigned char *buffer, element *e) {
    point *p = point_of(e);
    return p->x.field->to_bytes(buffer, &p->x);
}

int element_from_bytes_x_only(element *e, const unsigned char *buffer) {
    return read_x(point_of(e), buffer);
}

int element_length_in_bytes_x_only(element *e) {
    return x_length(point_of(e));
}

}  // namespace vek
