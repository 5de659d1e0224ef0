// BLS signatures on BLS12-381: three signers, one aggregate signature.
//
// Each signer has a key pair (keys from the operating system's entropy);
// their three signatures on three messages aggregate into one, which
// verifies against the three keys and messages together, and fails as soon
// as one message is changed.
#include <iostream>
#include <string>
#include <vector>

#include <vek/vek.hpp>

int main() {
    namespace bls = vek::bls;
    std::vector<std::string> msgs = {"pay alice 5", "pay bob 7", "pay carol 9"};
    std::vector<vek::Bytes> pks, sigs;
    for (const std::string &m : msgs) {
        vek::Bytes sk = bls::keygen();
        pks.push_back(bls::sk_to_pk(sk));
        sigs.push_back(bls::sign(sk, m));
    }
    vek::Bytes agg = bls::aggregate(sigs);
    bool genuine = bls::aggregate_verify(pks, msgs, agg);
    msgs[1] = "pay bob 70";
    bool tampered = bls::aggregate_verify(pks, msgs, agg);
    std::cout << "aggregate of 3 signatures (" << agg.size() << " bytes): "
              << (genuine ? "valid" : "INVALID") << "\n";
    std::cout << "with one message tampered: " << (tampered ? "ACCEPTED" : "rejected") << "\n";
    return genuine && !tampered ? 0 : 1;
}
