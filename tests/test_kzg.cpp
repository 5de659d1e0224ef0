// KZG commitments through the C API: every shared known answer (one JSON
// file per function, "output": null where the call must fail), the setup's
// loading and its refusals, round trips, recovery from many patterns of
// half the cells, and tampered statements.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <gmpxx.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under AddressSanitizer, while Clang answers through
// __has_feature. The second test is nested because a preprocessor without __has_feature could not
// parse the call on the same line as its own defined check. With neither, the macro stays
// undefined and the later #if reads it as 0.
#define VEK_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_TEST_LSAN 1
#endif
#endif
#if VEK_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include "../capi/kzg_c_internal.h"
#include "../internal/kzg_internal.h"
#include "vek/kzg.h"
#include "vek/kzg.hpp"

using namespace vek;
using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

// The bytes operator new hands out while `counting` is on, for the bounds on
// what a refused call takes (the library is linked in, so its allocations
// come here too).
namespace {
// Atomic, like the counters below, because the library's threads go through operator new at the
// same time as the test's own thread.
std::atomic<bool> counting{false};
// A running total of the bytes asked for. Nothing is subtracted on delete, so a buffer that is
// grown and freed step by step counts with each of its steps, not just with its peak.
std::atomic<size_t> counted{0};
// While counting, a single request above this fails as on a full machine.
std::atomic<size_t> fail_above{SIZE_MAX};
// While counting, the request of this rank (0 for the first) fails too.
std::atomic<long> fail_rank{-1};
// How many requests have been ranked since allocated_by last reset it. The value before the
// increment is the request's rank, so the first request compares as 0 and a fail_rank of -1
// matches none.
std::atomic<long> ranked{0};

// Declared ahead because with_failing_allocation, just below, is written in terms of it.
template <class F>
size_t allocated_by(F &&f);

// Runs f with its allocation of rank k failing. Memory that runs out midway
// leaks what the library's C-style records held then (their init/clear
// pairs do not unwind), which LeakSanitizer is told to pass over: in the
// caller's thread only, so the settings keep the calls there under it.
template <class F>
void with_failing_allocation(long k, F &&f) {
#if VEK_TEST_LSAN
    // Lives until the end of the function, so it covers the whole run of f, and it acts on the
    // thread that created it. Allocations made by other threads stay under the leak check.
    __lsan::ScopedDisabler leaks_expected;
#endif
    // Set before allocated_by turns counting on and put back to -1 afterwards. If it stayed set,
    // the next plain measurement through allocated_by would have one of its requests refused too.
    fail_rank = k;
    allocated_by(f);
    fail_rank = -1;
}

// Runs f with the hook in operator new active and returns the bytes requested meanwhile, by any
// thread. Calls must not nest, since there is one set of counters and an inner call would reset it
// and switch counting off.
template <class F>
size_t allocated_by(F &&f) {
    // Both counters are cleared before counting goes on, so ranks start at 0 in each run and
    // requests from an earlier run do not shift them.
    counted = 0;
    ranked = 0;
    counting = true;
    // f must not let an exception out: the next line would be skipped and every later allocation
    // in the process would still be counted. The C functions under test return codes, which is
    // what makes this form sufficient.
    f();
    counting = false;
    return counted;
}
}  // namespace

// Replaces the global operator for the whole test binary. The standard array and nothrow forms
// forward here, so vectors and strings are seen, whereas memory taken with malloc directly is not.
void *operator new(size_t n) {
    if (counting) {
        // The size test comes first and short-circuits, so a request refused for its size does not
        // use up a rank. A refused request is not added to the total either: the throw leaves
        // before the next line.
        if (n > fail_above || ranked++ == fail_rank) throw std::bad_alloc();
        counted += n;
    }
    // malloc(0) may return null, but operator new has to return a distinct pointer or throw, so a
    // request for 0 bytes asks for 1.
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
// The sized form has to be replaced along with the plain one, since the compiler may call either,
// and both must release with free what malloc gave.
void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

// VEK_TEST_DATA and VEK_KZG_CASES are string macros that the build has to define.
const std::string setup_path = std::string(VEK_TEST_DATA) + "/kzg/trusted_setup.txt";

// Decodes pairs of digits after an optional 0x, so "0x0aff" gives {10, 255}. An empty string gives
// no bytes and an odd last digit is dropped, so a malformed case still reaches the library as an
// argument of the wrong length.
Bytes hex(const std::string &s) {
    Bytes out;
    // rfind with position 0 can match only at the very start, which makes it a prefix test that
    // does not search the rest of a long string.
    size_t i = s.rfind("0x", 0) == 0 ? 2 : 0;
    for (; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Lower case with a 0x prefix, because run_cases compares outputs as JSON strings and a difference
// in letter case would count as a mismatch.
std::string tohex(const unsigned char *b, size_t n) {
    static const char *d = "0123456789abcdef";
    std::string s = "0x";
    for (size_t i = 0; i < n; i++) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}
std::string tohex(const Bytes &b) { return tohex(b.data(), b.size()); }

std::vector<Bytes> hex_list(const json &j) {
    std::vector<Bytes> out;
    for (const auto &x : j) out.push_back(hex(x.get<std::string>()));
    return out;
}

// The views borrow: each holds a pointer into a vector of v and its length. v must outlive them
// and its items must not be resized, so callers keep the decoded lists in named variables and pass
// no temporaries.
std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

// b.size() must be a multiple of each, or the last step would read past the end. For 128 cells of
// 2048 bytes it gives 128 strings of 2 + 4096 characters.
std::vector<std::string> split_hex(const Bytes &b, size_t each) {
    std::vector<std::string> out;
    for (size_t i = 0; i < b.size(); i += each) out.push_back(tohex(b.data() + i, each));
    return out;
}

json cases(const std::string &name) {
    std::ifstream in(std::string(VEK_KZG_CASES) + "/" + name + ".json");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. For a file that did not open, the parse below then throws, which
    // fails the test as well.
    EXPECT_TRUE(in.good()) << name;
    json j;
    in >> j;
    return j;
}

class Kzg : public ::testing::Test {
 protected:
    // One loaded record for the whole suite, since loading the setup is costly. Static storage
    // leaves its data pointer null at the start, which the init functions require: they refuse a
    // record that already holds something.
    static kzg_settings s;
    static void SetUpTestSuite() {
        int rc = kzg_settings_init_file(&s, setup_path.c_str());
        ASSERT_EQ(rc, KZG_OK) << kzg_settings_error(&s);
    }
    // Clearing returns the record to the empty state. KzgCells inherits this function and loads
    // the same static record again for its own suite, which a record still holding settings would
    // refuse.
    static void TearDownTestSuite() { kzg_settings_clear(&s); }

    // A blob of field elements drawn from seed (each below r: top byte < 0x73).
    static Bytes random_blob(unsigned seed) {
        // The standard fixes the output of mt19937_64, so a seed names the same blob on every
        // platform.
        std::mt19937_64 g(seed);
        Bytes b(KZG_BYTES_PER_BLOB);
        for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<unsigned char>(g());
        // Clears the top two bits of each big-endian element, so its first byte is at most 0x3f
        // (0xff becomes 0x3f, 0x73 becomes 0x33). Without this a good part of the 4096 elements
        // would be r or more and the library would refuse the blob.
        for (size_t i = 0; i < b.size(); i += 32) b[i] &= 0x3f;
        return b;
    }
};
kzg_settings Kzg::s;

// Runs every case of a file; run returns the output as JSON (null for a
// failure), and a mismatch names the case.
template <class F>
void run_cases(const std::string &name, F run) {
    json all = cases(name);
    // An empty case file would make the loop below run zero times and the test pass without
    // checking anything.
    ASSERT_FALSE(all.empty()) << name;
    for (auto &[case_name, c] : all.items()) {
        // run has to turn a refused call into JSON null, which is what the files hold where a call
        // must fail. A call that succeeds where null is expected is therefore a mismatch, and so
        // is the reverse.
        json got = run(c["input"]);
        // Outputs run to megabytes: name the case and show their starts.
        EXPECT_TRUE(got == c["output"]) << case_name << ": got " << got.dump().substr(0, 120) << ", expected "
                                        << c["output"].dump().substr(0, 120);
    }
}

TEST_F(Kzg, BlobToCommitmentCases) {
    run_cases("blob_to_kzg_commitment", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c(48);
        // The lambda captures nothing: s is a static member of the fixture and can be named
        // directly. Returning nullptr builds a JSON null.
        if (kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), &s) != KZG_OK) return nullptr;
        return tohex(c);
    });
}

TEST_F(Kzg, ComputeProofCases) {
    run_cases("compute_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), z = hex(in["z"]), p(48), y(32);
        if (kzg_compute_kzg_proof(p.data(), y.data(), blob.data(), blob.size(), z.data(), z.size(), &s) != KZG_OK)
            return nullptr;
        // The order inside the array, proof first and then y, is the order of the case files'
        // outputs, which are compared as a whole.
        return json::array({tohex(p), tohex(y)});
    });
}

TEST_F(Kzg, ComputeBlobProofCases) {
    run_cases("compute_blob_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), p(48);
        if (kzg_compute_blob_kzg_proof(p.data(), blob.data(), blob.size(), c.data(), c.size(), &s) != KZG_OK)
            return nullptr;
        return tohex(p);
    });
}

TEST_F(Kzg, VerifyProofCases) {
    run_cases("verify_kzg_proof", [](const json &in) -> json {
        Bytes c = hex(in["commitment"]), z = hex(in["z"]), y = hex(in["y"]), p = hex(in["proof"]);
        // Three outcomes are told apart: null for a refused call, false for a statement that does
        // not hold and true for one that does. Starting at -1, a value the library does not
        // produce, shows whether the call wrote its answer at all.
        int ok = -1;
        if (kzg_verify_kzg_proof(&ok, c.data(), c.size(), z.data(), z.size(), y.data(), y.size(), p.data(),
                                 p.size(), &s) != KZG_OK) {
            // Even a refused call must write 0, so a caller who looks at ok without the return
            // code does not take a malformed statement for a valid one.
            EXPECT_EQ(ok, 0);
            return nullptr;
        }
        return ok == 1;
    });
}

