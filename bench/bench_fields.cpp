// Prime-field arithmetic of every vek implementation, side by side with the
// libraries a user would otherwise pick, on the same primes and operands.
// Prints one table per size, writes the figures as CSV and plots the
// multiplication times with gnuplot.
#include <benchmark/benchmark.h>
#include <flint/fmpz_mod.h>
#include <flint/nmod.h>
#include <gmp.h>
#include <openssl/bn.h>

#include <NTL/ZZ_p.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vek/vek.h>

using namespace vek;

namespace {

const int kBits[] = {64, 128, 256, 384, 512, 1024, 2048};
const char *const kOps[] = {"mul", "square", "add", "invert", "pow", "sqrt"};

// One size: a prime p = 3 mod 4 with the top bit set, two operands below p
// and an exponent of the full size, all drawn from a fixed seed.
struct Size {
    int bits;
    mpz_t p, x, y, e;
};

std::vector<Size *> make_sizes() {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 20261220);
    std::vector<Size *> sizes;
    for (int bits : kBits) {
        Size *s = new Size;
        s->bits = bits;
        mpz_inits(s->p, s->x, s->y, s->e, nullptr);
        do {
            mpz_urandomb(s->p, rs, bits - 1);
            mpz_setbit(s->p, bits - 1);
            mpz_nextprime(s->p, s->p);
        } while (mpz_sizeinbase(s->p, 2) != (size_t)bits || mpz_fdiv_ui(s->p, 4) != 3);
        mpz_urandomm(s->x, rs, s->p);
        mpz_urandomm(s->y, rs, s->p);
        mpz_urandomb(s->e, rs, bits);
        mpz_setbit(s->e, bits - 1);
        sizes.push_back(s);
    }
    gmp_randclear(rs);
    return sizes;
}

struct Impl {
    const char *name;
    fp_init_fn init;
    bool single_limb;  // serves p < 2^64 only; the others p >= 2^64 only
};

const Impl kImpls[] = {
    {"tiny", field_init_tiny_fp, true},   {"naive", field_init_naive_fp, false},
    {"mont", field_init_mont_fp, false},  {"fast", field_init_fast_fp, false},
    {"faster", field_init_faster_fp, false},
};

// vek, through the slot table; results feed the next call so that latency
// is measured.
void bench_vek(benchmark::State &st, const Impl *impl, Size *s, std::string op) {
    field f;
    impl->init(&f, s->p);
    element x, y, t;
    element_init(&x, &f);
    element_init(&y, &f);
    element_init(&t, &f);
    x.field->set_mpz(&x, s->x);
    y.field->set_mpz(&y, s->y);
    if (op == "mul") {
        for (auto _ : st) x.field->mul(&x, &x, &y);
    } else if (op == "square") {
        for (auto _ : st) x.field->square(&x, &x);
    } else if (op == "add") {
        for (auto _ : st) x.field->add(&x, &x, &y);
    } else if (op == "invert") {
        for (auto _ : st) x.field->invert(&x, &x);
    } else if (op == "pow") {
        for (auto _ : st) x.field->pow_mpz(&x, &x, s->e);
    } else if (op == "sqrt") {
        t.field->square(&t, &x);
        field_get_nqr(&f);  // the one-off search is not what is measured
        for (auto _ : st) t.field->sqrt(&t, &t), t.field->square(&t, &t);
        st.SetLabel("sqrt+square");
    }
    element_clear(&x);
    element_clear(&y);
    element_clear(&t);
    field_clear(&f);
}

