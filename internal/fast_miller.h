// The optimal ate pairing of the BN and BLS12 families on the limb tower of
// fast_tower.h: one Miller loop, driven by the signed digits of its loop
// parameter, the twist of the curve (through mul_by_line) and, for BN, the
// two Frobenius lines at its end; one final exponentiation per family.
// Internal to the library.
//
// A loop record L supplies the constants of one curve beside its tower
// record C (fast_curves.h):
//   family       family::bn or family::bls12;
//   x_abs, x_negative   the curve's parameter x;
//   loop         the digits of the Miller loop's parameter (|x| for BLS12,
//                6x + 2 for BN), least significant first, top digit 1;
//   pow_x        the digits of |x| for powers in the cyclotomic subgroup,
//                pow_window4 telling their form (make_wnaf4, else digits in
//                0 and 1: make_binary); pow_compressed that
//                they are binary with long gaps, for compressed squarings.
// The entry points of fast_pairing.h are the functions of entries<Curve, L>.
#pragma once

#include <cstring>
#include <vector>

#include "fast_tower.h"

namespace vek {
namespace fast {

enum class family { bn, bls12 };

// Signed digits of a loop parameter below 2^127, least significant first.
struct loop_digits {
    signed char digit[128];
    int length;
};

// The binary digits of e.
constexpr loop_digits binary_digits(unsigned __int128 e) {
    loop_digits r{};
    while (e) {
        r.digit[r.length++] = static_cast<signed char>(e & 1);
        e >>= 1;
    }
    return r;
}

// The non-adjacent form of e.
constexpr loop_digits naf_digits(unsigned __int128 e) {
    loop_digits r{};
    while (e) {
        signed char z = 0;
        if (e & 1) {
            z = (e & 3) == 1 ? 1 : -1;
            if (z == 1)
                e -= 1;
            else
                e += 1;
        }
        r.digit[r.length++] = z;
        e >>= 1;
    }
    return r;
}

constexpr bool has_negative_digit(const loop_digits &d) {
    for (int i = 0; i < d.length; i++)
        if (d.digit[i] < 0) return true;
    return false;
}

template <class C, class L>
struct pairing_driver {
    static constexpr int N = C::N;
    static constexpr int chunk = 8;  // pairs whose state goes on the stack

    // What the loop keeps of one pair.
    struct pair_state {
        fp<C> neg_xp, yp;
        g2_affine<C> q, neg_q;
        g2_proj<C> t;
    };

    // The states of n pairs: on the stack for up to chunk of them, else in
    // one array on the heap, so that any number of pairs shares one chain of
    // squarings.
    template <class S>
    struct states {
        S local[chunk];
        std::vector<S> heap;
        S *at = local;
        explicit states(int n) {
            if (n > chunk) {
                heap.resize(static_cast<size_t>(n));
                at = heap.data();
            }
        }
    };
    static constexpr bool subtracts = has_negative_digit(L::loop);
    static_assert(L::family == family::bls12 || !L::x_negative,
                  "the BN final exponentiation below is written for x > 0");

    // a^x for a in the cyclotomic subgroup, where the inverse is the conjugate.
    static void pow_x(fp12<C> &r, const fp12<C> &a) {
        if constexpr (L::pow_compressed)
            cyclotomic_pow_compressed<C, L::pow_x>(r, a);
        else if constexpr (L::pow_window4)
            cyclotomic_pow_w4(r, a, L::pow_x);
        else
            cyclotomic_pow(r, a, L::pow_x);
        if constexpr (L::x_negative) conj(r, r);
    }

