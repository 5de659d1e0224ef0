// Test helpers for curves over small prime fields and over F_p(i): owned
// points, a textbook integer model of the group law, and brute-force
// enumeration of every point, against which the library is checked.
#pragma once

#include <gmp.h>

#include <deque>
#include <ostream>
#include <vector>

#include "vek/vek.h"

namespace curvetest {

// A point that releases its coordinates when it goes out of scope.
struct owned_point {
    vek::point p;
    explicit owned_point(vek::curve *c) { vek::point_init(&p, c); }
    ~owned_point() { vek::point_clear(&p); }
    owned_point(const owned_point &) = delete;
    owned_point &operator=(const owned_point &) = delete;
    vek::point *operator->() { return &p; }
    vek::point *get() { return &p; }
};

// An element that releases itself.
struct owned_element {
    vek::element e;
    explicit owned_element(vek::field *f) { vek::element_init(&e, f); }
    ~owned_element() { vek::element_clear(&e); }
    owned_element(const owned_element &) = delete;
    owned_element &operator=(const owned_element &) = delete;
    vek::element *get() { return &e; }
};

// Caches the smallest non-square d >= 2 of F as its non-residue, so that
// field_init_quadratic builds F(sqrt d) with d not -1.
inline void set_small_nqr(vek::field *F) {
    owned_element d(F);
    long v = 2;
    for (F->set_si(d.get(), v); F->is_sqr(d.get()); F->set_si(d.get(), ++v)) {
    }
    vek::field_set_nqr(F, d.get());
}

inline long mod(long v, long p) { return ((v % p) + p) % p; }

inline long pow_mod(long a, long n, long p) {
    long r = 1;
    a = mod(a, p);
    for (; n > 0; n >>= 1, a = a * a % p)
        if (n & 1) r = r * a % p;
    return r;
}

inline long inv_mod(long a, long p) { return pow_mod(a, p - 2, p); }

// An affine point with integer coordinates, or O.
struct pt {
    bool inf = true;
    long x = 0, y = 0;
    bool operator==(const pt &o) const { return inf ? o.inf : !o.inf && x == o.x && y == o.y; }
};

inline std::ostream &operator<<(std::ostream &os, const pt &q) {
    if (q.inf) return os << "O";
    return os << "(" << q.x << ", " << q.y << ")";
}

inline pt affine(long x, long y) { return pt{false, x, y}; }

// y^2 = x^3 + a x + b over F_p for a small prime p, as plain integers.
struct int_curve {
    long p, a, b;

    long rhs(long x) const { return mod(mod(x * x % p * x, p) + a * x + b, p); }
    bool on(const pt &q) const { return q.inf || mod(q.y * q.y, p) == rhs(q.x); }

    pt neg(const pt &q) const { return q.inf ? q : affine(q.x, mod(-q.y, p)); }

    pt add(const pt &u, const pt &v) const {
        if (u.inf) return v;
        if (v.inf) return u;
        long lambda;
        if (u.x == v.x) {
            if (u.y != v.y || u.y == 0) return pt{};
            lambda = mod(3 * u.x % p * u.x + a, p) * inv_mod(2 * u.y, p) % p;
        } else {
            lambda = mod(v.y - u.y, p) * inv_mod(mod(v.x - u.x, p), p) % p;
        }
        long x3 = mod(lambda * lambda - u.x - v.x, p);
        return affine(x3, mod(lambda * (u.x - x3) - u.y, p));
    }

    pt mul(long n, const pt &q) const {
        pt r, base = n < 0 ? neg(q) : q;
        for (long i = 0; i < (n < 0 ? -n : n); i++) r = add(r, base);
        return r;
    }

    long order(const pt &q) const {
        long n = 1;
        for (pt r = q; !r.inf; r = add(r, q)) n++;
        return n;
    }

    // O first, then the finite points by abscissa and ordinate.
    std::vector<pt> points() const {
        std::vector<pt> all{pt{}};
        for (long x = 0; x < p; x++)
            for (long y = 0; y < p; y++)
                if (mod(y * y, p) == rhs(x)) all.push_back(affine(x, y));
        return all;
    }
};

inline long to_long(vek::element *e) {
    mpz_t z;
    mpz_init(z);
    e->field->to_mpz(z, e);
    long v = mpz_get_si(z);
    mpz_clear(z);
    return v;
}

inline pt get(vek::point *q) {
    if (q->inf_flag) return pt{};
    return affine(to_long(&q->x), to_long(&q->y));
}

inline void put(vek::point *q, const pt &v) {
    q->inf_flag = v.inf ? 1 : 0;
    if (v.inf) return;
    q->x.field->set_si(&q->x, v.x);
    q->y.field->set_si(&q->y, v.y);
}

// F_p, p < 2^31, with the curve y^2 = x^3 + a x + b over it.
struct small_curve {
    int_curve ref;
    mpz_t prime;
    vek::field F;
    vek::curve E;

    small_curve(long p, long a, long b) : ref{p, a, b} {
        mpz_init_set_si(prime, p);
        vek::field_init_fp(&F, prime);
        vek::element ea, eb;
        vek::element_init(&ea, &F);
        vek::element_init(&eb, &F);
        F.set_si(&ea, a);
        F.set_si(&eb, b);
        vek::curve_init_cc_ab(&E, &ea, &eb);
        vek::element_clear(&ea);
        vek::element_clear(&eb);
    }
    ~small_curve() {
        E.curve_clear(&E);
        vek::field_clear(&F);
        mpz_clear(prime);
    }
    small_curve(const small_curve &) = delete;
    small_curve &operator=(const small_curve &) = delete;
};

// Elements of F_p(i) as pairs u + v i of integers.
struct fi_value {
    long u = 0, v = 0;
    bool operator==(const fi_value &o) const { return u == o.u && v == o.v; }
};

inline fi_value fi_mul(fi_value a, fi_value b, long p) {
    return {mod(a.u * b.u - a.v * b.v, p), mod(a.u * b.v + a.v * b.u, p)};
}

inline void put_fi(vek::element *e, fi_value w) {
    auto *d = static_cast<vek::fq_element_data *>(e->data);
    d->x.field->set_si(&d->x, w.u);
    d->y.field->set_si(&d->y, w.v);
}

inline fi_value get_fi(vek::element *e) {
    auto *d = static_cast<vek::fq_element_data *>(e->data);
    return {to_long(&d->x), to_long(&d->y)};
}

// A finite point of a curve over F_p(i).
struct fi_point {
    fi_value x, y;
};

// Every finite point of y^2 = x^3 + a x + b over F_p(i), a and b in F_p, by
// trying every pair (x, y).
inline std::vector<fi_point> fi_points(long p, long a, long b) {
    std::vector<std::vector<fi_value>> roots(p * p);  // square roots by value
    for (long u = 0; u < p; u++)
        for (long v = 0; v < p; v++) {
            fi_value y{u, v}, s = fi_mul(y, y, p);
            roots[s.u * p + s.v].push_back(y);
        }
    std::vector<fi_point> all;
    for (long u = 0; u < p; u++)
        for (long v = 0; v < p; v++) {
            fi_value x{u, v}, r = fi_mul(fi_mul(x, x, p), x, p);
            r = {mod(r.u + a * u + b, p), mod(r.v + a * v, p)};
            for (const fi_value &y : roots[r.u * p + r.v]) all.push_back({x, y});
        }
    return all;
}

inline void put_fi(vek::point *q, const fi_point &v) {
    q->inf_flag = 0;
    put_fi(&q->x, v.x);
    put_fi(&q->y, v.y);
}

}  // namespace curvetest
