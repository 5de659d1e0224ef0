pragma circom 2.0.0;
template C5() {
    signal input a;
    signal input b;
    signal input k[4];
    signal output c;
    signal t[4];
    t[0] <== a * k[0];
    t[1] <== t[0] * k[1];
    t[2] <== t[1] * k[2] + b;
    t[3] <== t[2] * k[3];
    c <== t[3] * a;
}
component main {public [k]} = C5();
