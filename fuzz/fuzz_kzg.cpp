// The KZG functions on fuzzed bytes: every call returns KZG_OK or one of
// the documented codes, a verifier's answer is 0 or 1 and 0 on any error,
// recovery refuses every set of cell indices that an independent check
// refuses, and a setup text that is not the full setup is refused with a
// message.
//
// Input: byte 0 picks the function (mod 4), the rest is its input: for
// verify_kzg_proof commitment, z, y and proof (48, 32, 32, 48 bytes, fewer
// at the end); for the cell check a cell index byte, commitment, proof and
// the cell (as long as what remains); for recovery a count byte and that
// many index bytes; for the settings the text itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_util.h"
#include "vek/kzg.h"

namespace {

vek::kzg_settings the_settings{nullptr};

vek::kzg_settings *settings() { return &the_settings; }

// KZG_ERR_MEMORY is the lowest of the documented codes.
bool known(int rc) { return rc <= 0 && rc >= vek::KZG_ERR_MEMORY; }

// The next n bytes (fewer at the end) as a byte string of their length.
vek::kzg_bytes take(const uint8_t *&p, const uint8_t *end, size_t n) {
    size_t k = std::min<size_t>(n, static_cast<size_t>(end - p));
    vek::kzg_bytes b{p, k};
    p += k;
    return b;
}

}  // namespace

// The setup loads once, before the first input: its checks and tables take
// longer under the sanitizers than one input may.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FUZZ_CHECK(vek::kzg_settings_init_file(&the_settings, VEK_KZG_SETUP) == vek::KZG_OK);
    vek::kzg_settings_set_threads(&the_settings, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vek;
    if (size < 1) return 0;
    const uint8_t *p = data + 1, *end = data + size;
    int ok = -1, rc;
    switch (data[0] % 4) {
    case 0: {
        kzg_bytes c = take(p, end, 48), z = take(p, end, 32), y = take(p, end, 32), pr = take(p, end, 48);
        rc = kzg_verify_kzg_proof(&ok, c.data, c.len, z.data, z.len, y.data, y.len, pr.data, pr.len, settings());
        FUZZ_CHECK(known(rc));
        FUZZ_CHECK(ok == 0 || ok == 1);
        FUZZ_CHECK(rc == KZG_OK || ok == 0);
        break;
    }
    case 1: {
        if (p == end) return 0;
        const std::uint64_t index = *p++;
        kzg_bytes c = take(p, end, 48), pr = take(p, end, 48), cell = take(p, end, KZG_BYTES_PER_CELL);
        rc = kzg_verify_cell_kzg_proof_batch(&ok, &c, 1, &index, 1, &cell, 1, &pr, 1, settings());
        FUZZ_CHECK(known(rc));
        FUZZ_CHECK(ok == 0 || ok == 1);
        FUZZ_CHECK(rc == KZG_OK || ok == 0);
        break;
    }
    case 2: {
        if (p == end) return 0;
        const size_t n = *p++;
        std::vector<std::uint64_t> idx;
        while (idx.size() < n && p < end) idx.push_back(*p++);
        // The recovery itself takes seconds under the sanitizers: only sets
        // that an independent check refuses are run, and must be refused.
        bool valid = idx.size() >= 64 && idx.size() <= 128;
        for (size_t i = 0; i < idx.size(); i++) valid = valid && idx[i] < 128 && (i == 0 || idx[i] > idx[i - 1]);
        if (valid) return 0;
        static const std::vector<unsigned char> zero_cell(KZG_BYTES_PER_CELL, 0);
        std::vector<kzg_bytes> cells(idx.size(), kzg_bytes{zero_cell.data(), zero_cell.size()});
        std::vector<unsigned char> out(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL),
            proofs(KZG_CELLS_PER_EXT_BLOB * 48);
        rc = kzg_recover_cells_and_kzg_proofs(out.data(), proofs.data(), idx.data(), idx.size(), cells.data(),
                                              cells.size(), settings());
        FUZZ_CHECK(known(rc));
        FUZZ_CHECK(rc != KZG_OK);
        break;
    }
    default: {
        kzg_settings s{nullptr};
        rc = kzg_settings_init_bytes(&s, p, static_cast<size_t>(end - p));
        // Nothing short of the whole setup loads.
        FUZZ_CHECK(rc == KZG_ERR_SETUP);
        FUZZ_CHECK(std::strlen(kzg_settings_error(&s)) > 0);
        kzg_settings_clear(&s);
        break;
    }
    }
    return 0;
}
