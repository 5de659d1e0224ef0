// Every record the library builds fills every slot of its table: a walk over
// the slots of each field and curve record, the fixed encoding length that
// length_in_bytes now reports, and the curve group's is1 and the slots that
// have no meaning for points.
#include <gmp.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vek/vek.h"

namespace {

using namespace vek;

// The walk's tables: one line a slot, by member pointer, so that a new slot
// is one more line. The size checks below fail when a slot is added to a
// record but not here.
template <auto member>
constexpr auto filled = [](const auto &r) { return r.*member != nullptr; };

template <typename Record>
struct slot {
    const char *name;
    bool (*filled)(const Record &);
};

const slot<field> field_slots[] = {
    {"field_clear", filled<&field::field_clear>},
    {"init", filled<&field::init>},
    {"clear", filled<&field::clear>},
    {"set_si", filled<&field::set_si>},
    {"set_mpz", filled<&field::set_mpz>},
    {"set", filled<&field::set>},
    {"set0", filled<&field::set0>},
    {"set1", filled<&field::set1>},
    {"out_str", filled<&field::out_str>},
    {"add", filled<&field::add>},
    {"sub", filled<&field::sub>},
    {"mul", filled<&field::mul>},
    {"mul_mpz", filled<&field::mul_mpz>},
    {"mul_si", filled<&field::mul_si>},
    {"square", filled<&field::square>},
    {"dbl", filled<&field::dbl>},
    {"halve", filled<&field::halve>},
    {"pow_mpz", filled<&field::pow_mpz>},
    {"invert", filled<&field::invert>},
    {"neg", filled<&field::neg>},
    {"cmp", filled<&field::cmp>},
    {"random", filled<&field::random>},
    {"from_hash", filled<&field::from_hash>},
    {"is1", filled<&field::is1>},
    {"is0", filled<&field::is0>},
    {"sign", filled<&field::sign>},
    {"is_sqr", filled<&field::is_sqr>},
    {"sqrt", filled<&field::sqrt>},
    {"frobenius", filled<&field::frobenius>},
    {"to_bytes", filled<&field::to_bytes>},
    {"from_bytes", filled<&field::from_bytes>},
    {"length_in_bytes", filled<&field::length_in_bytes>},
    {"to_mpz", filled<&field::to_mpz>},
    {"print_info", filled<&field::print_info>},
    {"pp_init", filled<&field::pp_init>},
    {"pp_clear", filled<&field::pp_clear>},
    {"pp_pow", filled<&field::pp_pow>},
};

// Slots that only a structure with a faster way fills (the curve groups).
const slot<field> optional_field_slots[] = {
    {"multi_pow", filled<&field::multi_pow>},
    {"multi_pow_table_new", filled<&field::multi_pow_table_new>},
    {"multi_pow_table_pow", filled<&field::multi_pow_table_pow>},
    {"multi_pow_table_free", filled<&field::multi_pow_table_free>},
};

const slot<curve> curve_slots[] = {
    {"field", filled<&curve::field>},
    {"random", filled<&curve::random>},
    {"from_x", filled<&curve::from_x>},
    {"from_hash", filled<&curve::from_hash>},
    {"neg", filled<&curve::neg>},
    {"add", filled<&curve::add>},
    {"dbl_no_check", filled<&curve::dbl_no_check>},
    {"dbl", filled<&curve::dbl>},
    {"mul", filled<&curve::mul>},
    {"cmp", filled<&curve::cmp>},
    {"curve_clear", filled<&curve::curve_clear>},
};

// Besides its slots a field holds fixed_length_in_bytes and kind (each
// padded to a pointer), order, nqr and data; a curve holds data and kind
// (padded to a pointer).
TEST(SlotWalk, TablesNameEverySlotOfTheRecords) {
    const size_t ptr = sizeof(void *);
    const size_t slots = std::size(field_slots) + std::size(optional_field_slots);
    EXPECT_EQ(sizeof(field), slots * ptr + 2 * ptr + sizeof(mpz_t) + 2 * ptr)
        << "struct field has a slot that field_slots does not list";
    EXPECT_EQ(sizeof(curve), std::size(curve_slots) * ptr + 2 * ptr)
        << "struct curve has a slot that curve_slots does not list";
}

mpz_ptr z_of(std::deque<mpz_t> &store, const char *text) {
    mpz_ptr z = store.emplace_back();
    mpz_init_set_str(z, text, 0);
    return z;
}

// One of every record the library builds: each prime field at 64, 256 and
// 521 bits (and F_19), both quadratic extensions over a single-limb and a
// multi-limb base, curves built every way, curve groups over F_19 and
// F_19(i), the built-in groups (P-256, secp256k1) with their curves and
// coordinate fields, and the three pairing records with their groups,
// curves and towers. Released in the reverse order of building.
struct every_record {
    std::deque<mpz_t> ints;
    std::deque<field> fields;
    std::deque<curve> curves;
    std::deque<pairing> pairings;
    std::vector<std::pair<std::string, field *>> field_records;
    std::vector<std::pair<std::string, curve *>> curve_records;
    std::vector<std::function<void()>> cleanup;
    field *f19i = nullptr;
    field *group19 = nullptr;  // y^2 = x^3 + x + 6 over F_19, order 9, cofactor 2

