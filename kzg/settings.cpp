// Loading the trusted setup: the text form or the raw points, every point
// through the checked decoder, then the tables the proofs are made with.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "../internal/kzg_internal.h"
#include "vek/decode.h"

namespace vek {
namespace kzgimpl {

std::atomic<unsigned> load_thread_limit{0};

unsigned process_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The longest text form taken: the standard file has 807,177 bytes, so
// this leaves room for other line ends and spacing while bounding what a
// load reads and holds.
constexpr size_t max_text = size_t(1) << 21;

// The white-space separated words of the text, at most `most` of them.
std::vector<std::pair<size_t, size_t>> words(const unsigned char *t, size_t len, size_t most) {
    std::vector<std::pair<size_t, size_t>> w;
    size_t i = 0;
    while (i < len && w.size() < most) {
        while (i < len && is_space(t[i])) i++;
        size_t start = i;
        while (i < len && !is_space(t[i])) i++;
        if (i > start) w.emplace_back(start, i - start);
    }
    return w;
}

// The threads that this load may use.
unsigned load_threads(const settings_data *d) {
    const unsigned cap = load_thread_limit.load();
    return std::max(1u, cap ? std::min(cap, d->load_threads) : d->load_threads);
}


const char *group_name(int which) {
    return which == 0 ? "Lagrange G1" : which == 1 ? "G2" : "monomial G1";
}

// Decodes the three lists from their raw encodings (g1l: 4096 * 48 bytes,
// g2: 65 * 96, g1m: 4096 * 48); false with d->error set on a bad point.
bool decode_points(settings_data *d, const unsigned char *g1l, const unsigned char *g2,
                   const unsigned char *g1m) {
    pairing *p = the_pairing();
    elems lagrange(p->G1, N);
    d->g1_monomial.resize(p->G1, N);
    d->g2_monomial.resize(p->G2, KZG_SETUP_G2_LENGTH);
    // The first failing index of each list, or the list's length.
    std::vector<int> bad(2 * N + KZG_SETUP_G2_LENGTH, 0);
    parallel_for(bad.size(), load_threads(d), [&](size_t i) {
        int r;
        if (i < N)
            r = pairing_element_from_bytes(lagrange[i], g1l + i * G1_BYTES, G1_BYTES);
        else if (i < 2 * N)
            r = pairing_element_from_bytes(d->g1_monomial[i - N], g1m + (i - N) * G1_BYTES, G1_BYTES);
        else
            r = pairing_element_from_bytes(d->g2_monomial[i - 2 * N], g2 + (i - 2 * N) * G2_BYTES,
                                           G2_BYTES);
        bad[i] = r;
    });
    for (size_t i = 0; i < bad.size(); i++) {
        const size_t want = i >= 2 * N ? G2_BYTES : G1_BYTES;
        if (bad[i] == static_cast<int>(want)) continue;
        int which = i < N ? 0 : i < 2 * N ? 2 : 1;
        size_t idx = i < N ? i : i < 2 * N ? i - N : i - 2 * N;
        d->error = std::string("trusted setup: ") + group_name(which) + " point " +
                   std::to_string(idx) + " is invalid (" +
                   vek_decode_reason(bad[i] < 0 ? bad[i] : VEK_DECODE_LENGTH) + ")";
        return false;
    }
    // The blob's evaluations come in bit-reversed order; so do the bases.
    d->g1_lagrange_brp.resize(p->G1, N);
    for (size_t i = 0; i < N; i++) p->G1->set(d->g1_lagrange_brp[i], lagrange[reverse_bits(i, 12)]);
    return true;
}

// The FK20 columns: for each offset v < 64, the FFT over 128 points of
// ([s^(64 (63 - u) + v)] for u < 64, then 64 identities).
void build_fk20(settings_data *d) {
    pairing *p = the_pairing();
    const size_t m = N / L;  // 64 rows
    d->fk20_columns.resize(p->G1, L * 2 * m);
    for (size_t v = 0; v < L; v++) {
        element *col = d->fk20_columns[v * 2 * m];
        for (size_t u = 0; u < m; u++) p->G1->set(&col[u], d->g1_monomial[L * (m - 1 - u) + v]);
        for (size_t u = m; u < 2 * m; u++) p->G1->set1(&col[u]);
    }
    g1_fft_many(d->fk20_columns[0], 2 * m, L, false, load_threads(d));
}

// The table of the commitments' sums over the Lagrange points; the FK20
// tables wait for the first cell proofs (fk20_tables_of).
void build_tables(settings_data *d) { d->lagrange_table.build(d->g1_lagrange_brp[0], N, load_threads(d)); }

}  // namespace

const std::vector<g1_table> &fk20_tables_of(settings_data *d) {
    std::call_once(d->fk20_once, [d] {
        const size_t n = 2 * (N / L);  // 128
        std::vector<g1_table> t(n);
        parallel_for(n, d->threads, [&](size_t j) {
            pairing *p = the_pairing();
            elems col(p->G1, L);
            for (size_t v = 0; v < L; v++) p->G1->set(col[v], d->fk20_columns[v * n + j]);
            // Built once for many proofs: the plain tables, one pass a sum.
            t[j].build(col[0], L, 1, false);
        });
        d->fk20_tables = std::move(t);
    });
    return d->fk20_tables;
}

namespace {

int finish(settings_data *d) {
    pairing *p = the_pairing();
    d->g1_gen = new elem(p->G1);
    pairing_g1_generator(&*d->g1_gen, p);
    d->neg_g2_gen = new elem(p->G2);
    pairing_g2_generator(&*d->neg_g2_gen, p);
    p->G2->invert(&*d->neg_g2_gen, &*d->neg_g2_gen);
    build_fk20(d);
    build_tables(d);
    d->loaded = true;
    return KZG_OK;
}

// The message stays in d, so it can still be read through kzg_settings_error after the load has
// failed. Callers that need another code return their own.
int fail(settings_data *d, const std::string &why) {
    d->error = why;
    return KZG_ERR_SETUP;
}

// b must hold 399456 bytes: Lagrange G1 from 0, G2 from 196608 and monomial G1 from 202848.
int load_raw(settings_data *d, const unsigned char *b) {
    if (!decode_points(d, b, b + N * G1_BYTES, b + N * G1_BYTES + KZG_SETUP_G2_LENGTH * G2_BYTES))
        return KZG_ERR_SETUP;
    return finish(d);
}

int load_text(settings_data *d, const unsigned char *t, size_t len) {
    if (len > max_text)
        return fail(d, "trusted setup: longer than " + std::to_string(max_text) + " bytes");
    const size_t points = 2 * N + KZG_SETUP_G2_LENGTH;
    // One word past the last point is enough to know there is text after it.
    auto w = words(t, len, 2 + points + 1);
    auto word = [&](size_t i) { return std::string(reinterpret_cast<const char *>(t) + w[i].first, w[i].second); };
    if (w.size() < 2) return fail(d, "trusted setup: missing the point counts");
    if (word(0) != "4096") return fail(d, "trusted setup: the G1 count is " + word(0) + ", not 4096");
    if (word(1) != "65") return fail(d, "trusted setup: the G2 count is " + word(1) + ", not 65");
    if (w.size() - 2 < points)
        return fail(d, "trusted setup: " + std::to_string(w.size() - 2) + " points, expected " +
                           std::to_string(points) + " (short file)");
    if (w.size() - 2 > points) return fail(d, "trusted setup: text after the last point");
    std::vector<unsigned char> raw;
    raw.reserve(2 * N * G1_BYTES + KZG_SETUP_G2_LENGTH * G2_BYTES);
    for (size_t i = 0; i < points; i++) {
        // File order: Lagrange G1, G2, monomial G1; the raw form the same.
        const bool g2 = i >= N && i < N + KZG_SETUP_G2_LENGTH;
        const size_t want = 2 * (g2 ? G2_BYTES : G1_BYTES);
        const auto [start, n] = w[i + 2];
        const char *what = i < N ? "Lagrange G1" : g2 ? "G2" : "monomial G1";
        const size_t idx = i < N ? i : g2 ? i - N : i - N - KZG_SETUP_G2_LENGTH;
        if (n != want)
            return fail(d, std::string("trusted setup: ") + what + " point " + std::to_string(idx) +
                               " has " + std::to_string(n) + " hex digits, expected " +
                               std::to_string(want));
        for (size_t j = 0; j < n; j += 2) {
            int hi = hex_value(t[start + j]), lo = hex_value(t[start + j + 1]);
            if (hi < 0 || lo < 0)
                return fail(d, std::string("trusted setup: ") + what + " point " + std::to_string(idx) +
                                   " is not hexadecimal");
            raw.push_back(static_cast<unsigned char>(hi << 4 | lo));
        }
    }
    return load_raw(d, raw.data());
}

// The settings this library made and has not yet released, so that a
// second init of a record and a clear of one it did not make (a copy
// already cleared, a pointer of its own) are told apart from the records it
// must act on. Only pointers are compared: a record's data is dereferenced
// once it is found here.
struct registry {
    std::mutex lock;
    std::unordered_set<const void *> live;
};
registry &the_registry() {
    static auto *r = new registry;  // never released: clears may run at exit
    return *r;
}

bool is_live(const void *p) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return p && r.live.count(p) != 0;
}

// threads: 0 for the CPUs of the process on the load and up to 4 of them
// on the calls, otherwise that count on both.
settings_data *fresh(kzg_settings *s, unsigned threads = 1) {
    kzg_settings_clear(s);
    auto *d = new settings_data;
    const unsigned cpus = process_cpus();
    d->load_threads = threads ? threads : cpus;
    d->threads = threads ? threads : std::min(4u, cpus);
    {
        registry &r = the_registry();
        std::lock_guard<std::mutex> g(r.lock);
        try {
            r.live.insert(d);
        } catch (...) {
            delete d;
            throw;
        }
    }
    s->data = d;
    return d;
}

// Whether s holds settings already (loaded or not): a second init would
// lose them. It is refused, and the record stays as it was; its error then
// says why, without a write the threads using the settings could race with.
bool holds_settings(kzg_settings *s) {
    if (!is_live(s->data)) return false;
    static_cast<settings_data *>(s->data)->init_refused.store(true);
    return true;
}

// A failure of the system in a load (an allocation, a thread, a lock) is the
// load's failure, never an exception through the C function; the record is
// left empty but for the error.
int load_failed(kzg_settings *s, const char *why) {
    kzg_settings_clear(s);
    try {
        fail(fresh(s), why);
    } catch (...) {
        kzg_settings_clear(s);
    }
    return KZG_ERR_SETUP;
}

template <class F>
int guarded_load(kzg_settings *s, F &&load) {
    try {
        return load();
    } catch (const std::bad_alloc &) {
        return load_failed(s, "trusted setup: out of memory");
    } catch (...) {
        return load_failed(s, "trusted setup: the system failed the load (a thread or a lock)");
    }
}

}  // namespace
}  // namespace kzgimpl

