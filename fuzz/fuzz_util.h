// What the harnesses share: a property check that stops like a crash, so
// that libFuzzer keeps the input, and small helpers over GMP and elements.
#pragma once

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vek/vek.h"

namespace fuzz {

// A property that fails is reported as a crash of the input at hand.
[[noreturn]] inline void property_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                     \
    do {                                                                     \
        if (!(cond)) ::fuzz::property_failed(#cond, __FILE__, __LINE__);     \
    } while (0)

// An mpz_t that clears itself.
struct Z {
    mpz_t v;
    Z() { mpz_init(v); }
    explicit Z(const char *text) { mpz_init_set_str(v, text, 0); }
    ~Z() { mpz_clear(v); }
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
    operator mpz_ptr() { return v; }
    mpz_ptr operator->() { return v; }  // for GMP's macros (mpz_sgn, mpz_odd_p)
};

// An element that clears itself.
struct E {
    vek::element e;
    explicit E(vek::field *f) { vek::element_init(&e, f); }
    ~E() { vek::element_clear(&e); }
    E(const E &) = delete;
    E &operator=(const E &) = delete;
    vek::element *operator&() { return &e; }
};

// The encoding length of x in its field.
inline int length_of(vek::element *x) {
    vek::field *f = x->field;
    return f->fixed_length_in_bytes >= 0 ? f->fixed_length_in_bytes : f->length_in_bytes(x);
}

// bytes[0..len) padded with zeros (or cut) to exactly len bytes.
inline std::vector<unsigned char> exactly(const unsigned char *data, size_t size, size_t len) {
    std::vector<unsigned char> out(len, 0);
    for (size_t i = 0; i < len && i < size; i++) out[i] = data[i];
    return out;
}

// The little-endian integer of bytes, as the prime fields read them.
inline void from_le(mpz_t z, const unsigned char *bytes, size_t len) {
    mpz_import(z, len, -1, 1, -1, 0, bytes);
}

// The len-byte little-endian encoding of 0 <= z < 256^len.
inline std::vector<unsigned char> to_le(mpz_t z, size_t len) {
    std::vector<unsigned char> out(len, 0);
    size_t count = 0;
    mpz_export(out.data(), &count, -1, 1, -1, 0, z);
    return out;
}

}  // namespace fuzz
