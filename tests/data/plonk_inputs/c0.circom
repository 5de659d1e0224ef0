pragma circom 2.0.0;
template C0() {
    signal input a;
    signal input b;
    signal output c;
    c <== a * b;
}
component main = C0();
