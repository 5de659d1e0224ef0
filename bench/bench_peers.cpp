// vek beside the npm peers (@chainsafe/blst for BLS signatures, c-kzg for
// KZG), run in Node on the same inputs in the same run, and the
// performance targets in units of "m": one chained mul through the slot
// of a field_init_mont_fp field at BLS12-381's p, timed in the same rounds.
//
// The peers' results are compared with vek's byte for byte before any
// figure is taken; an operation whose results differ is reported as such
// and its target as not met. Every figure is the median over rounds of CPU
// time per call (the thread's for vek, Node's process for the peers, whose
// main thread makes the call). Each target prints with met or not met.
//
//   bench_peers [--out-dir=DIR] [--peers=DIR] [--node=PATH]
// DIR/peers (or --peers) holds node_modules with the two packages (make
// bench installs them there); without them the peers' rows say so.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <secp256k1.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../internal/kzg_internal.h"
#include "bench_report.h"
#include "vek/vek.h"

#ifndef VEK_KZG_SETUP
#error "VEK_KZG_SETUP names the trusted setup"
#endif
#ifndef VEK_PEERS_JS
#error "VEK_PEERS_JS names peers.js"
#endif

namespace {

using namespace vek;
using Bytes = std::vector<unsigned char>;

// Written without an 0x prefix because mont_unit parses it with base 16 given outright, where GMP
// does not accept one. The 96 digits are 48 bytes, and the leading 1a has five significant bits,
// which gives 376 + 5 = 381.
const char *const kBls12381P =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
const char *const kBn254P = "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47";

// CPU time of the calling thread only. Time spent asleep or work done on other threads does not
// show up here, so an operation that spread over several threads would look cheaper than it is.
// That is why the KZG settings and the setup loads are held to one thread.
double thread_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

// Takes the vector by value so that sorting leaves the caller's figures in round order. The vector
// must not be empty. With an even count the upper of the two middle values would be returned; the
// callers here use 3, 5 or 9 rounds, so there is one true middle, such as index 2 of 5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median over rounds of CPU time per call, each round at least
// round_ns long, after one call outside the timing (as peers.js times).
double per_call(const std::function<void()> &f, double round_ns = 6e7, int rounds = 5) {
    f();
    std::vector<double> per;
    for (int r = 0; r < rounds; r++) {
        long n = 0;
        const double t0 = thread_ns();
        double t = t0;
        // The body runs before the limit is tested, so n is at least 1 at the division below even
        // when round_ns is tiny. A round_ns of 1 therefore means one call per round, which the
        // setup load relies on. The clock is read after each call and its cost is part of the
        // figure.
        do {
            f();
            n++;
            t = thread_ns();
        } while (t - t0 < round_ns);
        per.push_back((t - t0) / static_cast<double>(n));
    }
    return median(per);
}

// Digits are lower case, and that matters: vek's results are compared with the peers' output as
// strings. The byte 0xaf gives d[10] and d[15], "af".
std::string hex(const unsigned char *b, size_t n) {
    static const char *d = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; i++) {
        s[2 * i] = d[b[i] >> 4];
        s[2 * i + 1] = d[b[i] & 15];
    }
    return s;
}
std::string hex(const Bytes &b) { return hex(b.data(), b.size()); }
// Text goes through hex as well, so that spaces or newlines in a message or path cannot break the
// "key value" lines of the peers' input file.
std::string hex(const std::string &s) {
    return hex(reinterpret_cast<const unsigned char *>(s.data()), s.size());
}
// A verdict as one hex byte, so that it compares with the peers' output as a string just as the
// keys and proofs do.
std::string flag(bool b) { return b ? "01" : "00"; }

// Ends the process at once with status 1: figures taken on inputs that could not be built would
// mean nothing.
void must(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "bench_peers: %s failed\n", what);
        std::exit(1);
    }
}

// One chained product through the slot: the unit "m" (or BN254's own).
struct mont_unit {
    field F;
    element x, y;
    // F has to be ready before x and y, which are initialised against its address. The object must
    // therefore stay where it was built, so m_bls and m_bn make theirs with new and hand out
    // references.
    explicit mont_unit(const char *prime_hex) {
        mpz_t p;
        mpz_init_set_str(p, prime_hex, 16);
        field_init_mont_fp(&F, p);
        mpz_clear(p);
        element_init(&x, &F);
        element_init(&y, &F);
        F.random(&x);
        F.random(&y);
    }
    // Each product is the input of the next, so the multiplications cannot overlap in the
    // processor and the figure is the time from one result to the next. x carries on from call to
    // call, and DoNotOptimize keeps the loop from being dropped as unused.
    double ns(int count) {
        const double t0 = thread_ns();
        for (int i = 0; i < count; i++) F.mul(&x, &x, &y);
        benchmark::DoNotOptimize(x.data);
        return (thread_ns() - t0) / count;
    }
};

// Built at the first call and never destroyed, so the field and its elements stay valid for every
// later round.
mont_unit &m_bls() {
    static auto *u = new mont_unit(kBls12381P);
    return *u;
}
mont_unit &m_bn() {
    static auto *u = new mont_unit(kBn254P);
    return *u;
}

// The three medians are taken separately, so ratio need not equal op_ns / unit_ns. With op times
// 10, 12, 30 and unit times 1, 3, 2 the ratios are 10, 4, 15: their median is 10, while the
// medians of the times give 12 / 2 = 6.
struct unit_figure {
    double ratio, op_ns, unit_ns;
};

// op (per_round calls) timed in rounds back to back with 100,000 chained
// products of unit; the median ratio over the rounds.
unit_figure in_units(mont_unit &unit, int rounds, int per_round, const std::function<void()> &op) {
    // One untimed call, so that first-use costs and cold caches stay out of round 0.
    op();
    std::vector<double> ratios, ops, units;
    for (int r = 0; r < rounds; r++) {
        // The unit is measured afresh in each round, right before the operation, so a change of
        // clock speed during the run moves both sides and largely cancels in the ratio. If m is 25
        // ns in a round and the operation takes 400 us, that round's ratio is 16,000.
        const double m = unit.ns(100000);
        const double t0 = thread_ns();
        for (int i = 0; i < per_round; i++) op();
        const double t = (thread_ns() - t0) / per_round;
        ratios.push_back(t / m);
        ops.push_back(t);
        units.push_back(m);
    }
    return {median(ratios), median(ops), median(units)};
}