TEST_F(Kzg, VerifyBlobProofCases) {
    run_cases("verify_blob_kzg_proof", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), p = hex(in["proof"]);
        int ok = -1;
        if (kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), c.data(), c.size(), p.data(), p.size(),
                                      &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, VerifyBlobProofBatchCases) {
    run_cases("verify_blob_kzg_proof_batch", [](const json &in) -> json {
        // Kept as named vectors because the views on the next line point into them.
        auto blobs = hex_list(in["blobs"]), cs = hex_list(in["commitments"]), ps = hex_list(in["proofs"]);
        auto vb = views(blobs), vc = views(cs), vp = views(ps);
        int ok = -1;
        // Each list goes in with its own count, so cases whose lists differ in length reach the
        // library's own check and are not cut short here.
        if (kzg_verify_blob_kzg_proof_batch(&ok, vb.data(), vb.size(), vc.data(), vc.size(), vp.data(),
                                            vp.size(), &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, ComputeChallengeCases) {
    run_cases("compute_challenge", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), c = hex(in["commitment"]), out(32);
        // compute_challenge takes bare pointers without lengths and returns no code, so arguments
        // of the wrong size have to be turned away here, before it reads them.
        if (blob.size() != KZG_BYTES_PER_BLOB || c.size() != 48) return nullptr;
        kzgimpl::compute_challenge(out.data(), blob.data(), c.data());
        return tohex(out);
    });
}

TEST_F(Kzg, ComputeCellsCases) {
    run_cases("compute_cells", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
        if (kzg_compute_cells(cells.data(), blob.data(), blob.size(), &s) != KZG_OK) return nullptr;
        return split_hex(cells, KZG_BYTES_PER_CELL);
    });
}

TEST_F(Kzg, ComputeCellsAndProofsCases) {
    run_cases("compute_cells_and_kzg_proofs", [](const json &in) -> json {
        Bytes blob = hex(in["blob"]), cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL),
              proofs(KZG_CELLS_PER_EXT_BLOB * 48);
        if (kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), blob.data(), blob.size(), &s) != KZG_OK)
            return nullptr;
        return json::array({split_hex(cells, KZG_BYTES_PER_CELL), split_hex(proofs, 48)});
    });
}

TEST_F(Kzg, RecoverCases) {
    run_cases("recover_cells_and_kzg_proofs", [](const json &in) -> json {
        // Indices are read as unsigned 64-bit values, the type the C function takes, so a large
        // index in a case is passed on without being narrowed.
        std::vector<std::uint64_t> idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        auto cells = hex_list(in["cells"]);
        auto vc = views(cells);
        Bytes out(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL), proofs(KZG_CELLS_PER_EXT_BLOB * 48);
        if (kzg_recover_cells_and_kzg_proofs(out.data(), proofs.data(), idx.data(), idx.size(), vc.data(),
                                             vc.size(), &s) != KZG_OK)
            return nullptr;
        return json::array({split_hex(out, KZG_BYTES_PER_CELL), split_hex(proofs, 48)});
    });
}

TEST_F(Kzg, VerifyCellBatchCases) {
    run_cases("verify_cell_kzg_proof_batch", [](const json &in) -> json {
        auto cs = hex_list(in["commitments"]), cells = hex_list(in["cells"]), ps = hex_list(in["proofs"]);
        std::vector<std::uint64_t> idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        auto vc = views(cs), vcell = views(cells), vp = views(ps);
        int ok = -1;
        if (kzg_verify_cell_kzg_proof_batch(&ok, vc.data(), vc.size(), idx.data(), idx.size(), vcell.data(),
                                            vcell.size(), vp.data(), vp.size(), &s) != KZG_OK)
            return nullptr;
        return ok == 1;
    });
}

TEST_F(Kzg, CellBatchChallengeCases) {
    run_cases("compute_verify_cell_kzg_proof_batch_challenge", [](const json &in) -> json {
        // The function reads three contiguous buffers, so the lists are joined. Each cell is given
        // as a list of field elements, which are laid end to end, one cell after another.
        Bytes cs, evals, ps;
        for (const Bytes &b : hex_list(in["commitments"])) cs.insert(cs.end(), b.begin(), b.end());
        for (const auto &cell : in["cosets_evals"])
            for (const Bytes &b : hex_list(cell)) evals.insert(evals.end(), b.begin(), b.end());
        for (const Bytes &b : hex_list(in["proofs"])) ps.insert(ps.end(), b.begin(), b.end());
        auto ci = in["commitment_indices"].get<std::vector<std::uint64_t>>();
        auto idx = in["cell_indices"].get<std::vector<std::uint64_t>>();
        Bytes out(32);
        // Two separate counts go in: cs.size() / 48 commitments and idx.size() cells. ci, idx, the
        // cells and the proofs must all match the second one.
        kzgimpl::compute_verify_cell_kzg_proof_batch_challenge(out.data(), cs.data(), cs.size() / 48, ci.data(),
                                                              idx.data(), evals.data(), ps.data(), idx.size());
        return tohex(out);
    });
}