    // f = the product of the Miller values of n >= 1 pairs, f_{loop,Q}(P)
    // each, with the BN Frobenius lines, before the conjugation that x < 0
    // asks for; st holds n states.
    static void miller_pairs(fp12<C> &f, const limb *P, const limb *Q, int n, pair_state *st) {
        const tower_constants<C> &k = C::constants();
        for (int i = 0; i < n; i++) {
            pair_state &s = st[i];
            fp<C> xp;
            load(xp, P + 2 * N * i);
            neg(s.neg_xp, xp);
            load(s.yp, P + 2 * N * i + N);
            load(s.q.x.c0, Q + 4 * N * i);
            load(s.q.x.c1, Q + 4 * N * i + N);
            load(s.q.y.c0, Q + 4 * N * i + 2 * N);
            load(s.q.y.c1, Q + 4 * N * i + 3 * N);
            if constexpr (subtracts) {
                s.neg_q.x = s.q.x;
                neg(s.neg_q.y, s.q.y);
            }
            s.t.x = s.q.x;
            s.t.y = s.q.y;
            s.t.z = fp2<C>{};
            s.t.z.c0 = k.one;
        }
        set_one(f);
        line<C> l;
        constexpr int top = L::loop.length - 1;
        for (int i = top - 1; i >= 0; i--) {
            if (i != top - 1) sqr(f, f);
            for (int j = 0; j < n; j++) {
                pair_state &s = st[j];
                double_step(l, s.t, s.neg_xp, s.yp);
                if (i == top - 1 && j == 0)
                    set_line(f, l);  // f = 1 before it
                else
                    mul_by_line(f, l);
            }
            const int d = L::loop.digit[i];
            if (d) {
                for (int j = 0; j < n; j++) {
                    pair_state &s = st[j];
                    if constexpr (subtracts)
                        add_step(l, s.t, d > 0 ? s.q : s.neg_q, s.neg_xp, s.yp);
                    else
                        add_step(l, s.t, s.q, s.neg_xp, s.yp);
                    mul_by_line(f, l);
                }
            }
        }
        if constexpr (L::family == family::bn) {
            static_assert(C::d_twist, "the Frobenius lines below are written for a D-twist");
            // The lines through [6x + 2]Q and pi(Q), then through that sum
            // and -pi^2(Q); pi on the twist is conjugation times w^(2(p-1)),
            // w^(3(p-1)).
            for (int j = 0; j < n; j++) {
                pair_state &s = st[j];
                g2_affine<C> q1, q2;
                conj(q1.x, s.q.x);
                mul(q1.x, q1.x, k.gamma[1][2]);
                conj(q1.y, s.q.y);
                mul(q1.y, q1.y, k.gamma[1][3]);
                mul(q2.x, s.q.x, k.gamma[2][2]);
                mul(q2.y, s.q.y, k.gamma[2][3]);
                neg(q2.y, q2.y);
                add_step(l, s.t, q1, s.neg_xp, s.yp);
                mul_by_line(f, l);
                add_step(l, s.t, q2, s.neg_xp, s.yp);
                mul_by_line(f, l);
            }
        }
    }

    // --- Lines of a fixed Q, for products that pair it with many P. ---
    //
    // A line at P is l_c + l_x x_P + l_y y_P (placed by mul_by_line); only
    // l_x and l_y meet P, as products by -x_P and y_P. prepare_lines runs
    // Q's half of the loop once and keeps, per step, l_c and the two
    // coefficients before P's coordinates scale them, so that a loop over
    // prepared lines does no arithmetic on the twist.

    // The steps of one loop: a doubling per digit below the top, an
    // addition per nonzero digit, BN's two Frobenius lines.
    static constexpr int line_steps() {
        int s = 0;
        for (int i = L::loop.length - 2; i >= 0; i--) s += L::loop.digit[i] != 0 ? 2 : 1;
        return s + (L::family == family::bn ? 2 : 0);
    }
    // Limbs of one Q's lines: three F_p^2 values per step.
    static constexpr int line_limbs = line_steps() * 6 * N;

    static void put(limb *dst, const fp2<C> &a) {
        fp<C> t;
        reduce(t, a.c0);
        std::memcpy(dst, t.v, sizeof t.v);
        reduce(t, a.c1);
        std::memcpy(dst + N, t.v, sizeof t.v);
    }
    static void get(fp2<C> &a, const limb *src) {
        load(a.c0, src);
        load(a.c1, src + N);
    }

