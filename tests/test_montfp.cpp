// The Montgomery prime field: its stored forms on a small two-limb prime,
// and long random runs of every slot held against plain GMP integers.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "vek/vek.h"

namespace vek {
// Test seams of arith/montfp.cpp: the row-by-row product for every size,
// and the products a CPU without BMI2 and ADX gets.
void mont_fp_use_general_product(field *f);
void mont_fp_use_product_without_adx(field *f);
}  // namespace vek

using namespace vek;

namespace {

// The leading members of the field's and the elements' records in
// arith/montfp.cpp, read to check stored Montgomery forms.
struct mont_view {
    int limb_count;
    int byte_count;
    mp_limb_t *prime_limbs;
    mp_limb_t neg_p_inv;
    mp_limb_t *r_limbs;
    mp_limb_t *r3_limbs;
};

struct flagged_view {
    int zero_flag;
    mp_limb_t *limbs;
};

const mont_view *view(field *f) { return static_cast<const mont_view *>(f->data); }
flagged_view *view(element *e) { return static_cast<flagged_view *>(e->data); }

// An mpz_t with a destructor.
struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    explicit Z(const char *s, int base = 0) { mpz_init_set_str(z, s, base); }
    Z(const Z &o) { mpz_init_set(z, o.z); }
    Z &operator=(const Z &o) {
        mpz_set(z, o.z);
        return *this;
    }
    ~Z() { mpz_clear(z); }
    operator mpz_ptr() { return z; }
    operator mpz_srcptr() const { return z; }
    // For GMP's macros, which take their argument as a pointer.
    mpz_ptr operator->() { return z; }
    mpz_srcptr operator->() const { return z; }
    std::string hex() const {
        char *s = mpz_get_str(nullptr, 16, z);
        std::string r = std::string("0x") + s;
        free(s);
        return r;
    }
};

Z pow2(unsigned long e) {
    Z r;
    mpz_setbit(r, e);
    return r;
}

struct MontField {
    field f;
    explicit MontField(mpz_srcptr p) { field_init_mont_fp(&f, const_cast<mpz_ptr>(p)); }
    ~MontField() { field_clear(&f); }
    MontField(const MontField &) = delete;
    MontField &operator=(const MontField &) = delete;
};

struct El {
    element e;
    explicit El(field *f) { element_init(&e, f); }
    ~El() { element_clear(&e); }
    El(const El &) = delete;
    El &operator=(const El &) = delete;
    element *operator&() { return &e; }
};

Z value(element *x) {
    Z r;
    x->field->to_mpz(r, x);
    return r;
}

std::vector<mp_limb_t> limbs_of(element *x) {
    const flagged_view *v = view(x);
    return std::vector<mp_limb_t>(v->limbs, v->limbs + view(x->field)->limb_count);
}

std::vector<mp_limb_t> limbs_of(mpz_srcptr z, int n) {
    std::vector<mp_limb_t> r(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) r[static_cast<size_t>(i)] = mpz_getlimbn(z, i);
    return r;
}

std::vector<unsigned char> bytes_of(element *x) {
    std::vector<unsigned char> b(static_cast<size_t>(x->field->fixed_length_in_bytes) + 4, 0xAA);
    int len = x->field->to_bytes(b.data(), x);
    EXPECT_EQ(len, x->field->fixed_length_in_bytes);
    // Nothing is written past the encoding.
    for (size_t i = static_cast<size_t>(len); i < b.size(); i++) EXPECT_EQ(b[i], 0xAA);
    b.resize(static_cast<size_t>(len));
    return b;
}

// The L-byte encoding of the integer z, least significant byte first.
std::vector<unsigned char> encode(mpz_srcptr z, size_t len) {
    std::vector<unsigned char> b(len, 0);
    size_t count = 0;
    std::vector<unsigned char> tmp((mpz_sizeinbase(z, 2) + 7) / 8 + 1);
    mpz_export(tmp.data(), &count, -1, 1, -1, 0, z);
    for (size_t i = 0; i < count && i < len; i++) b[i] = tmp[i];
    return b;
}

template <typename Fn>
std::string captured(Fn write) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *s = open_memstream(&buf, &size);
    write(s);
    fclose(s);
    std::string r(buf, size);
    free(buf);
    return r;
}

// ---------------------------------------------------------------------------
// p = 2^64 + 13: n = 2, R = 2^128 = 169 mod p, fixed length 9 bytes.

class SmallPrime : public ::testing::Test {
protected:
    Z p{"18446744073709551629"};
    MontField F{p};
    field *f = &F.f;
};

TEST_F(SmallPrime, ConstructorStoresRAndR3AndNegPInv) {
    const mont_view *d = view(f);
    EXPECT_EQ(d->limb_count, 2);
    EXPECT_EQ(d->byte_count, 16);
    EXPECT_EQ(f->fixed_length_in_bytes, 9);
    EXPECT_EQ(mpz_cmp(f->order, p), 0);
    EXPECT_EQ(d->prime_limbs[0], 13u);
    EXPECT_EQ(d->prime_limbs[1], 1u);
    EXPECT_EQ(d->r_limbs[0], 169u);
    EXPECT_EQ(d->r_limbs[1], 0u);
    EXPECT_EQ(d->r3_limbs[0], 169u * 169u * 169u);
    EXPECT_EQ(d->r3_limbs[1], 0u);
    // p = 13 mod 2^64 and p * m' = -1 mod 2^64.
    EXPECT_EQ(d->neg_p_inv, 0xB13B13B13B13B13Bu);
    EXPECT_EQ(d->neg_p_inv * 13u, ~mp_limb_t(0));
}