// a / b with both timed in the same rounds, back to back, and each side's
// median time per call, so that a moved ratio shows which side moved. The
// side that runs first alternates from round to round: the second side
// otherwise always meets the caches and branch history the first left.
struct ratio_figure {
    double ratio, a_ns, b_ns;
};
ratio_figure ratio_times(int rounds, int per_round, const std::function<void()> &a,
                         const std::function<void()> &b) {
    a();
    b();
    auto time = [&](const std::function<void()> &f) {
        const double t0 = thread_ns();
        for (int i = 0; i < per_round; i++) f();
        return (thread_ns() - t0) / per_round;
    };
    std::vector<double> r, ta, tb;
    for (int k = 0; k < rounds; k++) {
        // x is a's time and y is b's, whichever ran first, so x / y below keeps its meaning in
        // both branches. With 9 rounds a goes first in five of them and b in four.
        double x, y;
        if (k % 2 == 0) {
            x = time(a);
            y = time(b);
        } else {
            y = time(b);
            x = time(a);
        }
        r.push_back(x / y);
        ta.push_back(x);
        tb.push_back(y);
    }
    return {median(r), median(ta), median(tb)};
}
// For a target that needs only the ratio and prints no times for the two sides.
double ratio_of(int rounds, int per_round, const std::function<void()> &a,
                const std::function<void()> &b) {
    return ratio_times(rounds, per_round, a, b).ratio;
}

// One row of the closing report. When measured is false, value means nothing and note holds the
// reason. An empty unit marks a yes-or-no row, and "x" marks a ratio, printed right against its
// number.
struct target_line {
    std::string what;
    double value, limit;
    std::string unit, note;
    bool measured;
};
// Rows collect here while main works through its sections and are printed together at the end, in
// the order they were added.
std::vector<target_line> &target_lines() {
    static auto *t = new std::vector<target_line>;
    return *t;
}
void target(const std::string &what, double value, double limit, const std::string &unit,
            const std::string &note = "") {
    target_lines().push_back({what, value, limit, unit, note, true});
}
// A ratio target whose note gives both sides' times per call.
void ratio_target(const std::string &what, const ratio_figure &f, double limit,
                  const char *a_name, const char *b_name) {
    char note[96];
    // The times arrive in ns and are shown in us; a note longer than the buffer is cut off at 95
    // characters, not written past the end.
    std::snprintf(note, sizeof note, "%s %.1f us, %s %.1f us", a_name, f.a_ns / 1e3, b_name,
                  f.b_ns / 1e3);
    target(what, f.ratio, limit, "x", note);
}
// The stored value of 0 would pass the test against the limit, so it is measured = false that
// keeps such a row from being counted as met.
void unmeasured(const std::string &what, double limit, const std::string &unit,
                const std::string &why) {
    target_lines().push_back({what, 0, limit, unit, why, false});
}

// ---------------------------------------------------------------- inputs

struct bls_inputs {
    static constexpr int n = 64;
    Bytes ikm = Bytes(32), sk = Bytes(32), pk = Bytes(48), sig = Bytes(96), agg = Bytes(96);
    std::string msg = "message to sign", other = "another message";
    std::vector<Bytes> agg_ikm, agg_pk, agg_sig;
    std::vector<std::string> agg_msg;
    std::vector<const unsigned char *> pks;
    std::vector<size_t> pk_lens, msg_lens, sig_lens;
    std::vector<const void *> msgs;
    bls_inputs() {
        // Gives 1, 8, 15 and so on up to 7 * 31 + 1 = 218, so no value wraps.
        for (size_t i = 0; i < 32; i++) ikm[i] = static_cast<unsigned char>(7 * i + 1);
        must(bls_keygen(sk.data(), 32, ikm.data(), 32, nullptr, 0), "bls_keygen");
        must(bls_sk_to_pk(pk.data(), 48, sk.data(), 32, BLS_MIN_PK) == 48, "bls_sk_to_pk");
        must(bls_sign(sig.data(), 96, sk.data(), 32, msg.data(), msg.size(), BLS_MIN_PK, BLS_POP) ==
                 96,
             "bls_sign");
        for (int i = 0; i < n; i++) {
            Bytes k(32), s(32), p(48), g(96);
            // The sum is reduced mod 256 by the cast. The first byte is 31i + 5, and as 31 is odd
            // it differs for all 64 values of i, so no two signers share a seed.
            for (size_t j = 0; j < 32; j++) k[j] = static_cast<unsigned char>(i * 31 + j * 3 + 5);
            agg_msg.push_back("message " + std::to_string(i));
            must(bls_keygen(s.data(), 32, k.data(), 32, nullptr, 0), "bls_keygen");
            must(bls_sk_to_pk(p.data(), 48, s.data(), 32, BLS_MIN_PK) == 48, "bls_sk_to_pk");
            must(bls_sign(g.data(), 96, s.data(), 32, agg_msg.back().data(), agg_msg.back().size(),
                          BLS_MIN_PK, BLS_POP) == 96,
                 "bls_sign");
            agg_ikm.push_back(k);
            agg_pk.push_back(p);
            agg_sig.push_back(g);
        }
        std::vector<const unsigned char *> sigs;
        // The pointers are gathered in a second loop, after agg_pk, agg_msg and agg_sig have
        // reached their full size. Taken during the first loop they could dangle: push_back may
        // move the strings, and a short string can keep its characters inside the object that
        // moves.
        for (int i = 0; i < n; i++) {
            pks.push_back(agg_pk[i].data());
            pk_lens.push_back(48);
            msgs.push_back(agg_msg[i].data());
            msg_lens.push_back(agg_msg[i].size());
            sigs.push_back(agg_sig[i].data());
            sig_lens.push_back(96);
        }
        must(bls_aggregate(agg.data(), 96, sigs.data(), sig_lens.data(), n, BLS_MIN_PK) == 96,
             "bls_aggregate");
    }
    int verify(const std::string &m) const {
        return bls_verify(pk.data(), 48, m.data(), m.size(), sig.data(), 96, BLS_MIN_PK, BLS_POP);
    }
    // Messages and lengths are parameters, while the keys and the aggregate come from the object,
    // so main can pass a reordered list and check that the verdict matches the peers' there too.
    int aggregate_verify(const std::vector<const void *> &ms, const std::vector<size_t> &ls) const {
        return bls_aggregate_verify(pks.data(), pk_lens.data(), ms.data(), ls.data(), n,
                                    agg.data(), 96, BLS_MIN_PK, BLS_POP);
    }
};

// The views own nothing: v must outlive them and must not be resized while they are in use. The
// order of v is kept, which is what pairs blob i with commitment i and proof i in a batch.
std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

// Checks that the call itself went through. The verdict of a verification is something else and
// comes back through the call's int output.
void kzg_must(int rc, const char *what) {
    if (rc != KZG_OK) {
        std::fprintf(stderr, "bench_peers: %s: %s\n", what, kzg_error_text(rc));
        std::exit(1);
    }
}

