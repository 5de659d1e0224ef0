// What many tests share: holders of GMP integers, elements and points that
// release on every path (a failing assertion leaks nothing), and hex.
#pragma once

#include <gmp.h>

#include <string>
#include <vector>

#include "vek/curve.h"
#include "vek/field.h"

namespace vek_testing {

struct Elt {
    vek::element e;
    explicit Elt(vek::field *f) { vek::element_init(&e, f); }
    ~Elt() { vek::element_clear(&e); }
    Elt(const Elt &) = delete;
    Elt &operator=(const Elt &) = delete;
};

struct Pt {
    vek::point p;
    explicit Pt(vek::curve *c) { vek::point_init(&p, c); }
    ~Pt() { vek::point_clear(&p); }
    Pt(const Pt &) = delete;
    Pt &operator=(const Pt &) = delete;
};

struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    explicit Z(long v) { mpz_init_set_si(z, v); }
    explicit Z(const std::string &hex) { mpz_init_set_str(z, hex.c_str(), 16); }
    ~Z() { mpz_clear(z); }
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
};

// z as N limbs, least significant first (z below 2^(64N)), and back.
template <int N>
void to_limbs(mp_limb_t *r, mpz_srcptr z) {
    for (int i = 0; i < N; i++) r[i] = 0;
    size_t count = 0;
    mpz_export(r, &count, -1, sizeof(mp_limb_t), 0, 0, z);
}

template <int N>
void from_limbs(mpz_ptr z, const mp_limb_t *a) {
    mpz_import(z, N, -1, sizeof(mp_limb_t), 0, 0, a);
}

// The digits of z in base b, as a string.
inline std::string digits_of(mpz_srcptr z, int b) {
    char *c = mpz_get_str(nullptr, b, z);
    std::string s(c);
    void (*release)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(c, s.size() + 1);
    return s;
}

inline std::vector<unsigned char> from_hex(const std::string &h) {
    std::vector<unsigned char> out(h.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<unsigned char>(std::stoi(h.substr(2 * i, 2), nullptr, 16));
    return out;
}

// Lower-case hex, two digits a byte, no separators.
inline std::string to_hex(const unsigned char *b, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

inline std::string to_hex(const std::vector<unsigned char> &b) { return to_hex(b.data(), b.size()); }

}  // namespace vek_testing