    // out (line_limbs) = the lines of the affine point Q (4N limbs): the
    // steps of miller_pairs with x_P = -1 and y_P = 1 left out, which keeps
    // l_x and l_y unscaled.
    static void prepare_lines(limb *out, const limb *Q) {
        const tower_constants<C> &k = C::constants();
        // neg_xp = 1 and yp = 1 give l_x = the coefficient of -x_P and l_y
        // that of y_P.
        const fp<C> one = k.one;
        g2_affine<C> q, neg_q;
        g2_proj<C> t;
        load(q.x.c0, Q);
        load(q.x.c1, Q + N);
        load(q.y.c0, Q + 2 * N);
        load(q.y.c1, Q + 3 * N);
        neg_q.x = q.x;
        neg(neg_q.y, q.y);
        t.x = q.x;
        t.y = q.y;
        t.z = fp2<C>{};
        t.z.c0 = k.one;
        line<C> l;
        limb *at = out;
        auto keep = [&] {
            put(at, l.c);
            put(at + 2 * N, l.x);
            put(at + 4 * N, l.y);
            at += 6 * N;
        };
        constexpr int top = L::loop.length - 1;
        for (int i = top - 1; i >= 0; i--) {
            double_step(l, t, one, one);
            keep();
            const int d = L::loop.digit[i];
            if (d) {
                add_step(l, t, d > 0 ? q : neg_q, one, one);
                keep();
            }
        }
        if constexpr (L::family == family::bn) {
            g2_affine<C> q1, q2;
            conj(q1.x, q.x);
            mul(q1.x, q1.x, k.gamma[1][2]);
            conj(q1.y, q.y);
            mul(q1.y, q1.y, k.gamma[1][3]);
            mul(q2.x, q.x, k.gamma[2][2]);
            mul(q2.y, q.y, k.gamma[2][3]);
            neg(q2.y, q2.y);
            add_step(l, t, q1, one, one);
            keep();
            add_step(l, t, q2, one, one);
            keep();
        }
    }

    // P's coordinates, as the prepared lines meet them.
    struct p_state {
        fp<C> neg_xp, yp;
    };

    // f = the product of the Miller values of n >= 1 pairs (P[i], the Q
    // whose lines are lines[i]), as miller_pairs gives it; st holds n states.
    static void prepared_pairs(fp12<C> &f, const limb *P, const limb *const *lines, int n,
                               p_state *st) {
        for (int i = 0; i < n; i++) {
            fp<C> xp;
            load(xp, P + 2 * N * i);
            neg(st[i].neg_xp, xp);
            load(st[i].yp, P + 2 * N * i + N);
        }
        set_one(f);
        line<C> l;
        fp2<C> lx, ly;
        int step = 0;
        auto apply = [&](int j, bool first) {
            const limb *at = lines[j] + static_cast<long>(step) * 6 * N;
            get(l.c, at);
            get(lx, at + 2 * N);
            get(ly, at + 4 * N);
            mul_fp(l.x, lx, st[j].neg_xp);
            mul_fp(l.y, ly, st[j].yp);
            if (first)
                set_line(f, l);
            else
                mul_by_line(f, l);
        };
        constexpr int top = L::loop.length - 1;
        for (int i = top - 1; i >= 0; i--) {
            if (i != top - 1) sqr(f, f);
            for (int j = 0; j < n; j++) apply(j, i == top - 1 && j == 0);
            step++;
            if (L::loop.digit[i]) {
                for (int j = 0; j < n; j++) apply(j, false);
                step++;
            }
        }
        if constexpr (L::family == family::bn) {
            for (int j = 0; j < n; j++) apply(j, false);
            step++;
            for (int j = 0; j < n; j++) apply(j, false);
            step++;
        }
    }

    // miller_loop over prepared lines: lines[i] from prepare_lines of the
    // i-th Q.
    static void miller_loop_prepared(limb *out, const limb *P, const limb *const *lines, int n) {
        fp12<C> f;
        set_one(f);
        if (n > 0) {
            states<p_state> st(n);
            prepared_pairs(f, P, lines, n, st.at);
        }
        if constexpr (L::x_negative) conj(f, f);
        store(out, f);
    }

    static void miller_loop(limb *out, const limb *P, const limb *Q, int n) {
        fp12<C> f;
        set_one(f);
        if (n > 0) {
            states<pair_state> st(n);
            miller_pairs(f, P, Q, n, st.at);
        }
        // x < 0: f_{x,Q} = 1 / f_{|x|,Q} up to factors the final
        // exponentiation removes, and after it the inverse is the conjugate.
        if constexpr (L::x_negative) conj(f, f);
        store(out, f);
    }

