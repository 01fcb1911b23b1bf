// PNG encoding of frames for screenshots, and decoding of the UI's pictures.
//
// Pixels are 8-bit RGBA, rows top to bottom (the renderer flips its bottom-up read-back before
// calling). stb_image_write does the encoding, stb_image the decoding.
// writePng never leaves a half-written file under the final name: it writes beside it and
// renames, so an interrupted screenshot keeps whatever file was there before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vk {

// Encodes width x height RGBA pixels (width*height*4 bytes). Empty result on bad sizes.
std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba);

// Encodes and writes to `path`; on failure returns false and says why in `error`.
bool writePng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba, std::string& error);

// Reads a PNG (or any image stb_image knows) as 8-bit RGBA, rows top to bottom; on failure
// returns false and says why in `error`.
bool readPicture(const std::filesystem::path& path, std::vector<uint8_t>& rgba, int& width, int& height,
                 std::string& error);

}  // namespace vk
