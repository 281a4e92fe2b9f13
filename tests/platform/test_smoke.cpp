/*
 * Checks that the test binary builds and runs.
 */
#include <gtest/gtest.h>
TEST(Smoke, Runs) { SUCCEED(); }