// The scalar field against GMP on its edges and on random values.
TEST(KzgScalars, AgreeWithGmp) {
    using namespace kzgfr;
    // The order of the BLS12-381 scalar field. Its top byte is 0x73, so field elements fill 32
    // bytes but not every 32-byte string is a field element.
    mpz_class r("0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
    // Values where carries and the final reduction are most likely to go wrong: both ends of the
    // field, the two sides of r / 2, a single high bit, and a full 64-bit word. With 20 random
    // values this makes 29, so 841 pairs in the loop below.
    std::vector<mpz_class> vals = {0, 1, 2, r - 1, r - 2, r / 2, r / 2 + 1, mpz_class(1) << 254, (mpz_class(1) << 64) - 1};
    gmp_randclass g(gmp_randinit_default);
    g.seed(3);
    for (int i = 0; i < 20; i++) vals.push_back(g.get_z_range(r));
    auto to_fr = [](const mpz_class &v) {
        unsigned char b[32] = {0};
        size_t n = 0;
        // mpz_export writes no leading zeros, so the number is placed to end at b[31]: 5 takes one
        // byte there. For 0 it writes nothing, the size in base 256 is reported as 1, and the
        // buffer stays all zero, which is the right encoding.
        mpz_export(b + 32 - (mpz_sizeinbase(v.get_mpz_t(), 256)), &n, 1, 1, 1, 0, v.get_mpz_t());
        fr x;
        EXPECT_TRUE(from_bytes(x, b));
        return x;
    };
    auto to_z = [](const fr &x) {
        mpz_class z;
        to_mpz(z.get_mpz_t(), x);
        return z;
    };
    for (const mpz_class &a : vals) {
        fr fa = to_fr(a);
        EXPECT_EQ(to_z(fa), a);
        if (a != 0) {
            fr t;
            mul(t, fa, inv(fa));
            EXPECT_EQ(to_z(t), 1) << a;
        }
        // This line runs for 0 as well, which has no inverse: whatever inv gives there must be
        // what the reference gives.
        EXPECT_EQ(to_z(inv(fa)), to_z(inv_fermat_reference(fa))) << a;
        for (const mpz_class &b : vals) {
            fr fb = to_fr(b), t;
            mul(t, fa, fb);
            EXPECT_EQ(to_z(t), mpz_class((a * b) % r)) << a << " * " << b;
            add(t, fa, fb);
            EXPECT_EQ(to_z(t), mpz_class((a + b) % r)) << a << " + " << b;
            sub(t, fa, fb);
            // GMP's remainder takes the sign of the dividend, so a - b can come out negative. For
            // a = 0 and b = 1 the inner remainder is -1, adding r gives r - 1, and the outer
            // remainder brings values that were already positive back below r.
            EXPECT_EQ(to_z(t), mpz_class(((a - b) % r + r) % r)) << a << " - " << b;
        }
    }
    // r itself and 2^256 - 1 are refused as field elements; hashing reduces.
    unsigned char rb[32], ones[32];
    std::memset(ones, 0xff, 32);
    size_t n = 0;
    // r is exactly 32 bytes long, so the export fills rb completely and needs no padding, unlike
    // the values in to_fr.
    mpz_export(rb, &n, 1, 1, 1, 0, r.get_mpz_t());
    fr x;
    EXPECT_FALSE(from_bytes(x, rb));
    EXPECT_FALSE(from_bytes(x, ones));
    EXPECT_EQ(to_z(from_bytes_reduce(ones)), mpz_class(((mpz_class(1) << 256) - 1) % r));
}

// The FFT against the plain sum a'_i = sum_j a_j w^(ij), both directions.
TEST(KzgScalars, FftIsTheDiscreteTransform) {
    using namespace kzgfr;
    const auto &dom = kzgimpl::the_domain();
    for (size_t n : {2u, 8u, 64u, 128u}) {
        std::vector<fr> a(n), want(n, zero());
        // Values that differ in every position (1000, 1007, 1028 and so on), so an output in the
        // wrong place cannot match by chance.
        for (size_t i = 0; i < n; i++) a[i] = from_u64(1000 + 7 * i * i);
        // The table holds the powers of one root of order N2, and every step-th entry is a power
        // of the root of order n that this size needs.
        const size_t step = kzgimpl::N2 / n;
        for (size_t i = 0; i < n; i++)
            for (size_t j = 0; j < n; j++) {
                fr t;
                // The exponent is reduced mod n before it is scaled, which keeps the index inside
                // the table. For n = 8 and i = j = 7 the product 49 becomes 1, so the entry read
                // is roots[step].
                mul(t, a[j], dom.roots[(i * j % n) * step]);
                add(want[i], want[i], t);
            }
        std::vector<fr> got = a;
        kzgimpl::fft(got.data(), n, false);
        for (size_t i = 0; i < n; i++) EXPECT_TRUE(eq(got[i], want[i])) << n << " " << i;
        // The inverse here includes the factor 1/n: applied to the forward output it must give a
        // itself, unlike fft_from_brp below.
        kzgimpl::fft(got.data(), n, true);
        for (size_t i = 0; i < n; i++) EXPECT_TRUE(eq(got[i], a[i])) << n << " " << i;
        // Without the permutations: the output in bit-reversed order, and
        // back from it to n a (no factor 1/n).
        unsigned bits = 0;
        while ((size_t(1) << bits) < n) bits++;
        got = a;
        // For n = 8 there are 3 bits, and index 1 (001) reversed is 4 (100), so got[1] must hold
        // want[4].
        kzgimpl::fft_to_brp(got.data(), n, false);
        for (size_t i = 0; i < n; i++)
            EXPECT_TRUE(eq(got[i], want[kzgimpl::reverse_bits(i, bits)])) << n << " " << i;
        // Takes the permuted output of the call above as it stands. Each value returns multiplied
        // by n, so for n = 8 the first one, 1000, comes back as 8000.
        kzgimpl::fft_from_brp(got.data(), n, true);
        for (size_t i = 0; i < n; i++) {
            fr t;
            mul(t, a[i], from_u64(n));
            EXPECT_TRUE(eq(got[i], t)) << n << " " << i;
        }
    }
}

// The batched G1 arithmetic of the FFTs against the group's own pow_mpz
// and sums, on the cases a batch must take apart: O, zero and -1 as
// scalars, and sums of P with P, -P and O.
TEST(KzgG1Batches, AgreeWithTheGroupsOwnOperations) {
    using namespace kzgfr;
    pairing *pr = kzgimpl::the_pairing();
    field *G = pr->G1;
    const auto &dom = kzgimpl::the_domain();
    kzgimpl::elem g(G);
    pairing_g1_generator(&g, pr);
    const size_t n = 12;
    kzgimpl::elems pts(G, n), got(G, n), want(G, n);
    // One scratch integer for every exponent in this test, released at the end. The checks below
    // are all EXPECT, which do not return early, so the clear is reached when one of them fails.
    mpz_t e;
    mpz_init(e);
    for (size_t i = 0; i < n; i++) {
        mpz_set_ui(e, 1000003 * i + 17);
        // The group is written multiplicatively: pow_mpz multiplies a point by a scalar, mul adds
        // two points, invert negates and set1 gives O. The points are 17, 1000020, 2000023 and so
        // on times the generator.
        G->pow_mpz(pts[i], &g, e);
    }
    // The indices matter further down: pts[3] is O, pts[5] equals pts[4] and pts[7] is the
    // negative of pts[6]. The sums, butterflies and FFT below pick these by number.
    G->set1(pts[3]);                 // O
    G->set(pts[5], pts[4]);          // a repeated point
    G->invert(pts[7], pts[6]);       // and a negated one
    std::vector<fr> k = {dom.roots[1], dom.roots[4095], zero(), one(), dom.roots[3], dom.roots[4096],
                         from_u64(2), dom.roots[77], dom.roots[8191], from_u64(0x123456789abcdefULL),
                         dom.inv_roots[5], dom.roots[2048]};
    // The largest scalar, r - 1, whose product with a point is that point's negative.
    sub(k[8], zero(), one());  // -1
    std::vector<kzgimpl::g1_scalar> codes;
    std::vector<const kzgimpl::g1_scalar *> cp;
    std::vector<element *> in, out;
    for (size_t i = 0; i < n; i++) codes.push_back(kzgimpl::g1_scalar_of(k[i]));
    // A second loop on purpose: cp takes the addresses of items of codes, and those would be
    // invalidated by a push_back that made codes grow. codes has to be complete first and must not
    // change size afterwards.
    for (size_t i = 0; i < n; i++) {
        cp.push_back(&codes[i]);
        in.push_back(pts[i]);
        out.push_back(got[i]);
        to_mpz(e, k[i]);
        G->pow_mpz(want[i], pts[i], e);
    }
    // With 3 threads the 12 items are shared out, with 1 they form a single batch. The results
    // must not depend on how the batch is cut.
    for (unsigned threads : {1u, 3u}) {
        kzgimpl::g1_mul_many(out.data(), in.data(), cp.data(), n, threads);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(G->cmp(got[i], want[i]), 0) << "mul " << i << " threads " << threads;
    }
    // In place, as the FFTs call it.
    kzgimpl::elems same(G, n);
    std::vector<element *> sp;
    for (size_t i = 0; i < n; i++) {
        G->set(same[i], pts[i]);
        sp.push_back(same[i]);
    }
    kzgimpl::g1_mul_many(sp.data(), sp.data(), cp.data(), n, 1);
    for (size_t i = 0; i < n; i++) EXPECT_EQ(G->cmp(same[i], want[i]), 0) << "in place " << i;

    // Sums of 4 terms: one with a point and its negation, one with a term
    // twice beside O (its additions meet the same point).
    {
        // Terms lie sum after sum, so sum o owns the entries from 4o to 4o + 3. In the second sum
        // pts[8] has scalar 0 and the last two terms cancel, which leaves the pts[4] term alone.
        // The third adds the same product twice, beside O twice.
        const size_t per = 4, sums = 3;
        std::vector<element *> terms_in = {pts[0], pts[1], pts[2], pts[3], pts[4],  pts[8],
                                           pts[10], pts[11], pts[9], pts[9], pts[3], pts[3]};
        std::vector<const kzgimpl::g1_scalar *> terms_k = {cp[0], cp[1], cp[2], cp[3], cp[4], cp[2],
                                                           cp[1], cp[1], cp[9], cp[9], cp[0], cp[1]};
        kzgimpl::elems sum(G, sums), ref(G, sums);
        kzgimpl::elem t(G);
        std::vector<element *> so;
        // terms_in already holds a pointer to pts[11], so the change is seen by the sums. It comes
        // after the multiplications were compared, because want[11] was computed from the earlier
        // value.
        G->invert(pts[11], pts[10]);
        for (size_t o = 0; o < sums; o++) {
            so.push_back(sum[o]);
            G->set1(ref[o]);
            for (size_t i = o * per; i < (o + 1) * per; i++) {
                to_mpz(e, terms_k[i]->k);
                G->pow_mpz(&t, terms_in[i], e);
                G->mul(ref[o], ref[o], &t);
            }
        }
        kzgimpl::g1_sums_many(so.data(), terms_in.data(), terms_k.data(), sums, per, 1);
        for (size_t o = 0; o < sums; o++) EXPECT_EQ(G->cmp(sum[o], ref[o]), 0) << "sum " << o;
    }

    // Sums whose doubling-and-addition steps meet the exceptional cases:
    // 16 P + 8 P reaches 2A + A (A = 8P), and 16 P - 16 P reaches 2A + T
    // with A + T = -A.
    {
        kzgimpl::elems q(G, 4), sum(G, 2), ref(G, 2);
        // The multiples of pts[0] used as inputs, two for each sum. With the scalars 16, 1, 16, 1
        // and the last point negated, the sums are 16 + 8 = 24 and 16 - 16 = 0 times pts[0].
        const unsigned long mult[4] = {1, 8, 1, 16};
        for (size_t i = 0; i < 4; i++) {
            mpz_set_ui(e, mult[i]);
            G->pow_mpz(q[i], pts[0], e);
        }
        G->invert(q[3], q[3]);
        const kzgimpl::g1_scalar s16 = kzgimpl::g1_scalar_of(from_u64(16)), s1 = kzgimpl::g1_scalar_of(one());
        std::vector<element *> qi = {q[0], q[1], q[2], q[3]}, so = {sum[0], sum[1]};
        std::vector<const kzgimpl::g1_scalar *> qk = {&s16, &s1, &s16, &s1};
        kzgimpl::g1_sums_many(so.data(), qi.data(), qk.data(), 2, 2, 1);
        mpz_set_ui(e, 24);
        G->pow_mpz(ref[0], pts[0], e);
        G->set1(ref[1]);
        for (size_t o = 0; o < 2; o++) EXPECT_EQ(G->cmp(sum[o], ref[o]), 0) << "exceptional sum " << o;
    }

    // Butterflies: (a, b) -> (a + b, a - b).
    struct pair_case {
        // Indices into pts. Equal points need a doubling for the sum and give O for the
        // difference. Opposite points are the reverse, and neither fits the ordinary addition
        // formula, whose slope would divide by zero.
        size_t a, b;
        const char *what;
    } pairs[] = {{0, 1, "distinct"}, {4, 5, "equal"},   {6, 7, "opposite"}, {3, 2, "O first"},
                 {2, 3, "O second"}, {3, 3, "both O"}, {8, 9, "distinct"}, {7, 6, "opposite"}};
    kzgimpl::elems lo(G, std::size(pairs)), hi(G, std::size(pairs)), s(G, 1), d(G, 1);
    std::vector<element *> lp, hp;
    for (size_t q = 0; q < std::size(pairs); q++) {
        // Copies, because the butterflies overwrite both lists with their results, and the points
        // themselves are needed for the reference values afterwards.
        G->set(lo[q], pts[pairs[q].a]);
        G->set(hi[q], pts[pairs[q].b]);
        lp.push_back(lo[q]);
        hp.push_back(hi[q]);
    }
    kzgimpl::g1_butterflies(lp.data(), hp.data(), lp.size(), 1);
    for (size_t q = 0; q < std::size(pairs); q++) {
        G->mul(s[0], pts[pairs[q].a], pts[pairs[q].b]);
        G->invert(d[0], pts[pairs[q].b]);
        G->mul(d[0], pts[pairs[q].a], d[0]);
        EXPECT_EQ(G->cmp(lo[q], s[0]), 0) << "sum, " << pairs[q].what;
        EXPECT_EQ(G->cmp(hi[q], d[0]), 0) << "difference, " << pairs[q].what;
    }

    // The FFT over 16 points, half of them O as the setup's columns are,
    // against the plain sum, both directions.
    const size_t m = 16, step = kzgimpl::N2 / m;
    for (bool inverse : {false, true}) {
        kzgimpl::elems a(G, m), ref(G, m);
        kzgimpl::elem t(G);
        // The upper half is O through pts[3], which also sits among the first eight, so
        // butterflies with O on one side and on both sides occur.
        for (size_t i = 0; i < m; i++) G->set(a[i], i < m / 2 ? pts[i] : pts[3]);
        for (size_t i = 0; i < m; i++) {
            G->set1(ref[i]);
            for (size_t j = 0; j < m; j++) {
                // The reference is a bare sum in both directions. The inverse must therefore come
                // out of g1_fft without a factor 1/m, unlike the scalar fft, whose inverse divides
                // by n.
                const auto &w = inverse ? dom.inv_roots : dom.roots;
                to_mpz(e, w[(i * j % m) * step]);
                G->pow_mpz(&t, a[j], e);
                G->mul(ref[i], ref[i], &t);
            }
        }
        kzgimpl::g1_fft(a[0], m, inverse, 2);
        for (size_t i = 0; i < m; i++) EXPECT_EQ(G->cmp(a[i], ref[i]), 0) << "fft " << inverse << " " << i;
    }
    mpz_clear(e);
}

Bytes read_file(const std::string &path) {
    // A file that cannot be opened gives an empty result and no error, so a caller has to check
    // the size before relying on the contents.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The setup's text, changed: line i (0 the count of G1 points) replaced.
Bytes with_line(const Bytes &text, size_t line, const std::string &repl) {
    std::string t(text.begin(), text.end());
    size_t start = 0;
    // Steps over one newline per turn. The line must exist: if find came back with npos, adding 1
    // would wrap to 0 and the first line would be replaced instead.
    for (size_t i = 0; i < line; i++) start = t.find('\n', start) + 1;
    size_t end = t.find('\n', start);
    // The newline at end is kept, so the number of lines stays the same. For a last line without
    // one, end is npos and the length passed reaches to the end of the text.
    t.replace(start, end - start, repl);
    return Bytes(t.begin(), t.end());
}

TEST(KzgSettings, RefusesMalformedSetups) {
    const Bytes text = read_file(setup_path);
    // Guards against a missing or truncated file. The 8192 G1 points of 96 digits and 65 G2 points
    // of 192 alone make 798,912 characters, and the separators carry a whole setup above the
    // bound.
    ASSERT_GT(text.size(), 800000u);
    // The text starts with "4096", newline, "65", newline. A search from position 5 skips the
    // first newline at 4 and finds the second at 7, so the first point is the 96 characters from 8
    // up to 104.
    std::string line2(text.begin() + static_cast<long>(std::string(text.begin(), text.end()).find('\n', 5) + 1),
                      text.begin() + static_cast<long>(std::string(text.begin(), text.end()).find('\n', 5) + 97));
    // A point whose x is not on the curve: the first Lagrange point with its
    // last hex digit changed (the decoder refuses it either way it fails).
    std::string bad_point = line2;
    bad_point.back() = bad_point.back() == '0' ? '1' : '0';
    std::string shorter(text.begin(), text.end());
    // Drops the last line. The search starts before the final newline, finds the one that ends the
    // line before, and keeps that one.
    shorter.resize(shorter.rfind('\n', shorter.size() - 2) + 1);
    // Each row damages one thing and names a part of the message that must point to it. The last
    // row is one byte under the raw form's length, 4096 * 48 * 2 + 65 * 96 = 399,456, and has to
    // be refused with a message on the point counts.
    struct row {
        const char *what;
        Bytes data;
        const char *reason;  // a piece of the message
    } rows[] = {
        {"empty", {}, "missing"},
        {"G1 count", with_line(text, 0, "4095"), "G1 count"},
        {"G2 count", with_line(text, 1, "64"), "G2 count"},
        {"not hex", with_line(text, 2, std::string(96, 'g')), "not hexadecimal"},
        {"short point", with_line(text, 2, line2.substr(0, 94)), "hex digits"},
        {"invalid point", with_line(text, 2, bad_point), "Lagrange G1 point 0 is invalid"},
        {"infinity flag with x", with_line(text, 2, "c" + line2.substr(1)), "Lagrange G1 point 0 is invalid"},
        {"missing last point", Bytes(shorter.begin(), shorter.end()), "short file"},
        {"extra word", [&] { Bytes b = text; b.push_back('0'); b.push_back('\n'); return b; }(), "after the last"},
        {"raw form short", Bytes(4096 * 48 * 2 + 65 * 96 - 1, 0x80), "point counts"},
    };
    for (const row &r : rows) {
        // The record must start with a null pointer, since an init on one that holds something is
        // refused for that reason and the row's own message would not appear.
        kzg_settings s{nullptr};
        EXPECT_EQ(kzg_settings_init_bytes(&s, r.data.data(), r.data.size()), KZG_ERR_SETUP) << r.what;
        EXPECT_NE(std::string(kzg_settings_error(&s)).find(r.reason), std::string::npos)
            << r.what << ": " << kzg_settings_error(&s);
        unsigned char c[48];
        Bytes blob(KZG_BYTES_PER_BLOB, 0);
        // A record whose load failed can still be passed to the other functions, which must answer
        // KZG_ERR_SETUP. The blob is well formed, so the code can only come from the record.
        EXPECT_EQ(kzg_blob_to_kzg_commitment(c, blob.data(), blob.size(), &s), KZG_ERR_SETUP) << r.what;
        // A failed load keeps its message in the record, so it has to be cleared like a loaded
        // one, and only after the message has been read.
        kzg_settings_clear(&s);
    }
    kzg_settings s{nullptr};
    EXPECT_EQ(kzg_settings_init_file(&s, "/nonexistent/trusted_setup.txt"), KZG_ERR_IO);
    EXPECT_NE(std::string(kzg_settings_error(&s)).find("cannot open"), std::string::npos);
    kzg_settings_clear(&s);
}

// What a caller may hand the loaders: an endless device, a file longer than
// any setup's text, a directory. Each is refused with its code after
// reading and holding at most the bound (2 MiB) and a little more; the
// bound itself does not cut a valid file padded up to it.
TEST(KzgSettings, ReadsAtMostTheLongestSetup) {
    // 2^21 = 2,097,152, the number the refusal messages below must contain.
    const size_t bound = size_t(1) << 21;
    const std::string dir = ::testing::TempDir() + "vek_kzg_setups/";
    std::filesystem::create_directories(dir);
    const Bytes text = read_file(setup_path);
    auto file = [&](const std::string &name, const Bytes &b) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned to the loader.
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
        return dir + name;
    };
    Bytes padded = text;
    // The text is a list of words separated by white space, so trailing blanks leave it valid.
    // padded has exactly the permitted length and over, below, one byte more.
    padded.resize(bound, ' ');
    Bytes over = padded;
    over.push_back(' ');
    struct Row {
        std::string path;
        int code;
        const char *reason;
    };
    const Row rows[] = {
        {"/dev/zero", KZG_ERR_SETUP, "longer than 2097152 bytes"},
        {file("over.txt", over), KZG_ERR_SETUP, "longer than 2097152 bytes"},
        {dir, KZG_ERR_IO, "cannot read"},
        {file("padded.txt", padded), KZG_OK, ""},
    };
    for (const Row &r : rows) {
        kzg_settings s{nullptr};
        int rc = 0;
        // The total includes buffers that were freed on the way, so a reader that doubled its
        // buffer repeatedly up to the bound would be noticed here, even though it never held that
        // much at once.
        const size_t took = allocated_by([&] { rc = kzg_settings_init_file(&s, r.path.c_str()); });
        EXPECT_EQ(rc, r.code) << r.path << ": " << kzg_settings_error(&s);
        // For the row that loads, the reason is empty. An empty string is found at position 0 of
        // any text, so the check holds there without a special case.
        EXPECT_NE(std::string(kzg_settings_error(&s)).find(r.reason), std::string::npos)
            << r.path << ": " << kzg_settings_error(&s);
        // The limit is 3 MiB in total, and it applies to refusals alone: a load that succeeds goes
        // on to build the settings and may take far more.
        if (r.code != KZG_OK) EXPECT_LT(took, bound + (1u << 20)) << r.path;
        kzg_settings_clear(&s);
    }
    kzg_settings s{nullptr};
    EXPECT_EQ(kzg_settings_init_bytes(&s, over.data(), over.size()), KZG_ERR_SETUP);
    EXPECT_NE(std::string(kzg_settings_error(&s)).find("longer than"), std::string::npos);
    kzg_settings_clear(&s);
    // The C++ layer's path is the whole string: cut at the NUL, it would
    // name the setup itself.
    try {
        // The length 5 is given explicitly because a string built from the bare literal would stop
        // at its first character, the NUL, and add nothing to the path.
        vek::kzg::Settings::load(setup_path + std::string("\0junk", 5));
        ADD_FAILURE() << "a path with a NUL byte loaded";
    } catch (const vek::Error &e) {
        EXPECT_NE(std::string(e.what()).find("NUL byte"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

// A record that holds settings (loaded, or a load that failed) refuses a
// second init, which would lose them, and stays as it was; a clear of a
// copy whose original was cleared releases nothing twice.
TEST_F(Kzg, ASecondInitWithoutClearIsRefused) {
    kzg_settings r{nullptr};
    ASSERT_EQ(kzg_settings_init_file(&r, setup_path.c_str()), KZG_OK) << kzg_settings_error(&r);
    EXPECT_STREQ(kzg_settings_error(&r), "");
    const Bytes text = read_file(setup_path), junk = {'4', '0', '9', '6'};
    const Bytes blob = random_blob(3);
    Bytes c1(48), c2(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c1.data(), blob.data(), blob.size(), &s), KZG_OK);
    // Holds no usable settings, only the outcome of a failed load. The loop below shows that this
    // state blocks a second init just as a loaded record does.
    kzg_settings failed{nullptr};
    EXPECT_EQ(kzg_settings_init_bytes(&failed, junk.data(), junk.size()), KZG_ERR_SETUP);
    for (kzg_settings *t : {&r, &failed}) {
        const void *before = t->data;
        size_t took = allocated_by([&] {
            EXPECT_EQ(kzg_settings_init_file(t, setup_path.c_str()), KZG_ERR_SETUP);
            EXPECT_EQ(kzg_settings_init_bytes(t, text.data(), text.size()), KZG_ERR_SETUP);
        });
        // Zero bytes means the refusal comes before the file is opened into a buffer or the text
        // copied. The EXPECT lines inside the lambda are counted too, and take nothing as long as
        // they pass.
        EXPECT_EQ(took, 0u);
        EXPECT_EQ(t->data, before);
        EXPECT_NE(std::string(kzg_settings_error(t)).find("holds settings already"), std::string::npos);
    }
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c2.data(), blob.data(), blob.size(), &r), KZG_OK);
    EXPECT_EQ(c1, c2);
    // A plain copy of the struct holds the same data pointer as r. After r is cleared that pointer
    // is out of date, and clearing the copy must do no more than set it to null.
    kzg_settings copy = r;
    kzg_settings_clear(&r);
    kzg_settings_clear(&copy);
    EXPECT_EQ(copy.data, nullptr);
    // A cleared record reports a message of its own, while a loaded one reports an empty string,
    // as checked further up.
    EXPECT_STREQ(kzg_settings_error(&r), "settings not initialised");
    kzg_settings_clear(&failed);
}

// Lists refused for an item's length or a null item are refused before
// anything in proportion to their count is taken: 20,000 empty blobs took
// 2.5 GB. One buffer stands for every well-formed item.
TEST_F(Kzg, RefusedBatchesTakeNothingInProportionToTheirCount) {
    const size_t n = 20000;
    const Bytes blob(KZG_BYTES_PER_BLOB, 0), cell(KZG_BYTES_PER_CELL, 0), point = [] {
        Bytes o(48, 0);
        o[0] = 0xc0;  // the identity
        return o;
    }();
    // Only the views are repeated, and every one points at the same few buffers. Copying the blobs
    // out would take 20,000 * 131,072 bytes, about 2.6 GB, so the cost of a copy is easy to see in
    // the count.
    const std::vector<kzg_bytes> empty(n, kzg_bytes{blob.data(), 0}), blobs(n, kzg_bytes{blob.data(), blob.size()}),
        cells(n, kzg_bytes{cell.data(), cell.size()}), points(n, kzg_bytes{point.data(), point.size()});
    std::vector<kzg_bytes> short_last = points, null_last = points;
    // Only the last item is wrong. To refuse it without allocating, the library has to look
    // through the whole list before it copies the first item.
    short_last.back().len = 47;
    null_last.back().data = nullptr;
    const std::vector<std::uint64_t> idx(n, 0);
    int ok = -1;
    struct Row {
        const char *what;
        std::function<int()> call;
        int code;
    };
    const Row rows[] = {
        {"empty blobs", [&] { return kzg_verify_blob_kzg_proof_batch(&ok, empty.data(), n, points.data(), n,
                                                                      points.data(), n, &s); }, KZG_ERR_BLOB_LENGTH},
        {"a short commitment", [&] { return kzg_verify_blob_kzg_proof_batch(&ok, blobs.data(), n, short_last.data(), n,
                                                                             points.data(), n, &s); }, KZG_ERR_COMMITMENT_LENGTH},
        {"a null proof", [&] { return kzg_verify_blob_kzg_proof_batch(&ok, blobs.data(), n, points.data(), n,
                                                                       null_last.data(), n, &s); }, KZG_ERR_NULL},
        {"empty cells", [&] { return kzg_verify_cell_kzg_proof_batch(&ok, points.data(), n, idx.data(), n,
                                                                      empty.data(), n, points.data(), n, &s); },
         KZG_ERR_CELL_LENGTH},
        {"cells, then a short proof", [&] { return kzg_verify_cell_kzg_proof_batch(&ok, points.data(), n, idx.data(), n,
                                                                                   cells.data(), n, short_last.data(),
                                                                                   n, &s); }, KZG_ERR_PROOF_LENGTH},
    };
    for (const Row &r : rows) {
        int rc = 0;
        const size_t took = allocated_by([&] { rc = r.call(); });
        EXPECT_EQ(rc, r.code) << r.what;
        EXPECT_EQ(ok, 0) << r.what;
        // Below even one byte per item, so nothing sized by the 20,000 items can have been taken.
        EXPECT_LT(took, 4096u) << r.what;
    }
    // Well-formed lists too large to copy (no request above 16 MiB is
    // granted) give KZG_ERR_LENGTH, not an exception through the C function.
    fail_above = size_t(16) << 20;
    int rc_blobs = 0, rc_cells = 0;
    // fail_above is consulted only while counting is on, so both calls have to run inside
    // allocated_by although its result is not needed. The cells alone make 20,000 * 2048 bytes,
    // about 41 MB, well above the 16 MiB allowed for one request.
    allocated_by([&] {
        rc_blobs = kzg_verify_blob_kzg_proof_batch(&ok, blobs.data(), n, points.data(), n, points.data(), n, &s);
        rc_cells = kzg_verify_cell_kzg_proof_batch(&ok, points.data(), n, idx.data(), n, cells.data(), n,
                                                   points.data(), n, &s);
    });
    // Lifted again at once, because the limit would otherwise apply to every later run of
    // allocated_by.
    fail_above = SIZE_MAX;
    EXPECT_EQ(rc_blobs, KZG_ERR_LENGTH);
    EXPECT_EQ(rc_cells, KZG_ERR_LENGTH);
    EXPECT_EQ(ok, 0);
}

// The raw form (the points' encodings one after another) gives the same
// settings as the text.
TEST_F(Kzg, RawFormLoadsTheSameSetup) {
    const Bytes text = read_file(setup_path);
    std::string t(text.begin(), text.end());
    std::istringstream words(t);
    std::string w;
    // Skips the two counts, 4096 and 65, which the raw form does not carry. What remains are the
    // points, in the order of the text.
    words >> w >> w;
    Bytes raw;
    while (words >> w) {
        Bytes b = hex(w);
        raw.insert(raw.end(), b.begin(), b.end());
    }
    kzg_settings r{nullptr};
    ASSERT_EQ(kzg_settings_init_bytes(&r, raw.data(), raw.size()), KZG_OK) << kzg_settings_error(&r);
    Bytes blob = random_blob(7), c1(48), c2(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c1.data(), blob.data(), blob.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c2.data(), blob.data(), blob.size(), &r), KZG_OK);
    EXPECT_EQ(c1, c2);
    kzg_settings_clear(&r);
}

// Commit, prove, verify; then each part of the statement tampered with.
TEST_F(Kzg, BlobRoundTripAndTampering) {
    Bytes blob = random_blob(1), other = random_blob(2), c(48), proof(48), other_proof(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_compute_blob_kzg_proof(proof.data(), blob.data(), blob.size(), c.data(), 48, &s), KZG_OK);
    int ok = -1;
    ASSERT_EQ(kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), c.data(), 48, proof.data(), 48, &s), KZG_OK);
    EXPECT_EQ(ok, 1);
    Bytes oc(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(oc.data(), other.data(), other.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_compute_blob_kzg_proof(other_proof.data(), other.data(), other.size(), oc.data(), 48, &s), KZG_OK);
    Bytes changed = blob;
    // Byte 100 lies in element 3 (bytes 96 to 127) and is not its top byte, so the element stays
    // below r. The blob is still well formed, and the answer has to be a false statement and not a
    // scalar error.
    changed[100] ^= 1;
    // The rows hold references, so nothing is copied and the buffers they name must stay alive and
    // unchanged while the loop runs.
    struct row {
        const char *what;
        const Bytes &blob, &c, &proof;
    } rows[] = {
        {"another blob's proof", blob, c, other_proof},
        {"another commitment", blob, oc, proof},
        {"one bit of the blob", changed, c, proof},
    };
    for (const row &r : rows) {
        // Reset for each row, so the 0 expected below must have been written by this call and
        // cannot be left from the one before.
        ok = -1;
        ASSERT_EQ(kzg_verify_blob_kzg_proof(&ok, r.blob.data(), r.blob.size(), r.c.data(), 48, r.proof.data(), 48, &s),
                  KZG_OK)
            << r.what;
        EXPECT_EQ(ok, 0) << r.what;
    }
    // The batch holds for both statements and fails when one proof is swapped.
    std::vector<Bytes> blobs{blob, other}, cs{c, oc}, ps{proof, other_proof}, swapped{other_proof, proof};
    auto vb = views(blobs), vc = views(cs), vp = views(ps), vs = views(swapped);
    ASSERT_EQ(kzg_verify_blob_kzg_proof_batch(&ok, vb.data(), 2, vc.data(), 2, vp.data(), 2, &s), KZG_OK);
    EXPECT_EQ(ok, 1);
    // Each proof is valid, but for the other blob. The call itself succeeds and reports the
    // failure through ok.
    ASSERT_EQ(kzg_verify_blob_kzg_proof_batch(&ok, vb.data(), 2, vc.data(), 2, vs.data(), 2, &s), KZG_OK);
    EXPECT_EQ(ok, 0);
    // Two blobs with one commitment are an error in the arguments, reported by the code, and not a
    // statement that is false.
    EXPECT_EQ(kzg_verify_blob_kzg_proof_batch(&ok, vb.data(), 2, vc.data(), 1, vp.data(), 2, &s), KZG_ERR_LENGTH);
}