using namespace kzgimpl;

int kzg_settings_init_bytes(kzg_settings *s, const unsigned char *data, size_t len) {
    return kzg_settings_init_bytes_threads(s, data, len, 0);
}

int kzg_settings_init_file(kzg_settings *s, const char *path) { return kzg_settings_init_file_threads(s, path, 0); }

int kzg_settings_init_ethereum(kzg_settings *s, unsigned threads) {
    return kzg_settings_init_bytes_threads(s, reinterpret_cast<const unsigned char *>(ethereum_setup_text),
                                           ethereum_setup_length, threads);
}

int kzg_settings_init_bytes_threads(kzg_settings *s, const unsigned char *data, size_t len, unsigned threads) try {
    if (!s) return KZG_ERR_NULL;
    if (holds_settings(s)) return KZG_ERR_SETUP;
    s->data = nullptr;
    return guarded_load(s, [&]() -> int {
        settings_data *d = fresh(s, threads);
        if (!data && len) return fail(d, "trusted setup: null data"), KZG_ERR_NULL;
        const size_t raw_len = 2 * N * G1_BYTES + KZG_SETUP_G2_LENGTH * G2_BYTES;
        // The raw form starts with a compressed point's flag bit; the text
        // form with a digit.
        if (len == raw_len && (data[0] & 0x80)) return load_raw(d, data);
        return load_text(d, data, len);
    });
} catch (...) {
    return KZG_ERR_SETUP;
}