// One blob with everything derived from it, a batch of eight more, and views of the cells in the
// shapes that recovery and batch verification take. The views point into cells, cell_proofs and
// commitment, so those buffers must stay in place and unchanged for as long as the object is used.
struct kzg_inputs {
    static constexpr int batch = 8;
    kzg_settings s{nullptr};
    Bytes blob, z = Bytes(32), commitment = Bytes(48), proof = Bytes(48), y = Bytes(32),
                blob_proof = Bytes(48);
    Bytes cells = Bytes(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL),
          cell_proofs = Bytes(KZG_CELLS_PER_EXT_BLOB * 48);
    std::vector<Bytes> batch_blobs, batch_commitments, batch_proofs;
    std::vector<std::uint64_t> half;
    std::vector<kzg_bytes> half_cells, all_cells, all_proofs, all_commitments;
    std::vector<std::uint64_t> all;
    static Bytes make_blob(std::uint64_t seed) {
        Bytes b(KZG_BYTES_PER_BLOB);
        // The generator below maps zero to zero for ever, so its state must not start there; the
        // seeds used here, 1 and 100 to 107, all give a non-zero start.
        std::uint64_t x = seed * 0x9e3779b97f4a7c15ULL + 1;
        for (auto &c : b) {
            // The three shift-and-xor steps depend on one another from left to right, and the low
            // byte of the result becomes the next blob byte.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = static_cast<unsigned char>(x);
        }
        // A blob is a row of 32-byte big-endian field elements, and an element not below r is
        // refused. Clearing the top two bits keeps each one under 2^254: a leading ff becomes 3f,
        // while r begins with 73.
        for (size_t j = 0; j < b.size(); j += 32) b[j] &= 0x3f;  // below r
        return b;
    }
    kzg_inputs() {
        // The settings come first because every KZG call below needs them.
        kzg_must(kzg_settings_init_file(&s, VEK_KZG_SETUP), "kzg_settings_init_file");
        kzg_settings_set_threads(&s, 1);  // the peer computes on one thread
        blob = make_blob(1);
        // z becomes 2a 11 12 up to 2f once its first byte is set. Read as big-endian its leading
        // byte lies below r's 73, so z is a valid field element.
        for (size_t i = 0; i < 32; i++) z[i] = static_cast<unsigned char>(i + 0x10);
        z[0] = 0x2a;
        // The commitment must exist before compute_blob_kzg_proof, which takes it as an input
        // beside the blob.
        kzg_must(kzg_blob_to_kzg_commitment(commitment.data(), blob.data(), blob.size(), &s), "commit");
        kzg_must(kzg_compute_kzg_proof(proof.data(), y.data(), blob.data(), blob.size(), z.data(), 32, &s),
                 "compute_kzg_proof");
        kzg_must(kzg_compute_blob_kzg_proof(blob_proof.data(), blob.data(), blob.size(),
                                            commitment.data(), 48, &s),
                 "compute_blob_kzg_proof");
        kzg_must(kzg_compute_cells_and_kzg_proofs(cells.data(), cell_proofs.data(), blob.data(),
                                                  blob.size(), &s),
                 "compute_cells_and_kzg_proofs");
        for (int i = 0; i < batch; i++) {
            // Seeds 100 to 107 keep the batch blobs different from one another and from the single
            // blob made with seed 1.
            Bytes b = make_blob(100 + i), c(48), p(48);
            kzg_must(kzg_blob_to_kzg_commitment(c.data(), b.data(), b.size(), &s), "commit");
            kzg_must(kzg_compute_blob_kzg_proof(p.data(), b.data(), b.size(), c.data(), 48, &s), "prove");
            batch_blobs.push_back(b);
            batch_commitments.push_back(c);
            batch_proofs.push_back(p);
        }
        for (std::uint64_t i = 0; i < KZG_CELLS_PER_EXT_BLOB; i++) {
            // Cells lie end to end in one buffer, and their proofs likewise at 48 bytes each: cell
            // 3 starts at 3 * KZG_BYTES_PER_CELL and its proof at byte 144.
            const kzg_bytes cell{cells.data() + i * KZG_BYTES_PER_CELL, KZG_BYTES_PER_CELL};
            all.push_back(i);
            all_cells.push_back(cell);
            all_proofs.push_back({cell_proofs.data() + i * 48, 48});
            // The batch verifier takes one commitment per cell. All the cells come from one blob,
            // so the same 48 bytes are listed 128 times.
            all_commitments.push_back({commitment.data(), 48});
            // Keeps cells 0, 2, 4 up to 126, which is 64 of 128. Half of the extended blob is the
            // least from which the rest can be recovered, so this is recovery with the most
            // missing.
            if (i % 2 == 0) {
                half.push_back(i);
                half_cells.push_back(cell);
            }
        }
    }
};

// ---------------------------------------------------------------- peers

struct peer_run {
    bool ran = false;
    std::string why;
    std::map<std::string, std::string> out;
    std::map<std::string, double> ns;
};

// True for a file or a directory, following links. Any failure of stat counts as absent, a missing
// permission on the way included.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Quotes a string for the shell that popen starts. Nothing is special inside single quotes except
// the quote itself, which is written by closing, adding an escaped quote and opening again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs peers.js as a child process and reads its standard output, made of lines "out NAME VALUE"
// and "ns NAME VALUE"; other lines are skipped. Failures are not fatal: they come back as ran =
// false with the reason in why, so that vek's own figures can still be taken.
peer_run run_node(const std::string &node, const std::string &peers, const std::string &inputs,
                  bool load_only) {
    peer_run r;
    if (!exists(peers + "/node_modules/c-kzg") || !exists(peers + "/node_modules/@chainsafe/blst")) {
        r.why = "peers not installed in " + peers + "/node_modules (make bench installs them)";
        return r;
    }
    // The NODE_PATH assignment applies to this one command and lets Node find the two packages
    // although they are installed away from the script.
    const std::string cmd = "NODE_PATH=" + quoted(peers + "/node_modules") + " " + quoted(node) + " " +
                            quoted(VEK_PEERS_JS) + " " + quoted(inputs) + (load_only ? " --load-only" : "");
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        r.why = "cannot run " + node;
        return r;
    }
    std::string line;
    int c;
    // Read character by character into a growing string, as a fixed line buffer would not do: the
    // cells and proofs of one blob take over 500,000 hex digits on a single line. A line counts
    // only once its newline has arrived.
    while ((c = std::fgetc(p)) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // The value is everything after the second space. For "ns bls_sign 412345.6", a is 2 and b
        // is 11, so the kind is "ns", the name is the 8 characters from index 3, and the value
        // starts at index 12.
        const size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (a != std::string::npos && b != std::string::npos) {
            const std::string kind = line.substr(0, a), name = line.substr(a + 1, b - a - 1),
                              value = line.substr(b + 1);
            if (kind == "out") r.out[name] = value;
            if (kind == "ns") r.ns[name] = std::atof(value.c_str());
        }
        line.clear();
    }
    // popen succeeds as long as a shell can be started, so a node program that cannot be found
    // shows up here, as a non-zero status.
    const int status = pclose(p);
    r.ran = status == 0;
    if (!r.ran) r.why = "node exited with status " + std::to_string(status);
    return r;
}