// Openings at a point off the domain and at a point of it (where the
// quotient needs its own formula), against the blob's own value there.
TEST_F(Kzg, OpeningsOnAndOffTheDomain) {
    Bytes blob = random_blob(3), c(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), &s), KZG_OK);
    const auto &dom = kzgimpl::the_domain();
    Bytes on(32), off(32, 0);
    const size_t at = 77;
    // blob_brp lists the domain in the order in which a blob stores its values, so entry 77 is the
    // point at which element 77 of the blob is the polynomial's value.
    kzgfr::to_bytes(on.data(), dom.blob_brp[at]);
    off[31] = 5;
    for (const Bytes &z : {on, off}) {
        Bytes proof(48), y(32);
        ASSERT_EQ(kzg_compute_kzg_proof(proof.data(), y.data(), blob.data(), blob.size(), z.data(), 32, &s), KZG_OK);
        // On the domain no evaluation is needed to know the answer: y must be the blob's bytes
        // 2464 to 2495, which is element 77.
        if (z == on) EXPECT_EQ(y, Bytes(blob.begin() + at * 32, blob.begin() + at * 32 + 32));
        int ok = -1;
        ASSERT_EQ(kzg_verify_kzg_proof(&ok, c.data(), 48, z.data(), 32, y.data(), 32, proof.data(), 48, &s), KZG_OK);
        EXPECT_EQ(ok, 1);
        // Changes the claimed value and leaves the rest alone. A wrong value is a false statement,
        // so the call still returns KZG_OK and answers 0.
        y[31] ^= 1;
        ASSERT_EQ(kzg_verify_kzg_proof(&ok, c.data(), 48, z.data(), 32, y.data(), 32, proof.data(), 48, &s), KZG_OK);
        EXPECT_EQ(ok, 0);
    }
}

