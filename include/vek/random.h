// The library's one source of random integers, replaceable at run time.
#pragma once

#include <gmp.h>

namespace vek {

// A source: sets z uniformly in [0, limit); limit > 0.
using mpz_random_fn = void (*)(mpz_t z, mpz_t limit, void *data);

// z = a uniform integer in [0, limit) from the current source.
void vek_mpz_random(mpz_t z, mpz_t limit);

// GMP's default generator from its default seed: the same values every run.
// For reproducible runs only; never for keys or nonces.
void deterministic_mpz_random(mpz_t z, mpz_t limit, void *data);
// Reads the file named by data (for instance /dev/urandom) by rejection
// sampling. A file that cannot be opened or delivers too few bytes stops
// the process with a message naming the file.
void file_mpz_random(mpz_t z, mpz_t limit, void *data);

void random_set_deterministic();
// filename is not copied and must stay valid while the source is in use.
void random_set_file(const char *filename);
// One-level save and restore of the current source.
void random_push(mpz_random_fn fn, void *data);
void random_pop();

}  // namespace vek
