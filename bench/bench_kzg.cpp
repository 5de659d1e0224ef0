// KZG commitments for Ethereum's blobs and cells, each operation in units
// of one BLS12-381 pairing_apply of the same run. Each benchmark records
// its least time per operation over its runs: on one thread in CPU time of
// that thread, with the settings' threads in wall time (which load on a
// shared machine can only raise); the targets are printed at exit for both,
// each with met or not met.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../internal/kzg_internal.h"
#include "bench_report.h"
#include "vek/vek.h"

namespace {

using namespace vek;
using Bytes = std::vector<unsigned char>;

// Counts only the calling thread's CPU time. Work done on other threads is not seen here, so a run
// with several threads needs the wall clock instead.
double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

// The steady clock cannot be set back, but its starting point is arbitrary, so only the difference
// of two readings means anything.
double wall_nanoseconds() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The map is allocated once and never deleted. report_at_exit is built at program start, before
// the first use of this map, so a plain static map would be destroyed first and the report's
// destructor would read a dead object.
std::map<std::string, double> &timings() {
    static auto *t = new std::map<std::string, double>;
    return *t;
}

// Reads the clock once before and once after the whole loop and divides by the iteration count, so
// set-up done by the caller outside body is not counted. The key must be spelled as in the table
// of report, which looks the time up by it.
template <class F>
void timed(benchmark::State &state, const char *key, F body, bool wall = false) {
    double start = wall ? wall_nanoseconds() : thread_nanoseconds();
    for (auto _ : state) body();
    double per = ((wall ? wall_nanoseconds() : thread_nanoseconds()) - start) /
                 static_cast<double>(state.iterations());
    // The library calls a benchmark function several times, for its repetitions and when it
    // searches for an iteration count, and each call lands here with the same key. Runs of 5.0,
    // 4.8 and 5.1 ms per operation leave 4.8e6 ns in the map.
    auto it = timings().find(key);
    if (it == timings().end() || per < it->second) timings()[key] = per;
    // This is the mean of the present run, not the least one kept in the map.
    state.counters["ms_per_op"] = per / 1e6;
}

// Ends the program with status 1 on a library error. std::exit still runs static destructors, so
// the report is printed with the times recorded so far, provided the pairing was among them.
void must(int rc, const char *what) {
    if (rc != KZG_OK) {
        std::fprintf(stderr, "%s: %s\n", what, kzg_error_text(rc));
        std::exit(1);
    }
}

// The benchmark's thread count (its argument): 1 timed in CPU time of the
// thread, more in wall time.
struct threads_of {
    unsigned n;
    std::string key;
    // Besides making the key, this changes the thread count of the shared settings, so it has to
    // be built before timed is called. With name "compute_kzg_proof", n = 1 keeps the name as key
    // and n = 4 gives "compute_kzg_proof threads". Two different counts above 1 would share one
    // key, and only the smaller time would be kept.
    threads_of(benchmark::State &state, kzg_settings *s, const char *name)
        : n(static_cast<unsigned>(state.range(0))), key(std::string(name) + (n > 1 ? " threads" : "")) {
        kzg_settings_set_threads(s, n);
    }
    bool wall() const { return n > 1; }
};

// The settings, blobs and their commitments, proofs and cells, made once.
struct fixture {
    kzg_settings s{nullptr};
    // Entry i of the three vectors belongs together: commitments[i] and proofs[i] are made from
    // blobs[i].
    std::vector<Bytes> blobs, commitments, proofs;
    // The cells and their proofs come from blobs[0] alone, so they verify against commitments[0].
    Bytes cells, cell_proofs, z;
    fixture() {
        must(kzg_settings_init_file(&s, VEK_KZG_SETUP), kzg_settings_error(&s));
        // A fixed seed gives the same blobs in each run of the program.
        std::mt19937_64 g(1);
        for (int i = 0; i < 64; i++) {
            Bytes b(KZG_BYTES_PER_BLOB);
            for (auto &x : b) x = static_cast<unsigned char>(g());
            // A blob is a row of 32-byte big-endian field elements that must be below the
            // BLS12-381 group order, whose top byte is 0x73. Clearing the two top bits keeps each
            // element below 2^254: a first byte of 0xff becomes 0x3f. Without this, random blobs
            // would hold elements out of range.
            for (size_t j = 0; j < b.size(); j += 32) b[j] &= 0x3f;
            Bytes c(48), p(48);
            must(kzg_blob_to_kzg_commitment(c.data(), b.data(), b.size(), &s), "commit");
            // The blob proof takes the commitment as input, so the commitment has to be made
            // first.
            must(kzg_compute_blob_kzg_proof(p.data(), b.data(), b.size(), c.data(), 48, &s), "prove");
            blobs.push_back(b);
            commitments.push_back(c);
            proofs.push_back(p);
        }
        cells.resize(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
        cell_proofs.resize(KZG_CELLS_PER_EXT_BLOB * 48);
        must(kzg_compute_cells_and_kzg_proofs(cells.data(), cell_proofs.data(), blobs[0].data(), blobs[0].size(), &s),
             "cells");
        // As a field element this point starts with byte 0x11, so it is in range as well.
        z.assign(32, 0x11);
    }
};

// Built on the first call and kept until the program ends. Benchmarks call it before timed, so the
// cost of building is not measured, and a run that needs no fixture does not pay for it.
fixture &fx() {
    static fixture *f = new fixture;
    return *f;
}

void BM_pairing_apply(benchmark::State &state) {
    pairing *p = kzgimpl::the_pairing();
    element a, b, t;
    element_init(&a, p->G1);
    element_init(&b, p->G2);
    element_init(&t, p->GT);
    pairing_g1_generator(&a, p);
    pairing_g2_generator(&b, p);
    // The time under key "p" is the unit of the whole report; if this benchmark is filtered out,
    // no targets are printed.
    timed(state, "p", [&] { pairing_apply(&t, &a, &b, p); });
    element_clear(&a);
    element_clear(&b);
    element_clear(&t);
}

void BM_load_trusted_setup(benchmark::State &state) {
    // Argument 1 means one thread; the other registered argument, 0, means up to 8.
    const bool one = state.range(0) == 1;
    // The limit is a global that outlasts this function, hence the reset to 0 after the timing.
    kzgimpl::load_thread_limit = one ? 1 : 8;
    timed(state, one ? "load 1 thread" : "load threads", [&] {
        kzg_settings s{nullptr};
        must(kzg_settings_init_file(&s, VEK_KZG_SETUP), "load");
        // Clearing is part of the measured time; without it each iteration would leave its
        // settings allocated.
        kzg_settings_clear(&s);
    }, true);
    kzgimpl::load_thread_limit = 0;
}

void BM_blob_to_kzg_commitment(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "blob_to_kzg_commitment");
    Bytes c(48);
    timed(state, t.key.c_str(),
          [&] { must(kzg_blob_to_kzg_commitment(c.data(), f.blobs[1].data(), KZG_BYTES_PER_BLOB, &f.s), "c"); },
          t.wall());
    // The settings are shared through the fixture. verify_kzg_proof and verify_blob_kzg_proof set
    // no count of their own and are timed in CPU time of one thread, so a count of 4 must not be
    // left behind.
    kzg_settings_set_threads(&f.s, 1);
}

void BM_compute_kzg_proof(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "compute_kzg_proof");
    Bytes p(48), y(32);
    timed(state, t.key.c_str(), [&] {
        must(kzg_compute_kzg_proof(p.data(), y.data(), f.blobs[1].data(), KZG_BYTES_PER_BLOB, f.z.data(), 32, &f.s),
             "p");
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

void BM_compute_blob_kzg_proof(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "compute_blob_kzg_proof");
    Bytes p(48);
    timed(state, t.key.c_str(), [&] {
        must(kzg_compute_blob_kzg_proof(p.data(), f.blobs[1].data(), KZG_BYTES_PER_BLOB, f.commitments[1].data(), 48,
                                        &f.s),
             "p");
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

void BM_verify_kzg_proof(benchmark::State &state) {
    fixture &f = fx();
    Bytes p(48), y(32);
    // The proof and the value y are made once, outside the timed loop, so only the verification is
    // measured.
    must(kzg_compute_kzg_proof(p.data(), y.data(), f.blobs[1].data(), KZG_BYTES_PER_BLOB, f.z.data(), 32, &f.s), "p");
    timed(state, "verify_kzg_proof", [&] {
        int ok = 0;
        must(kzg_verify_kzg_proof(&ok, f.commitments[1].data(), 48, f.z.data(), 32, y.data(), 32, p.data(), 48, &f.s),
             "v");
        // The return code tells whether the check could be carried out, ok whether the proof
        // holds. A rejected proof ends the program with status 2, apart from must's 1, so the time
        // of a failed check is never recorded as a result.
        if (!ok) std::exit(2);
    });
}

void BM_verify_blob_kzg_proof(benchmark::State &state) {
    fixture &f = fx();
    timed(state, "verify_blob_kzg_proof", [&] {
        int ok = 0;
        must(kzg_verify_blob_kzg_proof(&ok, f.blobs[1].data(), KZG_BYTES_PER_BLOB, f.commitments[1].data(), 48,
                                       f.proofs[1].data(), 48, &f.s),
             "v");
        if (!ok) std::exit(2);
    });
}

// The views point into the vectors of v and own nothing, so v must outlive them and its buffers
// must not be reallocated. The fixture's vectors are not changed once it is built.
std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

void BM_verify_blob_kzg_proof_batch_64(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "verify_blob_kzg_proof_batch 64");
    auto b = views(f.blobs), c = views(f.commitments), p = views(f.proofs);
    timed(state, t.key.c_str(), [&] {
        int ok = 0;
        // 64 is the number of blobs the fixture makes, and the two have to change together. The
        // recorded time is for the whole batch: the target of 80 pairings comes to 1.25 per blob.
        must(kzg_verify_blob_kzg_proof_batch(&ok, b.data(), 64, c.data(), 64, p.data(), 64, &f.s), "v");
        if (!ok) std::exit(2);
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

void BM_compute_cells_and_kzg_proofs(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "compute_cells_and_kzg_proofs");
    // Separate output buffers keep the fixture's own cells intact for the recovery and cell
    // verification benchmarks.
    Bytes cells(f.cells.size()), proofs(f.cell_proofs.size());
    timed(state, t.key.c_str(), [&] {
        must(kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), f.blobs[0].data(), KZG_BYTES_PER_BLOB,
                                              &f.s),
             "cells");
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

void BM_recover_cells_and_kzg_proofs_half(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "recover_cells_and_kzg_proofs half");
    std::vector<std::uint64_t> idx;
    std::vector<kzg_bytes> cs;
    // The odd cells: half of the blob's own data is among the missing.
    for (std::uint64_t i = 1; i < KZG_CELLS_PER_EXT_BLOB; i += 2) {
        // Takes indices 1, 3, 5 and so on in ascending order, each paired with the view at the
        // same position in cs. Cell i starts at byte i * KZG_BYTES_PER_CELL of the flat buffer.
        idx.push_back(i);
        cs.push_back({&f.cells[i * KZG_BYTES_PER_CELL], KZG_BYTES_PER_CELL});
    }
    Bytes cells(f.cells.size()), proofs(f.cell_proofs.size());
    timed(state, t.key.c_str(), [&] {
        must(kzg_recover_cells_and_kzg_proofs(cells.data(), proofs.data(), idx.data(), idx.size(), cs.data(),
                                              cs.size(), &f.s),
             "recover");
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

void BM_verify_cell_kzg_proof_batch_128(benchmark::State &state) {
    fixture &f = fx();
    threads_of t(state, &f.s, "verify_cell_kzg_proof_batch 128");
    std::vector<std::uint64_t> idx;
    std::vector<kzg_bytes> com, cs, ps;
    for (std::uint64_t i = 0; i < KZG_CELLS_PER_EXT_BLOB; i++) {
        idx.push_back(i);
        // The batch call wants one commitment per cell, so the same view of commitments[0] is
        // repeated for each index.
        com.push_back({f.commitments[0].data(), 48});
        cs.push_back({&f.cells[i * KZG_BYTES_PER_CELL], KZG_BYTES_PER_CELL});
        ps.push_back({&f.cell_proofs[i * 48], 48});
    }
    timed(state, t.key.c_str(), [&] {
        int ok = 0;
        // The literal 128 must equal KZG_CELLS_PER_EXT_BLOB, which sets the length of the four
        // vectors above.
        must(kzg_verify_cell_kzg_proof_batch(&ok, com.data(), 128, idx.data(), 128, cs.data(), 128, ps.data(), 128,
                                             &f.s),
             "v");
        if (!ok) std::exit(2);
    }, t.wall());
    kzg_settings_set_threads(&f.s, 1);
}

// ReportAggregatesOnly shortens only the library's printout; timed still sees each repetition, so
// the least time comes from single runs.
BENCHMARK(BM_pairing_apply)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_blob_to_kzg_commitment)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_compute_kzg_proof)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_compute_blob_kzg_proof)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_verify_kzg_proof)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_verify_blob_kzg_proof)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
// A fixed iteration count bounds the slow benchmarks: 5 iterations in 3 repetitions make 15
// batches per thread count.
BENCHMARK(BM_verify_blob_kzg_proof_batch_64)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_compute_cells_and_kzg_proofs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_recover_cells_and_kzg_proofs_half)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_verify_cell_kzg_proof_batch_128)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
// UseRealTime makes the library's own figures wall time too, as timed is asked for here even with
// one thread.
BENCHMARK(BM_load_trusted_setup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(2)->UseRealTime()->ReportAggregatesOnly(true);

// The targets, printed when the program ends.
struct report {
    // Runs during static destruction, after main has returned or std::exit was called, when the
    // benchmarks have filled the map.
    ~report() {
        std::map<std::string, double> &t = timings();
        struct target {
            const char *what;
            const char *key;
            double limit;  // in pairings
        } targets[] = {
            {"blob_to_kzg_commitment", "blob_to_kzg_commitment", 40},
            {"  with 4 threads (wall time)", "blob_to_kzg_commitment threads", 40},
            {"compute_kzg_proof", "compute_kzg_proof", 45},
            {"  with 4 threads (wall time)", "compute_kzg_proof threads", 45},
            {"compute_blob_kzg_proof", "compute_blob_kzg_proof", 45},
            {"  with 4 threads (wall time)", "compute_blob_kzg_proof threads", 45},
            {"verify_kzg_proof", "verify_kzg_proof", 1.7},
            {"verify_blob_kzg_proof", "verify_blob_kzg_proof", 3.0},
            {"verify_blob_kzg_proof_batch of 64 blobs", "verify_blob_kzg_proof_batch 64", 80},
            {"  with 4 threads (wall time)", "verify_blob_kzg_proof_batch 64 threads", 80},
            {"compute_cells_and_kzg_proofs", "compute_cells_and_kzg_proofs", 200},
            {"  with 4 threads (wall time)", "compute_cells_and_kzg_proofs threads", 200},
            {"recover_cells_and_kzg_proofs from half the cells", "recover_cells_and_kzg_proofs half", 250},
            {"  with 4 threads (wall time)", "recover_cells_and_kzg_proofs half threads", 250},
            {"verify_cell_kzg_proof_batch of one blob's 128 cells", "verify_cell_kzg_proof_batch 128", 18},
            {"  with 4 threads (wall time)", "verify_cell_kzg_proof_batch 128 threads", 18},
            {"load the trusted setup (one thread)", "load 1 thread", 2000},
            {"  with up to 8 threads (wall time)", "load threads", 2000},
        };
        // Without the pairing's time there is no unit to divide by.
        if (!t.count("p")) return;
        const double p = t["p"];
        std::printf("\nKZG targets (p = one BLS12-381 pairing_apply of this run, %.3f ms)\n", p / 1e6);
        for (const target &g : targets) {
            // Asks with count because operator[] would insert a zero time, and a ratio of 0 would
            // pass as met. A benchmark that did not run is listed as not met.
            if (!t.count(g.key)) {
                std::printf("  %-56s not measured (target <= %g p) not met\n", g.what, g.limit);
                continue;
            }
            // Both times are in nanoseconds, so the ratio is in pairings. With p at 0.5 ms, a
            // commitment of 15 ms gives 30 p, within its limit of 40.
            double r = t[g.key] / p;
            std::printf("  %-56s %9.2f ms = %8.2f p (target <= %g p): %s\n", g.what, t[g.key] / 1e6, r, g.limit,
                        r <= g.limit ? "met" : "not met");
        }
        std::fflush(stdout);
    }
} report_at_exit;

}  // namespace

// One thread each, in operations.png.
VEK_BENCH_PLOT("BM_blob_to_kzg_commitment/1", "kzg", "KZG blob_to_kzg_commitment");
VEK_BENCH_PLOT("BM_compute_blob_kzg_proof/1", "kzg", "KZG compute_blob_kzg_proof");
// The first argument is the name the library gives the run. There is no "/1" here because this
// benchmark is registered without Arg; where Arg(1) is used, the suffix picks the one-thread run.
VEK_BENCH_PLOT("BM_verify_kzg_proof", "kzg", "KZG verify_kzg_proof");
VEK_BENCH_PLOT("BM_verify_blob_kzg_proof", "kzg", "KZG verify_blob_kzg_proof");
VEK_BENCH_PLOT("BM_verify_blob_kzg_proof_batch_64/1", "kzg", "KZG verify_blob_kzg_proof_batch of 64");
VEK_BENCH_PLOT("BM_compute_cells_and_kzg_proofs/1", "kzg", "KZG compute_cells_and_kzg_proofs");
VEK_BENCH_PLOT("BM_recover_cells_and_kzg_proofs_half/1", "kzg", "KZG recover from half the cells");
VEK_BENCH_PLOT("BM_verify_cell_kzg_proof_batch_128/1", "kzg", "KZG verify_cell_kzg_proof_batch of 128");
