// The constants of the RFC 9380 suites for P-256, secp256k1 and BLS12-381
// G1/G2, as the RFC lists them, and the ones derived from them (sqrt_ratio's
// powers of Z, the psi endomorphism of G2), computed once with plain GMP.
#include "../internal/suites.h"


#include "vek/curve.h"

namespace vek {
namespace h2c {
namespace {

// c0 + c1*I as text (base 0 of mpz_set_str: "0x..." or decimal, a sign
// allowed); c1 null in F_p.
struct coeff {
    const char *c0;
    const char *c1;
};

// The isogeny maps: x = x_num/x_den, y = y' * y_num/y_den, coefficients from
// the constant term up; the denominators' leading 1 is not listed.
const coeff secp256k1_x_num[] = {
    {"0x8e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38daaaaa8c7", nullptr},
    {"0x7d3d4c80bc321d5b9f315cea7fd44c5d595d2fc0bf63b92dfff1044f17c6581", nullptr},
    {"0x534c328d23f234e6e2a413deca25caece4506144037c40314ecbd0b53d9dd262", nullptr},
    {"0x8e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38e38daaaaa88c", nullptr},
};
// Two listed coefficients stand for a quadratic: c0 + c1*x + x^2. Code that evaluates a
// denominator has to add the top power itself, of a degree equal to the listed length.
const coeff secp256k1_x_den[] = {
    {"0xd35771193d94918a9ca34ccbb7b640dd86cd409542f8487d9fe6b745781eb49b", nullptr},
    {"0xedadc6f64383dc1df7c4b2d51b54225406d36b641f5e41bbc52a56612a8c6d14", nullptr},
};
const coeff secp256k1_y_num[] = {
    {"0x4bda12f684bda12f684bda12f684bda12f684bda12f684bda12f684b8e38e23c", nullptr},
    {"0xc75e0c32d5cb7c0fa9d0a54b12a0a6d5647ab046d686da6fdffc90fc201d71a3", nullptr},
    {"0x29a6194691f91a73715209ef6512e576722830a201be2018a765e85a9ecee931", nullptr},
    {"0x2f684bda12f684bda12f684bda12f684bda12f684bda12f684bda12f38e38d84", nullptr},
};
// Three entries, so a cubic once the unlisted x^3 is added.
const coeff secp256k1_y_den[] = {
    {"0xfffffffffffffffffffffffffffffffffffffffffffffffffffffffefffff93b", nullptr},
    {"0x7a06534bb8bdb49fd5e9e6632722c2989467c1bfc8e8d978dfb425d2685c2573", nullptr},
    {"0x6484aa716545ca2cf3a70c3fa8fe337e0a3d21162f0d6299a7bf8192bfd2a76f", nullptr},
};
// Twelve entries, all listed: degree 11. A numerator has no implied leading 1, so its degree is
// its length minus one.
const coeff g1_x_num[] = {
    {"0x11a05f2b1e833340b809101dd99815856b303e88a2d7005ff2627b56cdb4e2c85610c2d5f2e62d6eaeac1662734649b7", nullptr},
    {"0x17294ed3e943ab2f0588bab22147a81c7c17e75b2f6a8417f565e33c70d1e86b4838f2a6f318c356e834eef1b3cb83bb", nullptr},
    {"0xd54005db97678ec1d1048c5d10a9a1bce032473295983e56878e501ec68e25c958c3e3d2a09729fe0179f9dac9edcb0", nullptr},
    {"0x1778e7166fcc6db74e0609d307e55412d7f5e4656a8dbf25f1b33289f1b330835336e25ce3107193c5b388641d9b6861", nullptr},
    {"0xe99726a3199f4436642b4b3e4118e5499db995a1257fb3f086eeb65982fac18985a286f301e77c451154ce9ac8895d9", nullptr},
    {"0x1630c3250d7313ff01d1201bf7a74ab5db3cb17dd952799b9ed3ab9097e68f90a0870d2dcae73d19cd13c1c66f652983", nullptr},
    {"0xd6ed6553fe44d296a3726c38ae652bfb11586264f0f8ce19008e218f9c86b2a8da25128c1052ecaddd7f225a139ed84", nullptr},
    {"0x17b81e7701abdbe2e8743884d1117e53356de5ab275b4db1a682c62ef0f2753339b7c8f8c8f475af9ccb5618e3f0c88e", nullptr},
    {"0x80d3cf1f9a78fc47b90b33563be990dc43b756ce79f5574a2c596c928c5d1de4fa295f296b74e956d71986a8497e317", nullptr},
    {"0x169b1f8e1bcfa7c42e0c37515d138f22dd2ecb803a0c5c99676314baf4bb1b7fa3190b2edc0327797f241067be390c9e", nullptr},
    {"0x10321da079ce07e272d8ec09d2565b0dfa7dccdde6787f96d50af36003b14866f69b771f8c285decca67df3f1605fb7b", nullptr},
    {"0x6e08c248e260e70bd1e962381edee3d31d79d7e22c837bc23c0bf1bc24c6b68c24b1b80b64d391fa9c8ba2e8ba2d229", nullptr},
};
// Ten entries plus the implied 1: degree 10, one less than the numerator of x.
const coeff g1_x_den[] = {
    {"0x8ca8d548cff19ae18b2e62f4bd3fa6f01d5ef4ba35b48ba9c9588617fc8ac62b558d681be343df8993cf9fa40d21b1c", nullptr},
    {"0x12561a5deb559c4348b4711298e536367041e8ca0cf0800c0126c2588c48bf5713daa8846cb026e9e5c8276ec82b3bff", nullptr},
    {"0xb2962fe57a3225e8137e629bff2991f6f89416f5a718cd1fca64e00b11aceacd6a3d0967c94fedcfcc239ba5cb83e19", nullptr},
    {"0x3425581a58ae2fec83aafef7c40eb545b08243f16b1655154cca8abc28d6fd04976d5243eecf5c4130de8938dc62cd8", nullptr},
    {"0x13a8e162022914a80a6f1d5f43e7a07dffdfc759a12062bb8d6b44e833b306da9bd29ba81f35781d539d395b3532a21e", nullptr},
    {"0xe7355f8e4e667b955390f7f0506c6e9395735e9ce9cad4d0a43bcef24b8982f7400d24bc4228f11c02df9a29f6304a5", nullptr},
    {"0x772caacf16936190f3e0c63e0596721570f5799af53a1894e2e073062aede9cea73b3538f0de06cec2574496ee84a3a", nullptr},
    {"0x14a7ac2a9d64a8b230b3f5b074cf01996e7f63c21bca68a81996e1cdf9822c580fa5b9489d11e2d311f7d99bbdcc5a5e", nullptr},
    {"0xa10ecf6ada54f825e920b3dafc7a3cce07f8d1d7161366b74100da67f39883503826692abba43704776ec3a79a1d641", nullptr},
    {"0x95fc13ab9e92ad4476d6e3eb3a56680f682b4ee96f7d03776df533978f31c1593174e4b4b7865002d6384d168ecdd0a", nullptr},
};
const coeff g1_y_num[] = {
    {"0x90d97c81ba24ee0259d1f094980dcfa11ad138e48a869522b52af6c956543d3cd0c7aee9b3ba3c2be9845719707bb33", nullptr},
    {"0x134996a104ee5811d51036d776fb46831223e96c254f383d0f906343eb67ad34d6c56711962fa8bfe097e75a2e41c696", nullptr},
    {"0xcc786baa966e66f4a384c86a3b49942552e2d658a31ce2c344be4b91400da7d26d521628b00523b8dfe240c72de1f6", nullptr},
    {"0x1f86376e8981c217898751ad8746757d42aa7b90eeb791c09e4a3ec03251cf9de405aba9ec61deca6355c77b0e5f4cb", nullptr},
    {"0x8cc03fdefe0ff135caf4fe2a21529c4195536fbe3ce50b879833fd221351adc2ee7f8dc099040a841b6daecf2e8fedb", nullptr},
    {"0x16603fca40634b6a2211e11db8f0a6a074a7d0d4afadb7bd76505c3d3ad5544e203f6326c95a807299b23ab13633a5f0", nullptr},
    {"0x4ab0b9bcfac1bbcb2c977d027796b3ce75bb8ca2be184cb5231413c4d634f3747a87ac2460f415ec961f8855fe9d6f2", nullptr},
    {"0x987c8d5333ab86fde9926bd2ca6c674170a05bfe3bdd81ffd038da6c26c842642f64550fedfe935a15e4ca31870fb29", nullptr},
    {"0x9fc4018bd96684be88c9e221e4da1bb8f3abd16679dc26c1e8b6e6a1f20cabe69d65201c78607a360370e577bdba587", nullptr},
    {"0xe1bba7a1186bdb5223abde7ada14a23c42a0ca7915af6fe06985e7ed1e4d43b9b3f7055dd4eba6f2bafaaebca731c30", nullptr},
    {"0x19713e47937cd1be0dfd0b8f1d43fb93cd2fcbcb6caf493fd1183e416389e61031bf3a5cce3fbafce813711ad011c132", nullptr},
    {"0x18b46a908f36f6deb918c143fed2edcc523559b8aaf0c2462e6bfe7f911f643249d9cdf41b44d606ce07c8a4d0074d8e", nullptr},
    {"0xb182cac101b9399d155096004f53f447aa7b12a3426b08ec02710e807b4633f06c851c1919211f20d4c04f00b971ef8", nullptr},
    {"0x245a394ad1eca9b72fc00ae7be315dc757b3b080d4c158013e6632d3c40659cc6cf90ad1c232a6442d9d3f5db980133", nullptr},
    {"0x5c129645e44cf1102a159f748c4a3fc5e673d81d7e86568d9ab0f5d396a7ce46ba1049b6579afb7866b1e715475224b", nullptr},
    {"0x15e6be4e990f03ce4ea50b3b42df2eb5cb181d8f84965a3957add4fa95af01b2b665027efec01c7704b456be69c8b604", nullptr},
};
// Fifteen entries plus the implied 1: degree 15, the same as y_num, which lists all of its
// sixteen.
const coeff g1_y_den[] = {
    {"0x16112c4c3a9c98b252181140fad0eae9601a6de578980be6eec3232b5be72e7a07f3688ef60c206d01479253b03663c1", nullptr},
    {"0x1962d75c2381201e1a0cbd6c43c348b885c84ff731c4d59ca4a10356f453e01f78a4260763529e3532f6102c2e49a03d", nullptr},
    {"0x58df3306640da276faaae7d6e8eb15778c4855551ae7f310c35a5dd279cd2eca6757cd636f96f891e2538b53dbf67f2", nullptr},
    {"0x16b7d288798e5395f20d23bf89edb4d1d115c5dbddbcd30e123da489e726af41727364f2c28297ada8d26d98445f5416", nullptr},
    {"0xbe0e079545f43e4b00cc912f8228ddcc6d19c9f0f69bbb0542eda0fc9dec916a20b15dc0fd2ededda39142311a5001d", nullptr},
    {"0x8d9e5297186db2d9fb266eaac783182b70152c65550d881c5ecd87b6f0f5a6449f38db9dfa9cce202c6477faaf9b7ac", nullptr},
    {"0x166007c08a99db2fc3ba8734ace9824b5eecfdfa8d0cf8ef5dd365bc400a0051d5fa9c01a58b1fb93d1a1399126a775c", nullptr},
    {"0x16a3ef08be3ea7ea03bcddfabba6ff6ee5a4375efa1f4fd7feb34fd206357132b920f5b00801dee460ee415a15812ed9", nullptr},
    {"0x1866c8ed336c61231a1be54fd1d74cc4f9fb0ce4c6af5920abc5750c4bf39b4852cfe2f7bb9248836b233d9d55535d4a", nullptr},
    {"0x167a55cda70a6e1cea820597d94a84903216f763e13d87bb5308592e7ea7d4fbc7385ea3d529b35e346ef48bb8913f55", nullptr},
    {"0x4d2f259eea405bd48f010a01ad2911d9c6dd039bb61a6290e591b36e636a5c871a5c29f4f83060400f8b49cba8f6aa8", nullptr},
    {"0xaccbb67481d033ff5852c1e48c50c477f94ff8aefce42d28c0f9a88cea7913516f968986f7ebbea9684b529e2561092", nullptr},
    {"0xad6b9514c767fe3c3613144b45f1496543346d98adf02267d5ceef9a00d9b8693000763e3b90ac11e99b138573345cc", nullptr},
    {"0x2660400eb2e4f3b628bdd0d53cd76f2bf565b94e72927c1cb748df27942480e420517bd8714cc80d1fadc1326ed06f7", nullptr},
    {"0xe0fa1d816ddc03e6b24255e0d7819c171c40f65e273b853324efcd6356caa205ca2f570f13497804415473a1d634b8f", nullptr},
};
const coeff g2_x_num[] = {
    {"0x5c759507e8e333ebb5b7a9a47d7ed8532c52d39fd3a042a88b58423c50ae15d5c2638e343d9c71c6238aaaaaaaa97d6",
     "0x5c759507e8e333ebb5b7a9a47d7ed8532c52d39fd3a042a88b58423c50ae15d5c2638e343d9c71c6238aaaaaaaa97d6"},
    {"0",
     "0x11560bf17baa99bc32126fced787c88f984f87adf7ae0c7f9a208c6b4f20a4181472aaa9cb8d555526a9ffffffffc71a"},
    {"0x11560bf17baa99bc32126fced787c88f984f87adf7ae0c7f9a208c6b4f20a4181472aaa9cb8d555526a9ffffffffc71e",
     "0x8ab05f8bdd54cde190937e76bc3e447cc27c3d6fbd7063fcd104635a790520c0a395554e5c6aaaa9354ffffffffe38d"},
    {"0x171d6541fa38ccfaed6dea691f5fb614cb14b4e7f4e810aa22d6108f142b85757098e38d0f671c7188e2aaaaaaaa5ed1", nullptr},
};
// Small negative numbers appear here as p minus the number: 0x...aa63 is p - 72 and 0x...aa9f is p
// - 12, so the polynomial is x^2 + (12 - 12*I)*x - 72*I.
const coeff g2_x_den[] = {
    {"0",
     "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaa63"},
    {"0xc",
     "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaa9f"},
};
const coeff g2_y_num[] = {
    {"0x1530477c7ab4113b59a4c18b076d11930f7da5d4a07f649bf54439d87d27e500fc8c25ebf8c92f6812cfc71c71c6d706",
     "0x1530477c7ab4113b59a4c18b076d11930f7da5d4a07f649bf54439d87d27e500fc8c25ebf8c92f6812cfc71c71c6d706"},
    {"0",
     "0x5c759507e8e333ebb5b7a9a47d7ed8532c52d39fd3a042a88b58423c50ae15d5c2638e343d9c71c6238aaaaaaaa97be"},
    {"0x11560bf17baa99bc32126fced787c88f984f87adf7ae0c7f9a208c6b4f20a4181472aaa9cb8d555526a9ffffffffc71c",
     "0x8ab05f8bdd54cde190937e76bc3e447cc27c3d6fbd7063fcd104635a790520c0a395554e5c6aaaa9354ffffffffe38f"},
    {"0x124c9ad43b6cf79bfbf7043de3811ad0761b0f37a1e26286b0e977c69aa274524e79097a56dc4bd9e1b371c71c718b10", nullptr},
};
const coeff g2_y_den[] = {
    {"0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffa8fb",
     "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffa8fb"},
    {"0",
     "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffa9d3"},
    {"0x12",
     "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaa99"},
};

// One suite as text, the input of build(). The strings and coefficient arrays are static, so the
// pointers stay valid for the whole run.
struct suite_text {
    int kind;
    // Extension degree: coordinates lie in F_q with q = p^m. 1 selects F_p, 2 selects F_p(I).
    int m;
    const char *p;
    // Where an isogeny is given, A and B belong to the curve y'^2 = x'^3 + A*x' + B the isogeny
    // starts from, not to the target curve; secp256k1 itself has A = 0.
    coeff Z, A, B;
    // In the order x_num, x_den, y_num, y_den, which build() copies by index; null with length 0
    // for a suite without an isogeny.
    const coeff *iso[4];
    int iso_len[4];
    // The scalar that clears the cofactor; 1 where the curve group already has prime order.
    const char *h_eff;
};

// Pastes the prefix onto the four array names. The order here and in ISO_LEN must stay the same,
// or a length would be paired with the wrong array.
#define ISO(name) {name##_x_num, name##_x_den, name##_y_num, name##_y_den}
// sizeof counts the entries only because the names are real arrays here; applied to the pointers
// in suite_text::iso it would give a wrong count.
#define ISO_LEN(name)                                                        \
    {sizeof(name##_x_num) / sizeof(coeff), sizeof(name##_x_den) / sizeof(coeff), \
     sizeof(name##_y_num) / sizeof(coeff), sizeof(name##_y_den) / sizeof(coeff)}

const char bls_p[] =
    "0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";

// Adding an entry is enough to extend the table, as suite_table takes its size from this array.
// Fields must be named in the order suite_text declares them.
const suite_text texts[] = {
    {.kind = CURVE_GROUP_P256,
     .m = 1,
     .p = "0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
     .Z = {"-10", nullptr},
     .A = {"-3", nullptr},
     .B = {"0x5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b", nullptr},
     .iso = {nullptr, nullptr, nullptr, nullptr},
     .iso_len = {0, 0, 0, 0},
     .h_eff = "1"},
    {.kind = CURVE_GROUP_SECP256K1,
     .m = 1,
     .p = "0xfffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
     .Z = {"-11", nullptr},
     .A = {"0x3f8731abdd661adca08a5558f0f5d272e953d363cb6f0e5d405447c01a444533", nullptr},
     .B = {"1771", nullptr},
     .iso = ISO(secp256k1),
     .iso_len = ISO_LEN(secp256k1),
     .h_eff = "1"},
    {.kind = CURVE_GROUP_BLS12_381_G1,
     .m = 1,
     .p = bls_p,
     .Z = {"11", nullptr},
     .A = {"0x144698a3b8e9433d693a02c96d4982b0ea985383ee66a8d8e8981aefd881ac98936f8da0e0f97f5cf428082d584c1d",
           nullptr},
     .B = {"0x12e2908d11688030018b12e8753eee3b2016c1f0f24f4070a0b9c14fcef35ef55a23215a316ceaa5d1cc48e98e172be0",
           nullptr},
     .iso = ISO(g1),
     .iso_len = ISO_LEN(g1),
     .h_eff = "0xd201000000010001"},
    {.kind = CURVE_GROUP_BLS12_381_G2,
     .m = 2,
     .p = bls_p,
     .Z = {"-2", "-1"},
     .A = {"0", "240"},
     .B = {"1012", "1012"},
     .iso = ISO(g2),
     .iso_len = ISO_LEN(g2),
     .h_eff = "0xbc69f08f2ee75b3584c6a0ea91b352888e2a8e9145ad7689986ff031508ffe1329c2f178731db956d82bf015d1212b02ec0ec69d7477c1ae954cbc06689f6a359894c0adebbf6b4e8020005aaa95551"},
};

#undef ISO
#undef ISO_LEN

// Parses t into c, with both parts reduced to 0..p-1. A missing c1 becomes zero, so an F_p
// constant is also a valid element of F_p(I).
void set_text(fconst &c, const coeff &t, mpz_t p) {
    mpz_set_str(c.c0, t.c0, 0);
    // mpz_mod never returns a negative number, so the text "-10" ends up as p - 10.
    mpz_mod(c.c0, c.c0, p);
    if (t.c1) {
        mpz_set_str(c.c1, t.c1, 0);
        mpz_mod(c.c1, c.c1, p);
    } else {
        mpz_set_ui(c.c1, 0);
    }
}

// r = x*y in F_p(I), I^2 = -1, on plain integers; r may be x or y.
void fp2_mul(fconst &r, const fconst &x, const fconst &y, mpz_t p) {
    // Both parts are finished in s and t before r is written; this is what lets r be x or y.
    mpz_t s, t;
    mpz_init(s);
    mpz_init(t);
    mpz_mul(s, x.c0, y.c0);
    // The minus comes from I^2 = -1, and s may go below zero until mpz_mod brings it back. For (1
    // + I)^2, s = 1 - 1 = 0 and t = 1 + 1 = 2, giving 2*I.
    mpz_submul(s, x.c1, y.c1);
    mpz_mul(t, x.c0, y.c1);
    mpz_addmul(t, x.c1, y.c0);
    mpz_mod(r.c0, s, p);
    mpz_mod(r.c1, t, p);
    mpz_clear(s);
    mpz_clear(t);
}

// r = x^n for n >= 0; r may not be x.
void fp2_pow(fconst &r, const fconst &x, mpz_t n, mpz_t p) {
    // Starting from 1 overwrites r at once, which is why it may not share storage with x.
    mpz_set_ui(r.c0, 1);
    mpz_set_ui(r.c1, 0);
    // Square and multiply from the top bit down. For n = 5, binary 101, r goes 1, x, x^2, then
    // x^4*x = x^5. mpz_sizeinbase gives 1 for n = 0, so a single round squares 1 and the result
    // stays 1. The index is signed so that i >= 0 can end the loop.
    for (long i = static_cast<long>(mpz_sizeinbase(n, 2)) - 1; i >= 0; i--) {
        fp2_mul(r, r, r, p);
        if (mpz_tstbit(n, static_cast<mp_bitcnt_t>(i))) fp2_mul(r, r, x, p);
    }
}

// r = 1/x = conj(x)/(c0^2 + c1^2), x nonzero; r may be x.
void fp2_inv(fconst &r, const fconst &x, mpz_t p) {
    mpz_t n;
    mpz_init(n);
    // n becomes the norm c0^2 + c1^2, an element of F_p. With p = 3 mod 4, as for BLS12-381, -1 is
    // not a square, so the norm is zero only for x = 0 and the inverse below exists.
    mpz_mul(n, x.c0, x.c0);
    mpz_addmul(n, x.c1, x.c1);
    mpz_invert(n, n, p);
    // Each part of r depends only on n and the same part of x, so working in place is fine once n
    // is known.
    mpz_mul(r.c0, x.c0, n);
    mpz_mod(r.c0, r.c0, p);
    // The conjugate's sign makes this negative or zero; the mpz_mod after the product returns it
    // to 0..p-1.
    mpz_neg(r.c1, x.c1);
    mpz_mul(r.c1, r.c1, n);
    mpz_mod(r.c1, r.c1, p);
    mpz_clear(n);
}

// c = z^n in F_p or F_p(I).
void power(fconst &c, const fconst &z, mpz_t n, const suite &s) {
    mpz_t p;
    // s is const while fp2_pow takes a plain mpz_t, hence the local copy of p.
    mpz_init_set(p, s.p);
    if (s.m == 1) {
        mpz_powm(c.c0, z.c0, n, p);
        mpz_set_ui(c.c1, 0);
    } else {
        fp2_pow(c, z, n, p);
    }
    mpz_clear(p);
}

// c = 1/base^((p - 1)/d) in F_p(I).
void inverse_power(fconst &c, unsigned long b0, unsigned long b1, unsigned long d,
                   mpz_t p) {
    fconst x;
    mpz_set_ui(x.c0, b0);
    mpz_set_ui(x.c1, b1);
    mpz_t e;
    mpz_init(e);
    mpz_sub_ui(e, p, 1);
    mpz_divexact_ui(e, e, d);
    // The power goes to c and not back into x, as fp2_pow requires; fp2_inv may then work in
    // place.
    fp2_pow(c, x, e, p);
    fp2_inv(c, c, p);
    mpz_clear(e);
}

// Fills an already constructed suite. The order matters: p comes before everything reduced by it,
// q before the square root constants, and Z, m and p before the calls of power().
void build(suite &s, const suite_text &t) {
    s.kind = t.kind;
    s.m = t.m;
    mpz_set_str(s.p, t.p, 0);
    mpz_pow_ui(s.q, s.p, static_cast<unsigned long>(t.m));
    // L = ceil((ceil(log2 p) + k)/8) with k = 128.
    s.L = (mpz_sizeinbase(s.p, 2) + 128 + 7) / 8;
    set_text(s.Z, t.Z, s.p);
    set_text(s.A, t.A, s.p);
    set_text(s.B, t.B, s.p);
    // Zero lengths skip the inner loop, so the null pointers of a suite without an isogeny are not
    // read. The longest list here has 16 coefficients, which s.iso[i] must have room for.
    for (int i = 0; i < 4; i++) {
        s.iso_len[i] = t.iso_len[i];
        for (int j = 0; j < t.iso_len[i]; j++) set_text(s.iso[i][j], t.iso[i][j], s.p);
    }
    mpz_set_str(s.h_eff, t.h_eff, 0);

    mpz_t c2, e;
    mpz_init(c2);
    mpz_init(e);
    mpz_sub_ui(c2, s.q, 1);
    // The lowest set bit of q - 1 tells how often 2 divides it: c1 is 1 for the three suites over
    // F_p and 3 for G2, where q = p^2.
    s.c1 = mpz_scan1(c2, 0);
    // c2 = (q - 1)/2^c1 is now odd, so both c2 - 1 and c2 + 1 can be halved exactly below.
    mpz_fdiv_q_2exp(c2, c2, s.c1);
    mpz_sub_ui(s.c3, c2, 1);
    mpz_fdiv_q_2exp(s.c3, s.c3, 1);
    // c4 = 2^c1 - 1 and c5 = 2^(c1 - 1): 1 and 1 for c1 = 1, 7 and 4 for c1 = 3. q is odd, so c1
    // is at least 1 and the shift by c1 - 1 cannot wrap.
    mpz_set_ui(s.c4, 1);
    mpz_mul_2exp(s.c4, s.c4, s.c1);
    mpz_sub_ui(s.c4, s.c4, 1);
    mpz_set_ui(s.c5, 1);
    mpz_mul_2exp(s.c5, s.c5, s.c1 - 1);
    // c6 = Z^c2, and below c7 = Z^((c2 + 1)/2). These are the costly steps of build().
    power(s.c6, s.Z, c2, s);
    mpz_add_ui(e, c2, 1);
    mpz_fdiv_q_2exp(e, e, 1);
    power(s.c7, s.Z, e, s);
    // Exponents for inversion by Fermat: x^(q-1) = 1 for nonzero x in F_q, so x^(q-2) = 1/x, and
    // likewise with p in F_p.
    mpz_sub_ui(s.q_minus_2, s.q, 2);
    mpz_sub_ui(s.p_minus_2, s.p, 2);
    mpz_clear(c2);
    mpz_clear(e);

    if (t.kind == CURVE_GROUP_BLS12_381_G2) {
        inverse_power(s.psi_x, 1, 1, 3, s.p);
        inverse_power(s.psi_y, 1, 1, 2, s.p);
        inverse_power(s.psi2_x, 2, 0, 3, s.p);
        // Kept as a signed integer, not reduced mod p, because it serves as a scalar. The G1
        // suite's h_eff is 1 - bls_x = 0xd201000000010001.
        mpz_set_str(s.bls_x, "-0xd201000000010000", 0);
    }
}

// Holds the suites in the order of texts. Each element's own constructor runs before the body
// below, so build() gets GMP numbers that are already initialized.
struct suite_table {
    suite suites[sizeof(texts) / sizeof(texts[0])];
    suite_table() {
        for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); i++) build(suites[i], texts[i]);
    }
};

}  // namespace

// GMP numbers must be initialized before any mpz_set; mpz_init also sets them to 0, the value
// bls_x keeps in suites other than G2. The fconst members are not touched here and rely on their
// own constructor.
suite::suite() {
    mpz_init(p);
    mpz_init(q);
    mpz_init(h_eff);
    mpz_init(c3);
    mpz_init(c4);
    mpz_init(c5);
    mpz_init(q_minus_2);
    mpz_init(p_minus_2);
    mpz_init(bls_x);
    // Zero lengths mean no isogeny until build() says otherwise.
    for (int &n : iso_len) n = 0;
}

// Must clear exactly what the constructor initialized: a new mpz_t member needs a line in both.
suite::~suite() {
    mpz_clear(p);
    mpz_clear(q);
    mpz_clear(h_eff);
    mpz_clear(c3);
    mpz_clear(c4);
    mpz_clear(c5);
    mpz_clear(q_minus_2);
    mpz_clear(p_minus_2);
    mpz_clear(bls_x);
}

// The result points into a static table that lives until the program exits, so callers must not
// free it. The first call pays for building every suite, whichever kind is asked for.
const suite *suite_for_kind(int kind) {
    // Built on first use; C++ makes the construction thread-safe.
    static const suite_table table;
    for (const suite &s : table.suites)
        if (s.kind == kind) return &s;
    // An unknown kind gives null, which the caller has to check.
    return nullptr;
}

}  // namespace h2c
}  // namespace vek
