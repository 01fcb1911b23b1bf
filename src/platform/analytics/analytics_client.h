// The analytics client: the game's one analytics operation, logging an event by name.
//
// Each event becomes the trace line "analytics NAME" and one JSON line appended to
// DIR/analytics.jsonl: {"event": NAME, "time": UTC ISO-8601 with milliseconds, "session": id}.
// The session id is 128 random bits in hex, drawn once per client (one client serves a run).
//
// Invariants:
// - Every event reaches the file with one write(2) on an O_APPEND descriptor opened for it, so
//   lines of two processes never interleave, and nothing waits in a buffer.
// - A reader finds only whole lines: a write cut short (a full disk) is taken back, and an event
//   after a line that was left torn all the same starts on a new line.
// - Logging never throws and never stops the game. A log that cannot be opened or written costs
//   one "error ..." trace line per failure streak; the client tries again at the next event, and
//   the first event that is written ends the streak.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/trace_sink.h"

namespace vk {

class AnalyticsClient {
 public:
  AnalyticsClient(std::filesystem::path dir, TraceFn trace);
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  void logEvent(std::string_view name);

  const std::string& session() const { return session_; }

 private:
  void fail(const std::string& why);

  std::filesystem::path file_;
  TraceFn trace_;
  std::string session_;
  bool failing_ = false;  // an error line was written and no event has been written since
};

}  // namespace vk
