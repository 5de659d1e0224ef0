// Tate pairings on y^2 = x^3 + x + 6 over F_19 and over F_19^2 = F_19(i),
// computed with Miller's algorithm.
#include <cstdio>

#include "miller.h"
#include "vek/vek.h"

using namespace vek;

// A value line is a printf label, then the value in decimal written by one
// of these, which also end the line.
static void end_line(point *p) {
    point_out_str(stdout, 0, p);
    putchar('\n');
}

static void end_line(element *e) {
    e->field->out_str(stdout, 0, e);
    putchar('\n');
}

int main() {
    mpz_t q, z;
    field Fq, K;
    element a, b, c;
    curve E, E2;
    point P, Q, R, P2, Q2, R2;

    mpz_init(q); mpz_init(z);
    mpz_set_ui(q, 19);
    field_init_fp(&Fq, q);
    element_init(&a, &Fq); element_init(&b, &Fq);
    Fq.set_si(&a, 1);
    Fq.set_si(&b, 6);
    curve_init_cc_ab(&E, &a, &b);
    point_init(&P, &E); point_init(&Q, &E); point_init(&R, &E);

    puts("Y^2 = X^3 + X + 6 over F_19");
    Fq.set0(&a);
    E.from_x(&R, &a);  // R = (0, 5), of order 18
    for (int i = 1; i <= 18; i++) {
        mpz_set_si(z, i);
        E.mul(&Q, z, &R);
        printf("%dR = ", i);
        end_line(&Q);
    }

    // e_n(P, Q) = f_P(Q + R) / f_P(R) raised to (19 - 1) / n: Q is represented
    // by the divisor (Q + R) - (R).
    mpz_set_ui(z, 6);
    E.mul(&P, z, &R);  // order 3
    printf("P = ");
    end_line(&P);
    for (int j = 1; j <= 3; j++) {
        mpz_set_si(z, j);
        E.mul(&Q, z, &R);
        mpz_t e;
        mpz_init_set_ui(e, 6);  // (19 - 1) / 3
        point S;
        point_init(&S, &E);
        E.add(&S, &Q, &R);
        miller(&a, &P, &S.x, &S.y, &R.x, &R.y, 3);
        Fq.pow_mpz(&a, &a, e);
        point_clear(&S); mpz_clear(e);
        printf("e_3(P,%dR) = ", j);
        end_line(&a);
    }

    E.dbl(&P, &R);  // order 9
    printf("P = ");
    end_line(&P);
    for (int k = 1; k <= 9; k++) {
        mpz_set_si(z, k);
        E.mul(&Q, z, &P);
        point S;
        point_init(&S, &E);
        E.add(&S, &Q, &R);
        miller(&a, &P, &S.x, &S.y, &R.x, &R.y, 9);
        Fq.square(&a, &a);  // (19 - 1) / 9 = 2
        point_clear(&S);
        printf("e_9(P,%dP) = ", k);
        end_line(&a);
    }

    // Over F_19^2 the first argument P2 is the divisor (P2 + R2) - (R2) for a
    // random R2; the second, mP2, is (mP2 + P2) - (P2), or (P2) - (2P2) when
    // mP2 = -P2.
    puts("moving to F_19^2");
    field_init_fi(&K, &Fq);
    cc_init_map_curve(&E2, &E, &K, element_field_to_fi);
    point_init(&P2, &E2); point_init(&Q2, &E2); point_init(&R2, &E2);
    element_init(&c, &K);
    K.set0(&c);
    E2.from_x(&P2, &c);
    E2.random(&R2);
    printf("P = ");
    end_line(&P2);
    for (int m = 1; m <= 18; m++) {
        mpz_set_si(z, m);
        E2.mul(&Q2, z, &P2);
        point T1, T2;
        point_init(&T1, &E2); point_init(&T2, &E2);
        element d;
        element_init(&d, &K);
        mpz_t e;
        mpz_init_set_ui(e, 20);  // (19^2 - 1) / 18
        E2.add(&T1, &P2, &R2);
        E2.add(&T2, &Q2, &P2);
        if (!T2.inf_flag) {
            miller(&c, &T1, &T2.x, &T2.y, &P2.x, &P2.y, 18);
            miller(&d, &R2, &T2.x, &T2.y, &P2.x, &P2.y, 18);
        } else {
            point T3;
            point_init(&T3, &E2);
            E2.dbl(&T3, &P2);
            miller(&c, &T1, &P2.x, &P2.y, &T3.x, &T3.y, 18);
            miller(&d, &R2, &P2.x, &P2.y, &T3.x, &T3.y, 18);
            point_clear(&T3);
        }
        point_clear(&T1); point_clear(&T2);
        K.invert(&d, &d);
        K.mul(&c, &c, &d);
        K.pow_mpz(&c, &c, e);
        element_clear(&d); mpz_clear(e);
        printf("e_18(P,%dP) = ", m);
        end_line(&c);
    }
    point_clear(&P2); point_clear(&Q2); point_clear(&R2);
    element_clear(&c);
    E2.curve_clear(&E2);
    field_clear(&K);

    E.curve_clear(&E);
    element_clear(&a); element_clear(&b);
    point_clear(&P); point_clear(&Q); point_clear(&R);
    field_clear(&Fq);
    mpz_clear(q); mpz_clear(z);
    return 0;
}
