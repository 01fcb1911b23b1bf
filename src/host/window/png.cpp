/*
 * Converts between RGBA pixels in memory and image files through the stb libraries. writePng()
 * builds on encodePng() and treats its empty result as failure, so nothing touches the disk until
 * the encoding has succeeded.
 */
#include "host/window/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace vk {

std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba || width > (1 << 16) || height > (1 << 16)) return {};
  std::vector<uint8_t> out;
  // Captures nothing, so that it converts to the C callback stb expects; the output vector travels
  // through `context`, and each call appends its piece.
  auto append = [](void* context, void* data, int size) {
    auto* o = static_cast<std::vector<uint8_t>*>(context);
    o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba, width * 4)) return {};
  return out;
}

bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba, std::string& error) {
  std::vector<uint8_t> bytes = encodePng(width, height, rgba);
  if (bytes.empty()) {
    error = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) + " image";
    return false;
  }
  std::filesystem::path tmp = path;
  // shot.png becomes shot.png.part in the same folder, which keeps the rename within one
  // filesystem.
  tmp += ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose() writes out what is still buffered, so a full disk may show up here first. It comes
  // before `&& ok` so that the file is closed even after a short write.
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

bool readPicture(const std::filesystem::path& path, std::vector<uint8_t>& rgba, int& width, int& height,
                 std::string& error) {
  int n = 0;
  // The 4 asks for RGBA whatever the file holds; `n` receives the file's own channel count, which
  // is not needed.
  stbi_uc* px = stbi_load(path.c_str(), &width, &height, &n, 4);
  if (!px) {
    error = "cannot read the picture " + path.string() + ": " + stbi_failure_reason();
    return false;
  }
  rgba.assign(px, px + size_t(width) * size_t(height) * 4);
  stbi_image_free(px);
  return true;
}

}  // namespace vk