int kzg_settings_init_file_threads(kzg_settings *s, const char *path, unsigned threads) try {
    if (!s) return KZG_ERR_NULL;
    if (holds_settings(s)) return KZG_ERR_SETUP;
    s->data = nullptr;
    return guarded_load(s, [&]() -> int {
        if (!path) {
            fail(fresh(s), "trusted setup: null path");
            return KZG_ERR_NULL;
        }
        std::FILE *f = std::fopen(path, "rb");
        if (!f) {
            fail(fresh(s), std::string("trusted setup: cannot open ") + path);
            return KZG_ERR_IO;
        }
        // At most one byte past the longest text taken, so that an endless
        // file (a device, a pipe) is refused after that much.
        std::vector<unsigned char> buf(max_text + 1);
        size_t got = 0, n;
        while (got < buf.size() && (n = std::fread(buf.data() + got, 1, buf.size() - got, f)) > 0) got += n;
        const bool err = std::ferror(f) != 0;
        std::fclose(f);
        if (err) {
            fail(fresh(s), std::string("trusted setup: cannot read ") + path);
            return KZG_ERR_IO;
        }
        return load_text(fresh(s, threads), buf.data(), got);
    });
} catch (...) {
    return KZG_ERR_SETUP;
}

void kzg_settings_clear(kzg_settings *s) try {
    if (!s) return;
    bool ours = false;
    if (s->data) {
        registry &r = the_registry();
        std::lock_guard<std::mutex> g(r.lock);
        ours = r.live.erase(s->data) != 0;
    }
    if (ours) delete static_cast<settings_data *>(s->data);
    s->data = nullptr;
} catch (...) {
    // A lock that fails leaves the settings allocated: a leak, not a fault.
}

// Changes d->threads alone, with 0 taken as 1; the limit for loading is separate.
int kzg_settings_set_threads(kzg_settings *s, unsigned threads) {
    settings_data *d = data_of(s);
    if (!d) return KZG_ERR_SETUP;
    d->threads = std::max(1u, threads);
    return KZG_OK;
}

const char *kzg_settings_error(const kzg_settings *s) try {
    if (!s || !is_live(s->data)) return "settings not initialised";
    const auto *d = static_cast<const settings_data *>(s->data);
    if (d->init_refused.load())
        return "trusted setup: the record holds settings already; kzg_settings_clear it before loading again";
    return d->error.c_str();
} catch (...) {
    return "settings not initialised";
}

unsigned kzg_settings_threads(const kzg_settings *s) {
    const settings_data *d = data_of(s);
    return d ? d->threads : 0;
}

}  // namespace vek
