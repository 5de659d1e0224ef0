// The random sources: the deterministic default, the file source with its
// rejection sampling over known bytes, its failures, and push/pop.
#include <gmp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vek/random.h"

using namespace vek;

namespace {

// A file of the given bytes that disappears with the test.
class byte_file {
public:
    explicit byte_file(const std::vector<unsigned char> &bytes) {
        char name[] = "/tmp/vek_random_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (!bytes.empty()) EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        close(fd);
        path_ = name;
    }
    ~byte_file() { unlink(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

std::string hex(const std::vector<unsigned char> &bytes) {
    std::string s;
    char buf[4];
    for (unsigned char b : bytes) {
        snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    return s;
}

// A source that sets z to the value carried in data.
void constant_source(mpz_t z, mpz_t, void *data) {
    mpz_set_ui(z, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
}

void *tag(unsigned long v) { return reinterpret_cast<void *>(static_cast<uintptr_t>(v)); }

unsigned long draw(unsigned long limit) {
    mpz_t z, l;
    mpz_init_set_ui(z, 999999);
    mpz_init_set_ui(l, limit);
    vek_mpz_random(z, l);
    unsigned long v = mpz_get_ui(z);
    mpz_clear(z);
    mpz_clear(l);
    return v;
}

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override { random_set_deterministic(); }
};

}  // namespace

TEST_F(RandomTest, FileSourceRejectsBlocksAtOrAboveTheLimit) {
    const struct {
        unsigned long limit;
        std::vector<unsigned char> bytes;
        unsigned long want;
    } cases[] = {
        // limit 1: one byte, its lowest bit, until that bit is 0.
        {1, {0x03, 0xFF, 0x02, 0x01}, 0},
        // limit 255: whole bytes; 255 is rejected.
        {255, {0xFF, 0xFF, 0xFE}, 254},
        {255, {0x00}, 0},
        // limit 256: nine bits in two big-endian bytes; 256..511 rejected.
        {256, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0xFF}, 255},
        {256, {0xFE, 0xAB}, 171},
        // limit 19: five bits of a byte; 0x33 & 31 = 19 is rejected.
        {19, {0x33, 0xF2}, 18},
        {19, {0xFF, 0x5F, 0x20}, 0},
    };
    for (const auto &c : cases) {
        byte_file file(c.bytes);
        random_set_file(file.path());
        EXPECT_EQ(draw(c.limit), c.want) << "limit " << c.limit << ", bytes " << hex(c.bytes);
        // Every draw reads the file from its start again.
        EXPECT_EQ(draw(c.limit), c.want) << "second draw, limit " << c.limit;
    }
}

TEST_F(RandomTest, FileSourceReadsAMultiLimbValueMostSignificantByteFirst) {
    // 2^64 + 13 has 65 bits: nine bytes, the first reduced to its lowest bit.
    byte_file file({0xFE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    mpz_t z, limit;
    mpz_init(z);
    mpz_init_set_str(limit, "18446744073709551629", 10);
    file_mpz_random(z, limit, const_cast<char *>(file.path()));
    EXPECT_EQ(mpz_get_ui(z), 0x0102030405060708ul);
    EXPECT_TRUE(mpz_fits_ulong_p(z));
    mpz_clear(z);
    mpz_clear(limit);
}

TEST_F(RandomTest, FileSourceFailuresStopTheProcessNamingTheFile) {
    // Forked children see the parent's files; the parent removes them.
    GTEST_FLAG_SET(death_test_style, "fast");
    byte_file empty({});
    byte_file one_byte({0x07});
    byte_file all_rejected({0xFF, 0xFF});
    const struct {
        std::string path;
        unsigned long limit;
        std::string message;
    } cases[] = {
        {"/nonexistent/vek-random", 19, "cannot open /nonexistent/vek-random: No such file or directory"},
        {empty.path(), 19, "short read from " + std::string(empty.path()) + ": end of file"},
        // Two bytes are asked for, one is there.
        {one_byte.path(), 256, "short read from " + std::string(one_byte.path()) + ": end of file"},
        // Rejection runs off the end instead of looping for ever.
        {all_rejected.path(), 255,
         "short read from " + std::string(all_rejected.path()) + ": end of file"},
        {"/", 19, "short read from /: Is a directory"},
    };
    for (const auto &c : cases) {
        mpz_t z, limit;
        mpz_init(z);
        mpz_init_set_ui(limit, c.limit);
        EXPECT_DEATH(file_mpz_random(z, limit, const_cast<char *>(c.path.c_str())),
                     "^file_mpz_random: " + c.message + "\n$")
            << c.path;
        mpz_clear(z);
        mpz_clear(limit);
    }
}

// Exits 0 when the current source's first draws equal those of a fresh
// GMP default state.
void exit_if_same_as_fresh_default_state() {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    mpz_t z, want, limit;
    mpz_init(z);
    mpz_init(want);
    mpz_init_set_str(limit, "1000000000000000000000000000057", 10);
    int same = 1;
    for (int i = 0; i < 20; i++) {
        vek_mpz_random(z, limit);
        mpz_urandomm(want, rs, limit);
        same &= mpz_cmp(z, want) == 0;
    }
    exit(same ? 0 : 1);
}

TEST_F(RandomTest, DeterministicSourceIsGmpsDefaultGeneratorUnseeded) {
    // In a fresh process (the death-test child) the default source draws
    // what an unseeded default state draws: the same sequence every run.
    EXPECT_EXIT(exit_if_same_as_fresh_default_state(), testing::ExitedWithCode(0), "");
    // A pop before any push restores that same initial source.
    EXPECT_EXIT(
        {
            random_set_file("/nonexistent/vek-random");
            random_pop();
            exit_if_same_as_fresh_default_state();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RandomTest, DeterministicSourceStaysBelowTheLimit) {
    random_set_deterministic();
    EXPECT_EQ(draw(1), 0u);
    std::vector<int> seen(19);
    for (int i = 0; i < 2000; i++) {
        unsigned long v = draw(19);
        ASSERT_LT(v, 19u);
        seen[v]++;
    }
    for (int v = 0; v < 19; v++) EXPECT_GT(seen[v], 0) << "value " << v << " never drawn";
}

TEST_F(RandomTest, PushKeepsOneLevelAndPopRestoresTheLatestSave) {
    byte_file file({0x05});
    random_set_file(file.path());
    random_push(constant_source, tag(11));
    EXPECT_EQ(draw(100), 11u);
    random_pop();
    EXPECT_EQ(draw(100), 5u) << "pop restores the file source";

    random_push(constant_source, tag(1));
    random_push(constant_source, tag(2));  // saves (constant, 1), forgets the file
    EXPECT_EQ(draw(100), 2u);
    random_pop();
    EXPECT_EQ(draw(100), 1u);
    random_pop();  // the saved pair is unchanged by the first pop
    EXPECT_EQ(draw(100), 1u);

    random_set_deterministic();
    EXPECT_LT(draw(100), 100u);
    random_set_file(file.path());
    EXPECT_EQ(draw(100), 5u);
}
