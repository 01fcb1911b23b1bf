// The trace: one line per effect at the edge of the game, "SECONDS KIND ARGS", SECONDS being the
// real clock with three decimals. Lines are kept for `expect trace` and `dump trace` and written
// to the trace file as they happen (flushed per line).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // nullptr: keep lines in memory only. The file is not owned when it is stdout.
  void setOutput(std::FILE* out, bool owned);
  void write(double seconds, std::string_view kind, std::string_view args);

  struct Line {
    std::string stamp;  // "12.345"
    std::string text;   // "KIND ARGS"
  };
  const std::vector<Line>& lines() const { return lines_; }
  size_t cursor = 0;  // index of the first line `expect trace` looks at
  bool keepLines = true;

 private:
  std::vector<Line> lines_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

}  // namespace vk
