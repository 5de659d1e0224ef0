// The replaceable random integer source behind vek_mpz_random.
#include "vek/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vek {

namespace {

struct source {
    mpz_random_fn fn;
    void *data;
};

// The current source and the one saved by random_push are process-wide, so
// that a source chosen in main serves every thread; the mutex makes choosing
// and reading them safe from any thread. A draw runs outside the lock.
std::mutex source_mutex;
source current_source = {deterministic_mpz_random, nullptr};
source saved_source = {deterministic_mpz_random, nullptr};

source current() {
    std::lock_guard<std::mutex> lock(source_mutex);
    return current_source;
}

void make_current(source s) {
    std::lock_guard<std::mutex> lock(source_mutex);
    current_source = s;
}

// GMP's generator state must never be shared between threads: each thread
// has its own, created on its first deterministic draw from GMP's default
// seed, so every thread draws the same sequence and is reproducible alone.
struct deterministic_state {
    gmp_randstate_t rs;
    deterministic_state() { gmp_randinit_default(rs); }
    ~deterministic_state() { gmp_randclear(rs); }
    deterministic_state(const deterministic_state &) = delete;
    deterministic_state &operator=(const deterministic_state &) = delete;
};

// A draw that is not random must never pass as one: without an error result
// to report it, the process stops.
[[noreturn]] void random_file_failure(const char *filename, const char *what,
                                      const char *reason) {
    fprintf(stderr, "file_mpz_random: %s %s: %s\n", what, filename, reason);
    abort();
}

}  // namespace

void vek_mpz_random(mpz_t z, mpz_t limit) {
    source s = current();
    s.fn(z, limit, s.data);
}

void deterministic_mpz_random(mpz_t z, mpz_t limit, void *) {
    // Never seeded: every run, and every thread, draws the same sequence.
    thread_local deterministic_state state;
    mpz_urandomm(z, state.rs, limit);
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

void random_set_deterministic() { make_current({deterministic_mpz_random, nullptr}); }

void random_set_file(const char *filename) {
    make_current({file_mpz_random, const_cast<char *>(filename)});
}

void random_push(mpz_random_fn fn, void *data) {
    std::lock_guard<std::mutex> lock(source_mutex);
    saved_source = current_source;
    current_source = {fn, data};
}

void random_pop() {
    std::lock_guard<std::mutex> lock(source_mutex);
    current_source = saved_source;
}

}  // namespace vek
