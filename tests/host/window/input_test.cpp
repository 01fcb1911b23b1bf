/*
 * Feeds key, pointer and pad events into an input state and checks what a frame would read from
 * it. Presses and releases are edges that last until the next beginFrame, while held state carries
 * over, so the position of beginFrame among the events decides each result. Key names and pad
 * ranges are checked from tables.
 */
#include "host/window/input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Input, KeyNamesRoundTripWithAliasesAndAnyCase) {
  for (size_t i = 0; i < size_t(vk::Key::Count); ++i) {
    auto k = vk::Key(i);
    // Going through the name and back also fails if two keys share a name, since one of them would
    // come back as the other.
    EXPECT_EQ(vk::keyFromName(vk::keyName(k)), k) << vk::keyName(k);
  }
  struct Case {
    const char* name;
    std::optional<vk::Key> key;
  };
  for (const Case& c : {Case{"space", vk::Key::Space},
                        {"ESC", vk::Key::Escape},
                        {"shift", vk::Key::LeftShift},
                        {"1", vk::Key::Num1},
                        {"f12", vk::Key::F12},
                        {"", std::nullopt},
                        {"Spacebar", std::nullopt},
                        {"F13", std::nullopt}})
    EXPECT_EQ(vk::keyFromName(c.name), c.key) << '"' << c.name << '"';
}

TEST(Input, KeyEdgesLastOneFrameAndRepeatsAreNotPresses) {
  vk::InputState in;
  in.keyEvent(vk::Key::Space, true);
  EXPECT_TRUE(in.pressed(vk::Key::Space));
  EXPECT_TRUE(in.down(vk::Key::Space));
  // Clears the press edge but leaves the key down, so the repeat that follows must not raise the
  // edge again.
  in.beginFrame();
  in.keyEvent(vk::Key::Space, true);  // held: the platform repeats
  EXPECT_FALSE(in.pressed(vk::Key::Space));
  EXPECT_TRUE(in.down(vk::Key::Space));
  in.keyEvent(vk::Key::Space, false);
  EXPECT_TRUE(in.released(vk::Key::Space));
  EXPECT_FALSE(in.down(vk::Key::Space));
  in.beginFrame();
  EXPECT_FALSE(in.released(vk::Key::Space));
}

TEST(Input, AQuickTapIsSeenForOneFrameThenDropped) {
  vk::InputState in;
  in.pointerDown(3, 10, 20);
  in.pointerMove(3, 12, 22);
  in.pointerUp(3, 14, 24);
  // Down and up both came before a beginFrame, so the entry must outlive its release, with both
  // edges set and the last position, or the tap would be missed.
  const vk::Pointer* p = in.pointer(3);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->pressed);
  EXPECT_TRUE(p->released);
  EXPECT_FALSE(p->down);
  EXPECT_EQ(p->x, 14);
  in.beginFrame();
  EXPECT_EQ(in.pointer(3), nullptr);

  in.pointerDown(0, 1, 1);
  in.pointerDown(1, 5, 5);  // a finger beside the mouse
  in.beginFrame();
  ASSERT_EQ(in.pointers.size(), 2u);
  EXPECT_FALSE(in.pointers[0].pressed);
  EXPECT_TRUE(in.pointers[1].down);
}

TEST(Input, PadAxesHaveADeadZoneAndStayInRange) {
  struct Case {
    vk::PadAxis axis;
    float raw, expected;
  };
  // Past the dead zone of 0.18 the rest is stretched back to the full range: (0.59 - 0.18) / (1 -
  // 0.18) = 0.5. Overshoot is clamped, so -1.5 reads -1.
  for (const Case& c : {Case{vk::PadAxis::LeftX, 0.1f, 0},
                        {vk::PadAxis::LeftX, -0.18f, 0},
                        {vk::PadAxis::LeftX, 1, 1},
                        {vk::PadAxis::LeftY, -1.5f, -1},
                        {vk::PadAxis::RightX, 0.59f, 0.5f},
                        {vk::PadAxis::LeftTrigger, -1, 0},
                        {vk::PadAxis::RightTrigger, 1, 1}}) {
    vk::InputState in;
    in.padAxis(c.axis, c.raw);
    EXPECT_NEAR(in.axis(c.axis), c.expected, 1e-5f) << int(c.axis) << " " << c.raw;
  }
  vk::InputState in;
  in.padAxis(vk::PadAxis::LeftX, 0.8f);
  in.padAxis(vk::PadAxis::LeftX, NAN);  // a broken reading keeps the last good one
  // 0.8 reads as 0.62 / 0.82, about 0.756.
  EXPECT_GT(in.axis(vk::PadAxis::LeftX), 0.7f);
}

}  // namespace
