// Number words of driver scripts. Every command reads its numbers through these, so a number a
// command cannot take is a script error that names it, never a silent clip, a wrap-around or a
// conversion with no defined result.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "host/headless/driver.h"

namespace vk {

// The most frames one command may run: beyond it a script asks for days of play by mistake.
inline constexpr uint64_t kMaxScriptFrames = uint64_t(1) << 31;

// A finite number in strtod's syntax ("0.5", "-3", "1e3"). Throws ScriptError
// "expected a number for WHAT, got "TEXT"" for anything else (NaN, inf, 1e999, trailing bytes).
double parseFiniteDouble(const Word& w, const char* what);
// The same, also within float's range: 1e39 is an error rather than infinity.
float parseFiniteFloat(const Word& w, const char* what);

// A whole decimal number within [lo, hi]; one beyond 64 bits counts as out of range.
int64_t parseInteger(const Word& w, const char* what, int64_t lo = std::numeric_limits<int64_t>::min(),
                     int64_t hi = std::numeric_limits<int64_t>::max());
int32_t parseInt32(const Word& w, const char* what);

// A frame count, 0 to kMaxScriptFrames.
uint64_t parseFrameCount(const Word& w, const char* what);
// The frames that cover SECONDS (>= 0, finite, as the script wrote it: SHOWN) of unscaled time at
// DT a frame; more than kMaxScriptFrames is a script error.
uint64_t framesForSeconds(double seconds, double dt, std::string_view shown);

// TEXT for a message: whole when it is short, else its first MAX bytes and how long it was, so
// that an error about a huge word or line stays readable and cheap.
std::string quoteStart(std::string_view text, size_t max = 80);

}  // namespace vk