void bench_gmp(benchmark::State &st, Size *s, std::string op) {
    mpz_t x, y, t;
    mpz_init_set(x, s->x);
    mpz_init_set(y, s->y);
    mpz_init(t);
    if (op == "mul") {
        for (auto _ : st) mpz_mul(t, x, y), mpz_mod(x, t, s->p);
    } else if (op == "square") {
        for (auto _ : st) mpz_mul(t, x, x), mpz_mod(x, t, s->p);
    } else if (op == "add") {
        for (auto _ : st) {
            mpz_add(x, x, y);
            if (mpz_cmp(x, s->p) >= 0) mpz_sub(x, x, s->p);
        }
    } else if (op == "invert") {
        for (auto _ : st) mpz_invert(x, x, s->p);
    } else if (op == "pow") {
        for (auto _ : st) mpz_powm(x, x, s->e, s->p);
    }
    mpz_clears(x, y, t, nullptr);
}

// The bare limb product and division that the fixed-limb fields wrap.
void bench_mpn(benchmark::State &st, Size *s) {
    mp_size_t n = mpz_size(s->p);
    std::vector<mp_limb_t> x(n), y(n), t(2 * n), q(n + 1);
    mpz_export(x.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, s->x);
    mpz_export(y.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, s->y);
    const mp_limb_t *p = mpz_limbs_read(s->p);
    for (auto _ : st) {
        mpn_mul_n(t.data(), x.data(), y.data(), n);
        mpn_tdiv_qr(q.data(), x.data(), 0, t.data(), 2 * n, p, n);
    }
}

BIGNUM *bn_from_mpz(mpz_t z) {
    char *hex = mpz_get_str(nullptr, 16, z);
    BIGNUM *b = nullptr;
    BN_hex2bn(&b, hex);
    free(hex);
    return b;
}

void bench_openssl(benchmark::State &st, Size *s, std::string op) {
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *p = bn_from_mpz(s->p), *x = bn_from_mpz(s->x), *y = bn_from_mpz(s->y);
    BIGNUM *e = bn_from_mpz(s->e);
    BN_MONT_CTX *mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, p, ctx);
    BN_to_montgomery(x, x, mont, ctx);
    BN_to_montgomery(y, y, mont, ctx);
    if (op == "mul") {
        for (auto _ : st) BN_mod_mul_montgomery(x, x, y, mont, ctx);
    } else if (op == "square") {
        for (auto _ : st) BN_mod_mul_montgomery(x, x, x, mont, ctx);
    } else if (op == "add") {
        for (auto _ : st) BN_mod_add_quick(x, x, y, p);
    } else if (op == "invert") {
        for (auto _ : st) BN_mod_inverse(x, x, p, ctx);
    } else if (op == "pow") {
        for (auto _ : st) BN_mod_exp_mont(x, x, e, p, ctx, mont);
    }
    BN_MONT_CTX_free(mont);
    BN_free(p), BN_free(x), BN_free(y), BN_free(e);
    BN_CTX_free(ctx);
}

void bench_flint(benchmark::State &st, Size *s, std::string op) {
    fmpz_t p, x, y, e;
    fmpz_init(p), fmpz_init(x), fmpz_init(y), fmpz_init(e);
    fmpz_set_mpz(p, s->p), fmpz_set_mpz(x, s->x), fmpz_set_mpz(y, s->y), fmpz_set_mpz(e, s->e);
    fmpz_mod_ctx_t ctx;
    fmpz_mod_ctx_init(ctx, p);
    if (op == "mul") {
        for (auto _ : st) fmpz_mod_mul(x, x, y, ctx);
    } else if (op == "square") {
        for (auto _ : st) fmpz_mod_mul(x, x, x, ctx);
    } else if (op == "add") {
        for (auto _ : st) fmpz_mod_add(x, x, y, ctx);
    } else if (op == "invert") {
        for (auto _ : st) fmpz_mod_inv(x, x, ctx);
    } else if (op == "pow") {
        for (auto _ : st) fmpz_mod_pow_fmpz(x, x, e, ctx);
    } else if (op == "sqrt") {
        fmpz_mod_mul(x, x, x, ctx);
        for (auto _ : st) fmpz_sqrtmod(x, x, p), fmpz_mod_mul(x, x, x, ctx);
        st.SetLabel("sqrt+square");
    }
    fmpz_mod_ctx_clear(ctx);
    fmpz_clear(p), fmpz_clear(x), fmpz_clear(y), fmpz_clear(e);
}

