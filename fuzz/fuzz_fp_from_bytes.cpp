// from_bytes of every prime field (a 64-bit prime for the single-limb one,
// 256- and 521-bit primes for the others) and of both quadratic
// extensions. The first byte picks the field, the rest are the encoding
// (padded or cut to its length). Property: the decoded value is the
// little-endian integer reduced modulo p, and it re-encodes to the
// canonical bytes of that value, which decode to it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

using namespace vek;

namespace {

struct record {
    field f;
    field *base;  // the prime field under an extension, else f itself
    bool extension;
};

// Built once and never released, so that the leak check at exit sees them
// still reachable.
std::vector<record *> &fields() {
    static std::vector<record *> *all = [] {
        auto *out_records = new std::vector<record *>;
        std::vector<record *> &out = *out_records;
        auto prime = [&](fp_init_fn init, const char *p) {
            record *r = new record;
            fuzz::Z z(p);
            init(&r->f, z);
            r->base = &r->f;
            r->extension = false;
            out.push_back(r);
            return &r->f;
        };
        prime(field_init_tiny_fp, "0xffffffffffffffc5");
        const char *wide[] = {
            "0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
            "0x1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
            "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"};
        field *sqrt_base = nullptr;
        for (const char *p : wide) {
            for (fp_init_fn init : {field_init_naive_fp, field_init_mont_fp, field_init_fast_fp,
                                    field_init_faster_fp}) {
                field *f = prime(init, p);
                if (!sqrt_base) sqrt_base = f;
            }
        }
        field *fi_base = prime(field_init_mont_fp, "0x7fffffffffffffffffffffffffffffff");
        field *tiny_fi_base = prime(field_init_tiny_fp, "0xffffffffffffff43");
        auto extension = [&](field *base, bool fi) {
            record *r = new record;
            if (fi) {
                field_init_fi(&r->f, base);
            } else {
                field_get_nqr(base);
                field_init_quadratic(&r->f, base);
            }
            r->base = base;
            r->extension = true;
            out.push_back(r);
        };
        extension(fi_base, true);
        extension(tiny_fi_base, true);
        extension(sqrt_base, false);
        return out_records;
    }();
    return *all;
}

// The canonical encoding of the little-endian bytes in[0..len) reduced
// modulo the base's order, appended to out.
void canonical(std::vector<unsigned char> &out, field *base, const unsigned char *in, size_t len) {
    fuzz::Z v;
    fuzz::from_le(v, in, len);
    mpz_mod(v, v, base->order);
    std::vector<unsigned char> enc = fuzz::to_le(v, len);
    out.insert(out.end(), enc.begin(), enc.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::vector<record *> &all = fields();
    record *r = all[data[0] % all.size()];
    field *f = &r->f;
    const size_t len = static_cast<size_t>(f->fixed_length_in_bytes);
    std::vector<unsigned char> in = fuzz::exactly(data + 1, size - 1, len);

    fuzz::E x(f), y(f);
    FUZZ_CHECK(f->from_bytes(&x, in.data()) == static_cast<int>(len));

    std::vector<unsigned char> want;
    if (r->extension) {
        const size_t half = len / 2;
        canonical(want, r->base, in.data(), half);
        canonical(want, r->base, in.data() + half, half);
    } else {
        canonical(want, f, in.data(), len);
        fuzz::Z got, v;
        f->to_mpz(got, &x);
        fuzz::from_le(v, in.data(), len);
        mpz_mod(v, v, f->order);
        FUZZ_CHECK(mpz_cmp(got, v) == 0);
    }

    std::vector<unsigned char> out(len + 1, 0xA5);
    FUZZ_CHECK(f->to_bytes(out.data(), &x) == static_cast<int>(len));
    FUZZ_CHECK(out[len] == 0xA5);
    out.resize(len);
    FUZZ_CHECK(out == want);

    FUZZ_CHECK(f->from_bytes(&y, out.data()) == static_cast<int>(len));
    FUZZ_CHECK(f->cmp(&x, &y) == 0);
    std::vector<unsigned char> again(len);
    f->to_bytes(again.data(), &y);
    FUZZ_CHECK(again == want);
    return 0;
}
