/*
 * Turns script words into numbers, or throws a ScriptError that names the argument and quotes the
 * start of the text. A word must be a number to its last byte. The narrower parsers build on the
 * double and 64-bit integer ones and add their own range.
 */
#include "host/headless/script_numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vk {

double parseFiniteDouble(const Word& w, const char* what) {
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(w.text.c_str(), &end);
  // strtod stops at a NUL inside a quoted word; such a word is not a number either.
  bool whole = !w.text.empty() && end == w.text.c_str() + w.text.size();
  // ERANGE also reports underflow: "1e-400" is accepted as a value at or near zero, while "1e400"
  // is refused.
  if (!whole || !std::isfinite(d) || (errno == ERANGE && std::abs(d) > 1))
    throw ScriptError(std::string("expected a number for ") + what + ", got " + quoteStart(w.text));
  return d;
}

float parseFiniteFloat(const Word& w, const char* what) {
  double d = parseFiniteDouble(w, what);
  // Checked before the cast, since converting a double beyond float's range is undefined.
  if (std::abs(d) > double(std::numeric_limits<float>::max()))
    throw ScriptError(std::string(what) + " is beyond the range of a float, got " + quoteStart(w.text));
  return float(d);
}

int64_t parseInteger(const Word& w, const char* what, int64_t lo, int64_t hi) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(w.text.c_str(), &end, 10);
  bool whole = !w.text.empty() && end == w.text.c_str() + w.text.size();
  if (!whole) throw ScriptError(std::string("expected an integer for ") + what + ", got " + quoteStart(w.text));
  // On overflow strtoll returns the nearest limit, which could pass as in range, so errno is
  // tested too. Both bounds are inclusive.
  if (errno == ERANGE || v < lo || v > hi)
    throw ScriptError(std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                      ", got " + quoteStart(w.text));
  return v;
}

int32_t parseInt32(const Word& w, const char* what) {
  return int32_t(parseInteger(w, what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint64_t parseFrameCount(const Word& w, const char* what) {
  return uint64_t(parseInteger(w, what, 0, int64_t(kMaxScriptFrames)));
}

uint64_t framesForSeconds(double seconds, double dt, std::string_view shown) {
  // The small subtraction absorbs division error: 7.0000000001 gives 7 frames, not 8, while 7.2
  // still gives 8.
  double frames = std::ceil(seconds / dt - 1e-6);
  if (!(frames <= double(kMaxScriptFrames)))  // also catches NaN
    throw ScriptError(quoteStart(shown) + " seconds are more than " + std::to_string(kMaxScriptFrames) + " frames of " +
                      std::to_string(dt) + " s");
  return frames < 0 ? 0 : uint64_t(frames);
}

// With max 3, "abcdef" becomes "abc..." (6 bytes), which keeps messages short.
std::string quoteStart(std::string_view text, size_t max) {
  if (text.size() <= max) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, max)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace vk
