// expand_message_xmd of RFC 9380 with SHA-256 from libcrypto.
#include <openssl/evp.h>

#include <cstring>
#include <initializer_list>

#include "vek/hash_to_curve.h"

namespace vek {
namespace {

constexpr size_t b_in_bytes = 32;  // SHA-256 output
constexpr size_t s_in_bytes = 64;  // SHA-256 block

struct part {
    const void *data;
    size_t len;
};

// SHA-256 fetched once: an implicit fetch on every digest costs more than
// the short messages hashed here.
const EVP_MD *sha256_md() {
    static EVP_MD *fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

// out = SHA-256 of the concatenated parts, on ctx (reused by the caller
// across the blocks); 0 if libcrypto fails.
int sha256(EVP_MD_CTX *ctx, unsigned char out[b_in_bytes], std::initializer_list<part> parts) {
    int ok = EVP_DigestInit_ex(ctx, sha256_md(), nullptr);
    for (const part &p : parts)
        if (ok && p.len) ok = EVP_DigestUpdate(ctx, p.data, p.len);
    unsigned int n = 0;
    if (ok) ok = EVP_DigestFinal_ex(ctx, out, &n);
    return ok && n == b_in_bytes;
}

// The same on a ctx that has already absorbed a prefix.
int sha256_more(EVP_MD_CTX *ctx, unsigned char out[b_in_bytes], std::initializer_list<part> parts) {
    int ok = 1;
    for (const part &p : parts)
        if (ok && p.len) ok = EVP_DigestUpdate(ctx, p.data, p.len);
    unsigned int n = 0;
    if (ok) ok = EVP_DigestFinal_ex(ctx, out, &n);
    return ok && n == b_in_bytes;
}

struct md_ctx {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~md_ctx() { EVP_MD_CTX_free(ctx); }
    md_ctx() = default;
    md_ctx(const md_ctx &) = delete;
    md_ctx &operator=(const md_ctx &) = delete;
};

// Per thread, made once: a context for the digests (a new one per call
// costs about a compression) and one that has absorbed the block of zeros
// every b_0 begins with, which b_0 starts from as a copy.
struct thread_ctx {
    md_ctx work, z_pad;
    bool ready = false;
    explicit thread_ctx(size_t s_in_bytes) {
        static const unsigned char zeros[64] = {0};
        ready = work.ctx && z_pad.ctx && s_in_bytes == sizeof zeros &&
                EVP_DigestInit_ex(z_pad.ctx, sha256_md(), nullptr) &&
                EVP_DigestUpdate(z_pad.ctx, zeros, sizeof zeros);
    }
};

thread_ctx &this_thread_ctx() {
    thread_local thread_ctx t(s_in_bytes);
    return t;
}

// A message that can be read (null only when empty) and a DST that is not
// empty (RFC 9380, section 3.1).
bool inputs_ok(const void *msg, size_t msg_len, const void *dst, size_t dst_len) {
    return (msg || msg_len == 0) && dst && dst_len > 0;
}

}  // namespace

int expand_message_xmd_sha256(unsigned char *out, size_t len_in_bytes,
                              const void *msg, size_t msg_len,
                              const void *dst, size_t dst_len) {
    size_t ell = (len_in_bytes + b_in_bytes - 1) / b_in_bytes;
    if (ell > 255 || len_in_bytes > 65535) return 0;
    if (!inputs_ok(msg, msg_len, dst, dst_len)) return 0;
    if (!out && len_in_bytes) return 0;
    thread_ctx &tc = this_thread_ctx();
    if (!tc.ready) return 0;
    EVP_MD_CTX *ctx = tc.work.ctx;

    // A DST over 255 bytes is replaced by H("H2C-OVERSIZE-DST-" || DST).
    unsigned char short_dst[b_in_bytes];
    if (dst_len > 255) {
        static const char prefix[] = "H2C-OVERSIZE-DST-";
        if (!sha256(ctx, short_dst, {{prefix, sizeof(prefix) - 1}, {dst, dst_len}})) return 0;
        dst = short_dst;
        dst_len = b_in_bytes;
    }
    const unsigned char dst_len_byte = static_cast<unsigned char>(dst_len);

    const unsigned char l_i_b_str[3] = {static_cast<unsigned char>(len_in_bytes >> 8),
                                        static_cast<unsigned char>(len_in_bytes), 0};
    unsigned char b0[b_in_bytes], last[b_in_bytes], t[b_in_bytes];
    // b_0 = H(Z_pad || msg || l_i_b_str || DST'), from the copy of the
    // context past Z_pad.
    if (!EVP_MD_CTX_copy_ex(ctx, tc.z_pad.ctx) || !sha256_more(ctx, b0, {{msg, msg_len}, {l_i_b_str, 3},
                                                                       {dst, dst_len}, {&dst_len_byte, 1}}))
        return 0;

    // b_1 = H(b_0 || 1 || DST'); b_i = H((b_0 xor b_(i-1)) || i || DST').
    // Whole blocks are hashed into out where they belong; only a partial
    // last one goes through a buffer.
    const unsigned char *prev = b0;
    for (size_t i = 1; i <= ell; i++) {
        const unsigned char index = static_cast<unsigned char>(i);
        if (i > 1)
            for (size_t j = 0; j < b_in_bytes; j++) t[j] = static_cast<unsigned char>(b0[j] ^ prev[j]);
        const size_t at = (i - 1) * b_in_bytes;
        const bool whole = len_in_bytes - at >= b_in_bytes;
        unsigned char *bi = whole ? out + at : last;
        if (!sha256(ctx, bi,
                    {{i == 1 ? b0 : t, b_in_bytes}, {&index, 1}, {dst, dst_len}, {&dst_len_byte, 1}}))
            return 0;
        if (!whole) std::memcpy(out + at, last, len_in_bytes - at);
        prev = bi;
    }
    return 1;
}

}  // namespace vek