TEST_F(Kzg, RefusesBadScalarsPointsAndPointers) {
    Bytes c(48), zero32(32, 0), proof(48);
    // 0xc0 sets the compressed and infinity flags, and the remaining zero bytes complete a valid
    // encoding. The rows below can use it wherever the point is not what they test.
    c[0] = proof[0] = 0xc0;  // the identity
    Bytes r = hex("0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
    // The compressed generator of G1. The next line flips the lowest bit of its x coordinate,
    // which leaves the flags intact and the point invalid.
    Bytes off_curve = hex("0x97f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00adb22c6bc");
    off_curve[47] ^= 1;
    Bytes stray = c;
    stray[47] = 1;  // infinity flag with a nonzero x
    int ok = -1;
    // Exactly one argument in each row is bad, so the code returned has to stem from it.
    struct row {
        const char *what;
        const Bytes &c, &z, &y, &proof;
        int code;
    } rows[] = {
        {"z = r", c, r, zero32, proof, KZG_ERR_SCALAR},
        {"y = r", c, zero32, r, proof, KZG_ERR_SCALAR},
        {"commitment off the curve", off_curve, zero32, zero32, proof, KZG_ERR_POINT},
        {"proof infinity with x", c, zero32, zero32, stray, KZG_ERR_POINT},
    };
    for (const row &t : rows) {
        ok = -1;
        EXPECT_EQ(kzg_verify_kzg_proof(&ok, t.c.data(), 48, t.z.data(), 32, t.y.data(), 32, t.proof.data(), 48, &s),
                  t.code)
            << t.what;
        EXPECT_EQ(ok, 0) << t.what;
    }
    EXPECT_EQ(kzg_verify_kzg_proof(&ok, nullptr, 48, zero32.data(), 32, zero32.data(), 32, proof.data(), 48, &s),
              KZG_ERR_NULL);
    EXPECT_EQ(kzg_verify_kzg_proof(nullptr, c.data(), 48, zero32.data(), 32, zero32.data(), 32, proof.data(), 48, &s),
              KZG_ERR_NULL);
    // This call and the two after it pin down the order of the checks. A null blob of length 0 is
    // reported for its length, and for its pointer only once the length is right.
    EXPECT_EQ(kzg_blob_to_kzg_commitment(c.data(), nullptr, 0, &s), KZG_ERR_BLOB_LENGTH);
    EXPECT_EQ(kzg_blob_to_kzg_commitment(c.data(), nullptr, KZG_BYTES_PER_BLOB, &s), KZG_ERR_NULL);
    // The blob passed here is also too short, at 32 bytes, yet the code is the one for the
    // settings, so the settings are examined before the length.
    EXPECT_EQ(kzg_blob_to_kzg_commitment(c.data(), zero32.data(), 32, nullptr), KZG_ERR_SETUP);
}

// The cells of a blob, their proofs, the batch check, and recovery from
// several patterns of half (and more) of the cells.
class KzgCells : public Kzg {
 protected:
    static Bytes blob, commitment, cells, proofs;
    static void SetUpTestSuite() {
        // This function hides the one in Kzg, so the shared record has to be loaded by an explicit
        // call before anything below can use it.
        Kzg::SetUpTestSuite();
        blob = random_blob(11);
        commitment.resize(48);
        cells.resize(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
        proofs.resize(KZG_CELLS_PER_EXT_BLOB * 48);
        // The fixture's tests rely on 4 threads. One that changes the count puts it back, because
        // the record is shared by the whole suite.
        ASSERT_EQ(kzg_settings_set_threads(&s, 4), KZG_OK);
        ASSERT_EQ(kzg_blob_to_kzg_commitment(commitment.data(), blob.data(), blob.size(), &s), KZG_OK);
        ASSERT_EQ(kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), blob.data(), blob.size(), &s), KZG_OK);
    }
    // A view into the shared cells. i is not checked and must be below 128.
    static kzg_bytes cell(size_t i) { return {&cells[i * KZG_BYTES_PER_CELL], KZG_BYTES_PER_CELL}; }
    static kzg_bytes proof(size_t i) { return {&proofs[i * 48], 48}; }

    int verify(const std::vector<std::uint64_t> &idx, std::vector<kzg_bytes> cs, std::vector<kzg_bytes> ps,
               int *ok) {
        // The interface wants one commitment per cell. All cells here belong to one blob, so its
        // commitment is repeated through views of the same 48 bytes.
        std::vector<kzg_bytes> com(idx.size(), kzg_bytes{commitment.data(), 48});
        return kzg_verify_cell_kzg_proof_batch(ok, com.data(), com.size(), idx.data(), idx.size(), cs.data(),
                                               cs.size(), ps.data(), ps.size(), &s);
    }

    int recover(const std::vector<std::uint64_t> &idx, Bytes &out, Bytes &out_proofs) {
        std::vector<kzg_bytes> cs;
        for (std::uint64_t i : idx) cs.push_back(cell(i));
        // Filled with zeros on every call, so results left over from an earlier pattern cannot
        // make the comparison succeed.
        out.assign(cells.size(), 0);
        out_proofs.assign(proofs.size(), 0);
        return kzg_recover_cells_and_kzg_proofs(out.data(), out_proofs.data(), idx.data(), idx.size(), cs.data(),
                                                cs.size(), &s);
    }
};
Bytes KzgCells::blob, KzgCells::commitment, KzgCells::cells, KzgCells::proofs;

