/*
 * Checks the PNG encoder by decoding its output with stb_image, and the file writer by making it
 * fail beside an existing picture. Bad input must yield an empty buffer or an error text, never a
 * damaged file.
 */
#include "host/window/png.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>

namespace {

// Reads back what encodePng wrote with an independent decoder; returns RGBA.
std::vector<uint8_t> decode(const std::vector<uint8_t>& png, int& w, int& h) {
  int n = 0;
  stbi_uc* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
  EXPECT_TRUE(px) << stbi_failure_reason();
  if (!px) return {};
  // The 4 passed to the loader forces RGBA output whatever the file holds; n is the channel count
  // in the file itself.
  EXPECT_EQ(n, 4) << "the alpha channel is kept";
  std::vector<uint8_t> out(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return out;
}

TEST(Png, PixelsSurviveTheRoundTrip) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {17, 5}}) {
    std::vector<uint8_t> px(size_t(w * h * 4));
    // The factor 37 is odd, so byte values repeat only after 256 steps and swapped channels or
    // shifted rows show up.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + 11);
    int dw = 0, dh = 0;
    EXPECT_EQ(decode(vk::encodePng(w, h, px.data()), dw, dh), px) << w << "x" << h;
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
  }
}

TEST(Png, BadSizesGiveNothing) {
  uint8_t px[4] = {};
  EXPECT_TRUE(vk::encodePng(0, 1, px).empty());
  EXPECT_TRUE(vk::encodePng(1, -1, px).empty());
  EXPECT_TRUE(vk::encodePng(1, 1, nullptr).empty());
}

TEST(Png, FailedWriteSaysWhyAndKeepsTheOldFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "varnok_png_test";
  // Clears what an interrupted earlier run may have left.
  fs::remove_all(dir);
  fs::create_directories(dir);
  uint8_t px[4] = {1, 2, 3, 255};
  std::string error;
  EXPECT_FALSE(vk::writePng(dir / "missing-dir" / "a.png", 1, 1, px, error));
  EXPECT_NE(error.find("missing-dir"), std::string::npos) << error;

  fs::path shot = dir / "shot.png";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // writePng runs.
  std::ofstream(shot) << "old";
  error.clear();
  EXPECT_FALSE(vk::writePng(shot, 0, 0, px, error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(shot);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
  EXPECT_TRUE(vk::writePng(shot, 1, 1, px, error)) << error;
  EXPECT_FALSE(fs::exists(dir / "shot.png.part"));
  fs::remove_all(dir);
}

}  // namespace