void bench_nmod(benchmark::State &st, Size *s, std::string op) {
    nmod_t mod;
    nmod_init(&mod, mpz_get_ui(s->p));
    mp_limb_t x = mpz_get_ui(s->x), y = mpz_get_ui(s->y);
    if (op == "mul") {
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_mul(x, y, mod));
    } else if (op == "square") {
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_mul(x, x, mod));
    } else if (op == "add") {
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_add(x, y, mod));
    }
}

NTL::ZZ zz_from_mpz(mpz_t z) {
    char *dec = mpz_get_str(nullptr, 10, z);
    NTL::ZZ r = NTL::conv<NTL::ZZ>(dec);
    free(dec);
    return r;
}

void bench_ntl(benchmark::State &st, Size *s, std::string op) {
    NTL::ZZ_pPush push(zz_from_mpz(s->p));
    NTL::ZZ_p x = NTL::conv<NTL::ZZ_p>(zz_from_mpz(s->x));
    NTL::ZZ_p y = NTL::conv<NTL::ZZ_p>(zz_from_mpz(s->y));
    NTL::ZZ e = zz_from_mpz(s->e);
    if (op == "mul") {
        for (auto _ : st) NTL::mul(x, x, y);
    } else if (op == "square") {
        for (auto _ : st) NTL::sqr(x, x);
    } else if (op == "add") {
        for (auto _ : st) NTL::add(x, x, y);
    } else if (op == "invert") {
        for (auto _ : st) NTL::inv(x, x);
    } else if (op == "pow") {
        for (auto _ : st) NTL::power(x, x, e);
    }
}

// F_p(i) over the Montgomery field, and a scalar multiplication on the
// curve y^2 = x^3 - 3x + b over the 256-bit prime of P-256.
void bench_fi(benchmark::State &st, Size *s, std::string op) {
    field fp, k;
    field_init_mont_fp(&fp, s->p);
    field_init_fi(&k, &fp);
    element x, y;
    element_init(&x, &k);
    element_init(&y, &k);
    auto *xd = static_cast<fq_element_data *>(x.data);
    auto *yd = static_cast<fq_element_data *>(y.data);
    xd->x.field->set_mpz(&xd->x, s->x), xd->y.field->set_mpz(&xd->y, s->y);
    yd->x.field->set_mpz(&yd->x, s->y), yd->y.field->set_mpz(&yd->y, s->x);
    if (op == "mul") {
        for (auto _ : st) x.field->mul(&x, &x, &y);
    } else if (op == "square") {
        for (auto _ : st) x.field->square(&x, &x);
    } else if (op == "invert") {
        for (auto _ : st) x.field->invert(&x, &x);
    }
    element_clear(&x), element_clear(&y);
    field_clear(&k), field_clear(&fp);
}

void bench_cc_mul(benchmark::State &st) {
    mpz_t p, t, n;
    mpz_init_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
    mpz_init_set_str(t, "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b", 16);
    mpz_init_set_str(n, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550", 16);
    field f;
    field_init_mont_fp(&f, p);
    element a, b;
    element_init(&a, &f), element_init(&b, &f);
    a.field->set_si(&a, -3);
    b.field->set_mpz(&b, t);
    curve c;
    curve_init_cc_ab(&c, &a, &b);
    point g, r;
    point_init(&g, &c), point_init(&r, &c);
    mpz_set_str(t, "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296", 16);
    g.x.field->set_mpz(&g.x, t);
    mpz_set_str(t, "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5", 16);
    g.y.field->set_mpz(&g.y, t);
    g.inf_flag = 0;
    for (auto _ : st) c.mul(&r, n, &g);
    point_clear(&g), point_clear(&r);
    c.curve_clear(&c);
    element_clear(&a), element_clear(&b);
    field_clear(&f);
    mpz_clears(p, t, n, nullptr);
}

// Collects the median of each benchmark's repetitions for the tables and
// shows only those medians on the console.
struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, double> ns;  // "op/impl/bits" -> ns per op
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !median) continue;
            ns[r.run_name.function_name] = r.GetAdjustedRealTime();
            shown.push_back(r);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
};