    // f^((p^6 - 1)(p^2 + 1)), which lies in the cyclotomic subgroup.
    static void easy_part(fp12<C> &f, const limb *in) {
        fp12<C> t;
        load(f, in);
        inv(t, f);
        conj(f, f);
        mul(f, f, t);
        frobenius(t, f, 2);
        mul(f, f, t);
    }

    // BLS12: c = a^((x + p)(x^2 + p^2 - 1)), the common tail of both hard
    // parts below.
    static void bls12_tail(fp12<C> &c, const fp12<C> &a) {
        fp12<C> b, t;
        pow_x(b, a);
        frobenius(t, a, 1);
        mul(b, b, t);
        pow_x(c, b);
        pow_x(c, c);
        frobenius(t, b, 2);
        mul(c, c, t);
        conj(t, b);
        mul(c, c, t);
    }

    // f^(m (p^12 - 1)/r), the value deployed libraries give (the known
    // answers of the tests): BLS12 with m = 3 and
    // 3 (p^4 - p^2 + 1)/r = (x - 1)^2 (x + p)(x^2 + p^2 - 1) + 3, five powers
    // of the sparse x; BN with m = 2x(6x^2 + 3x + 1) and
    // m (p^4 - p^2 + 1)/r = l0 + l1 p + l2 p^2 + l3 p^3,
    // l0 = 1 + 6x + 12x^2 + 12x^3, l1 = 4x + 6x^2 + 12x^3,
    // l2 = 6x + 6x^2 + 12x^3, l3 = -1 + 4x + 6x^2 + 12x^3.
    static void final_exp(limb *out, const limb *in) {
        fp12<C> f, t;
        easy_part(f, in);
        if constexpr (L::family == family::bls12) {
            fp12<C> a, b, c;
            // a = f^((x - 1)^2).
            pow_x(a, f);
            conj(t, f);
            mul(a, a, t);
            pow_x(b, a);
            conj(t, a);
            mul(a, b, t);
            bls12_tail(c, a);
            // times f^3.
            cyclotomic_sqr(t, f);
            mul(t, t, f);
            mul(c, c, t);
            store(out, c);
        } else {
            fp12<C> fx, f2x, f4x, f6x, f6x2, f12x2, f12x3, a, b, c, d;
            pow_x(fx, f);
            cyclotomic_sqr(f2x, fx);
            cyclotomic_sqr(f4x, f2x);
            mul(f6x, f4x, f2x);
            pow_x(f6x2, f6x);
            cyclotomic_sqr(f12x2, f6x2);
            pow_x(f12x3, f12x2);
            // b = f^l1, a = f^l3, c = f^l2, d = f^l0.
            mul(b, f4x, f6x2);
            mul(b, b, f12x3);
            conj(t, f);
            mul(a, b, t);
            mul(c, b, f2x);
            mul(d, c, f);
            mul(d, d, f12x2);
            conj(t, f6x2);
            mul(d, d, t);
            frobenius(t, b, 1);
            mul(d, d, t);
            frobenius(t, c, 2);
            mul(d, d, t);
            frobenius(t, a, 3);
            mul(d, d, t);
            store(out, d);
        }
    }

