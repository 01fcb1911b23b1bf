/*
 * Checks the compat helpers that stand in for library features: shortest float text and bit casts.
 * A small wrapper turns the written range into a string, and one check compares it with
 * std::to_chars over a table of edge values and a sweep of bit patterns. The rest covers a buffer
 * that is too small and casts in both directions.
 */
#include "platform/engine/compat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string portable(float f) {
  char buf[64];
  char* end = vk::compat::shortestFloatPortable(buf, buf + sizeof buf, f);
  // A null end means the text did not fit. The marker then shows up as an ordinary mismatch
  // instead of building a string from a null pointer.
  return end ? std::string(buf, end) : "<no room>";
}

// The portable shortest form is what builds without floating-point to_chars print into traces and
// saved scenes, so it must agree with the library's text wherever the library has one.
TEST(Compat, PortableShortestFloatMatchesToChars) {
  const float table[] = {1.0f,
                         -1.0f,
                         0.1f,
                         0.5f,
                         1.5f,
                         100000.0f,
                         1200000.0f,
                         123456.0f,
                         1e-5f,
                         0.0001f,
                         3.14159274f,
                         1e10f,
                         16777216.0f,
                         16777217.0f,
                         0.3f,
                         2.5e-3f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::lowest(),
                         -0.0f,
                         0.0f};
  // ASSERT_EQ leaves only this lambda, so a failed value does not stop the loops that call it.
  auto check = [](float f) {
#ifdef __cpp_lib_to_chars
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
    ASSERT_EQ(ec, std::errc());
    EXPECT_EQ(portable(f), std::string(buf, p)) << "bits " << vk::compat::bitCast<std::uint32_t>(f);
#else
    EXPECT_EQ(std::strtof(portable(f).c_str(), nullptr), f);
#endif
  };
  for (float f : table) check(f);
  // A sweep across every exponent and many mantissas, both signs.
  for (std::uint64_t bits = 1; bits < 0x7f800000u; bits += 40009) {
    // The step is far below the 2^23 patterns of one exponent, so each exponent gets about 209
    // samples.
    check(vk::compat::bitCast<float>(std::uint32_t(bits)));
    check(-vk::compat::bitCast<float>(std::uint32_t(bits)));
  }
}

TEST(Compat, PortableShortestFloatRefusesATooSmallBuffer) {
  char buf[4];
  // "0.125" needs five characters and is refused; "0.5" needs three and fits.
  EXPECT_EQ(vk::compat::shortestFloatPortable(buf, buf + sizeof buf, 0.125f), nullptr);
  char* end = vk::compat::shortestFloatPortable(buf, buf + sizeof buf, 0.5f);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(buf, end), "0.5");
}

TEST(Compat, BitCastKeepsEveryBit) {
  EXPECT_EQ(vk::compat::bitCast<std::uint64_t>(-0.0), std::uint64_t{1} << 63);
  EXPECT_EQ(vk::compat::bitCast<double>(std::uint64_t{0x3ff0000000000000}), 1.0);
}

}  // namespace
