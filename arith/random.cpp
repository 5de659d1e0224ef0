// The replaceable random integer source behind vek_mpz_random.
#include "vek/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vek {

namespace {

mpz_random_fn current_mpz_random = deterministic_mpz_random;
void *current_random_data = nullptr;
mpz_random_fn kludge_mpz_random = deterministic_mpz_random;
void *kludge_random_data = nullptr;

// A draw that is not random must never pass as one: without an error result
// to report it, the process stops.
[[noreturn]] void random_file_failure(const char *filename, const char *what,
                                      const char *reason) {
    fprintf(stderr, "file_mpz_random: %s %s: %s\n", what, filename, reason);
    abort();
}

}  // namespace

void vek_mpz_random(mpz_t z, mpz_t limit) {
    current_mpz_random(z, limit, current_random_data);
}

void deterministic_mpz_random(mpz_t z, mpz_t limit, void *) {
    // Never seeded: every run draws the same sequence.
    static gmp_randstate_t rs;
    static int rs_is_ready = 0;
    if (!rs_is_ready) {
        gmp_randinit_default(rs);
        rs_is_ready = 1;
    }
    mpz_urandomm(z, rs, limit);
}

void file_mpz_random(mpz_t z, mpz_t limit, void *data) {
    const char *filename = static_cast<const char *>(data);
    FILE *fp = fopen(filename, "rb");
    if (!fp) random_file_failure(filename, "cannot open", strerror(errno));

    size_t b = mpz_sizeinbase(limit, 2);
    size_t n = (b + 7) / 8;
    unsigned r = b % 8;
    std::vector<unsigned char> buf(n);
    mpz_t t;
    mpz_init(t);
    // Rejection sampling over exactly b bits keeps the result uniform.
    do {
        if (fread(buf.data(), 1, n, fp) != n) {
            int err = errno;
            bool eof = feof(fp);
            fclose(fp);
            random_file_failure(filename, "short read from",
                                eof ? "end of file" : strerror(err));
        }
        if (r) buf[0] &= static_cast<unsigned char>((1u << r) - 1);
        mpz_import(t, n, 1, 1, 0, 0, buf.data());
    } while (mpz_cmp(t, limit) >= 0);
    fclose(fp);
    mpz_set(z, t);
    mpz_clear(t);
}

void random_set_deterministic() {
    current_mpz_random = deterministic_mpz_random;
    current_random_data = nullptr;
}

void random_set_file(const char *filename) {
    current_mpz_random = file_mpz_random;
    current_random_data = const_cast<char *>(filename);
}

void random_push(mpz_random_fn fn, void *data) {
    kludge_mpz_random = current_mpz_random;
    kludge_random_data = current_random_data;
    current_mpz_random = fn;
    current_random_data = data;
}

void random_pop() {
    current_mpz_random = kludge_mpz_random;
    current_random_data = kludge_random_data;
}

}  // namespace vek
