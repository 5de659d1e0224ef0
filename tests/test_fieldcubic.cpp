// Cubic extensions F_q(v), v^3 = xi, and the towers built with them: the
// shared field battery on every level of F_7 -> F_7^2 -> F_7^6 -> F_7^12 and
// F_11^2 -> F_11^6 -> F_11^12 (the named pairings' towers run it from their
// records, in test_field_battery.cpp); plain integer arithmetic as the
// reference over F_7; the pairing values of the known-answer file as
// elements of F_p^12.
#include <gmp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "field_battery.h"
#include "fp_testing.h"
#include "vek/extend_printf.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;
using fieldtest::FieldBattery;
using fieldtest::PrimeFieldBattery;
using fieldtest::Owned;
using fieldtest::text;
using fieldtest::Tower;
using fptest::Z;

namespace {

// The coefficients of an element over F_p, in the order of the tower's
// nesting: (x, y) for a quadratic level, (a0, a1, a2) for a cubic one.
std::vector<element *> parts(element *e) {
    if (field_cubic_xi(e->field)) {
        auto *d = static_cast<cubic_element_data *>(e->data);
        return {&d->a0, &d->a1, &d->a2};
    }
    if (field_quadratic_base(e->field)) {
        auto *d = static_cast<fq_element_data *>(e->data);
        return {&d->x, &d->y};
    }
    return {};
}

void flatten(element *e, std::vector<element *> &out) {
    std::vector<element *> sub = parts(e);
    if (sub.empty()) out.push_back(e);
    for (element *s : sub) flatten(s, out);
}

// Sets e from its coefficients over F_p, as decimal or 0x-hex text.
void set_coeffs(element *e, const std::vector<std::string> &c) {
    std::vector<element *> leaves;
    flatten(e, leaves);
    ASSERT_EQ(leaves.size(), c.size());
    for (size_t i = 0; i < c.size(); i++) {
        Z z(c[i].c_str(), 0);
        leaves[i]->field->set_mpz(leaves[i], z);
    }
}

std::vector<unsigned long> coeffs(element *e) {
    std::vector<element *> leaves;
    flatten(e, leaves);
    std::vector<unsigned long> out;
    for (element *l : leaves) {
        Z z;
        l->field->to_mpz(z, l);
        out.push_back(mpz_get_ui(z));
    }
    return out;
}

// Builders for the levels of a tower, each over the tower's top.
std::unique_ptr<Tower> prime(const char *p) {
    auto t = std::make_unique<Tower>();
    Z z(p, 0);
    field_init_fp(t->add(), z);
    return t;
}

void add_fi(Tower &t) {
    field *base = t.top();
    field_init_fi(t.add(), base);
}

void add_cubic(Tower &t, const std::vector<std::string> &xi) {
    field *base = t.top();
    Owned x(base);
    set_coeffs(x.get(), xi);
    field_init_cubic(t.add(), base, x.get());
}

// F_q^6(w), w^2 = v, over a cubic level F_q(v).
void add_w(Tower &t) {
    field *base = t.top();
    Owned v(base);
    base->set0(v.get());
    element *a1 = parts(v.get())[1];
    a1->field->set1(a1);
    field_set_nqr(base, v.get());
    field_init_quadratic(t.add(), base);
}

const char kF7[] = "7";

// F_7^2 = F_7(i); F_7^6 = F_7^2(v), v^3 = 2 + i, a non-cube and a non-square
// of F_7^2 (its norm 5 is no square mod 7), so that v is no square either
// and w^2 = v gives F_7^12.
std::unique_ptr<Tower> f7_tower(int levels) {
    auto t = prime(kF7);
    if (levels >= 1) add_fi(*t);
    if (levels >= 2) add_cubic(*t, {"2", "1"});
    if (levels >= 3) add_w(*t);
    return t;
}

// F_11^6 = F_11(i)(v), v^3 = 3 + i, again a non-cube and a non-square. As
// 11 = 2 mod 3, the Frobenius map sends v to a multiple of v^2.
std::unique_ptr<Tower> f11_tower(int levels) {
    auto t = prime("11");
    add_fi(*t);
    add_cubic(*t, {"3", "1"});
    if (levels >= 3) add_w(*t);
    return t;
}

// F_13(sqrt 2): F_q(sqrt d) with d != -1 (13 = 1 mod 4 leaves no F_13(i)).
std::unique_ptr<Tower> f13_sqrt2() {
    auto t = prime("13");
    Owned d(t->top());
    t->top()->set_si(d.get(), 2);
    field_set_nqr(t->top(), d.get());
    field *base = t->top();
    field_init_quadratic(t->add(), base);
    return t;
}

// F_7^3 = F_7(v), v^3 = 3 (the cubes mod 7 are 0, 1 and 6).
std::unique_ptr<Tower> f7_cubic() {
    auto t = prime(kF7);
    add_cubic(*t, {"3"});
    return t;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const nlohmann::json &vectors() {
    static const nlohmann::json j =
        nlohmann::json::parse(read_file(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json"));
    return j;
}

std::string curve_p(const char *curve) { return "0x" + vectors()[curve]["p"].get<std::string>(); }

// F_p^2 = F_p(u), u^2 = -1; F_p^6 = F_p^2(v), v^3 = xi; F_p^12 = F_p^6(w),
// w^2 = v.
std::unique_ptr<Tower> pairing_tower(const char *curve, const char *xi0, int levels) {
    auto t = prime(curve_p(curve).c_str());
    add_fi(*t);
    if (levels >= 2) add_cubic(*t, {xi0, "1"});
    if (levels >= 3) add_w(*t);
    return t;
}

const fieldtest::BatteryCase kCases[] = {
    {"F7", [] { return prime(kF7); }},
    {"F7_i", [] { return f7_tower(1); }},
    {"F7_v", f7_cubic},
    {"F13_sqrt2", f13_sqrt2},
    {"F7_i_v", [] { return f7_tower(2); }, 40},
    {"F7_i_v_w", [] { return f7_tower(3); }, 40},
    {"F11_i_v", [] { return f11_tower(2); }, 40},
    {"F11_i_v_w", [] { return f11_tower(3); }, 40},
};

}  // namespace

FIELD_BATTERY(Towers, kCases);

namespace {

// ---------------------------------------------------------------------------
// Plain integer arithmetic over F_7 as the reference.

using Coeffs = std::vector<unsigned long>;

// Products in F_7[X]/(X^3 - xi) or F_7^2[X]/(X^3 - xi), coefficients over
// F_7 flattened as the records nest them.
struct Reference {
    unsigned long p = 7;
    int n;      // base coefficients per cubic coefficient: 1 (F_7) or 2 (F_7(i))
    Coeffs xi;  // n coefficients

    Coeffs base_mul(const Coeffs &a, const Coeffs &b) const {
        if (n == 1) return {a[0] * b[0] % p};
        return {(a[0] * b[0] + (p - 1) * (a[1] * b[1] % p)) % p, (a[0] * b[1] + a[1] * b[0]) % p};
    }
    Coeffs base_add(const Coeffs &a, const Coeffs &b) const {
        Coeffs r(n);
        for (int i = 0; i < n; i++) r[i] = (a[i] + b[i]) % p;
        return r;
    }
    Coeffs coeff(const Coeffs &a, int i) const { return Coeffs(a.begin() + i * n, a.begin() + (i + 1) * n); }
    Coeffs mul(const Coeffs &a, const Coeffs &b) const {
        std::vector<Coeffs> prod(5, Coeffs(n, 0));
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                prod[i + j] = base_add(prod[i + j], base_mul(coeff(a, i), coeff(b, j)));
        // X^3 = xi, X^4 = xi X.
        prod[0] = base_add(prod[0], base_mul(prod[3], xi));
        prod[1] = base_add(prod[1], base_mul(prod[4], xi));
        Coeffs r;
        for (int i = 0; i < 3; i++) r.insert(r.end(), prod[i].begin(), prod[i].end());
        return r;
    }
    Coeffs pow(const Coeffs &a, unsigned long e) const {
        Coeffs r(3 * n, 0), b = a;
        r[0] = 1;
        for (; e; e >>= 1, b = mul(b, b))
            if (e & 1) r = mul(r, b);
        return r;
    }
};

void load(element *e, const Coeffs &c) {
    std::vector<element *> leaves;
    flatten(e, leaves);
    for (size_t i = 0; i < c.size(); i++) leaves[i]->field->set_si(leaves[i], static_cast<long>(c[i]));
}

std::string show(const Coeffs &c) {
    std::string s;
    for (unsigned long v : c) s += std::to_string(v) + " ";
    return s;
}

// Every element of F_7^3, and sampled pairs of F_7^6 and F_11^6: mul, square and the
// Frobenius map against the polynomial product.
TEST(FieldCubic, ProductsMatchPolynomialArithmetic) {
    {
        auto t = f7_cubic();
        field *f = t->top();
        Reference ref{7, 1, {3}};
        std::vector<Coeffs> all;
        for (unsigned long i = 0; i < 343; i++) all.push_back({i % 7, i / 7 % 7, i / 49});
        Owned a(f), b(f), r(f);
        const Coeffs basis[] = {{5, 0, 0}, {0, 3, 0}, {0, 0, 6}};
        size_t i = 0;
        for (const Coeffs &ca : all) {
            load(a.get(), ca);
            f->square(r.get(), a.get());
            ASSERT_EQ(coeffs(r.get()), ref.mul(ca, ca)) << "square of " << show(ca);
            element_frobenius(r.get(), a.get(), 1);
            ASSERT_EQ(coeffs(r.get()), ref.pow(ca, 7)) << "frobenius of " << show(ca);
            element_frobenius(r.get(), a.get(), 2);
            ASSERT_EQ(coeffs(r.get()), ref.pow(ca, 49)) << "frobenius 2 of " << show(ca);
            // Every element times each basis monomial 1, v, v^2 (with a
            // nonzero scale) and times sampled others.
            for (size_t j = 0; j < 24; j++) {
                const Coeffs &cb = j < 3 ? Coeffs(basis[j]) : all[(i * 7919 + j * 104729) % 343];
                load(b.get(), cb);
                f->mul(r.get(), a.get(), b.get());
                ASSERT_EQ(coeffs(r.get()), ref.mul(ca, cb)) << show(ca) << "* " << show(cb);
            }
            i++;
        }
    }
    for (const Reference &ref : {Reference{7, 2, {2, 1}}, Reference{11, 2, {3, 1}}}) {
        SCOPED_TRACE("p = " + std::to_string(ref.p));
        auto t = ref.p == 7 ? f7_tower(2) : f11_tower(2);
        field *f = t->top();
        std::mt19937 gen(7);
        std::uniform_int_distribution<unsigned long> digit(0, ref.p - 1);
        Owned a(f), b(f), r(f);
        for (int i = 0; i < 3000; i++) {
            Coeffs ca(6), cb(6);
            for (auto &v : ca) v = digit(gen);
            for (auto &v : cb) v = i % 5 == 0 ? 0 : digit(gen);  // some zero coefficients
            load(a.get(), ca);
            load(b.get(), cb);
            f->mul(r.get(), a.get(), b.get());
            ASSERT_EQ(coeffs(r.get()), ref.mul(ca, cb)) << show(ca) << "* " << show(cb);
            f->square(r.get(), a.get());
            ASSERT_EQ(coeffs(r.get()), ref.mul(ca, ca)) << "square of " << show(ca);
            // The reference power is slow: a tenth of the draws suffices.
            for (int k : {1, 2, 3, 5}) {
                if (i % 10 != 0) break;
                unsigned long e = 1;
                for (int j = 0; j < k; j++) e *= ref.p;
                element_frobenius(r.get(), a.get(), k);
                ASSERT_EQ(coeffs(r.get()), ref.pow(ca, e)) << "frobenius " << k << " of " << show(ca);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The slots one at a time.

TEST(FieldCubic, Construction) {
    auto t = f7_tower(2);
    field *base = t->levels[1].get(), *f = t->top();
    EXPECT_EQ(mpz_cmp_ui(f->order, 117649), 0);
    EXPECT_EQ(f->fixed_length_in_bytes, 6);
    EXPECT_EQ(f->nqr, nullptr);
    EXPECT_EQ(field_quadratic_base(f), nullptr);
    EXPECT_EQ(field_cubic_xi(base), nullptr);
    ASSERT_NE(field_cubic_xi(f), nullptr);
    EXPECT_EQ(coeffs(field_cubic_xi(f)), (Coeffs{2, 1}));

    // xi is copied: the caller's element may change or go.
    field g;
    {
        Owned xi(base);
        set_coeffs(xi.get(), {"3", "1"});
        field_init_cubic(&g, base, xi.get());
        base->set0(xi.get());
    }
    EXPECT_EQ(coeffs(field_cubic_xi(&g)), (Coeffs{3, 1}));
    field_clear(&g);

    Owned a(f), r(f), c(base);
    EXPECT_TRUE(f->is0(a.get()));
    const struct {
        Coeffs v;
        int is0, is1;
    } predicates[] = {
        {{0, 0, 0, 0, 0, 0}, 1, 0}, {{1, 0, 0, 0, 0, 0}, 0, 1}, {{1, 0, 0, 1, 0, 0}, 0, 0},
        {{1, 0, 0, 0, 0, 1}, 0, 0}, {{0, 0, 1, 0, 0, 0}, 0, 0}, {{0, 1, 0, 0, 0, 0}, 0, 0},
    };
    for (const auto &row : predicates) {
        load(a.get(), row.v);
        EXPECT_EQ(f->is0(a.get()), row.is0) << show(row.v);
        EXPECT_EQ(f->is1(a.get()), row.is1) << show(row.v);
    }
    f->set_si(r.get(), -1);
    EXPECT_EQ(coeffs(r.get()), (Coeffs{6, 0, 0, 0, 0, 0}));
    Z z(-20);
    f->set_mpz(r.get(), z);
    EXPECT_EQ(coeffs(r.get()), (Coeffs{1, 0, 0, 0, 0, 0}));
    load(a.get(), {3, 4, 5, 6, 1, 2});
    f->to_mpz(z, a.get());
    EXPECT_EQ(mpz_get_ui(z), 3u) << "to_mpz reads the first base coefficient";

    // cmp is equality: any differing coefficient counts.
    for (int i = 0; i < 6; i++) {
        Coeffs v = {3, 4, 5, 6, 1, 2};
        v[i] = (v[i] + 1) % 7;
        load(r.get(), v);
        EXPECT_NE(f->cmp(a.get(), r.get()), 0) << i;
    }
    f->set(r.get(), a.get());
    EXPECT_EQ(f->cmp(a.get(), r.get()), 0);

    // sign: the first nonzero coefficient decides.
    const std::pair<Coeffs, Coeffs> signs[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 2, 0}, {0, 0, 0, 0, 2, 0}},
        {{0, 0, 5, 0, 2, 0}, {0, 0, 5, 0, 0, 0}},
        {{1, 0, 6, 0, 2, 0}, {1, 0, 0, 0, 0, 0}},
    };
    for (const auto &[v, decides] : signs) {
        load(a.get(), v);
        load(r.get(), decides);
        EXPECT_EQ(f->sign(a.get()), f->sign(r.get())) << show(v);
    }

    base->set_si(c.get(), 5);
    load(r.get(), {1, 2, 3, 4, 5, 6});
    element_field_to_cubic(r.get(), c.get());
    EXPECT_EQ(coeffs(r.get()), (Coeffs{5, 0, 0, 0, 0, 0}));
}

TEST(FieldCubic, VariableLengthBase) {
    auto t = prime(kF7);
    field varlen = *t->prime();
    varlen.fixed_length_in_bytes = -1;
    varlen.length_in_bytes = [](element *x) { return x->field->is0(x) ? 0 : 1; };
    Owned xi(&varlen);
    varlen.set_si(xi.get(), 3);
    field f;
    field_init_cubic(&f, &varlen, xi.get());
    EXPECT_EQ(f.fixed_length_in_bytes, -1);
    ASSERT_NE(f.length_in_bytes, nullptr);
    const std::pair<Coeffs, int> cases[] = {{{0, 0, 0}, 0}, {{0, 3, 0}, 1}, {{1, 0, 2}, 2}, {{1, 1, 1}, 3}};
    for (const auto &[v, want] : cases) {
        Owned a(&f);
        load(a.get(), v);
        EXPECT_EQ(f.length_in_bytes(a.get()), want) << show(v);
    }
    field_clear(&f);
}

TEST(FieldCubic, BytesAreA0ThenA1ThenA2) {
    auto t = f7_tower(2);
    field *f = t->top();
    Owned a(f), r(f);
    load(a.get(), {1, 2, 3, 4, 5, 6});
    unsigned char buf[6] = {};
    EXPECT_EQ(f->to_bytes(buf, a.get()), 6);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 6), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f->from_bytes(r.get(), buf), 6);
    EXPECT_EQ(f->cmp(a.get(), r.get()), 0);
}

TEST(FieldCubic, FromHashSplitsTheBytesInThree) {
    auto t = f7_cubic();
    field *f = t->top();
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7};
    const std::pair<int, Coeffs> cases[] = {
        {0, {0, 0, 0}},
        {1, {0, 0, 1}},               // a0 and a1 from no bytes
        {3, {1, 2, 3}},
        {4, {1, 2, (3 + 4 * 256) % 7}},  // a2 takes the rest, least significant first
        {7, {(1 + 2 * 256) % 7, (3 + 4 * 256) % 7, (5 + 6 * 256 + 7 * 65536) % 7}},
    };
    Owned r(f);
    for (const auto &[len, want] : cases) {
        load(r.get(), {5, 5, 5});
        f->from_hash(r.get(), len, bytes);
        EXPECT_EQ(coeffs(r.get()), want) << "length " << len;
    }
}

TEST(FieldCubic, RandomDrawsA0First) {
    auto t = f7_cubic();
    field *f = t->top();
    Owned r(f);
    unsigned long next = 1;
    random_push(
        [](mpz_t z, mpz_t, void *data) { mpz_set_ui(z, (*static_cast<unsigned long *>(data))++); },
        &next);
    f->random(r.get());
    random_pop();
    EXPECT_EQ(coeffs(r.get()), (Coeffs{1, 2, 3}));
    EXPECT_EQ(next, 4u) << "one draw per coefficient";
}

TEST(FieldCubic, TextAndItsCount) {
    auto t = f7_cubic();
    field *f = t->top();
    Owned a(f);
    load(a.get(), {6, 0, 3});
    long count = 0;
    std::string out = fptest::capture([&](FILE *s) { return long(f->out_str(s, 10, a.get())); }, &count);
    EXPECT_EQ(out, "[6 0 3]");
    EXPECT_EQ(count, 7);
    out = fptest::capture([&](FILE *s) { return long(element_fprintf(s, "<%B>", a.get())); }, &count);
    EXPECT_EQ(out, "<[6 0 3]>");
    EXPECT_EQ(count, 9);

    // Over an extension the count is the brackets and blanks plus what the
    // base's out_str reports for its three coefficients.
    auto t6 = f7_tower(2);
    field *f6 = t6->top();
    Owned b(f6);
    load(b.get(), {1, 2, 3, 4, 5, 6});
    out = fptest::capture([&](FILE *s) { return long(f6->out_str(s, 10, b.get())); }, &count);
    EXPECT_EQ(out, "[[1 2] [3 4] [5 6]]");
    long base_counts = 0;
    for (element *c : parts(b.get())) {
        long n = 0;
        fptest::capture([&](FILE *s) { return long(c->field->out_str(s, 10, c)); }, &n);
        base_counts += n;
    }
    EXPECT_EQ(count, 4 + base_counts);

    // A write that fails anywhere gives 0: memory streams of every shorter
    // length, unbuffered, and /dev/full.
    for (size_t k = 1; k < 7; k++) {
        char buf[8];
        FILE *s = fmemopen(buf, k, "w");
        ASSERT_NE(s, nullptr);
        std::setvbuf(s, nullptr, _IONBF, 0);
        EXPECT_EQ(f->out_str(s, 10, a.get()), 0u) << "room for " << k << " bytes";
        std::fclose(s);
    }
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(f->out_str(full, 10, a.get()), 0u);
    std::fclose(full);
}

TEST(FieldCubic, PrintInfo) {
    auto t = f7_cubic();
    long count = 0;
    std::string base_info =
        fptest::capture([&](FILE *s) { return long(field_print_info(s, t->prime())); });
    std::string out = fptest::capture([&](FILE *s) { return long(field_print_info(s, t->top())); }, &count);
    EXPECT_EQ(out, "cubic extension field using v^3 = 3, base field:\n" + base_info);
    EXPECT_EQ(count, long(out.size()));
}

// ---------------------------------------------------------------------------
// Bad xi.

TEST(FieldCubicDeath, ACubeStopsTheConstructor) {
    auto t = f7_tower(1);
    field *base = t->top();
    // xi = (1 + i)^3.
    Owned xi(base), g(base);
    set_coeffs(g.get(), {"1", "1"});
    base->square(xi.get(), g.get());
    base->mul(xi.get(), xi.get(), g.get());
    field f;
    const char *message = "field_init_cubic: xi is a cube of the base field";
    EXPECT_DEATH(field_init_cubic(&f, base, xi.get()), message);
    base->set0(xi.get());
    EXPECT_DEATH(field_init_cubic(&f, base, xi.get()), message);
    base->set1(xi.get());
    EXPECT_DEATH(field_init_cubic(&f, base, xi.get()), message);

    // Over F_5 cubing is a bijection: nothing is a non-cube.
    auto f5 = prime("5");
    Owned two(f5->top());
    f5->top()->set_si(two.get(), 2);
    EXPECT_DEATH(field_init_cubic(&f, f5->top(), two.get()), message);

    // (1 + u)^3 over BLS12-381's F_p^2.
    auto bls = pairing_tower("bls12_381", "1", 1);
    field *fp2 = bls->top();
    Owned u1(fp2), c(fp2);
    set_coeffs(u1.get(), {"1", "1"});
    fp2->square(c.get(), u1.get());
    fp2->mul(c.get(), c.get(), u1.get());
    EXPECT_DEATH(field_init_cubic(&f, fp2, c.get()), message);
    // and an element of the wrong field
    EXPECT_DEATH(field_init_cubic(&f, base, c.get()), "field_init_cubic: xi is not an element of the base field");
}

// ---------------------------------------------------------------------------
// The pairing towers.

TEST(PairingTower, WSquaredIsVAndVCubedIsXi) {
    for (auto [curve, xi0] : {std::pair{"bls12_381", "1"}, std::pair{"bn254", "9"}}) {
        SCOPED_TRACE(curve);
        auto t = pairing_tower(curve, xi0, 3);
        field *fp6 = t->levels[2].get(), *fp12 = t->top();
        Owned w(fp12), r(fp12), want(fp12), v(fp6), v3(fp6), xi(fp6);
        fp12->set0(w.get());
        element *wy = parts(w.get())[1];
        wy->field->set1(wy);
        fp12->square(r.get(), w.get());
        element_field_to_quadratic(want.get(), fp6->nqr);
        EXPECT_EQ(fp12->cmp(r.get(), want.get()), 0) << text(r.get());
        fp6->set(v.get(), fp6->nqr);
        fp6->square(v3.get(), v.get());
        fp6->mul(v3.get(), v3.get(), v.get());
        element_field_to_cubic(xi.get(), field_cubic_xi(fp6));
        EXPECT_EQ(fp6->cmp(v3.get(), xi.get()), 0) << text(v3.get());
        EXPECT_EQ(text(xi.get()), std::string("[[") + xi0 + " 1] [0 0] [0 0]]");
    }
}

// The known answers e(aP, bQ) = e(P, Q)^(ab) as elements of our F_p^12, in
// the coefficient order of the file's note (which is this tower's nesting):
// the first is e(P, Q), of order r.
TEST(PairingTower, KnownPairingValuesObeyBilinearity) {
    for (auto [curve, xi0] : {std::pair{"bls12_381", "1"}, std::pair{"bn254", "9"}}) {
        SCOPED_TRACE(curve);
        auto t = pairing_tower(curve, xi0, 3);
        field *f = t->top();
        const auto &cases = vectors()[curve]["pairings"];
        ASSERT_GE(cases.size(), 2u);
        Z r(("0x" + vectors()[curve]["r"].get<std::string>()).c_str(), 0);
        Owned base(f), e(f), want(f);
        auto load_value = [&](element *x, const nlohmann::json &c) {
            std::vector<std::string> hex;
            for (const auto &h : c["e"]) hex.push_back("0x" + h.get<std::string>());
            set_coeffs(x, hex);
        };
        ASSERT_EQ(cases[0]["a"], "1");
        ASSERT_EQ(cases[0]["b"], "1");
        load_value(base.get(), cases[0]);
        EXPECT_FALSE(f->is1(base.get()));
        f->pow_mpz(e.get(), base.get(), r);
        EXPECT_TRUE(f->is1(e.get())) << "e(P, Q)^r";
        for (size_t i = 1; i < cases.size(); i++) {
            Z a(("0x" + cases[i]["a"].get<std::string>()).c_str(), 0);
            Z b(("0x" + cases[i]["b"].get<std::string>()).c_str(), 0);
            mpz_mul(a, a, b);
            f->pow_mpz(want.get(), base.get(), a);
            load_value(e.get(), cases[i]);
            EXPECT_EQ(f->cmp(e.get(), want.get()), 0) << "case " << i;
        }
        // On the order-r subgroup, x^(p^6) is the inverse (r divides p^6 + 1).
        element_frobenius(e.get(), base.get(), 6);
        f->mul(e.get(), e.get(), base.get());
        EXPECT_TRUE(f->is1(e.get()));
    }
}

}  // namespace
