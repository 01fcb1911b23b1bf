// The number words every driver command reads: what each accepts, and the edge that it refuses.
#include "host/headless/script_numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vk::Word;

// Feeds the number parsers values on both sides of each limit and notes whether they accept or
// throw ScriptError. The first table runs four parsers over the same words, so their ranges can be
// compared row by row. The other tests check the change from seconds to frames and the length of
// an error message.
TEST(ScriptNumbers, AcceptEveryValueInRangeAndRefuseTheRest) {
  struct Case {
    // A std::string rather than a C string, so that the row "7\0" keeps its second byte and the
    // parsers must refuse it.
    std::string text;
    bool int32, frames, finite, floatRange;
  };
  for (const Case& c : std::vector<Case>{
           {"0", true, true, true, true},
           {"-1", true, false, true, true},
           {"2147483647", true, true, true, true},
           {"2147483648", false, true, true, true},  // 2^31 frames is the most one command runs
           {"2147483649", false, false, true, true},
           {"-2147483648", true, false, true, true},
           {"-2147483649", false, false, true, true},
           {"99999999999999999999", false, false, true, true},  // beyond 64 bits, not clipped to them
           {"1e300", false, false, true, false},
           {"1e999", false, false, false, false},
           {"0.5", false, false, true, true},
           {"nan", false, false, false, false},
           {"inf", false, false, false, false},
           {"", false, false, false, false},
           {"12abc", false, false, false, false},
           {std::string("7\0", 2), false, false, false, false},
       }) {
    Word w{c.text, false};
    // Only ScriptError counts as a refusal; another exception type would escape and fail the test.
    auto ok = [&](auto f) {
      try {
        f();
        return true;
      } catch (const vk::ScriptError&) {
        return false;
      }
    };
    EXPECT_EQ(ok([&] { vk::parseInt32(w, "N"); }), c.int32) << c.text;
    EXPECT_EQ(ok([&] { vk::parseFrameCount(w, "N"); }), c.frames) << c.text;
    EXPECT_EQ(ok([&] { vk::parseFiniteDouble(w, "X"); }), c.finite) << c.text;
    EXPECT_EQ(ok([&] { vk::parseFiniteFloat(w, "X"); }), c.floatRange) << c.text;
  }
}

TEST(ScriptNumbers, SecondsBecomeFramesUpToTheLimit) {
  EXPECT_EQ(vk::framesForSeconds(0, 1.0 / 60, "0"), 0u);
  EXPECT_EQ(vk::framesForSeconds(1, 1.0 / 60, "1"), 60u);
  // 0.01 s is 0.6 of a frame and becomes 1, so this short wait still runs a frame.
  EXPECT_EQ(vk::framesForSeconds(0.01, 1.0 / 60, "0.01"), 1u);
  // With a step of 1 s, seconds equal frames, which puts the limit of 2^31 exactly here and the
  // refusal one second later.
  EXPECT_EQ(vk::framesForSeconds(2147483648.0, 1, "2147483648"), vk::kMaxScriptFrames);
  EXPECT_THROW(vk::framesForSeconds(2147483649.0, 1, "2147483649"), vk::ScriptError);
  EXPECT_THROW(vk::framesForSeconds(1e300, 1.0 / 60, "1e300"), vk::ScriptError);
}

TEST(ScriptNumbers, MessagesQuoteOnlyTheStartOfAHugeWord) {
  // 1 << 20 is 1,048,576 digits; the message must give that size while staying under 200 bytes.
  std::string huge(1 << 20, '9');
  try {
    vk::parseInt32(Word{huge, false}, "N");
    FAIL();
  } catch (const vk::ScriptError& e) {
    EXPECT_LT(std::string(e.what()).size(), 200u) << e.what();
    EXPECT_NE(std::string(e.what()).find("(1048576 bytes)"), std::string::npos) << e.what();
  }
}

}  // namespace
