/// @file
/// The library's one source of random integers, replaceable at run time.
///
/// Threads: the choice of source is process-wide and may be read and changed
/// from any thread (a source set in main serves every worker). Only the
/// deterministic generator's state is per thread: each thread's first
/// deterministic draw starts from the same default seed, so a thread's draws
/// are reproducible on their own. A source given to random_push must itself
/// be safe to call from every thread that draws.
#pragma once

#include <gmp.h>

namespace vek {

/// A source: sets z uniformly in [0, limit); limit > 0.
using mpz_random_fn = void (*)(mpz_t z, mpz_t limit, void *data);

/// z = a uniform integer in [0, limit) from the current source.
void vek_mpz_random(mpz_t z, mpz_t limit);

/// GMP's default generator from its default seed: the same values every run,
/// one generator per thread. For reproducible runs only; never for keys or
/// nonces.
void deterministic_mpz_random(mpz_t z, mpz_t limit, void *data);
/// Reads the file named by data (for instance /dev/urandom) by rejection
/// sampling. A file that cannot be opened or delivers too few bytes stops
/// the process with a message naming the file.
void file_mpz_random(mpz_t z, mpz_t limit, void *data);

/// Makes the deterministic generator the current source (the default).
void random_set_deterministic();
/// filename is not copied and must stay valid while the source is in use.
void random_set_file(const char *filename);
///@{
/// One-level save and restore of the current source.
void random_push(mpz_random_fn fn, void *data);
void random_pop();
///@}

}  // namespace vek