    field *add_field(const std::string &name) {
        field *f = &fields.emplace_back();
        field_records.emplace_back(name, f);
        return f;
    }
    curve *add_curve(const std::string &name) {
        curve *c = &curves.emplace_back();
        curve_records.emplace_back(name, c);
        cleanup.push_back([c] { c->curve_clear(c); });
        return c;
    }
    field *prime_field(const std::string &name, fp_init_fn init, const char *p) {
        field *f = add_field(name + " " + p);
        init(f, z_of(ints, p));
        cleanup.push_back([f] { field_clear(f); });
        return f;
    }

    every_record() {
        const char *wide[] = {"0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
                              "0x1ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                              "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                              "fffff"};
        const std::pair<const char *, fp_init_fn> multi[] = {
            {"naive", field_init_naive_fp},
            {"mont", field_init_mont_fp},
            {"fast", field_init_fast_fp},
            {"faster", field_init_faster_fp},
        };
        field *f19 = prime_field("tiny", field_init_tiny_fp, "19");
        prime_field("tiny", field_init_tiny_fp, "0xffffffffffffffc5");
        field *wide_base = nullptr;
        for (const char *p : wide) {
            for (auto [name, init] : multi) {
                field *f = prime_field(name, init, p);
                if (!wide_base) wide_base = f;
            }
        }
        field *f13 = prime_field("tiny", field_init_tiny_fp, "13");
        field *m127 = prime_field("mont", field_init_mont_fp, "0x7fffffffffffffffffffffffffffffff");

        f19i = add_field("F_19(i)");
        field_init_fi(f19i, f19);
        cleanup.push_back([q = f19i] { field_clear(q); });
        field *m127i = add_field("F_(2^127-1)(i)");
        field_init_fi(m127i, m127);
        cleanup.push_back([m127i] { field_clear(m127i); });
        const std::pair<const char *, field *> quadratic_bases[] = {
            {"F_13(sqrt d)", f13}, {"F_(2^255-19)(sqrt d) over naive", wide_base}};
        for (auto [name, base] : quadratic_bases) {
            field_get_nqr(base);
            field *q = add_field(name);
            field_init_quadratic(q, base);
            cleanup.push_back([q] { field_clear(q); });
        }

        // F_19(i)[v]/(v^3 - 2): 2 is no cube of F_19, nor of F_19(i).
        {
            element xi;
            element_init(&xi, f19i);
            f19i->set_si(&xi, 2);
            field *c = add_field("F_19(i)(cbrt 2)");
            field_init_cubic(c, f19i, &xi);
            element_clear(&xi);
            cleanup.push_back([c] { field_clear(c); });
        }

        // y^2 = x^3 + x + 6 over F_19 (18 points) and the same curve over F_19(i).
        element a, b, j;
        element_init(&a, f19);
        element_init(&b, f19);
        element_init(&j, f19);
        f19->set_si(&a, 1);
        f19->set_si(&b, 6);
        f19->set_si(&j, 5);
        curve *e = add_curve("cc_ab over F_19");
        curve_init_cc_ab(e, &a, &b);
        curve_init_b(add_curve("b over F_19"), &b);
        curve_init_cc_j(add_curve("j over F_19"), &j);
        curve *tw = add_curve("twisted cc_ab over F_19");
        curve_init_cc_ab(tw, &a, &b);
        field_get_nqr(f19);
        twist_curve(tw);
        curve *e2 = add_curve("cc_ab mapped to F_19(i)");
        cc_init_map_curve(e2, e, f19i, element_field_to_fi);
        curve_init_singular_with_node(add_curve("singular over F_19"), f19);
        element_clear(&a);
        element_clear(&b);
        element_clear(&j);

        group19 = add_field("curve group over F_19");
        field_init_curve_group(group19, e, z_of(ints, "9"), z_of(ints, "2"));
        cleanup.push_back([g = group19] { field_clear(g); });
        // 19^2 + 1 - (2^2 - 2*19) = 396 points over F_19(i).
        field *g2 = add_field("curve group over F_19(i)");
        field_init_curve_group(g2, e2, z_of(ints, "396"), z_of(ints, "1"));
        cleanup.push_back([g2] { field_clear(g2); });

        // The built-in groups own their curve and coordinate field.
        const std::pair<const char *, void (*)(field *)> named[] = {
            {"P-256", curve_group_init_p256}, {"secp256k1", curve_group_init_secp256k1}};
        for (auto [name, init] : named) {
            field *G = add_field(std::string(name) + " group");
            init(G);
            cleanup.push_back([G] { field_clear(G); });
            add_group_parts(name, G);
        }

        // y^2 = x^3 + x over F_q, q = h*r - 1 of 40 bits, r of 20 bits: small
        // enough to build at once.
        mpz_ptr q = z_of(ints, "0"), r = z_of(ints, "0"), h = z_of(ints, "0");
        pairing_gen_supersingular(q, r, h, 20, 40);
        const std::pair<const char *, std::function<void(pairing *)>> pairs[] = {
            {"BLS12-381", pairing_init_bls12_381},
            {"BN254", pairing_init_bn254},
            {"supersingular", [q, r](pairing *p) { pairing_init_supersingular(p, q, r); }},
        };
        for (const auto &[name, init] : pairs) {
            pairing *p = &pairings.emplace_back();
            init(p);
            cleanup.push_back([p] { pairing_clear(p); });
            add_pairing_parts(name, p);
        }
    }

