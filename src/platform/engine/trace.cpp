/*
 * Turns each effect into a stamped text line, sends it to the output file if one is set, and keeps
 * a copy in memory while `keepLines` is on.
 */
#include "platform/engine/trace.h"

#include <cinttypes>

namespace vk {

Trace::~Trace() {
  if (out_ && owned_) std::fclose(out_);
}

void Trace::setOutput(std::FILE* out, bool owned) {
  if (out_ && owned_) std::fclose(out_);
  out_ = out;
  owned_ = owned;
}

void Trace::write(double seconds, std::string_view kind, std::string_view args) {
  // Millisecond stamps from an integer so that 3.2999999 and 3.3 print alike.
  long long ms = (long long)(seconds * 1000.0 + 0.5);
  char stamp[32];
  // 3.2999999 s becomes 3300 ms, so quotient 3 and remainder 300 print as 3.300.
  std::snprintf(stamp, sizeof stamp, "%lld.%03lld", ms / 1000, ms % 1000);
  std::string text(kind);
  if (!args.empty()) {
    text += ' ';
    text += args;
  }
  if (out_) {
    std::fprintf(out_, "%s %s\n", stamp, text.c_str());
    std::fflush(out_);
  }
  if (keepLines) lines_.push_back({stamp, std::move(text)});
}

}  // namespace vk