// key is the name under which the peer reports its time, and results are names in both want and
// the peer's out map. vek is called many times over by per_call, so it must leave its inputs as it
// found them.
struct peer_op {
    std::string label, key, who;
    std::vector<std::string> results;  // the outputs that must agree first
    std::function<void()> vek;
};

}  // namespace

// Builds the inputs and vek's results, writes them to a file for Node, compares the peers'
// results, times both sides, measures the targets in m and against OpenSSL and libsecp256k1, and
// prints the collected targets last. An unmet target does not change the exit status; bad
// arguments or a failed setup step give 1.
int main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    std::string out_dir = "bench-out", peers, node = "node";
    vek_bench::take_flag(args, "--out-dir", &out_dir);
    vek_bench::take_flag(args, "--node", &node);
    // Without --peers the directory is derived from out_dir, so --out-dir has to be read before
    // this line.
    if (!vek_bench::take_flag(args, "--peers", &peers)) peers = out_dir + "/peers";
    // Whatever the calls above did not take is an unknown argument; args[0] is the program's name.
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: bench_peers [--out-dir=DIR] [--peers=DIR] [--node=PATH]\n");
        return 1;
    }
    double load[3] = {0, 0, 0};
    // The load average is there to help a reader judge how noisy the run was. Where the system
    // cannot give one, zeros are printed and the run goes on.
    if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = 0;
    std::printf("vek beside @chainsafe/blst and c-kzg in Node, and the targets in m "
                "(load average %.2f %.2f %.2f)\n",
                load[0], load[1], load[2]);
    std::fflush(stdout);

    // The inputs, and vek's results on them.
    bls_inputs B;
    kzg_inputs K;
    // vek's results under the names that peers.js uses in its "out" lines; a name that differed
    // between the two would be reported as missing.
    std::map<std::string, std::string> want;
    want["sk"] = hex(B.sk);
    want["pk"] = hex(B.pk);
    want["sig"] = hex(B.sig);
    want["verify"] = flag(B.verify(B.msg));
    // The signature is checked against another message, so that the comparison with the peers
    // covers a refusal as well as an acceptance.
    want["verify_other_message"] = flag(B.verify(B.other));
    for (int i = 0; i < B.n; i++) want["agg_pk" + std::to_string(i)] = hex(B.agg_pk[i]);
    want["agg_sig"] = hex(B.agg);
    want["aggregate_verify"] = flag(B.aggregate_verify(B.msgs, B.msg_lens));
    {
        // Works on copies, because B's own lists are timed later. Pointer and length are swapped
        // together so that each message keeps its length; signers 0 and 1 then stand beside each
        // other's message.
        std::vector<const void *> m = B.msgs;
        std::vector<size_t> l = B.msg_lens;
        std::swap(m[0], m[1]);
        std::swap(l[0], l[1]);
        want["aggregate_verify_swapped"] = flag(B.aggregate_verify(m, l));
    }
    want["commitment"] = hex(K.commitment);
    want["proof"] = hex(K.proof);
    want["y"] = hex(K.y);
    want["blob_proof"] = hex(K.blob_proof);
    int ok = 0;
    kzg_must(kzg_verify_kzg_proof(&ok, K.commitment.data(), 48, K.z.data(), 32, K.y.data(), 32,
                                  K.proof.data(), 48, &K.s),
             "verify_kzg_proof");
    want["verify_kzg_proof"] = flag(ok);
    kzg_must(kzg_verify_blob_kzg_proof(&ok, K.blob.data(), K.blob.size(), K.commitment.data(), 48,
                                       K.blob_proof.data(), 48, &K.s),
             "verify_blob_kzg_proof");
    want["verify_blob_kzg_proof"] = flag(ok);
    // These views stay in main's scope because the timed batch operation below captures them by
    // reference.
    auto bb = views(K.batch_blobs), bc = views(K.batch_commitments), bp = views(K.batch_proofs);
    kzg_must(kzg_verify_blob_kzg_proof_batch(&ok, bb.data(), K.batch, bc.data(), K.batch, bp.data(),
                                             K.batch, &K.s),
             "verify_blob_kzg_proof_batch");
    want["verify_blob_kzg_proof_batch"] = flag(ok);
    // Separate buffers, not K.cells and K.cell_proofs: K's views point into those two, and both
    // recovery and batch verification read them again while being timed.
    Bytes cells(K.cells.size()), cell_proofs(K.cell_proofs.size());
    kzg_must(kzg_compute_cells(cells.data(), K.blob.data(), K.blob.size(), &K.s), "compute_cells");
    want["cells"] = hex(cells);
    want["cells_and_proofs"] = hex(K.cells) + hex(K.cell_proofs);
    // Overwrites the cells computed just above, which are already kept as hex in want.
    kzg_must(kzg_recover_cells_and_kzg_proofs(cells.data(), cell_proofs.data(), K.half.data(),
                                              K.half.size(), K.half_cells.data(), K.half_cells.size(),
                                              &K.s),
             "recover_cells_and_kzg_proofs");
    want["recovered"] = hex(cells) + hex(cell_proofs);
    kzg_must(kzg_verify_cell_kzg_proof_batch(&ok, K.all_commitments.data(), 128, K.all.data(), 128,
                                             K.all_cells.data(), 128, K.all_proofs.data(), 128, &K.s),
             "verify_cell_kzg_proof_batch");
    want["verify_cell_kzg_proof_batch"] = flag(ok);

    // The inputs for peers.js, and its run.
    mkdir(out_dir.c_str(), 0755);
    // mkdir makes one level at a time, so out_dir comes before the peers directory that lies
    // inside it by default. The results are not looked at: an existing directory is fine, and one
    // that could not be made shows as the failed fopen below.
    mkdir(peers.c_str(), 0755);
    const std::string inputs = peers + "/inputs.txt";
    {
        FILE *f = std::fopen(inputs.c_str(), "w");
        must(f != nullptr, "writing the peers' inputs");
        // One "key value" pair per line, the form in which the script gets all its inputs.
        auto put = [&](const std::string &k, const std::string &v) {
            std::fprintf(f, "%s %s\n", k.c_str(), v.c_str());
        };
        // The path is sent as hex, since it may hold spaces.
        put("setup_path", hex(std::string(VEK_KZG_SETUP)));
        put("precompute", "0");
        put("ikm", hex(B.ikm));
        put("sk", hex(B.sk));
        put("msg", hex(B.msg));
        put("msg_other", hex(B.other));
        put("pk", hex(B.pk));
        put("sig", hex(B.sig));
        put("agg_n", std::to_string(B.n));
        for (int i = 0; i < B.n; i++) {
            put("agg_ikm" + std::to_string(i), hex(B.agg_ikm[i]));
            put("agg_msg" + std::to_string(i), hex(B.agg_msg[i]));
            put("agg_pk" + std::to_string(i), hex(B.agg_pk[i]));
        }
        put("agg_sig", hex(B.agg));
        put("blob", hex(K.blob));
        put("z", hex(K.z));
        put("commitment", hex(K.commitment));
        put("proof", hex(K.proof));
        put("y", hex(K.y));
        put("blob_proof", hex(K.blob_proof));
        put("batch_n", std::to_string(K.batch));
        for (int i = 0; i < K.batch; i++) {
            put("batch_blob" + std::to_string(i), hex(K.batch_blobs[i]));
            put("batch_commitment" + std::to_string(i), hex(K.batch_commitments[i]));
            put("batch_proof" + std::to_string(i), hex(K.batch_proofs[i]));
        }
        std::string idx;
        // Builds "0,2,4" and so on up to "126", with a comma before each index but the first.
        for (std::uint64_t i : K.half) idx += (idx.empty() ? "" : ",") + std::to_string(i);
        put("recover_indices", idx);
        for (int i = 0; i < 128; i++) {
            put("cell" + std::to_string(i), hex(K.all_cells[i].data, K.all_cells[i].len));
            put("cell_proof" + std::to_string(i), hex(K.all_proofs[i].data, 48));
        }
        // Buffered data may reach the disk only at this point, so a full disk can show up here
        // first. Closing also has to come before run_node, or Node could read a file that is cut
        // short.
        must(std::fclose(f) == 0, "writing the peers' inputs");
    }
    std::fprintf(stderr, "bench_peers: running the peers in Node...\n");
    peer_run P = run_node(node, peers, inputs, false);
    // The setup loads once per process: three processes, the least.
    if (P.ran) {
        double least = 0;
        for (int i = 0; i < 3; i++) {
            peer_run L = run_node(node, peers, inputs, true);
            // A least of 0 means that no time has been kept yet. Runs that failed or gave no
            // figure are passed over; if that happens to all three, the time from the full run
            // above stays in place.
            auto it = L.ns.find("load_trusted_setup");
            if (L.ran && it != L.ns.end() && (least == 0 || it->second < least)) least = it->second;
        }
        if (least > 0) P.ns["load_trusted_setup"] = least;
    }

    // The operations, each with the results that must agree before its
    // figures mean anything.
    std::vector<std::string> agg_keys = {"agg_sig", "aggregate_verify", "aggregate_verify_swapped"};
    // With the 64 derived public keys, the aggregate operation has 67 results that must agree.
    for (int i = 0; i < B.n; i++) agg_keys.push_back("agg_pk" + std::to_string(i));
    // Output buffers for the timed calls, apart from the values in B and K, which serve as inputs
    // throughout.
    Bytes sk(32), pk(48), sig(96), c48(48), p48(48), y32(32);
    // The lambdas capture by reference and mostly ignore return codes: the same calls on the same
    // inputs have already succeeded above, and a check would only add to the timed work.
    std::vector<peer_op> ops = {
        {"BLS keygen to pk (min-pk)", "bls_keygen_to_pk", "blst", {"sk", "pk"},
         [&] {
             bls_keygen(sk.data(), 32, B.ikm.data(), 32, nullptr, 0);
             bls_sk_to_pk(pk.data(), 48, sk.data(), 32, BLS_MIN_PK);
         }},
        {"BLS sign (min-pk)", "bls_sign", "blst", {"sig"},
         [&] {
             bls_sign(sig.data(), 96, B.sk.data(), 32, B.msg.data(), B.msg.size(), BLS_MIN_PK, BLS_POP);
         }},
        {"BLS verify from bytes", "bls_verify", "blst", {"verify", "verify_other_message"},
         [&] { benchmark::DoNotOptimize(B.verify(B.msg)); }},
        {"BLS aggregate verify of 64, from bytes", "bls_aggregate_verify_64", "blst", agg_keys,
         [&] { benchmark::DoNotOptimize(B.aggregate_verify(B.msgs, B.msg_lens)); }},
        {"KZG load the trusted setup, one thread", "load_trusted_setup", "c-kzg", {},
         [&] {
             // The limit is a global, lowered for this load and set to 8 afterwards. The settings
             // are local and cleared in each call, so repeated loads do not pile up memory. A
             // failed load ends the process, so nothing needs restoring in that case.
             kzgimpl::load_thread_limit = 1;
             kzg_settings t{nullptr};
             kzg_must(kzg_settings_init_file(&t, VEK_KZG_SETUP), "load");
             kzg_settings_clear(&t);
             kzgimpl::load_thread_limit = 8;
         }},
        {"KZG blob_to_kzg_commitment", "blob_to_kzg_commitment", "c-kzg", {"commitment"},
         [&] { kzg_blob_to_kzg_commitment(c48.data(), K.blob.data(), K.blob.size(), &K.s); }},
        {"KZG compute_kzg_proof", "compute_kzg_proof", "c-kzg", {"proof", "y"},
         [&] {
             kzg_compute_kzg_proof(p48.data(), y32.data(), K.blob.data(), K.blob.size(), K.z.data(), 32,
                                   &K.s);
         }},
        {"KZG compute_blob_kzg_proof", "compute_blob_kzg_proof", "c-kzg", {"blob_proof"},
         [&] {
             kzg_compute_blob_kzg_proof(p48.data(), K.blob.data(), K.blob.size(), K.commitment.data(),
                                        48, &K.s);
         }},
        {"KZG verify_kzg_proof", "verify_kzg_proof", "c-kzg", {"verify_kzg_proof"},
         [&] {
             int v = 0;
             kzg_verify_kzg_proof(&v, K.commitment.data(), 48, K.z.data(), 32, K.y.data(), 32,
                                  K.proof.data(), 48, &K.s);
         }},
        {"KZG verify_blob_kzg_proof", "verify_blob_kzg_proof", "c-kzg", {"verify_blob_kzg_proof"},
         [&] {
             int v = 0;
             kzg_verify_blob_kzg_proof(&v, K.blob.data(), K.blob.size(), K.commitment.data(), 48,
                                       K.blob_proof.data(), 48, &K.s);
         }},
        {"KZG verify_blob_kzg_proof_batch of 8", "verify_blob_kzg_proof_batch", "c-kzg",
         {"verify_blob_kzg_proof_batch"},
         [&] {
             // The verdict is dropped here because it was taken once above and is compared with
             // the peers' before any timing.
             int v = 0;
             kzg_verify_blob_kzg_proof_batch(&v, bb.data(), K.batch, bc.data(), K.batch, bp.data(),
                                             K.batch, &K.s);
         }},
        {"KZG compute_cells", "compute_cells", "c-kzg", {"cells"},
         [&] { kzg_compute_cells(cells.data(), K.blob.data(), K.blob.size(), &K.s); }},
        {"KZG compute_cells_and_kzg_proofs", "compute_cells_and_kzg_proofs", "c-kzg",
         {"cells_and_proofs"},
         [&] {
             kzg_compute_cells_and_kzg_proofs(cells.data(), cell_proofs.data(), K.blob.data(),
                                              K.blob.size(), &K.s);
         }},
        {"KZG recover_cells_and_kzg_proofs from 64", "recover_cells_and_kzg_proofs", "c-kzg",
         {"recovered"},
         [&] {
             // Reads the views of K.cells and writes to the local buffers, so each repetition
             // recovers from the same 64 cells.
             kzg_recover_cells_and_kzg_proofs(cells.data(), cell_proofs.data(), K.half.data(),
                                              K.half.size(), K.half_cells.data(),
                                              K.half_cells.size(), &K.s);
         }},
        {"KZG verify_cell_kzg_proof_batch of 128", "verify_cell_kzg_proof_batch", "c-kzg",
         {"verify_cell_kzg_proof_batch"},
         [&] {
             int v = 0;
             kzg_verify_cell_kzg_proof_batch(&v, K.all_commitments.data(), 128, K.all.data(), 128,
                                             K.all_cells.data(), 128, K.all_proofs.data(), 128,
                                             &K.s);
         }},
    };

    // Results first.
    int agree = 0, compared = 0;
    std::map<std::string, std::string> differs;  // op key -> first result that differs
    if (P.ran) {
        for (const peer_op &op : ops)
            for (const std::string &k : op.results) {
                // Counts each result of each operation, 83 in all. The setup load has none, so it
                // can never appear in differs.
                compared++;
                auto it = P.out.find(k);
                if (it != P.out.end() && it->second == want[k]) {
                    agree++;
                } else if (!differs.count(op.key)) {
                    // Only the first disagreement of an operation is kept, which is enough to
                    // withhold its target.
                    differs[op.key] = it == P.out.end() ? k + " (missing)" : k;
                }
            }
        std::printf("\nResults compared with the peers first: %d of %d agree byte for byte\n", agree,
                    compared);
        for (const auto &[op, k] : differs) std::printf("  %s: %s differs\n", op.c_str(), k.c_str());
    } else {
        std::printf("\nPeers not run: %s\n", P.why.c_str());
    }

    std::fprintf(stderr, "bench_peers: timing vek on the same inputs...\n");
    std::printf("\nvek beside the peers: us per call, median over rounds of CPU time, one thread\n");
    std::printf("  %-44s %11s %11s %9s  %s\n", "operation", "vek", "peer", "vek/peer", "peer");
    std::vector<vek_bench::OpRow> rows;
    for (const peer_op &op : ops) {
        const bool heavy = op.key == "load_trusted_setup";
        // A setup load takes far longer than the other operations, so it gets three rounds of a
        // single call, four loads with the untimed one, in place of five rounds of at least 60 ms.
        const double v = heavy ? per_call(op.vek, 1, 3) : per_call(op.vek);
        auto it = P.ns.find(op.key);
        // P.ran is tested as well, because a run that broke off may have left some times behind.
        const bool have = P.ran && it != P.ns.end();
        char ps[32] = "-", rs[32] = "-";
        if (have) {
            std::snprintf(ps, sizeof ps, "%.1f", it->second / 1e3);
            // Below 1 means that vek is the faster side: 300 us against 400 us prints 0.750x and
            // meets the limit of 1.
            std::snprintf(rs, sizeof rs, "%.3fx", v / it->second);
        }
        std::printf("  %-44s %11.1f %11s %9s  %s\n", op.label.c_str(), v / 1e3, ps, rs, op.who.c_str());
        const std::string what = op.label + ", vek / " + op.who;
        // The table row above shows the times even when results differ, but the target is recorded
        // as a figure only if the peer gave a time and all the results of the operation agree.
        if (!have)
            unmeasured(what, 1.0, "x", P.ran ? "the peer gave no figure" : P.why);
        else if (differs.count(op.key))
            unmeasured(what, 1.0, "x", "results differ: " + differs[op.key]);
        else
            target(what, v / it->second, 1.0, "x");
        const std::string section = op.who == "blst" ? "ops/sign" : "ops/kzg";
        if (heavy) continue;  // seconds: off the scale of operations.png
        rows.push_back({section, op.label, "vek", v});
        if (have) rows.push_back({section, op.label, op.who, it->second});
    }
    if (P.ran && P.ns.count("call_bound"))
        std::printf("  Node's call overhead: at most %.2f us per call (SecretKey.fromBytes, a call that only\n"
                    "  parses 32 bytes), against operations of tens of us and more; the peers' figures\n"
                    "  include it and Node's own threads' CPU time. c-kzg's setup is loaded with\n"
                    "  precompute 0 and computes on one thread; vek's settings are set to one thread.\n",
                    P.ns["call_bound"] / 1e3);
    std::fflush(stdout);

    // ------------------------------------------------------------ targets in m
    std::fprintf(stderr, "bench_peers: the targets in m...\n");
    // Both pairings must outlive the elements and lambdas below, which use their groups.
    pairing bls, bn;
    pairing_init_bls12_381(&bls);
    pairing_init_bn254(&bn);
    // A pair of random points and 16 scalars for one pairing. The generator's seed is fixed, so
    // the scalars are the same in each run.
    struct pairing_args {
        element P, Q, e;
        std::vector<mpz_t> k = std::vector<mpz_t>(16);
        element x;
        int i = 0;
        explicit pairing_args(pairing *p) {
            element_init(&P, p->G1);
            element_init(&Q, p->G2);
            element_init(&e, p->GT);
            element_init(&x, p->G1);
            p->G1->random(&P);
            p->G2->random(&Q);
            gmp_randstate_t rs;
            gmp_randinit_default(rs);
            gmp_randseed_ui(rs, 5);
            for (mpz_t &z : k) {
                mpz_init(z);
                // Uniform in 0 to r - 1, so the scalars have the full length that the
                // exponentiation targets assume.
                mpz_urandomm(z, rs, p->r);
            }
            gmp_randclear(rs);
        }
        // Goes round the 16 scalars, the 17th call returning k[0] again, so that a figure does not
        // rest on one scalar's bit pattern.
        mpz_t &next() { return k[i++ % k.size()]; }
    };
    pairing_args a(&bls), b(&bn);
    element y1, y2, by2;
    element_init(&y1, bls.G1);
    element_init(&y2, bls.G2);
    element_init(&by2, bn.G2);
    const char *g = "m";
    const std::string bnm = "BN254 products";
    // Measures op in units of u and records it as a target, with the plain time and the size of m
    // in the note, so that a changed ratio can be traced to one or the other.
    auto mt = [&](const std::string &what, mont_unit &u, int rounds, int per_round, double limit,
                  const std::string &unit, const std::function<void()> &op) {
        unit_figure f = in_units(u, rounds, per_round, op);
        char note[96];
        std::snprintf(note, sizeof note, "%.1f us, m = %.2f ns", f.op_ns / 1e3, f.unit_ns);
        target(what, f.ratio, limit, unit, note);
    };
    // The pairs of counts are rounds and calls per round: 9 and 3 make 27 timed pairings and one
    // untimed. Slower operations further down get fewer of both.
    mt("BLS12-381 pairing", m_bls(), 9, 3, 16000, g, [&] { pairing_apply(&a.e, &a.P, &a.Q, &bls); });
    mt("BN254 pairing", m_bn(), 9, 3, 19000, bnm, [&] { pairing_apply(&b.e, &b.P, &b.Q, &bn); });
    mt("BLS12-381 G1 variable time (pow_mpz)", m_bls(), 9, 20, 1900, g,
       [&] { bls.G1->pow_mpz(&y1, &a.P, a.next()); });
    mt("BLS12-381 G1 element_pow_secret", m_bls(), 9, 20, 2400, g,
       [&] { element_pow_secret(&y1, &a.P, a.next()); });
    mt("BLS12-381 G2 variable time (pow_mpz)", m_bls(), 9, 10, 3400, g,
       [&] { bls.G2->pow_mpz(&y2, &a.Q, a.next()); });
    mt("BLS12-381 G2 element_pow_secret", m_bls(), 9, 10, 4300, g,
       [&] { element_pow_secret(&y2, &a.Q, a.next()); });
    mt("BN254 G2 variable time (pow_mpz)", m_bn(), 9, 10, 3000, bnm,
       [&] { bn.G2->pow_mpz(&by2, &b.Q, b.next()); });
    // Measured against the other exponentiation and not in m, so the limit of 1.25 bounds what the
    // secret-scalar routine may cost over the variable-time one.
    target("BN254 G2 element_pow_secret / variable time",
           ratio_of(9, 10, [&] { element_pow_secret(&by2, &b.Q, b.next()); },
                    [&] { bn.G2->pow_mpz(&by2, &b.Q, b.next()); }),
           1.25, "x");
    {
        unsigned char msg[32] = {0};
        const char *d1 = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";
        const char *d2 = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_NUL_";
        mt("hash_to_curve to G1, 32-byte message", m_bls(), 9, 20, 1750, g, [&] {
            // A new message for each call, so no call repeats the hash of the one before; the byte
            // wraps from 255 to 0 without harm.
            msg[0]++;
            hash_to_curve(&y1, msg, sizeof msg, d1, std::strlen(d1));
        });
        mt("hash_to_curve to G2, 32-byte message", m_bls(), 9, 10, 5400, g, [&] {
            msg[0]++;
            hash_to_curve(&y2, msg, sizeof msg, d2, std::strlen(d2));
        });
    }
    mt("bls_sign (min-pk)", m_bls(), 9, 5, 11000, g, [&] {
        bls_sign(sig.data(), 96, B.sk.data(), 32, B.msg.data(), B.msg.size(), BLS_MIN_PK, BLS_POP);
    });
    {
        // 65,536 points: 1,024 random ones, then sums of two earlier ones.
        const int big = 65536;
        std::vector<element> base(big);
        std::vector<mpz_t> exp(big);
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 3);
        for (int i = 0; i < big; i++) {
            element_init(&base[i], bls.G1);
            // The first sum, at i = 1024, combines points 0 and 1. Both indices are below i, so
            // the points they name are already set. One group operation per point is far cheaper
            // than drawing 65,536 random ones.
            if (i < 1024)
                bls.G1->random(&base[i]);
            else
                bls.G1->mul(&base[i], &base[i - 1024], &base[i - 1023]);
            mpz_init(exp[i]);
            mpz_urandomm(exp[i], rs, bls.r);
        }
        gmp_randclear(rs);
        // Uses the front of the same arrays, which here is exactly the 1,024 points drawn at
        // random.
        mt("MSM on G1 of 1,024 points, one thread", m_bls(), 5, 2, 300000, g,
           [&] { element_multi_pow(&y1, base.data(), exp.data(), 1024); });
        // Three rounds of one call, and one untimed call before them, because a single product of
        // this size already takes long enough to time.
        mt("MSM on G1 of 65,536 points, one thread", m_bls(), 3, 1, 10.5e6, g,
           [&] { element_multi_pow(&y1, base.data(), exp.data(), big); });
        for (int i = 0; i < big; i++) {
            element_clear(&base[i]);
            mpz_clear(exp[i]);
        }
    }
    mt("KZG compute_cells, one thread", m_bls(), 5, 1, 100000, g,
       [&] { kzg_compute_cells(cells.data(), K.blob.data(), K.blob.size(), &K.s); });
    // The same steps as the load in the table above, now rated in m, so that this target can be
    // judged without the peers installed.
    mt("KZG loading the trusted setup, one thread", m_bls(), 3, 1, 55e6, g, [&] {
        kzgimpl::load_thread_limit = 1;
        kzg_settings t{nullptr};
        kzg_must(kzg_settings_init_file(&t, VEK_KZG_SETUP), "load");
        kzg_settings_clear(&t);
        kzgimpl::load_thread_limit = 8;
    });

    // P-256 against OpenSSL, secp256k1 against libsecp256k1, same scalars.
    {
        field P256, K1;
        curve_group_init_p256(&P256);
        curve_group_init_secp256k1(&K1);
        element gp, xp, base, xk, basek;
        element_init(&gp, &P256);
        element_init(&xp, &P256);
        element_init(&base, &P256);
        element_init(&xk, &K1);
        element_init(&basek, &K1);
        curve_group_generator(&gp);
        P256.random(&base);
        K1.random(&basek);
        const int n = 16;
        std::vector<mpz_t> kp(n), kk(n);
        std::vector<BIGNUM *> bn_k(n, nullptr);
        std::vector<Bytes> k32(n, Bytes(32));
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 11);
        for (int i = 0; i < n; i++) {
            mpz_init(kp[i]);
            mpz_urandomm(kp[i], rs, P256.order);
            // Hex text carries the scalar from GMP to OpenSSL. GMP allocates the string, so it is
            // freed here, and BN_hex2bn creates the BIGNUM because the pointer it is given is
            // null.
            char *s = mpz_get_str(nullptr, 16, kp[i]);
            BN_hex2bn(&bn_k[i], s);
            free(s);
            mpz_init(kk[i]);
            mpz_urandomm(kk[i], rs, K1.order);
            // libsecp256k1 refuses a zero tweak, so a zero scalar is replaced by 1 to keep both
            // sides doing real work.
            if (mpz_sgn(kk[i]) == 0) mpz_set_ui(kk[i], 1);
            size_t count = 0;
            Bytes buf(32, 0);
            // mpz_export writes only the bytes the number needs, most significant first, with
            // count saying how many. The copy below sets them against the right end of a 32-byte
            // buffer: a 31-byte scalar fills bytes 1 to 31 and byte 0 stays zero.
            mpz_export(buf.data(), &count, 1, 1, 1, 0, kk[i]);
            std::copy(buf.begin(), buf.begin() + static_cast<long>(count),
                      k32[i].end() - static_cast<long>(count));
        }
        gmp_randclear(rs);
        EC_GROUP *group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        BN_CTX *ctx = BN_CTX_new();
        EC_POINT *Pt = EC_POINT_new(group), *R = EC_POINT_new(group);
        BIGNUM *seed = BN_new();
        BN_set_word(seed, 123457);
        // Pt is 123457 times the generator, an ordinary point, so the variable-base comparison
        // does not run into the tables OpenSSL may keep for the generator itself.
        EC_POINT_mul(group, Pt, seed, nullptr, nullptr, ctx);
        secp256k1_context *sctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        unsigned char s7[32] = {0};
        s7[31] = 7;
        secp256k1_pubkey spk, st;
        must(secp256k1_ec_pubkey_create(sctx, &spk, s7), "secp256k1_ec_pubkey_create");
        // One counter for each side. Both start at 0, and ratio_times calls the two sides equally
        // often, so the nth call of either side uses the same scalar in all four comparisons.
        int i = 0, j = 0;
        // EC_POINT_mul takes a scalar for the generator and a point with its own scalar. A null in
        // the first place leaves the variable-base part alone; ossl_gen does the reverse.
        auto ossl_var = [&] { EC_POINT_mul(group, R, nullptr, Pt, bn_k[j++ % n], ctx); };
        auto ossl_gen = [&] { EC_POINT_mul(group, R, bn_k[j++ % n], nullptr, nullptr, ctx); };
        ratio_target("P-256 variable base, pow_mpz / OpenSSL EC_POINT_mul",
                     ratio_times(9, 40, [&] { P256.pow_mpz(&xp, &base, kp[i++ % n]); }, ossl_var),
                     1.1, "vek", "OpenSSL");
        ratio_target("P-256 element_pow_secret / OpenSSL EC_POINT_mul",
                     ratio_times(9, 40, [&] { element_pow_secret(&xp, &base, kp[i++ % n]); }, ossl_var),
                     1.3, "vek", "OpenSSL");
        ratio_target("P-256 element_pow_secret(G) / OpenSSL EC_POINT_mul(G)",
                     ratio_times(9, 40, [&] { element_pow_secret(&xp, &gp, kp[i++ % n]); }, ossl_gen),
                     1.5, "vek", "OpenSSL");
        ratio_target("secp256k1 element_pow_secret / secp256k1_ec_pubkey_tweak_mul",
                     ratio_times(9, 40, [&] { element_pow_secret(&xk, &basek, kk[i++ % n]); },
                                 [&] {
                                     // The tweak call overwrites the key it is given, so each call
                                     // starts from a fresh copy of spk; the small cost of copying
                                     // falls on the peer's side.
                                     st = spk;
                                     benchmark::DoNotOptimize(secp256k1_ec_pubkey_tweak_mul(
                                         sctx, &st, k32[j++ % n].data()));
                                 }),
                     1.2, "vek", "libsecp256k1");
        secp256k1_context_destroy(sctx);
        BN_free(seed);
        EC_POINT_free(Pt);
        EC_POINT_free(R);
        BN_CTX_free(ctx);
        EC_GROUP_free(group);
        for (BIGNUM *x : bn_k) BN_free(x);
        for (int k = 0; k < n; k++) {
            mpz_clear(kp[k]);
            mpz_clear(kk[k]);
        }
        // The elements go before the fields they belong to.
        element_clear(&gp);
        element_clear(&xp);
        element_clear(&base);
        element_clear(&xk);
        element_clear(&basek);
        field_clear(&P256);
        field_clear(&K1);
    }
    // A check on the source tree, not a timing: the target is met when the header is absent. It is
    // recorded with value 0, limit 0 and an empty unit, so the comparison below passes and the row
    // prints without a number.
    if (exists(std::string(VEK_SOURCE_DIR) + "/internal/tower_fp.h"))
        unmeasured("layout: one F_p family in internal/ (no tower_fp.h join)", 0, "",
                   "internal/tower_fp.h still joins the tower's F_p to the limb family");
    else
        target("layout: one F_p family in internal/ (no tower_fp.h join)", 0, 0, "");

    // Taken again so that it can be set beside the load at the start: a large change means that
    // other work ran during the measurements.
    double after[3] = {0, 0, 0};
    if (getloadavg(after, 3) < 0) after[0] = after[1] = after[2] = 0;
    std::printf("\nTargets (m = one chained mul of a field_init_mont_fp field at BLS12-381's p, in "
                "the same rounds;\nBN254 products likewise at its own p; load average %.2f %.2f "
                "%.2f at the end)\n",
                after[0], after[1], after[2]);
    int met = 0;
    for (const target_line &t : target_lines()) {
        // A value equal to the limit counts as met.
        const bool good = t.measured && t.value <= t.limit;
        met += good;
        char limit[48];
        // %.10g writes large limits in full, so 10.5e6 appears as "target <= 10500000 m", while a
        // ratio gives "target <= 1.1x" with no space.
        std::snprintf(limit, sizeof limit, "target <= %.10g%s%s", t.limit,
                      t.unit == "x" ? "" : " ", t.unit.c_str());
        if (t.unit.empty())  // a fact of the source tree, not a figure
            std::printf("  %-66s %s%s%s\n", t.what.c_str(), good ? "met" : "not met",
                        t.note.empty() ? "" : ": ", t.note.c_str());
        else if (!t.measured)
            std::printf("  %-66s %s (%s): not met\n", t.what.c_str(), t.note.c_str(), limit);
        else
            std::printf("  %-66s %12.3f%s%s (%s%s%s): %s\n", t.what.c_str(), t.value,
                        t.unit == "x" ? "" : " ", t.unit.c_str(), limit,
                        t.note.empty() ? "" : "; ", t.note.c_str(), good ? "met" : "not met");
    }
    std::printf("%d of %zu targets met\n", met, target_lines().size());
    std::fflush(stdout);
    // The report has been printed by now, so failing to write the rows for the charts is only a
    // warning and the exit status stays 0.
    if (!vek_bench::write_ops(out_dir, "bench_peers", rows))
        std::fprintf(stderr, "cannot write %s/ops-bench_peers.csv\n", out_dir.c_str());

    element_clear(&y1);
    element_clear(&y2);
    element_clear(&by2);
    // Cleared last, since the KZG operations above used these settings right up to the targets in
    // m.
    kzg_settings_clear(&K.s);
    return 0;
}