    // A record the library built inside another: listed, not released here.
    void add_part(const std::string &name, field *f) { field_records.emplace_back(name, f); }

    void add_group_parts(const std::string &name, field *G) {
        curve *c = static_cast<curve_group_data *>(G->data)->curve;
        curve_records.emplace_back(name + " curve", c);
        add_part(name + " coordinates", c->field);
    }

    // G1, G2, GT, Zr, the curves of G1 and G2 and the target field's tower
    // (F_p^12 over F_p^6 over F_p^2 over F_p, or F_q(i) over F_q).
    void add_pairing_parts(const std::string &name, pairing *p) {
        add_part(name + " G1", p->G1);
        curve_records.emplace_back(name + " G1 curve",
                                   static_cast<curve_group_data *>(p->G1->data)->curve);
        if (p->G2 != p->G1) {
            add_part(name + " G2", p->G2);
            curve_records.emplace_back(name + " G2 curve",
                                       static_cast<curve_group_data *>(p->G2->data)->curve);
        }
        add_part(name + " GT", p->GT);
        add_part(name + " Zr", p->Zr);
        field *t = pairing_target_field(p);
        int level = 0;
        add_part(name + " target field", t);
        for (field *b = field_quadratic_base(t); b; b = field_quadratic_base(b)) {
            add_part(name + " tower level " + std::to_string(++level), b);
            if (element *xi = field_cubic_xi(b)) {
                b = xi->field;
                add_part(name + " tower level " + std::to_string(++level), b);
            }
        }
    }
    ~every_record() {
        for (auto it = cleanup.rbegin(); it != cleanup.rend(); ++it) (*it)();
        for (mpz_t &z : ints) mpz_clear(z);
    }
};

TEST(SlotWalk, EveryRecordFillsEverySlot) {
    every_record all;
    // 19 of its own, 2 + 2 of the built-in groups, 8 + 8 + 5 of the pairings.
    ASSERT_EQ(all.field_records.size(), 44u);
    for (auto &[name, f] : all.field_records) {
        for (const auto &s : field_slots) EXPECT_TRUE(s.filled(*f)) << name << ": " << s.name;
        for (const auto &s : optional_field_slots)
            EXPECT_EQ(s.filled(*f), field_is_curve_group(f) != 0) << name << ": " << s.name;
    }
    for (auto &[name, c] : all.curve_records)
        for (const auto &s : curve_slots) EXPECT_TRUE(s.filled(*c)) << name << ": " << s.name;
}

// A fixed-length field says its length through length_in_bytes too, and
// to_bytes writes exactly that many bytes (for a point other than O, which
// a curve group's own form cannot write).
TEST(SlotWalk, LengthInBytesIsTheEncodingLength) {
    every_record all;
    for (auto &[name, f] : all.field_records) {
        element x;
        element_init(&x, f);
        do f->random(&x);
        while (field_is_curve_group(f) && f->is1(&x));
        int len = f->length_in_bytes(&x);
        if (f->fixed_length_in_bytes >= 0) EXPECT_EQ(len, f->fixed_length_in_bytes) << name;
        std::vector<unsigned char> buf(len + 16);
        EXPECT_EQ(f->to_bytes(buf.data(), &x), len) << name;
        element_clear(&x);
    }
}

TEST(CurveGroupSlots, Is1AsksForTheIdentity) {
    every_record all;
    field *g = all.group19;
    element x;
    element_init(&x, g);
    EXPECT_TRUE(g->is1(&x)) << "a new element is O";
    g->random(&x);
    while (g->is1(&x)) g->random(&x);
    point *p = static_cast<point *>(x.data);
    EXPECT_FALSE(p->inf_flag);
    EXPECT_FALSE(g->is1(&x));
    mpz_t nine;
    mpz_init_set_ui(nine, 9);
    g->pow_mpz(&x, &x, nine);
    EXPECT_TRUE(g->is1(&x)) << "9P = O in the group of order 9";
    mpz_clear(nine);
    element_clear(&x);
}

// The slots a group (points, or GT) gives no meaning, each with a call.
const std::pair<const char *, std::function<void(field *, element *)>> meaningless[] = {
    {"set_si", [](field *g, element *x) { g->set_si(x, 1); }},
    {"mul_si", [](field *g, element *x) { g->mul_si(x, x, 2); }},
    {"mul_mpz", [](field *g, element *x) {
         mpz_t z;
         mpz_init_set_ui(z, 2);
         g->mul_mpz(x, x, z);
     }},
    {"halve", [](field *g, element *x) { g->halve(x, x); }},
    {"sign", [](field *g, element *x) { g->sign(x); }},
    {"is_sqr", [](field *g, element *x) { g->is_sqr(x); }},
    {"sqrt", [](field *g, element *x) { g->sqrt(x, x); }},
};

TEST(CurveGroupSlotsDeathTest, SlotsWithoutMeaningStopNamingTheSlot) {
    every_record all;
    field *g = all.group19;
    element x;
    element_init(&x, g);
    EXPECT_DEATH(g->is0(&x), "curve group: is0 has no meaning");
    for (const auto &[name, call] : meaningless) {
        EXPECT_DEATH(call(g, &x), std::string("curve group: ") + name + " has no meaning")
            << name;
    }
    element_clear(&x);
}

// GT's is0 is its is1 (the identity of a group written with add = mul).
TEST(PairingGTSlotsDeathTest, SlotsWithoutMeaningStopNamingTheSlot) {
    every_record all;
    for (pairing &p : all.pairings) {
        element x;
        element_init(&x, p.GT);
        EXPECT_TRUE(p.GT->is0(&x) && p.GT->is1(&x));
        for (const auto &[name, call] : meaningless) {
            EXPECT_DEATH(call(p.GT, &x), std::string("GT: ") + name + " has no meaning") << name;
        }
        element_clear(&x);
    }
}

// Each constructor tags its record, field_init with FIELD_GENERIC, and the
// pairing's tower and groups carry the tags of what built them. The
// questions asked of a record's kind read the tag: a copy keeps it, and a
// copy retagged as a caller's own table is no longer taken for the original.
TEST(FieldKind, EachConstructorTagsItsRecord) {
    mpz_t p19, p255;
    mpz_init_set_ui(p19, 19);
    mpz_init(p255);
    mpz_ui_pow_ui(p255, 2, 255);
    mpz_sub_ui(p255, p255, 19);
    field plain, tiny, naive, fast, faster, mont, chosen, fi, quad, cubic, p256;
    field_init(&plain);
    field_init_tiny_fp(&tiny, p19);
    field_init_naive_fp(&naive, p255);
    field_init_fast_fp(&fast, p255);
    field_init_faster_fp(&faster, p255);
    field_init_mont_fp(&mont, p255);
    field_init_fp(&chosen, p255);
    field_init_fi(&fi, &tiny);
    field_get_nqr(&mont);
    field_init_quadratic(&quad, &mont);
    element xi;
    element_init(&xi, &fi);
    fi.set_si(&xi, 2);
    field_init_cubic(&cubic, &fi, &xi);
    element_clear(&xi);
    curve_group_init_p256(&p256);
    pairing bls;
    pairing_init_bls12_381(&bls);
    field *f12 = pairing_target_field(&bls);
    field *f6 = field_quadratic_base(f12);
    field *f2 = f6 ? field_cubic_xi(f6)->field : nullptr;
    ASSERT_NE(f2, nullptr);

    const struct {
        const char *name;
        const field *f;
        field_kind kind;
    } rows[] = {
        {"field_init", &plain, FIELD_GENERIC},
        {"tiny", &tiny, FIELD_TINY_FP},
        {"naive", &naive, FIELD_NAIVE_FP},
        {"fast", &fast, FIELD_FAST_FP},
        {"faster", &faster, FIELD_FASTER_FP},
        {"mont", &mont, FIELD_MONT_FP},
        {"field_init_fp's default", &chosen, FIELD_MONT_FP},
        {"fi", &fi, FIELD_QUADRATIC_I},
        {"quadratic", &quad, FIELD_QUADRATIC},
        {"cubic", &cubic, FIELD_CUBIC},
        {"P-256 group", &p256, FIELD_CURVE_GROUP},
        {"P-256 coordinates", static_cast<curve_group_data *>(p256.data)->curve->field,
         FIELD_MONT_FP},
        {"BLS12-381 G1", bls.G1, FIELD_CURVE_GROUP},
        {"BLS12-381 G2", bls.G2, FIELD_CURVE_GROUP},
        {"BLS12-381 GT", bls.GT, FIELD_GT},
        {"BLS12-381 Zr", bls.Zr, FIELD_MONT_FP},
        {"BLS12-381 F_p^12", f12, FIELD_QUADRATIC},
        {"BLS12-381 F_p^6", f6, FIELD_CUBIC},
        {"BLS12-381 F_p^2", f2, FIELD_QUADRATIC_I},
        {"BLS12-381 F_p", field_quadratic_base(f2), FIELD_MONT_FP},
    };
    for (const auto &row : rows) EXPECT_EQ(row.f->kind, row.kind) << row.name;

    field q = quad, g = p256, m = mont;
    EXPECT_EQ(field_quadratic_base(&q), &mont);
    EXPECT_TRUE(field_is_curve_group(&g));
    EXPECT_TRUE(fields_same_prime(&naive, &m));
    q.kind = g.kind = m.kind = FIELD_GENERIC;
    EXPECT_EQ(field_quadratic_base(&q), nullptr);
    EXPECT_FALSE(field_is_curve_group(&g));
    EXPECT_EQ(curve_group_kind_of(&g), CURVE_GROUP_PLAIN);
    EXPECT_FALSE(fields_same_prime(&naive, &m));

    pairing_clear(&bls);
    for (field *f : {&p256, &cubic, &quad, &fi, &chosen, &mont, &faster, &fast, &naive, &tiny})
        field_clear(f);
    mpz_clear(plain.order);
    mpz_clear(p255);
    mpz_clear(p19);
}

}  // namespace
