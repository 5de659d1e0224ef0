// Short signatures from the pairing on y^2 = x^3 + x over a 512-bit field.
//
// A secret key is an integer x in [1, r); the public key is X = x*G for a
// fixed point G of prime order r. The signature of a message m is the
// single point S = x*H(m), and it is valid when e(S, G) = e(H(m), X), which
// holds for the genuine signer because e(x*H, G) = e(H, G)^x = e(H, x*G).
//
// Usage: short_signature MESSAGE...
// Signs the message (the arguments joined by blanks), verifies it, and shows
// that the same signature is rejected for a tampered message. Exit status 0
// when the genuine message verifies and the tampered one is rejected.
//
// H here is the curve's from_hash of the message bytes followed by the
// multiplication by the cofactor h; a deployed scheme would first pass the
// message through a cryptographic hash.
#include <cstdio>
#include <string>

#include <vek/pairing.h>
#include <vek/vek.h>

using namespace vek;

// The public parameters: r | q + 1 = h*r, the curve E over F_q, F_q(i) for
// the pairing's values, and G of order r.
struct sig_params {
    mpz_t q, r, h;
    field Fq, K;
    curve E;
    point G;
};

// H = h * from_hash(tag + bytes): a point of order r, or O with negligible
// odds. The tag keeps short inputs off small abscissas: the bytes are read
// as an integer, and the empty input would give x = 0, the point (0, 0) of
// order 2, whose multiple by h is O.
static void sig_hash(point *H, sig_params *sp, const std::string &bytes) {
    std::string tagged = "vek short signature:" + bytes;
    sp->E.from_hash(H, static_cast<int>(tagged.size()), tagged.data());
    sp->E.mul(H, sp->h, H);
}

// Parameter generation draws from the current source; the default
// deterministic one makes the parameters the same on every run.
static void sig_params_init(sig_params *sp, int rbits, int qbits) {
    mpz_inits(sp->q, sp->r, sp->h, nullptr);
    pairing_gen_supersingular(sp->q, sp->r, sp->h, rbits, qbits);
    field_init_fp(&sp->Fq, sp->q);
    element a, b;
    element_init(&a, &sp->Fq);
    element_init(&b, &sp->Fq);
    sp->Fq.set1(&a);
    sp->Fq.set0(&b);
    curve_init_cc_ab(&sp->E, &a, &b);
    element_clear(&a);
    element_clear(&b);
    field_init_fi(&sp->K, &sp->Fq);
    point_init(&sp->G, &sp->E);
    std::string seed = "short signature generator";
    for (sig_hash(&sp->G, sp, seed); sp->G.inf_flag; sig_hash(&sp->G, sp, seed)) seed += '+';
}

static void sig_params_clear(sig_params *sp) {
    point_clear(&sp->G);
    sp->E.curve_clear(&sp->E);
    field_clear(&sp->K);
    field_clear(&sp->Fq);
    mpz_clears(sp->q, sp->r, sp->h, nullptr);
}

// x = a secret in [1, r) from the current random source, X = x*G. The
// caller chooses an entropy source first (random_set_file).
static void sig_keygen(mpz_t x, point *X, sig_params *sp) {
    mpz_t limit;
    mpz_init(limit);
    mpz_sub_ui(limit, sp->r, 1);
    vek_mpz_random(x, limit);
    mpz_add_ui(x, x, 1);
    sp->E.mul(X, x, &sp->G);
    mpz_clear(limit);
}

// S = x * H(message).
static void sig_sign(point *S, sig_params *sp, mpz_t x, const std::string &message) {
    sig_hash(S, sp, message);
    sp->E.mul(S, x, S);
}

// Whether S signs message under X: e(S, G) = e(H(message), X). S and X come
// from outside, so they are checked to be points of order r first, which
// the pairing requires of its first argument.
static bool sig_verify(sig_params *sp, point *X, point *S, const std::string &message) {
    point H, T;
    point_init(&H, &sp->E);
    point_init(&T, &sp->E);
    sp->E.mul(&T, sp->r, S);
    bool ok = !S->inf_flag && T.inf_flag;
    sp->E.mul(&T, sp->r, X);
    ok = ok && !X->inf_flag && T.inf_flag;
    sig_hash(&H, sp, message);
    ok = ok && !H.inf_flag;
    if (ok) {
        element left, right;
        element_init(&left, &sp->K);
        element_init(&right, &sp->K);
        tate_pairing_supersingular(&left, S, &sp->G, sp->r);
        tate_pairing_supersingular(&right, &H, X, sp->r);
        ok = !sp->K.cmp(&left, &right);
        element_clear(&left);
        element_clear(&right);
    }
    point_clear(&H);
    point_clear(&T);
    return ok;
}

// The message with the lowest bit of its last byte flipped.
static std::string tampered(const std::string &message) {
    if (message.empty()) return "x";
    std::string t = message;
    t.back() = static_cast<char>(t.back() ^ 1);
    return t;
}

#ifndef SHORT_SIGNATURE_NO_MAIN
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MESSAGE...\n", argv[0]);
        return 2;
    }
    std::string message = argv[1];
    for (int i = 2; i < argc; i++) message += std::string(" ") + argv[i];

    sig_params sp;
    sig_params_init(&sp, 160, 512);
    gmp_printf("parameters: q of %zu bits, r of %zu bits, q + 1 = h*r\n",
               mpz_sizeinbase(sp.q, 2), mpz_sizeinbase(sp.r, 2));
    gmp_printf("r = %Zx\n", sp.r);

    // The secret must never come from the deterministic default source.
    random_set_file("/dev/urandom");
    mpz_t x;
    mpz_init(x);
    point X, S;
    point_init(&X, &sp.E);
    point_init(&S, &sp.E);
    sig_keygen(x, &X, &sp);
    sig_sign(&S, &sp, x, message);

    std::printf("public key X = ");
    point_out_str(stdout, 16, &X);
    std::printf("\nsignature S = ");
    point_out_str(stdout, 16, &S);
    std::printf("\n");

    std::string other = tampered(message);
    bool genuine = sig_verify(&sp, &X, &S, message);
    bool forged = sig_verify(&sp, &X, &S, other);
    std::printf("message: %s\n", message.c_str());
    std::printf("genuine message: %s\n", genuine ? "valid" : "INVALID");
    std::printf("tampered: %s\n", other.c_str());
    std::printf("tampered message: %s\n", forged ? "ACCEPTED" : "rejected");

    point_clear(&X);
    point_clear(&S);
    mpz_clear(x);
    sig_params_clear(&sp);
    return genuine && !forged ? 0 : 1;
}
#endif