    // f^((p^12 - 1)/r) exactly. BLS12: (p^4 - p^2 + 1)/r =
    // ((x - 1)^2 / 3)(x + p)(x^2 + p^2 - 1) + 1 (x = 1 mod 3, so
    // (x - 1)^2 / 3 = (x - 1) * ((x - 1)/3), whose second factor is dense).
    // BN: l3 = 1, l2 = 6x^2 + 1, l1 = -36x^3 - 18x^2 - 12x + 1,
    // l0 = -36x^3 - 30x^2 - 18x - 2, through f^x, f^(x^2), f^(x^3) and one
    // addition chain.
    static void final_exp_exact(limb *out, const limb *in) {
        fp12<C> f, t;
        easy_part(f, in);
        if constexpr (L::family == family::bls12) {
            // |(x - 1)/3|: (|x| + 1)/3 for x < 0, (x - 1)/3 for x > 0.
            constexpr naf64 third = make_wnaf4(L::x_negative ? (L::x_abs + 1) / 3
                                                             : (L::x_abs - 1) / 3);
            fp12<C> a, c;
            pow_x(a, f);
            conj(t, f);
            mul(a, a, t);  // f^(x - 1)
            cyclotomic_pow_w4(a, a, third);
            if constexpr (L::x_negative) conj(a, a);
            bls12_tail(c, a);
            mul(c, c, f);
            store(out, c);
        } else {
            fp12<C> fx, fx2, fx3, y0, y1, y2, y3, y4, y5, y6, t0, t1;
            pow_x(fx, f);
            pow_x(fx2, fx);
            pow_x(fx3, fx2);
            frobenius(y0, f, 1);
            frobenius(t, f, 2);
            mul(y0, y0, t);
            frobenius(t, f, 3);
            mul(y0, y0, t);
            conj(y1, f);
            frobenius(y2, fx2, 2);
            frobenius(y3, fx, 1);
            conj(y3, y3);
            frobenius(t, fx2, 1);
            mul(y4, fx, t);
            conj(y4, y4);
            conj(y5, fx2);
            frobenius(t, fx3, 1);
            mul(y6, fx3, t);
            conj(y6, y6);

            cyclotomic_sqr(t0, y6);
            mul(t0, t0, y4);
            mul(t0, t0, y5);
            mul(t1, y3, y5);
            mul(t1, t1, t0);
            mul(t0, t0, y2);
            cyclotomic_sqr(t1, t1);
            mul(t1, t1, t0);
            cyclotomic_sqr(t1, t1);
            mul(t0, t1, y1);
            mul(t1, t1, y0);
            cyclotomic_sqr(t0, t0);
            mul(t0, t0, t1);
            store(out, t0);
        }
    }
};

// The entry points of a curve, Curve<true> on CPUs with mulx/adcx/adox.
template <template <bool> class Curve, class L>
struct entries {
    template <class C>
    using driver = pairing_driver<C, L>;

    static void miller_loop(limb *f, const limb *P, const limb *Q, int n) {
        on_this_cpu<Curve>([&](auto c) { driver<decltype(c)>::miller_loop(f, P, Q, n); });
    }
    static void final_exp(limb *out, const limb *f) {
        on_this_cpu<Curve>([&](auto c) { driver<decltype(c)>::final_exp(out, f); });
    }
    static void final_exp_exact(limb *out, const limb *f) {
        on_this_cpu<Curve>([&](auto c) { driver<decltype(c)>::final_exp_exact(out, f); });
    }
    static void fp12_mul(limb *out, const limb *a, const limb *b) {
        on_this_cpu<Curve>([&](auto c) { stored_mul<decltype(c)>(out, a, b); });
    }
    static void fp12_sqr(limb *out, const limb *a) {
        on_this_cpu<Curve>([&](auto c) { stored_sqr<decltype(c)>(out, a); });
    }
    static void fp12_inv(limb *out, const limb *a) {
        on_this_cpu<Curve>([&](auto c) { stored_inv<decltype(c)>(out, a); });
    }
    static constexpr int line_limbs = driver<Curve<false>>::line_limbs;
    static void prepare_lines(limb *out, const limb *Q) {
        on_this_cpu<Curve>([&](auto c) { driver<decltype(c)>::prepare_lines(out, Q); });
    }
    static void miller_loop_prepared(limb *f, const limb *P, const limb *const *lines, int n) {
        on_this_cpu<Curve>([&](auto c) { driver<decltype(c)>::miller_loop_prepared(f, P, lines, n); });
    }
    static void prepare_lines_portable(limb *out, const limb *Q) { driver<Curve<false>>::prepare_lines(out, Q); }
    static void miller_loop_prepared_portable(limb *f, const limb *P, const limb *const *lines, int n) {
        driver<Curve<false>>::miller_loop_prepared(f, P, lines, n);
    }
    static void miller_loop_portable(limb *f, const limb *P, const limb *Q, int n) {
        driver<Curve<false>>::miller_loop(f, P, Q, n);
    }
    static void final_exp_portable(limb *out, const limb *f) {
        driver<Curve<false>>::final_exp(out, f);
    }
};

}  // namespace fast
}  // namespace vek
