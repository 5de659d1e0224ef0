// Small helpers shared by the prime-field tests: owned GMP integers and
// elements, captured stream output, readable renderings for failures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gmp.h>
#include <string>
#include <vector>

#include "holders.h"
#include "vek/field.h"

namespace fptest {

// An mpz_t that clears itself.
struct Z {
    mpz_t v;
    Z() { mpz_init(v); }
    explicit Z(long s) { mpz_init_set_si(v, s); }
    explicit Z(int s) : Z(static_cast<long>(s)) {}
    explicit Z(const char *text, int base = 0) { mpz_init_set_str(v, text, base); }
    Z(const Z &o) { mpz_init_set(v, o.v); }
    Z &operator=(const Z &o) {
        mpz_set(v, o.v);
        return *this;
    }
    ~Z() { mpz_clear(v); }
    operator mpz_ptr() { return v; }
    operator mpz_srcptr() const { return v; }
    std::string str(int base = 10) const { return vek_testing::digits_of(v, base); }
};

// 2^e + c, c of either sign.
inline Z pow2_plus(unsigned long e, long c) {
    Z z;
    mpz_setbit(z, e);
    if (c >= 0)
        mpz_add_ui(z, z, static_cast<unsigned long>(c));
    else
        mpz_sub_ui(z, z, 0UL - static_cast<unsigned long>(c));
    return z;
}

// An element of f that clears itself.
struct Elem {
    vek::element e;
    explicit Elem(vek::field *f) { vek::element_init(&e, f); }
    Elem(const Elem &) = delete;
    Elem &operator=(const Elem &) = delete;
    ~Elem() { vek::element_clear(&e); }
    vek::element *operator&() { return &e; }
    vek::element *get() { return &e; }
    vek::field *f() { return e.field; }
    void set(mpz_srcptr z) { e.field->set_mpz(&e, const_cast<mpz_ptr>(z)); }
    void set_ui(unsigned long u) {
        Z z;
        mpz_set_ui(z, u);
        set(z);
    }
    Z value() {
        Z z;
        e.field->to_mpz(z, &e);
        return z;
    }
    std::string str() { return value().str(); }
};

// Everything fn writes to a stream, and its result in *result.
inline std::string capture(const std::function<long(FILE *)> &fn, long *result = nullptr) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buf, &size);
    long r = fn(stream);
    std::fclose(stream);
    std::string out(buf, size);
    std::free(buf);
    if (result) *result = r;
    return out;
}

inline std::string hex(const std::vector<unsigned char> &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i) s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// The encoding every prime field writes: L bytes, least significant first.
inline std::vector<unsigned char> le_bytes(mpz_srcptr z, int len) {
    std::vector<unsigned char> out(static_cast<size_t>(len), 0);
    size_t count = 0;
    std::vector<unsigned char> tmp((mpz_sizeinbase(z, 256) + 1));
    mpz_export(tmp.data(), &count, -1, 1, -1, 0, z);
    for (size_t i = 0; i < count && i < out.size(); i++) out[i] = tmp[i];
    return out;
}

inline std::vector<unsigned char> encode(Elem &x) {
    std::vector<unsigned char> out(static_cast<size_t>(x.f()->fixed_length_in_bytes) + 8, 0xA5);
    int len = x.f()->to_bytes(out.data(), x.get());
    out.resize(static_cast<size_t>(len));
    return out;
}

}  // namespace fptest
