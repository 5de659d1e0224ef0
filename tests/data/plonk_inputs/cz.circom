pragma circom 2.0.0;
template CZ() {
    signal input a;
    signal input b;
    signal c;
    c <== a * b;
}
component main = CZ();
