#include "host/window/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace vk {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put32(out, uint32_t(size));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba || width > (1 << 16) || height > (1 << 16)) return {};
  const size_t stride = size_t(width) * 4;
  // Rows are filtered and deflated one at a time, so a frame costs one row of scratch beside
  // the compressed result, not two more copies of itself. Each row gets the "Sub" filter: flat
  // areas (sky, panels) become runs of zeros that deflate packs well.
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) return {};
  std::vector<uint8_t> packed, row(stride + 1), chunkOut(1 << 16);
  auto pump = [&](int flush) {
    do {
      z.next_out = chunkOut.data();
      z.avail_out = uInt(chunkOut.size());
      if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
      packed.insert(packed.end(), chunkOut.data(), chunkOut.data() + (chunkOut.size() - z.avail_out));
    } while (z.avail_out == 0);
    return true;
  };
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const uint8_t* src = rgba + size_t(y) * stride;
    row[0] = 1;
    for (size_t i = 0; i < stride; ++i) row[1 + i] = uint8_t(src[i] - (i >= 4 ? src[i - 4] : 0));
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    ok = pump(Z_NO_FLUSH);
  }
  ok = ok && pump(Z_FINISH);
  deflateEnd(&z);
  if (!ok) return {};

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put32(header, uint32_t(width));
  put32(header, uint32_t(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, standard filters, no interlace
  chunk(out, "IHDR", header.data(), header.size());
  chunk(out, "IDAT", packed.data(), packed.size());
  chunk(out, "IEND", nullptr, 0);
  return out;
}

bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
              std::string& error) {
  std::vector<uint8_t> bytes = encodePng(width, height, rgba);
  if (bytes.empty()) {
    error = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) + " image";
    return false;
  }
  std::filesystem::path tmp = path;
  tmp += ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    error = "cannot write " + path.string() + ": " + (ec ? ec.message() : std::strerror(errno));
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace vk