TEST_F(KzgCells, CellsAgreeWithTheBlobAndVerify) {
    Bytes only(cells.size());
    ASSERT_EQ(kzg_compute_cells(only.data(), blob.data(), blob.size(), &s), KZG_OK);
    EXPECT_EQ(only, cells);
    // The first half of the extended blob is the blob itself.
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), cells.begin()));
    std::vector<std::uint64_t> all(KZG_CELLS_PER_EXT_BLOB);
    std::iota(all.begin(), all.end(), 0);
    std::vector<kzg_bytes> cs, ps;
    for (size_t i = 0; i < all.size(); i++) {
        cs.push_back(cell(i));
        ps.push_back(proof(i));
    }
    int ok = -1;
    ASSERT_EQ(verify(all, cs, ps, &ok), KZG_OK);
    EXPECT_EQ(ok, 1);
    // One element of one cell changed, two proofs swapped, a cell checked at
    // another index.
    Bytes changed(cells.begin() + 5 * KZG_BYTES_PER_CELL, cells.begin() + 6 * KZG_BYTES_PER_CELL);
    // Cell 5 lies in the first half and so consists of blob elements, whose top byte is at most
    // 0x3f. Flipping the lowest bit of its first element leaves a valid field element, and the
    // batch is answered with 0 instead of being refused.
    changed[31] ^= 1;
    auto cs2 = cs;
    cs2[5] = {changed.data(), changed.size()};
    ASSERT_EQ(verify(all, cs2, ps, &ok), KZG_OK);
    EXPECT_EQ(ok, 0);
    auto ps2 = ps;
    std::swap(ps2[3], ps2[4]);
    ASSERT_EQ(verify(all, cs, ps2, &ok), KZG_OK);
    EXPECT_EQ(ok, 0);
    // A genuine cell and proof, claimed at the wrong index. The same pair at index 8, two checks
    // below, holds, so the index alone decides.
    ASSERT_EQ(verify({9}, {cell(8)}, {proof(8)}, &ok), KZG_OK);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(verify({8}, {cell(8)}, {proof(8)}, &ok), KZG_OK);
    EXPECT_EQ(ok, 1);
    // Indices run from 0 to 127, so 128 is the first one out of range. That is an error code, with
    // ok set to 0 as well.
    EXPECT_EQ(verify({128}, {cell(8)}, {proof(8)}, &ok), KZG_ERR_CELL_INDEX);
    EXPECT_EQ(ok, 0);
}

TEST_F(KzgCells, RecoversFromEveryPatternOfHalf) {
    std::mt19937 g(5);
    std::vector<std::uint64_t> all(KZG_CELLS_PER_EXT_BLOB);
    std::iota(all.begin(), all.end(), 0);
    auto pick = [&](size_t n) {
        auto v = all;
        // The standard leaves open how shuffle draws from the generator, so the patterns repeat
        // with one standard library but may differ between two.
        std::shuffle(v.begin(), v.end(), g);
        v.resize(n);
        // Recovery requires ascending indices and refuses others with KZG_ERR_ORDER.
        std::sort(v.begin(), v.end());
        return v;
    };
    // The two halves are the extremes: the first contains the blob itself, so only the extension
    // has to be found, while the second contains none of the blob's own elements.
    std::vector<std::uint64_t> first(all.begin(), all.begin() + 64), second(all.begin() + 64, all.end()), even,
        odd;
    for (std::uint64_t i : all) (i % 2 ? odd : even).push_back(i);
    struct row {
        const char *what;
        std::vector<std::uint64_t> idx;
    } rows[] = {
        {"first half", first}, {"second half", second}, {"even", even},        {"odd", odd},
        {"random 64", pick(64)}, {"random 64 again", pick(64)}, {"random 100", pick(100)}, {"all", all},
    };
    for (const row &r : rows) {
        Bytes out, out_proofs;
        ASSERT_EQ(recover(r.idx, out, out_proofs), KZG_OK) << r.what;
        EXPECT_TRUE(out == cells) << r.what;
        EXPECT_TRUE(out_proofs == proofs) << r.what;
    }
}

TEST_F(KzgCells, RecoveryRefusesBadSets) {
    std::vector<std::uint64_t> half(64);
    std::iota(half.begin(), half.end(), 0);
    auto dup = half;
    // Still in ascending order except for 63 appearing twice at the end, so the duplicate is the
    // only thing wrong. With 65 entries the set is not too small either.
    dup.push_back(63);
    auto unsorted = half;
    std::swap(unsorted[0], unsorted[1]);
    auto out_of_range = half;
    // Replaces 63 by 128: the count stays 64 and the order stays ascending, so only the range is
    // at fault.
    out_of_range.back() = 128;
    struct row {
        const char *what;
        std::vector<std::uint64_t> idx;
        int code;
    } rows[] = {
        {"63 cells", std::vector<std::uint64_t>(half.begin(), half.end() - 1), KZG_ERR_TOO_FEW},
        {"duplicate", dup, KZG_ERR_DUPLICATE},
        {"unsorted", unsorted, KZG_ERR_ORDER},
        {"index 128", out_of_range, KZG_ERR_CELL_INDEX},
    };
    for (const row &r : rows) {
        // Every index gets cell 0, which is well formed, so the refusal can only come from the
        // indices and not from a cell's length or contents.
        std::vector<kzg_bytes> cs(r.idx.size(), cell(0));
        Bytes out(cells.size()), op(proofs.size());
        EXPECT_EQ(kzg_recover_cells_and_kzg_proofs(out.data(), op.data(), r.idx.data(), r.idx.size(), cs.data(),
                                                   cs.size(), &s),
                  r.code)
            << r.what;
    }
    // A field element at r, a short cell, and counts that differ.
    Bytes bad(cells.begin(), cells.begin() + KZG_BYTES_PER_CELL);
    Bytes r = hex("0x73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
    // Overwrites the second element with r itself, the smallest value that is not a field element.
    std::copy(r.begin(), r.end(), bad.begin() + 32);
    std::vector<kzg_bytes> cs;
    for (std::uint64_t i : half) cs.push_back(cell(i));
    Bytes out(cells.size()), op(proofs.size());
    cs[0] = {bad.data(), bad.size()};
    EXPECT_EQ(kzg_recover_cells_and_kzg_proofs(out.data(), op.data(), half.data(), 64, cs.data(), 64, &s),
              KZG_ERR_SCALAR);
    // The bad element is still inside the 2047 bytes, so the code shows that lengths are checked
    // before any element is decoded.
    cs[0] = {bad.data(), bad.size() - 1};
    EXPECT_EQ(kzg_recover_cells_and_kzg_proofs(out.data(), op.data(), half.data(), 64, cs.data(), 64, &s),
              KZG_ERR_CELL_LENGTH);
    // The list has 64 entries and its first is still short. The count of 65 must be refused before
    // any entry is read, since the last one does not exist.
    EXPECT_EQ(kzg_recover_cells_and_kzg_proofs(out.data(), op.data(), half.data(), 64, cs.data(), 65, &s),
              KZG_ERR_LENGTH);
}

// The split among threads changes no byte of any result.
TEST_F(KzgCells, OneThreadGivesTheSameBytes) {
    ASSERT_EQ(kzg_settings_set_threads(&s, 1), KZG_OK);
    Bytes c(48), cs(cells.size()), ps(proofs.size());
    ASSERT_EQ(kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_compute_cells_and_kzg_proofs(cs.data(), ps.data(), blob.data(), blob.size(), &s), KZG_OK);
    // Puts the count back for the tests that follow, and does so before the comparisons.
    ASSERT_EQ(kzg_settings_set_threads(&s, 4), KZG_OK);
    EXPECT_EQ(c, commitment);
    EXPECT_TRUE(cs == cells);
    EXPECT_TRUE(ps == proofs);
    kzg_settings unloaded{nullptr};
    EXPECT_EQ(kzg_settings_set_threads(&unloaded, 2), KZG_ERR_SETUP);
}

// A fresh record's first cell proofs build its FK20 tables: three threads
// asking at once get the same bytes as the fixture's record.
TEST_F(KzgCells, FirstProofsFromManyThreadsAgree) {
    kzg_settings fresh{nullptr};
    ASSERT_EQ(kzg_settings_init_file_threads(&fresh, setup_path.c_str(), 4), KZG_OK);
    // Separate buffers for each thread. The threads share nothing but the record under test and
    // the blob, which they only read.
    std::vector<Bytes> cs(3, Bytes(cells.size())), ps(3, Bytes(proofs.size()));
    std::vector<int> rc(3, -1);
    std::vector<std::thread> t;
    for (size_t i = 0; i < 3; i++)
        t.emplace_back([&, i] {
            // The result is stored and checked after the join, so the assertions run in the test's
            // own thread.
            rc[i] = kzg_compute_cells_and_kzg_proofs(cs[i].data(), ps[i].data(), blob.data(), blob.size(), &fresh);
        });
    for (std::thread &th : t) th.join();
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(rc[i], KZG_OK);
        EXPECT_TRUE(cs[i] == cells) << i;
        EXPECT_TRUE(ps[i] == proofs) << i;
    }
    // Must come after all joins, since the threads use this record until they end.
    kzg_settings_clear(&fresh);
}