const char *const kPeers[] = {"gmp", "openssl", "flint", "nmod", "ntl"};

std::string key(const std::string &op, const std::string &who, int bits) {
    return op + "/" + who + "/" + std::to_string(bits);
}

void print_tables(Collector &c, FILE *out) {
    for (int bits : kBits) {
        std::fprintf(out, "\n== %d-bit prime ==\n", bits);
        std::fprintf(out, "%-8s %-9s %12s   %s\n", "op", "who", "ns/op", "vs fastest peer");
        for (const char *op : kOps) {
            double best = 0;
            std::string best_name;
            for (const char *peer : kPeers) {
                auto it = c.ns.find(key(op, peer, bits));
                if (it != c.ns.end() && (best == 0 || it->second < best))
                    best = it->second, best_name = peer;
            }
            for (const Impl &impl : kImpls) {
                auto it = c.ns.find(key(op, impl.name, bits));
                if (it == c.ns.end()) continue;
                if (best > 0)
                    std::fprintf(out, "%-8s %-9s %12.1f   %.2f (%s)\n", op, impl.name, it->second,
                                 it->second / best, best_name.c_str());
                else
                    std::fprintf(out, "%-8s %-9s %12.1f   -\n", op, impl.name, it->second);
            }
            for (const char *peer : kPeers) {
                auto it = c.ns.find(key(op, peer, bits));
                if (it != c.ns.end())
                    std::fprintf(out, "%-8s %-9s %12.1f   peer\n", op, peer, it->second);
            }
            auto it = c.ns.find(key(op, "mpn", bits));
            if (it != c.ns.end())
                std::fprintf(out, "%-8s %-9s %12.1f   reference\n", op, "mpn", it->second);
        }
    }
    std::fprintf(out, "\n== multiplication targets (vek / peer, lower is better) ==\n");
    auto ratio = [&](const char *a, const char *b, int bits, double target) {
        auto ia = c.ns.find(key("mul", a, bits)), ib = c.ns.find(key("mul", b, bits));
        if (ia == c.ns.end() || ib == c.ns.end()) return;
        double r = ia->second / ib->second;
        std::fprintf(out, "%-6s / %-7s at %4d bits: %.3f (target <= %.2f) %s\n", a, b, bits, r,
                     target, r <= target ? "met" : "NOT met");
    };
    ratio("mont", "openssl", 256, 0.75);
    for (int bits : {384, 512}) ratio("mont", "openssl", bits, 1.0);
    ratio("mont", "openssl", 1024, 1.1);
    for (int bits : kBits) ratio("fast", "mpn", bits, 1.1);
    for (int bits : kBits) ratio("faster", "mpn", bits, 1.1);
    ratio("tiny", "nmod", 64, 2.0);
    for (const char *op : {"mul", "square", "invert"})
        for (int bits : {256, 512}) {
            auto it = c.ns.find(key(op, "fi-mont", bits));
            if (it != c.ns.end())
                std::fprintf(out, "F_p(i) %-6s at %4d bits: %10.1f ns\n", op, bits, it->second);
        }
    auto it = c.ns.find("cc_mul/mont/256");
    if (it != c.ns.end())
        std::fprintf(out, "cc_mul, 256-bit scalar, P-256 over mont: %.1f ns\n", it->second);
}