TEST_F(SmallPrime, OneTwoThreeAndTheirProduct) {
    El a(f), b(f), c(f);
    f->set_si(&a, 1);
    f->set1(&b);
    EXPECT_EQ(limbs_of(&a), (std::vector<mp_limb_t>{169, 0}));
    EXPECT_EQ(limbs_of(&b), (std::vector<mp_limb_t>{169, 0}));
    EXPECT_TRUE(f->is1(&a));
    EXPECT_TRUE(f->is1(&b));
    EXPECT_EQ(bytes_of(&a), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0}));

    f->set_si(&a, 2);
    f->set_si(&b, 3);
    EXPECT_EQ(limbs_of(&a), (std::vector<mp_limb_t>{338, 0}));
    EXPECT_EQ(limbs_of(&b), (std::vector<mp_limb_t>{507, 0}));
    f->mul(&c, &a, &b);
    EXPECT_EQ(limbs_of(&c), (std::vector<mp_limb_t>{1014, 0}));
    EXPECT_EQ(mpz_cmp_ui(value(&c), 6), 0);
    EXPECT_FALSE(f->is1(&c));
}

TEST_F(SmallPrime, MinusOneHalfAndInverseOfTwo) {
    El m(f), two(f), inv(f), one(f), half(f), fresh(f);
    f->set_si(&m, -1);
    EXPECT_EQ(bytes_of(&m), (std::vector<unsigned char>{0x0C, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f->sign(&m), -1);

    f->set_si(&two, 2);
    f->invert(&inv, &two);
    Z expect_value, expect_form;
    mpz_add_ui(expect_value, p, 1);
    mpz_tdiv_q_2exp(expect_value, expect_value, 1);
    mpz_add_ui(expect_form, p, 169);
    mpz_tdiv_q_2exp(expect_form, expect_form, 1);
    EXPECT_EQ(mpz_cmp(value(&inv), expect_value), 0);
    EXPECT_EQ(limbs_of(&inv), limbs_of(expect_form, 2));

    f->set1(&one);
    EXPECT_EQ(f->sign(&one), 1);
    f->halve(&half, &one);
    EXPECT_EQ(limbs_of(&half), limbs_of(expect_form, 2));
    f->halve(&fresh, &one);
    EXPECT_FALSE(f->is0(&fresh));
    EXPECT_EQ(f->cmp(&fresh, &inv), 0);
}

TEST_F(SmallPrime, NewElementIsZeroWithoutItsLimbs) {
    El x(f);
    EXPECT_TRUE(f->is0(&x));
    EXPECT_FALSE(f->is1(&x));
    EXPECT_EQ(f->sign(&x), 0);
    EXPECT_TRUE(f->is_sqr(&x));
    EXPECT_EQ(bytes_of(&x), std::vector<unsigned char>(9, 0));
    EXPECT_EQ(captured([&](FILE *s) { EXPECT_EQ(f->out_str(s, 10, &x), 1u); }), "0");
    EXPECT_EQ(mpz_sgn(value(&x)), 0);
}

// A zero operand is recognised by its flag, whatever its limbs hold.
TEST_F(SmallPrime, ZeroWithStaleLimbs) {
    El one(f), z(f), r(f);
    f->set1(&one);
    f->set1(&z);
    f->set0(&z);  // limbs still hold the form of 1
    EXPECT_EQ(f->cmp(&z, &z), 0);
    EXPECT_EQ(f->cmp(&z, &one), -1);
    EXPECT_EQ(f->cmp(&one, &z), 1);
    EXPECT_FALSE(f->is1(&z));

    // Inverting zero gives zero.
    f->set1(&r);
    f->invert(&r, &z);
    EXPECT_TRUE(f->is0(&r));
    El fresh(f);
    f->invert(&fresh, &fresh);
    EXPECT_TRUE(f->is0(&fresh));

    Z e;
    f->set1(&r);
    f->pow_mpz(&r, &z, e);  // 0^0
    EXPECT_TRUE(f->is0(&r));
    f->set_si(&r, 5);
    f->pow_mpz(&r, &r, e);
    EXPECT_TRUE(f->is1(&r));
}

TEST_F(SmallPrime, SumsAndDifferencesThatVanish) {
    El a(f), b(f), r(f);
    f->set_si(&a, -1);
    f->set_si(&b, 1);
    f->add(&r, &a, &b);
    EXPECT_TRUE(f->is0(&r));
    f->sub(&r, &a, &a);
    EXPECT_TRUE(f->is0(&r));
    // dbl never vanishes for odd p; p - 1 doubles to p - 2.
    f->dbl(&r, &a);
    EXPECT_FALSE(f->is0(&r));
    Z pm2;
    mpz_sub_ui(pm2, p, 2);
    EXPECT_EQ(mpz_cmp(value(&r), pm2), 0);
}

TEST_F(SmallPrime, MultiplesOfPReduceToZero) {
    El x(f);
    Z v;
    const std::vector<unsigned char> zeros(9, 0);
    for (unsigned long k : {1ul, 2ul}) {
        SCOPED_TRACE(k);
        mpz_mul_ui(v, p, k);
        f->set_si(&x, 7);
        f->set_mpz(&x, v);
        EXPECT_TRUE(f->is0(&x));
        std::vector<unsigned char> b = encode(v, 9);
        f->set_si(&x, 7);
        f->from_hash(&x, 9, b.data());
        EXPECT_TRUE(f->is0(&x));
        f->set_si(&x, 7);
        EXPECT_EQ(f->from_bytes(&x, b.data()), 9);
        EXPECT_TRUE(f->is0(&x));
    }
    EXPECT_EQ(encode(p, 9), (std::vector<unsigned char>{0x0D, 0, 0, 0, 0, 0, 0, 0, 1}));
    mpz_add_ui(v, p, 5);
    f->set_mpz(&x, v);
    EXPECT_EQ(mpz_cmp_ui(value(&x), 5), 0);
    f->set_si(&x, 7);
    EXPECT_EQ(f->from_bytes(&x, zeros.data()), 9);
    EXPECT_TRUE(f->is0(&x));
    f->set_si(&x, 7);
    f->from_hash(&x, 0, nullptr);
    EXPECT_TRUE(f->is0(&x));
}

TEST_F(SmallPrime, PrintInfo) {
    EXPECT_EQ(captured([&](FILE *s) { field_print_info(s, f); }),
              "F_p: Montgomery representation,\nmodulus = 18446744073709551629\n");
}

TEST(MontFpDeathTest, OneLimbPrimeStopsTheConstructor) {
    Z p("18446744073709551557");  // 2^64 - 59
    EXPECT_DEATH(
        {
            field f;
            field_init_mont_fp(&f, p);
        },
        "Assertion.*!mpz_fits_ulong_p\\(prime\\)");
}

// ---------------------------------------------------------------------------
// Test primes.

gmp_randstate_t &rng() {
    static gmp_randstate_t state;
    static bool ready = false;
    if (!ready) {
        gmp_randinit_default(state);
        gmp_randseed_ui(state, 20261220);
        ready = true;
    }
    return state;
}

// The largest prime below 2^bits.
Z prime_below(unsigned long bits) {
    Z p = pow2(bits);
    do mpz_sub_ui(p, p, 1);
    while (!mpz_probab_prime_p(p, 30));
    return p;
}

// A random prime of exactly bits bits.
Z random_prime(unsigned long bits) {
    Z p;
    do {
        mpz_urandomb(p, rng(), bits);
        mpz_setbit(p, bits - 1);
        mpz_nextprime(p, p);
    } while (mpz_sizeinbase(p, 2) != bits);
    return p;
}

// A prime above top * 2^(64(n-1)): its top limb is top when top is not
// all ones.
Z prime_with_top_limb(mp_limb_t top, int n) {
    Z p;
    mpz_set_ui(p, top);
    mpz_mul_2exp(p, p, 64 * static_cast<unsigned long>(n - 1));
    mpz_nextprime(p, p);
    return p;
}

// A prime k * 2^s + 1 of bits bits: s = 1 mod 8 and a long Tonelli-Shanks.
Z prime_one_mod_2s(unsigned long bits, unsigned long s) {
    Z k, p;
    mpz_urandomb(k, rng(), bits - s);
    mpz_setbit(k, bits - s - 1);
    for (;;) {
        mpz_mul_2exp(p, k, s);
        mpz_add_ui(p, p, 1);
        if (mpz_probab_prime_p(p, 30)) return p;
        mpz_add_ui(k, k, 1);
    }
}

Z prime_three_mod_four(unsigned long bits) {
    Z p;
    do p = random_prime(bits);
    while (mpz_fdiv_ui(p, 4) != 3);
    return p;
}

// The prime is found when a test first asks for it: the parameters are
// built in every run of the executable, and large random primes take seconds.
struct NamedPrime {
    std::string name;
    std::function<Z()> make;
    std::shared_ptr<Z> cached = std::make_shared<Z>();
    bool found() const { return mpz_sgn(*cached) != 0; }
    const Z &p() const {
        if (!found()) *cached = make();
        return *cached;
    }
};

void PrintTo(const NamedPrime &np, std::ostream *os) { *os << np.name; }

std::vector<NamedPrime> differential_primes() {
    std::vector<NamedPrime> v;
    for (int n : {2, 3, 4, 5, 6, 7, 8, 16})
        v.push_back({"random" + std::to_string(n) + "limbs", [n] { return random_prime(64 * static_cast<unsigned long>(n)); }});
    v.push_back({"two64plus13", [] { return Z("18446744073709551629"); }});
    v.push_back({"two128minus159", [] { return Z("0xffffffffffffffffffffffffffffff61"); }});
    Z p192 = pow2(192);
    mpz_sub(p192, p192, pow2(64));
    mpz_sub_ui(p192, p192, 1);
    v.push_back({"two192minus2to64minus1", [p192] { return p192; }});
    v.push_back({"two256minus189", [] { return prime_below(256); }});
    v.push_back({"topFE5limbs", [] { return prime_with_top_limb(0xFFFFFFFFFFFFFFFEu, 5); }});
    v.push_back({"threemodfour4limbs", [] { return prime_three_mod_four(256); }});
    v.push_back({"oneplus2to60k3limbs", [] { return prime_one_mod_2s(180, 60); }});
    v.push_back({"oneplus2to96k2limbs", [] { return prime_one_mod_2s(128, 96); }});
    v.push_back({"twolimbs65bits", [] { return random_prime(65); }});
    // Top bits free: the spare-bit products.
    v.push_back({"bn254", [] { return Z("21888242871839275222246405745257275088696311157297823662689037894645226208583"); }});
    v.push_back({"bls12_381", [] { return Z("0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab"); }});
    v.push_back({"fourlimbs255bits", [] { return prime_below(255); }});
    // Above the fused products: the full product and a separate reduction.
    v.push_back({"random40limbs", [] { return random_prime(64 * 40); }});
    v.push_back({"random35limbs", [] { return random_prime(64 * 35 - 3); }});
    return v;
}

// ---------------------------------------------------------------------------
// Random runs of every slot over a few registers, each mirrored by an
// integer in [0, p). Operands are often 0, 1, p - 1 or equal to the result.

class Differential : public ::testing::TestWithParam<NamedPrime> {};

class DiffRun {
public:
    DiffRun(const NamedPrime &np, bool row_by_row)
        : p(np.p()), F(p), f(&F.f), n(view(f)->limb_count) {
        if (row_by_row) mont_fp_use_general_product(f);
        for (int i = 0; i < K; i++) {
            regs.push_back(new El(f));
            refs.emplace_back();
        }
        random_set_deterministic();
    }
    ~DiffRun() {
        for (El *e : regs) delete e;
    }

    void steps(int count);

private:
    static constexpr int K = 4;
    Z p;
    MontField F;
    field *f;
    int n;
    std::vector<El *> regs;
    std::vector<Z> refs;
    std::string what;  // the step under way, printed on a failure

    element *reg(int i) { return &*regs[static_cast<size_t>(i)]; }
    Z &ref(int i) { return refs[static_cast<size_t>(i)]; }
    unsigned long pick(unsigned long m) { return gmp_urandomm_ui(rng(), m); }

    // An integer for set_mpz and friends: often special, sometimes >= p or
    // negative.
    Z operand() {
        Z z;
        switch (pick(10)) {
        case 0: break;
        case 1: mpz_set_ui(z, 1); break;
        case 2: mpz_sub_ui(z, p, 1); break;
        case 3: mpz_tdiv_q_2exp(z, p, 1); mpz_add_ui(z, z, pick(2)); break;
        case 4: mpz_urandomb(z, rng(), 64ul * static_cast<unsigned long>(n) + 8); break;
        case 5: mpz_urandomm(z, rng(), p); mpz_neg(z, z); break;
        case 6: mpz_mul_ui(z, p, pick(3)); break;
        default: mpz_urandomm(z, rng(), p); break;
        }
        return z;
    }

    long small() {
        static const long table[] = {0, 1, -1, 2, -2, 3, LONG_MAX, LONG_MIN, 1000003};
        if (pick(2)) return table[pick(sizeof table / sizeof table[0])];
        return static_cast<long>(gmp_urandomb_ui(rng(), 62)) - (1l << 61);
    }

    void reduce(Z &z) { mpz_mod(z, z, p); }

    std::string show(int i) { return "r" + std::to_string(i) + "=" + ref(i).hex(); }

    // The register's value, its zero flag and its stored form agree with
    // the reference.
    void check(int i) {
        element *x = reg(i);
        Z v = value(x);
        ASSERT_EQ(mpz_cmp(v, ref(i)), 0)
            << "prime " << p.hex() << ", " << what << ": got " << v.hex() << ", want "
            << ref(i).hex();
        ASSERT_EQ(f->is0(x) != 0, mpz_sgn(ref(i)) == 0) << "prime " << p.hex() << ", " << what;
        if (!f->is0(x)) {
            Z form;
            mpz_import(form, static_cast<size_t>(n), -1, sizeof(mp_limb_t), 0, 0,
                       view(x)->limbs);
            Z want;
            mpz_mul_2exp(want, ref(i), 64ul * static_cast<unsigned long>(n));
            mpz_mod(want, want, p);
            ASSERT_EQ(mpz_cmp(form, want), 0) << "prime " << p.hex() << ", " << what
                                              << ": stored form " << form.hex();
        }
    }

    void step();
};

void DiffRun::steps(int count) {
    for (int s = 0; s < count; s++) {
        step();
        if (::testing::Test::HasFatalFailure()) return;
        if (s % 64 == 0) {
            for (int i = 0; i < K; i++) {
                check(i);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

void DiffRun::step() {
    int i = static_cast<int>(pick(K)), j = static_cast<int>(pick(K)), k = static_cast<int>(pick(K));
    // The in-place forms x = x op x, x = x op y and y = x op y.
    switch (pick(6)) {
    case 0: j = k = i; break;
    case 1: j = i; break;
    case 2: k = i; break;
    default: break;
    }
    element *x = reg(i), *a = reg(j), *b = reg(k);
    Z va = ref(j), vb = ref(k), r;
    std::string args = "r" + std::to_string(i) + " <- " + show(j) + ", " + show(k);
    auto binary = [&](const char *slot, void (*op)(element *, element *, element *),
                      std::function<void(mpz_ptr, mpz_srcptr, mpz_srcptr)> want) {
        what = std::string(slot) + "(" + args + ")";
        op(x, a, b);
        want(r, va, vb);
        reduce(r);
        ref(i) = r;
    };
    auto unary = [&](const char *slot, void (*op)(element *, element *),
                     std::function<void(mpz_ptr, mpz_srcptr)> want) {
        what = std::string(slot) + "(r" + std::to_string(i) + " <- " + show(j) + ")";
        op(x, a);
        want(r, va);
        reduce(r);
        ref(i) = r;
    };

    switch (pick(24)) {
    case 0: {
        long s = small();
        what = "set_si(" + std::to_string(s) + ")";
        f->set_si(x, s);
        mpz_set_si(r, s);
        reduce(r);
        ref(i) = r;
        break;
    }
    case 1:
    case 2: {
        Z z = operand();
        what = "set_mpz(" + z.hex() + ")";
        f->set_mpz(x, z);
        reduce(z);
        ref(i) = z;
        break;
    }
    case 3:
        unary("set", f->set, [](mpz_ptr r, mpz_srcptr a) { mpz_set(r, a); });
        break;
    case 4:
        what = pick(2) ? "set0" : "set1";
        if (what == "set0") {
            f->set0(x);
            mpz_set_ui(ref(i), 0);
        } else {
            f->set1(x);
            mpz_set_ui(ref(i), 1);
            EXPECT_TRUE(f->is1(x));
        }
        break;
    case 5:
    case 6:
        binary("add", f->add, mpz_add);
        break;
    case 7:
    case 8:
        binary("sub", f->sub, mpz_sub);
        break;
    case 9:
    case 10:
    case 11:
        binary("mul", f->mul, mpz_mul);
        break;
    case 12:
        unary("square", f->square, [](mpz_ptr r, mpz_srcptr a) { mpz_mul(r, a, a); });
        break;
    case 13:
        unary("dbl", f->dbl, [](mpz_ptr r, mpz_srcptr a) { mpz_add(r, a, a); });
        break;
    case 14: {
        Z pp = p;
        unary("halve", f->halve, [&](mpz_ptr r, mpz_srcptr a) {
            mpz_set(r, a);
            if (mpz_odd_p(r)) mpz_add(r, r, pp);
            mpz_tdiv_q_2exp(r, r, 1);
        });
        break;
    }
    case 15:
        unary("neg", f->neg, [](mpz_ptr r, mpz_srcptr a) { mpz_neg(r, a); });
        break;
    case 16: {
        Z pp = p;
        unary("invert", f->invert, [&](mpz_ptr r, mpz_srcptr a) {
            if (mpz_sgn(a) == 0)
                mpz_set_ui(r, 0);
            else
                mpz_invert(r, a, pp);
        });
        break;
    }
    case 17: {
        Z e;
        switch (pick(6)) {
        case 0: mpz_set_ui(e, pick(3)); break;
        case 1: mpz_sub_ui(e, p, 1 + pick(2)); break;
        // Negative: the power of the inverse.
        case 2: mpz_urandomb(e, rng(), mpz_sizeinbase(p, 2)); mpz_neg(e, e); break;
        // Long enough for the widest windows.
        case 3: mpz_urandomb(e, rng(), 1800 + pick(3) * 1000); break;
        default: mpz_urandomb(e, rng(), mpz_sizeinbase(p, 2)); break;
        }
        what = "pow_mpz(r" + std::to_string(i) + " <- " + show(j) + ", " + e.hex() + ")";
        f->pow_mpz(x, a, e);
        // 0^e is 0 for every e, 0 included.
        if (mpz_sgn(va) == 0)
            mpz_set_ui(r, 0);
        else
            mpz_powm(r, va, e, p);
        ref(i) = r;
        break;
    }
    case 18: {
        Z z = operand();
        what = "mul_mpz(r" + std::to_string(i) + " <- " + show(j) + ", " + z.hex() + ")";
        f->mul_mpz(x, a, z);
        mpz_mul(r, va, z);
        reduce(r);
        ref(i) = r;
        break;
    }
    case 19: {
        long s = small();
        what = "mul_si(r" + std::to_string(i) + " <- " + show(j) + ", " + std::to_string(s) + ")";
        f->mul_si(x, a, s);
        mpz_mul_si(r, va, s);
        reduce(r);
        ref(i) = r;
        break;
    }
    case 20: {
        // Predicates and comparison on two registers; nothing is stored.
        what = "predicates(" + show(j) + ", " + show(k) + ")";
        int c = f->cmp(a, b);
        EXPECT_EQ(c == 0, mpz_cmp(va, vb) == 0) << "prime " << p.hex() << ", cmp " << what;
        EXPECT_EQ(c, -f->cmp(b, a)) << "prime " << p.hex() << ", cmp " << what;
        if (mpz_sgn(va) == 0) EXPECT_EQ(c, mpz_sgn(vb) == 0 ? 0 : -1) << what;
        EXPECT_EQ(f->is1(a) != 0, mpz_cmp_ui(va, 1) == 0) << "prime " << p.hex() << ", is1 " << what;
        int sg = f->sign(a);
        if (mpz_sgn(va) == 0)
            EXPECT_EQ(sg, 0) << what;
        else
            EXPECT_EQ(sg, mpz_odd_p(va) ? 1 : -1) << "prime " << p.hex() << ", sign " << what;
        int want_sqr = mpz_sgn(va) == 0 || mpz_jacobi(va, p) == 1;
        EXPECT_EQ(f->is_sqr(a) != 0, want_sqr != 0) << "prime " << p.hex() << ", is_sqr " << what;
        std::string text = captured([&](FILE *s) { f->out_str(s, 10, a); });
        char *dec = mpz_get_str(nullptr, 10, va);
        EXPECT_EQ(text, dec) << "prime " << p.hex() << ", out_str " << what;
        free(dec);
        i = j;
        break;
    }
    case 21: {
        // Encodings: the bytes of the value, and back into the result.
        what = "to_bytes/from_bytes(r" + std::to_string(i) + " <- " + show(j) + ")";
        std::vector<unsigned char> bytes = bytes_of(a);
        EXPECT_EQ(bytes, encode(va, static_cast<size_t>(f->fixed_length_in_bytes)))
            << "prime " << p.hex() << ", " << what;
        EXPECT_EQ(f->from_bytes(x, bytes.data()), f->fixed_length_in_bytes);
        ref(i) = va;
        break;
    }
    case 22: {
        // Hashes of any length, up to well beyond the size of p.
        std::vector<unsigned char> h(pick(static_cast<unsigned long>(24 * n + 2)));
        for (unsigned char &c : h) c = static_cast<unsigned char>(pick(256));
        if (!h.empty() && pick(4) == 0) std::fill(h.begin(), h.end(), 0xFF);
        Z hz;
        if (!h.empty()) mpz_import(hz, h.size(), -1, 1, -1, 0, h.data());
        what = "from_hash(" + hz.hex() + ", length " + std::to_string(h.size()) + ")";
        f->from_hash(x, static_cast<int>(h.size()), h.data());
        reduce(hz);
        ref(i) = hz;
        break;
    }
    case 23: {
        if (pick(4) == 0) {
            what = "random";
            f->random(x);
            ref(i) = value(x);
            ASSERT_LT(mpz_cmp(ref(i), p), 0);
            ASSERT_GE(mpz_sgn(ref(i)), 0);
        } else if (pick(3) == 0) {
            // A square root of the square of a: its square is a^2.
            what = "sqrt(r" + std::to_string(i) + " <- square of " + show(j) + ")";
            El sq(f);
            f->square(&sq, a);
            f->sqrt(x, &sq);
            El back(f);
            f->square(&back, x);
            EXPECT_EQ(f->cmp(&back, &sq), 0) << "prime " << p.hex() << ", " << what;
            ref(i) = value(x);
            Z d, e2;
            mpz_mul(e2, va, va);
            mpz_mul(d, ref(i), ref(i));
            mpz_sub(d, d, e2);
            EXPECT_TRUE(mpz_divisible_p(d, p)) << "prime " << p.hex() << ", " << what;
        } else {
            i = j;
        }
        break;
    }
    }
    check(i);
}

TEST_P(Differential, EverySlotAgainstGmp) {
    const NamedPrime &np = GetParam();
    DiffRun run(np, false);
    run.steps(mpz_sizeinbase(np.p(), 2) > 600 ? 1500 : 4000);
}

// The same with the row-by-row product, which the sized ones replace for
// 2 to 32 limbs (2 to 8 on a CPU without BMI2 and ADX).
TEST_P(Differential, EverySlotAgainstGmpRowByRow) {
    const NamedPrime &np = GetParam();
    DiffRun run(np, true);
    run.steps(2000);
}

TEST_P(Differential, EncodingsOfPAnd2PAreZero) {
    const NamedPrime &np = GetParam();
    MontField F(np.p());
    field *f = &F.f;
    El x(f);
    const size_t len = static_cast<size_t>(f->fixed_length_in_bytes);
    Z v = np.p();
    for (int k = 1; k <= 2; k++) {
        SCOPED_TRACE("prime " + np.p().hex() + " times " + std::to_string(k));
        std::vector<unsigned char> b = encode(v, mpz_sizeinbase(v, 2) / 8 + 1);
        f->set_si(&x, 7);
        f->from_hash(&x, static_cast<int>(b.size()), b.data());
        EXPECT_TRUE(f->is0(&x));
        // from_bytes reads a fixed length, which holds 2p only when p's
        // bit count is not a multiple of 8.
        if (mpz_sizeinbase(v, 2) <= 8 * len) {
            f->set_si(&x, 7);
            EXPECT_EQ(f->from_bytes(&x, encode(v, len).data()), static_cast<int>(len));
            EXPECT_TRUE(f->is0(&x));
        }
        mpz_add(v, v, np.p());
    }
}

INSTANTIATE_TEST_SUITE_P(Primes, Differential, ::testing::ValuesIn(differential_primes()),
                         [](const ::testing::TestParamInfo<NamedPrime> &info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------
// The sized products (the ones this CPU gets, and those of a CPU without
// BMI2 and ADX) against the row-by-row one and against GMP, bit for bit, on
// Montgomery forms written straight into the limbs.

class MontProduct : public ::testing::TestWithParam<bool> {};

// Primes of n limbs for the product tests, found once for both CPU kinds.
// Beyond 16 limbs, where finding primes is slow and every size runs the same
// steps as the smaller ones, a random one and one with an all-ones top limb;
// above 33 limbs a random odd modulus alone.
const std::vector<Z> &product_primes(int n) {
    static std::map<int, std::vector<Z>> cache;
    std::vector<Z> &v = cache[n];
    if (v.empty()) {
        const unsigned long bits = 64ul * static_cast<unsigned long>(n);
        if (n > 33) {
            // An odd modulus is all a product needs, and primes this large
            // take seconds to find; inversion is left to the prime sizes.
            Z m;
            mpz_urandomb(m, rng(), bits);
            mpz_setbit(m, bits - 1);
            mpz_setbit(m, 0);
            v.push_back(m);
            return v;
        }
        v.push_back(random_prime(bits));
        if (n <= 16) {
            v.push_back(prime_with_top_limb(1, n));
            v.push_back(prime_with_top_limb(0x7FFFFFFFFFFFFFFFu, n));
            v.push_back(prime_with_top_limb(0xFFFFFFFFFFFFFFFEu, n));
        }
        v.push_back(prime_below(bits));
    }
    return v;
}

TEST_P(MontProduct, SizedProductsMatchRowByRowAndGmp) {
    const bool without_adx = GetParam();
    std::vector<int> sizes;
    for (int n = 2; n <= 33; n++) sizes.push_back(n);
    // The full product and a separate reduction, with every remainder of
    // the reduction's blocks of eight limbs, and 4,096 bits.
    for (int n : {36, 41, 47, 48, 64}) sizes.push_back(n);
    for (int n : sizes) {
        for (const Z &p : product_primes(n)) {
            MontField sized(p), general(p);
            if (without_adx) mont_fp_use_product_without_adx(&sized.f);
            mont_fp_use_general_product(&general.f);
            ASSERT_EQ(view(&sized.f)->limb_count, n);
            El a1(&sized.f), b1(&sized.f), r1(&sized.f);
            El a2(&general.f), b2(&general.f), r2(&general.f);
            Z rinv, R = pow2(64ul * static_cast<unsigned long>(n));
            ASSERT_TRUE(mpz_invert(rinv, R, p));

            // Forms: 1, p - 1, p - 2, 2^64 - 1, (p - 1) / 2 and random ones.
            auto form = [&](int kind) {
                Z z;
                switch (kind) {
                case 0: mpz_set_ui(z, 1); break;
                case 1: mpz_sub_ui(z, p, 1); break;
                case 2: mpz_sub_ui(z, p, 2); break;
                case 3: mpz_set_ui(z, ~0ul); break;
                case 4: mpz_tdiv_q_2exp(z, p, 1); break;
                default: mpz_urandomm(z, rng(), p); if (!mpz_sgn(z)) mpz_set_ui(z, 1); break;
                }
                return z;
            };
            auto put = [&](El &e, mpz_srcptr z) {
                e.e.field->set1(&e);  // makes the flag nonzero
                std::vector<mp_limb_t> l = limbs_of(z, n);
                std::memcpy(view(&e)->limbs, l.data(), l.size() * sizeof(mp_limb_t));
            };
            for (int t = 0; t < 600; t++) {
                Z fa = form(t < 36 ? t % 6 : 6), fb = form(t < 36 ? t / 6 : 6);
                put(a1, fa), put(b1, fb), put(a2, fa), put(b2, fb);
                Z want;
                mpz_mul(want, fa, fb);
                mpz_mul(want, want, rinv);
                mpz_mod(want, want, p);
                const std::string ctx = "prime " + p.hex() + ", mul(" + fa.hex() + ", " +
                                        fb.hex() + ") on forms";
                sized.f.mul(&r1, &a1, &b1);
                general.f.mul(&r2, &a2, &b2);
                ASSERT_EQ(limbs_of(&r1), limbs_of(want, n)) << ctx << ", sized";
                ASSERT_EQ(limbs_of(&r2), limbs_of(want, n)) << ctx << ", row by row";
                // In place, and squaring through the same product.
                sized.f.mul(&a1, &a1, &b1);
                ASSERT_EQ(limbs_of(&a1), limbs_of(want, n)) << ctx << ", in place";
                mpz_mul(want, fb, fb);
                mpz_mul(want, want, rinv);
                mpz_mod(want, want, p);
                sized.f.square(&r1, &b1);
                general.f.square(&r2, &b2);
                ASSERT_EQ(limbs_of(&r1), limbs_of(want, n)) << ctx << ", square sized";
                ASSERT_EQ(limbs_of(&r2), limbs_of(want, n)) << ctx << ", square row by row";
                sized.f.mul(&b1, &b1, &b1);
                ASSERT_EQ(limbs_of(&b1), limbs_of(want, n)) << ctx << ", mul(x, x, x)";
            }
            // Inversion goes through the same product.
            El x1(&sized.f), y1(&sized.f);
            for (int t = 0; t < (n > 33 ? 0 : 20); t++) {
                sized.f.random(&x1);
                sized.f.invert(&y1, &x1);
                sized.f.mul(&y1, &y1, &x1);
                ASSERT_TRUE(sized.f.is1(&y1) || sized.f.is0(&x1)) << "prime " << p.hex();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, MontProduct, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WithoutAdx" : "AsChosen");
                         });

// ---------------------------------------------------------------------------
// The squaring kernels of the large sizes (rows that take each cross product
// once, and the full square with a separate reduction) and pow_mpz on them,
// against GMP on forms written straight into the limbs. The forms stress the
// doubled cross products: the top bit of every limb set, all-ones limbs, the
// values next to 0 and p.

struct SquareForm {
    const char *name;
    std::function<Z(mpz_srcptr p, int n)> make;
};

// A value whose limbs are all `limb`, below p (the top limb cleared as
// needed).
Z repeated_limb(mpz_srcptr p, int n, mp_limb_t limb) {
    Z z;
    for (int i = n - 1; i >= 0; i--) {
        mpz_mul_2exp(z, z, 64);
        mpz_add_ui(z, z, limb);
    }
    while (mpz_cmp(z, p) >= 0) mpz_tdiv_q_2exp(z, z, 1);
    return z;
}

const std::vector<SquareForm> &square_forms() {
    static const std::vector<SquareForm> forms = {
        {"1", [](mpz_srcptr, int) { Z z; mpz_set_ui(z, 1); return z; }},
        {"2", [](mpz_srcptr, int) { Z z; mpz_set_ui(z, 2); return z; }},
        {"2^64 - 1", [](mpz_srcptr, int) { Z z; mpz_set_ui(z, ~0ul); return z; }},
        {"2^64", [](mpz_srcptr, int) { return pow2(64); }},
        {"p - 1", [](mpz_srcptr p, int) { Z z; mpz_sub_ui(z, p, 1); return z; }},
        {"p - 2", [](mpz_srcptr p, int) { Z z; mpz_sub_ui(z, p, 2); return z; }},
        {"(p - 1) / 2", [](mpz_srcptr p, int) { Z z; mpz_tdiv_q_2exp(z, p, 1); return z; }},
        {"(p + 1) / 2", [](mpz_srcptr p, int) { Z z; mpz_add_ui(z, p, 1); mpz_tdiv_q_2exp(z, z, 1); return z; }},
        {"every limb 2^63", [](mpz_srcptr p, int n) { return repeated_limb(p, n, 1ul << 63); }},
        {"every limb all ones", [](mpz_srcptr p, int n) { return repeated_limb(p, n, ~0ul); }},
        {"every limb 2^63 + 1", [](mpz_srcptr p, int n) { return repeated_limb(p, n, (1ul << 63) | 1); }},
        {"limbs alternately all ones and 0",
         [](mpz_srcptr p, int n) {
             Z z;
             for (int i = 0; i < n; i += 2)
                 for (int b = 0; b < 64; b++) mpz_setbit(z, 64ul * static_cast<unsigned long>(i) + static_cast<unsigned long>(b));
             while (mpz_cmp(z, p) >= 0) mpz_tdiv_q_2exp(z, z, 1);
             return z;
         }},
        {"the top bit of p alone",
         [](mpz_srcptr p, int) { return pow2(mpz_sizeinbase(p, 2) - 1); }},
    };
    return forms;
}

class MontSquare : public ::testing::TestWithParam<bool> {};

TEST_P(MontSquare, LargeSquaresAndPowersMatchGmp) {
    const bool without_adx = GetParam();
    // The squaring rows serve 16 to 32 limbs; 15 and 33 are the sizes next
    // to them, 48 and 64 the full square with the separate reduction.
    for (int n : {15, 16, 17, 24, 31, 32, 33, 48, 64}) {
        for (const Z &p : product_primes(n)) {
            MontField F(p);
            if (without_adx) mont_fp_use_product_without_adx(&F.f);
            field *f = &F.f;
            ASSERT_EQ(view(f)->limb_count, n);
            El a(f), r(f);
            Z rinv, R = pow2(64ul * static_cast<unsigned long>(n));
            ASSERT_TRUE(mpz_invert(rinv, R, p));
            auto put = [&](El &e, mpz_srcptr z) {
                f->set1(&e);  // makes the flag nonzero
                std::vector<mp_limb_t> l = limbs_of(z, n);
                std::memcpy(view(&e)->limbs, l.data(), l.size() * sizeof(mp_limb_t));
            };
            auto mont_square = [&](mpz_srcptr x) {
                Z w;
                mpz_mul(w, x, x);
                mpz_mul(w, w, rinv);
                mpz_mod(w, w, p);
                return w;
            };
            std::vector<std::pair<std::string, Z>> cases;
            for (const SquareForm &form : square_forms()) cases.push_back({form.name, form.make(p, n)});
            for (int t = 0; t < 40; t++) {
                Z z;
                mpz_urandomm(z, rng(), p);
                if (!mpz_sgn(z)) mpz_set_ui(z, 1);
                cases.push_back({"random", z});
            }
            for (const auto &[name, x] : cases) {
                const std::string ctx = "prime " + p.hex() + " (" + std::to_string(n) +
                                        " limbs), form " + name + " = " + x.hex();
                put(a, x);
                f->square(&r, &a);
                ASSERT_EQ(limbs_of(&r), limbs_of(mont_square(x), n)) << ctx;
                // In place, 20 times over: each result is the next input.
                Z want = x;
                for (int k = 0; k < 20; k++) {
                    f->square(&a, &a);
                    want = mont_square(want);
                }
                ASSERT_EQ(limbs_of(&a), limbs_of(want, n)) << ctx << ", squared 20 times in place";
            }
            // Zero squares to zero through its flag.
            f->set0(&a);
            f->square(&r, &a);
            EXPECT_TRUE(f->is0(&r)) << "prime " << p.hex();

            // pow_mpz against mpz_powm on values: exponents around the window
            // lengths, all-ones ones, p - 1 and p - 2, a negative one.
            Z x;
            mpz_urandomm(x, rng(), p);
            f->set_mpz(&a, x);
            std::vector<Z> exps;
            for (unsigned long e : {0ul, 1ul, 2ul, 3ul, 255ul, 256ul, 257ul}) {
                Z z;
                mpz_set_ui(z, e);
                exps.push_back(z);
            }
            for (unsigned long bits : {9ul, 81ul, 673ul, 1793ul, 64ul * static_cast<unsigned long>(n)}) {
                Z ones = pow2(bits);
                mpz_sub_ui(ones, ones, 1);
                exps.push_back(ones);
                Z z;
                mpz_urandomb(z, rng(), bits);
                mpz_setbit(z, bits - 1);
                exps.push_back(z);
            }
            Z pm1, pm2, neg;
            mpz_sub_ui(pm1, p, 1);
            mpz_sub_ui(pm2, p, 2);
            mpz_set_si(neg, -12345);
            exps.push_back(pm1);
            exps.push_back(pm2);
            exps.push_back(neg);
            for (const Z &e : exps) {
                Z want, got;
                if (mpz_sgn(e) < 0) {
                    Z inv, m;
                    // Above 33 limbs p is an odd modulus that x may share a
                    // factor with.
                    if (!mpz_invert(inv, x, p)) continue;
                    mpz_neg(m, e);
                    mpz_powm(want, inv, m, p);
                } else {
                    mpz_powm(want, x, e, p);
                }
                f->pow_mpz(&r, &a, const_cast<mpz_ptr>(static_cast<mpz_srcptr>(e)));
                f->to_mpz(got, &r);
                ASSERT_EQ(mpz_cmp(got, want), 0)
                    << "prime " << p.hex() << ", " << x.hex() << "^" << e.hex();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, MontSquare, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WithoutAdx" : "AsChosen");
                         });

}  // namespace