// The C++ layer: the same answers, and vek::Error for bad input.
TEST_F(KzgCells, CxxLayer) {
    auto S = vek::kzg::Settings::load(setup_path);
    vek::Bytes b(blob.begin(), blob.end());
    vek::Bytes c = S.blob_to_kzg_commitment(b);
    EXPECT_EQ(Bytes(c.begin(), c.end()), commitment);
    vek::Bytes p = S.compute_blob_kzg_proof(b, c);
    EXPECT_TRUE(S.verify_blob_kzg_proof(b, c, p));
    EXPECT_TRUE(S.verify_blob_kzg_proof_batch({b}, {c}, {p}));
    auto [cs, ps] = S.compute_cells_and_kzg_proofs(b);
    ASSERT_EQ(cs.size(), 128u);
    // The first and the last cell, one from the blob's half and one from the extension, with the
    // commitment given once for each.
    EXPECT_TRUE(S.verify_cell_kzg_proof_batch({c, c}, {0, 127}, {cs[0], cs[127]}, {ps[0], ps[127]}));
    std::vector<std::uint64_t> idx;
    vek::kzg::Cells half;
    // Only the upper half is kept, so recovery has to produce all of the blob's own cells.
    for (std::uint64_t i = 64; i < 128; i++) {
        idx.push_back(i);
        half.push_back(cs[i]);
    }
    auto [rc, rp] = S.recover_cells_and_kzg_proofs(idx, half);
    EXPECT_EQ(rc, cs);
    EXPECT_EQ(rp, ps);
    EXPECT_THROW(S.blob_to_kzg_commitment(vek::Bytes(10)), vek::Error);
    // 32 bytes of 0xff have the right length but are larger than r, so this reaches the check of
    // the value and not that of the length.
    EXPECT_THROW(S.verify_kzg_proof(c, vek::Bytes(32, 0xff), vek::Bytes(32), p), vek::Error);
    EXPECT_THROW(S.recover_cells_and_kzg_proofs({1}, {cs[1]}), vek::Error);
    EXPECT_THROW(vek::kzg::Settings::load("/nonexistent"), vek::Error);
    EXPECT_THROW(vek::kzg::Settings::from_bytes(vek::Bytes{'4', '0'}), vek::Error);
}

// A wrong length or count names the argument, its length and the one
// expected; the C functions say which argument by their codes.
TEST_F(KzgCells, LengthErrorsNameTheArgument) {
    auto S = vek::kzg::Settings::load(setup_path);
    vek::Bytes b(blob.begin(), blob.end()), c(commitment.begin(), commitment.end());
    vek::Bytes p = S.compute_blob_kzg_proof(b, c), short_blob(b.begin(), b.end() - 4096), z(32);
    auto message = [](const std::function<void()> &f) -> std::string {
        try {
            f();
        } catch (const vek::Error &e) {
            return e.what();
        }
        // A call that does not throw yields this text, which matches no row, so a missing error
        // shows up as a failed comparison.
        return "no error";
    };
    auto cs = S.compute_cells(b);
    // The messages are compared whole, including singular and plural ("1 byte", "0 items"). Items
    // of a list are named with their position. The short blob is 131,072 - 4096 = 126,976 bytes
    // long.
    struct row {
        std::function<void()> call;
        const char *message;
    } rows[] = {
        {[&] { S.blob_to_kzg_commitment(short_blob); }, "blob: 126976 bytes, expected 131072"},
        {[&] { S.compute_kzg_proof(b, vek::Bytes(31)); }, "z: 31 bytes, expected 32"},
        {[&] { S.verify_kzg_proof(c, z, vek::Bytes(33), p); }, "y: 33 bytes, expected 32"},
        {[&] { S.verify_blob_kzg_proof(b, vek::Bytes(96), p); }, "commitment: 96 bytes, expected 48"},
        {[&] { S.verify_blob_kzg_proof(b, c, vek::Bytes(1)); }, "proof: 1 byte, expected 48"},
        {[&] { S.verify_blob_kzg_proof_batch({b, short_blob}, {c, c}, {p, p}); },
         "blobs[1]: 126976 bytes, expected 131072"},
        {[&] { S.verify_blob_kzg_proof_batch({b, b}, {c}, {p, p}); },
         "commitments: 1 item, expected 2 (one per blob)"},
        {[&] { S.recover_cells_and_kzg_proofs({0, 1}, {cs[0], vek::Bytes(2047)}); },
         "cells[1]: 2047 bytes, expected 2048"},
        {[&] { S.verify_cell_kzg_proof_batch({c}, {0}, {cs[0]}, {}); }, "proofs: 0 items, expected 1 (one per cell)"},
    };
    for (const row &r : rows) EXPECT_EQ(message(r.call), r.message);

    Bytes c_out(48), short_c(47);
    int ok = -1;
    // The C functions give no text about the argument, so each kind of argument has its own length
    // code: blob, commitment, proof and field element.
    EXPECT_EQ(kzg_blob_to_kzg_commitment(c_out.data(), short_blob.data(), short_blob.size(), &s), KZG_ERR_BLOB_LENGTH);
    EXPECT_EQ(kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), short_c.data(), 47, p.data(), 48, &s),
              KZG_ERR_COMMITMENT_LENGTH);
    EXPECT_EQ(kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), c.data(), 48, p.data(), 47, &s),
              KZG_ERR_PROOF_LENGTH);
    EXPECT_EQ(kzg_compute_kzg_proof(c_out.data(), z.data(), blob.data(), blob.size(), z.data(), 31, &s),
              KZG_ERR_FIELD_ELEMENT_LENGTH);
    EXPECT_STREQ(kzg_error_text(KZG_ERR_BLOB_LENGTH), "a blob of the wrong length");
}

// The forms on contiguous items agree with the list forms.
TEST_F(KzgCells, FlatForms) {
    Bytes proof(48);
    ASSERT_EQ(kzg_compute_blob_kzg_proof(proof.data(), blob.data(), blob.size(), commitment.data(), 48, &s), KZG_OK);
    Bytes blobs = blob, cs = commitment, ps = proof;
    Bytes other = random_blob(12), oc(48), op(48);
    ASSERT_EQ(kzg_blob_to_kzg_commitment(oc.data(), other.data(), other.size(), &s), KZG_OK);
    ASSERT_EQ(kzg_compute_blob_kzg_proof(op.data(), other.data(), other.size(), oc.data(), 48, &s), KZG_OK);
    blobs.insert(blobs.end(), other.begin(), other.end());
    cs.insert(cs.end(), oc.begin(), oc.end());
    ps.insert(ps.end(), op.begin(), op.end());
    int ok = -1;
    EXPECT_EQ(kzg_verify_blob_kzg_proof_batch_flat(&ok, blobs.data(), cs.data(), ps.data(), 2, &s), KZG_OK);
    EXPECT_EQ(ok, 1);
    // Exchanges the two 48-byte proofs where they lie. Each is then checked against the other's
    // blob.
    std::swap_ranges(ps.begin(), ps.begin() + 48, ps.begin() + 48);
    EXPECT_EQ(kzg_verify_blob_kzg_proof_batch_flat(&ok, blobs.data(), cs.data(), ps.data(), 2, &s), KZG_OK);
    EXPECT_EQ(ok, 0);
    // A batch of no statements holds, and with a count of 0 the pointers are not needed. With a
    // count of 2, as two lines below, a null pointer is refused.
    EXPECT_EQ(kzg_verify_blob_kzg_proof_batch_flat(&ok, nullptr, nullptr, nullptr, 0, &s), KZG_OK);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(kzg_verify_blob_kzg_proof_batch_flat(&ok, nullptr, cs.data(), ps.data(), 2, &s), KZG_ERR_NULL);

    // Recovery from the odd cells, and the batch check of three of them.
    std::vector<std::uint64_t> idx;
    Bytes odd;
    for (std::uint64_t i = 1; i < 128; i += 2) {
        idx.push_back(i);
        odd.insert(odd.end(), cells.begin() + static_cast<long>(i * 2048), cells.begin() + static_cast<long>((i + 1) * 2048));
    }
    Bytes rc(cells.size()), rp(proofs.size());
    ASSERT_EQ(kzg_recover_cells_and_kzg_proofs_flat(rc.data(), rp.data(), idx.data(), odd.data(), idx.size(), &s), KZG_OK);
    EXPECT_EQ(rc, cells);
    EXPECT_EQ(rp, proofs);
    Bytes three_c, three_cells(odd.begin(), odd.begin() + 3 * 2048), three_p;
    // The first three odd cells, 1, 3 and 5, with their proofs picked by index from the full list.
    for (int k = 0; k < 3; k++) {
        three_c.insert(three_c.end(), commitment.begin(), commitment.end());
        three_p.insert(three_p.end(), proofs.begin() + static_cast<long>(idx[k] * 48), proofs.begin() + static_cast<long>(idx[k] * 48 + 48));
    }
    EXPECT_EQ(kzg_verify_cell_kzg_proof_batch_flat(&ok, three_c.data(), idx.data(), three_cells.data(), three_p.data(), 3, &s), KZG_OK);
    EXPECT_EQ(ok, 1);
    // Starting one entry later gives the indices 3, 5 and 7 for the cells 1, 3 and 5. All of them
    // are in range, so the call succeeds and the statement is false.
    EXPECT_EQ(kzg_verify_cell_kzg_proof_batch_flat(&ok, three_c.data(), idx.data() + 1, three_cells.data(), three_p.data(), 3, &s), KZG_OK);
    EXPECT_EQ(ok, 0);
}

