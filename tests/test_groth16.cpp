#include <gtest/gtest.h>
TEST(Groth16, Placeholder) {}
