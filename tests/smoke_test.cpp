/*
 * Checks that three Euler angles survive conversion to a rotation and back.
 */
#include <gtest/gtest.h>
#include "platform/math.h"
TEST(Math, EulerRoundTrip) {
  vk::Vec3 e = vk::toEuler(vk::fromEuler({10, 20, 30}));
  EXPECT_NEAR(e.x, 10, 1e-3); EXPECT_NEAR(e.y, 20, 1e-3); EXPECT_NEAR(e.z, 30, 1e-3);
}
