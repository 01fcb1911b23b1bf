#include "host/window/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads back what encodePng wrote, checking framing and CRCs on the way; returns RGBA.
std::vector<uint8_t> decode(const std::vector<uint8_t>& png, int& w, int& h) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(png.size() > 8 && std::equal(sig, sig + 8, png.begin()));
  std::vector<uint8_t> idat;
  size_t p = 8;
  bool ended = false;
  while (p + 12 <= png.size()) {
    uint32_t len = be32(&png[p]);
    std::string type(png.begin() + long(p) + 4, png.begin() + long(p) + 8);
    const uint8_t* data = &png[p + 8];
    uLong crc = crc32(crc32(0, Z_NULL, 0), &png[p + 4], uInt(len + 4));
    EXPECT_EQ(be32(data + len), uint32_t(crc)) << "bad CRC in " << type;
    if (type == "IHDR") {
      w = int(be32(data));
      h = int(be32(data + 4));
      EXPECT_EQ(data[8], 8);
      EXPECT_EQ(data[9], 6);
    }
    if (type == "IDAT") idat.insert(idat.end(), data, data + len);
    if (type == "IEND") ended = true;
    p += 12 + len;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(p, png.size());
  std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4 + size_t(h));
  uLongf rawSize = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  std::vector<uint8_t> out;
  const size_t stride = size_t(w) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &raw[size_t(y) * (stride + 1)];
    EXPECT_EQ(row[0], 1);  // Sub filter
    size_t start = out.size();
    for (size_t i = 0; i < stride; ++i) out.push_back(uint8_t(row[1 + i] + (i >= 4 ? out[start + i - 4] : 0)));
  }
  return out;
}

TEST(Png, PixelsSurviveTheRoundTrip) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {17, 5}}) {
    std::vector<uint8_t> px(size_t(w * h * 4));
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
  fs::remove_all(dir);
  fs::create_directories(dir);
  uint8_t px[4] = {1, 2, 3, 255};
  std::string error;
  EXPECT_FALSE(vk::writePng(dir / "missing-dir" / "a.png", 1, 1, px, error));
  EXPECT_NE(error.find("missing-dir"), std::string::npos) << error;

  fs::path shot = dir / "shot.png";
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