// The compiled-in setup is the file's; a thread count of 1 holds for the
// load and the calls, and set_threads changes it.
TEST_F(KzgCells, EthereumSetupAndThreads) {
    auto E = vek::kzg::Settings::ethereum(1);
    EXPECT_EQ(E.threads(), 1u);
    vek::Bytes b(blob.begin(), blob.end());
    vek::Bytes c = E.blob_to_kzg_commitment(b);
    EXPECT_EQ(Bytes(c.begin(), c.end()), commitment);
    auto [cs, ps] = E.compute_cells_and_kzg_proofs(b);
    EXPECT_EQ(Bytes(cs[5].begin(), cs[5].end()), Bytes(cells.begin() + 5 * 2048, cells.begin() + 6 * 2048));
    E.set_threads(3);
    EXPECT_EQ(E.threads(), 3u);
    EXPECT_EQ(E.blob_to_kzg_commitment(b), c);
    // The default: up to 4 of the CPUs this process may run on.
    auto D = vek::kzg::Settings::ethereum();
    // The expected value is computed from process_cpus, so the check also holds on a machine or in
    // a container with fewer than 4 CPUs.
    EXPECT_EQ(D.threads(), std::min(4u, vek::kzgimpl::process_cpus()));
    kzg_settings unloaded{nullptr};
    // A record without settings has no threads to report, and the answer is 0 instead of an error
    // code. The next test uses a count above 0 as its precondition.
    EXPECT_EQ(kzg_settings_threads(&unloaded), 0u);
}

// Memory that runs out anywhere in a call (in the caller's thread or in one
// of the settings' threads) gives KZG_ERR_MEMORY, never an exception through
// the C function: each call is made with its k-th allocation failing, for k
// growing until the call no longer meets one and succeeds.
TEST_F(KzgCells, MemoryThatRunsOutIsAnError) {
    ASSERT_GT(kzg_settings_threads(&s), 0u);
#if VEK_TEST_LSAN
    // The leak checker is disabled for one thread only, so under it the work has to stay in the
    // thread that makes the calls.
    ASSERT_EQ(kzg_settings_set_threads(&s, 1), KZG_OK);
#endif
    // Shared by all rows and sized for the largest output, 128 cells of 2048 bytes. The results of
    // calls that fail midway are not looked at.
    unsigned char out[KZG_BYTES_PER_CELL * KZG_CELLS_PER_EXT_BLOB], out2[KZG_CELLS_PER_EXT_BLOB * 48], y[32];
    int ok = 1;
    const Bytes z(32, 1);
    std::vector<std::uint64_t> idx(64);
    for (size_t i = 0; i < idx.size(); i++) idx[i] = 2 * i;
    Bytes half;
    for (std::uint64_t i : idx) half.insert(half.end(), cells.begin() + static_cast<long>(i * 2048),
                                            cells.begin() + static_cast<long>(i * 2048 + 2048));
    Bytes cell_commitments, cell_proofs;
    for (std::uint64_t i : idx) {
        cell_commitments.insert(cell_commitments.end(), commitment.begin(), commitment.end());
        cell_proofs.insert(cell_proofs.end(), proofs.begin() + static_cast<long>(i * 48),
                           proofs.begin() + static_cast<long>(i * 48 + 48));
    }
    unsigned char blob_proof[48];
    ASSERT_EQ(kzg_compute_blob_kzg_proof(blob_proof, blob.data(), blob.size(), commitment.data(), 48, &s), KZG_OK);
    const unsigned char *p0 = blob_proof;
    struct Row {
        const char *what;
        std::function<int()> call;
        // The two batch calls report a failed allocation as KZG_ERR_LENGTH, the same code they
        // give for lists too large to copy.
        int memory;  // the code for memory that runs out
        // Rows that leave this out get false, as members missing from an aggregate's braces are
        // value-initialised.
        bool verifies;  // sets ok, to 1 here once the call succeeds
    };
    const std::vector<Row> rows = {
        {"commitment", [&] { return kzg_blob_to_kzg_commitment(out, blob.data(), blob.size(), &s); }, KZG_ERR_MEMORY},
        {"proof", [&] { return kzg_compute_kzg_proof(out, y, blob.data(), blob.size(), z.data(), 32, &s); },
         KZG_ERR_MEMORY},
        {"blob proof", [&] { return kzg_compute_blob_kzg_proof(out, blob.data(), blob.size(), commitment.data(),
                                                               48, &s); }, KZG_ERR_MEMORY},
        {"verify blob proof", [&] { return kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), commitment.data(),
                                                                     48, p0, 48, &s); }, KZG_ERR_MEMORY, true},
        {"cells", [&] { return kzg_compute_cells(out, blob.data(), blob.size(), &s); }, KZG_ERR_MEMORY},
        {"cells and proofs", [&] { return kzg_compute_cells_and_kzg_proofs(out, out2, blob.data(), blob.size(), &s); },
         KZG_ERR_MEMORY},
        {"recovery", [&] { return kzg_recover_cells_and_kzg_proofs_flat(out, out2, idx.data(), half.data(), 64, &s); },
         KZG_ERR_MEMORY},
        {"blob batch", [&] { return kzg_verify_blob_kzg_proof_batch_flat(&ok, blob.data(), commitment.data(),
                                                                         p0, 1, &s); }, KZG_ERR_LENGTH, true},
        {"cell batch", [&] { return kzg_verify_cell_kzg_proof_batch_flat(&ok, cell_commitments.data(), idx.data(),
                                                                         half.data(), cell_proofs.data(), 64, &s); },
         KZG_ERR_LENGTH, true},
    };
    for (const Row &r : rows) {
        int failures = 0, rc = KZG_ERR_MEMORY;
        // Steps through k = 0, 1, 2, 3, 4, 6, 8, 11 and so on: the first allocations one by one,
        // then in strides of about a quarter of k. A call with thousands of allocations is thus
        // repeated some dozens of times and not thousands.
        for (long k = 0; rc != KZG_OK; k += 1 + k / 4) {
            // Ends the test if a call keeps failing although k has grown past 2^20, where the loop
            // would otherwise not stop.
            ASSERT_LT(k, 1L << 20) << r.what;
            // Starts at 1, the answer for a valid statement, so the 0 required after a failure
            // must have been written by the failing call.
            ok = 1;
            with_failing_allocation(k, [&] { rc = r.call(); });
            if (rc == KZG_OK) break;
            ASSERT_EQ(rc, r.memory) << r.what << ", allocation " << k;
            if (r.verifies) EXPECT_EQ(ok, 0) << r.what << ", allocation " << k;
            failures++;
        }
        // At least one run must have met the refused allocation. Otherwise the hook would not have
        // been reached and the row would prove nothing.
        EXPECT_GT(failures, 0) << r.what;
        if (r.verifies) EXPECT_EQ(ok, 1) << r.what;
    }
    EXPECT_STREQ(kzg_error_text(KZG_ERR_MEMORY), "out of memory");
    kzg_settings_set_threads(&s, 4);
}

// The C interface's wrappers allocate too (their lists): memory that runs
// out there, or in the library below, gives VEK_KZG_MALLOC (the batch's
// own copies, a count that does not fit: VEK_KZG_BADARGS), never an
// exception into C.
TEST_F(KzgCells, TheCInterfaceReportsMemoryThatRunsOut) {
    vek_kzg_settings cs{s};  // a copy of the record: the fixture clears it
#if VEK_TEST_LSAN
    ASSERT_EQ(kzg_settings_set_threads(&s, 1), KZG_OK);
#endif
    // The C interface takes structs of raw bytes, so the fixture's buffers are viewed as such
    // without copying. They must be at least as long as the struct.
    auto *b = reinterpret_cast<const vek_blob *>(blob.data());
    auto *c = reinterpret_cast<const vek_bytes48 *>(commitment.data());
    vek_bytes48 proof;
    ASSERT_EQ(kzg_compute_blob_kzg_proof(proof.bytes, blob.data(), blob.size(), commitment.data(), 48, &s), KZG_OK);
    std::vector<vek_cell> cells_out(KZG_CELLS_PER_EXT_BLOB);
    std::vector<vek_kzg_proof> proofs_out(KZG_CELLS_PER_EXT_BLOB);
    vek_kzg_commitment out;
    bool ok = false;
    struct Row {
        const char *what;
        std::function<vek_kzg_ret()> call;
        bool batch;
    };
    const std::vector<Row> rows = {
        {"commitment", [&] { return vek_blob_to_kzg_commitment(&out, b, &cs); }, false},
        {"cells", [&] { return vek_compute_cells_and_kzg_proofs(cells_out.data(), proofs_out.data(), b, &cs); },
         false},
        {"blob batch", [&] { return vek_verify_blob_kzg_proof_batch(&ok, b, c, &proof, 1, &cs); }, true},
    };
    for (const Row &r : rows) {
        int failures = 0;
        // Any value other than VEK_KZG_OK will do here: it lets the loop make its first call.
        vek_kzg_ret rc = VEK_KZG_MALLOC;
        for (long k = 0; rc != VEK_KZG_OK; k += 1 + k / 4) {
            ASSERT_LT(k, 1L << 20) << r.what;
            with_failing_allocation(k, [&] { rc = r.call(); });
            if (rc == VEK_KZG_OK) break;
            // The batch call has two permitted codes, depending on which allocation fails. The
            // others must answer VEK_KZG_MALLOC each time.
            if (!(r.batch && rc == VEK_KZG_BADARGS)) ASSERT_EQ(rc, VEK_KZG_MALLOC) << r.what << ", allocation " << k;
            failures++;
        }
        EXPECT_GT(failures, 0) << r.what;
    }
    // ok began as false and the last batch call is the one that succeeded, so true was written by
    // the library. The commitment in out is likewise that of the run that succeeded.
    EXPECT_TRUE(ok);
    EXPECT_EQ(Bytes(out.bytes, out.bytes + 48), commitment);
    kzg_settings_set_threads(&s, 4);
}

}  // namespace