void write_csv_and_plot(Collector &c, const std::string &dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string csv = dir + "/fields.csv";
    FILE *f = std::fopen(csv.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", csv.c_str());
        return;
    }
    std::fprintf(f, "op,who,bits,ns\n");
    for (auto &[k, v] : c.ns) {
        std::string s = k;
        for (char &ch : s)
            if (ch == '/') ch = ',';
        std::fprintf(f, "%s,%.3f\n", s.c_str(), v);
    }
    std::fclose(f);

    // One data file per line of the multiplication plot.
    std::vector<std::string> who;
    for (const Impl &i : kImpls) who.push_back(i.name);
    for (const char *p : kPeers) who.push_back(p);
    who.push_back("mpn");
    std::string gp = dir + "/mul.gp";
    FILE *g = std::fopen(gp.c_str(), "w");
    if (!g) return;
    std::string plots;
    for (const std::string &w : who) {
        std::string dat = dir + "/mul-" + w + ".dat";
        FILE *d = std::fopen(dat.c_str(), "w");
        if (!d) continue;
        int points = 0;
        for (int bits : kBits) {
            auto it = c.ns.find(key("mul", w, bits));
            if (it != c.ns.end()) std::fprintf(d, "%d %.3f\n", bits, it->second), points++;
        }
        std::fclose(d);
        if (points) plots += (plots.empty() ? "" : ", ") + ("'" + dat + "' with linespoints title '" + w + "'");
    }
    std::fprintf(g,
                 "set logscale xy 2\nset xlabel 'bits of p'\nset ylabel 'ns per multiplication'\n"
                 "set key left top\nset grid\n"
                 "set terminal png size 900,600\nset output '%s/mul.png'\nplot %s\n"
                 "set terminal dumb size 100,32\nset output\nplot %s\n",
                 dir.c_str(), plots.c_str(), plots.c_str());
    std::fclose(g);
    std::string cmd = "gnuplot '" + gp + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "gnuplot failed; the figures are in %s\n", csv.c_str());
    else
        std::printf("\nwrote %s, %s/mul.png\n", csv.c_str(), dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    std::string out_dir = "bench-out";
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--out-dir=", 10) == 0)
            out_dir = argv[i] + 10;
        else
            args.push_back(argv[i]);
    }
    // By default the median of five short runs, interleaved in random order
    // so that a slow phase of a shared machine spreads over every benchmark
    // instead of skewing one ratio.
    static char min_time[] = "--benchmark_min_time=0.05";
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char *flag) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](char *a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
    };
    if (!given("--benchmark_min_time")) args.push_back(min_time);
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    std::vector<Size *> sizes = make_sizes();
    for (Size *s : sizes) {
        int b = s->bits;
        for (const char *op : kOps) {
            for (const Impl &impl : kImpls) {
                if (impl.single_limb != (b <= 64)) continue;
                benchmark::RegisterBenchmark(key(op, impl.name, b).c_str(), bench_vek, &impl, s,
                                             std::string(op));
            }
            std::string o = op;
            if (o != "sqrt") {
                benchmark::RegisterBenchmark(key(op, "gmp", b).c_str(), bench_gmp, s, o);
                benchmark::RegisterBenchmark(key(op, "openssl", b).c_str(), bench_openssl, s, o);
                benchmark::RegisterBenchmark(key(op, "ntl", b).c_str(), bench_ntl, s, o);
            }
            benchmark::RegisterBenchmark(key(op, "flint", b).c_str(), bench_flint, s, o);
            if (b <= 64 && (o == "mul" || o == "square" || o == "add"))
                benchmark::RegisterBenchmark(key(op, "nmod", b).c_str(), bench_nmod, s, o);
        }
        benchmark::RegisterBenchmark(key("mul", "mpn", b).c_str(), bench_mpn, s);
        if (b == 256 || b == 512)
            for (const char *op : {"mul", "square", "invert"})
                benchmark::RegisterBenchmark(key(op, "fi-mont", b).c_str(), bench_fi, s,
                                             std::string(op));
    }
    benchmark::RegisterBenchmark("cc_mul/mont/256", bench_cc_mul);

    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_tables(collector, stdout);
    write_csv_and_plot(collector, out_dir);
    benchmark::Shutdown();
    return 0;
}
