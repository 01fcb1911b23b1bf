#include "platform/analytics/analytics_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

namespace vk {
namespace {

std::string randomSession() {
  std::random_device rd;
  std::string hex;
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rd()));
    hex += buf;
  }
  return hex;
}

std::string utcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  if (ms % 1000 < 0) --secs;  // clocks before 1970 floor, they do not truncate toward zero
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return buf;
}

// Writes all of LINE; a short write on a regular file only happens when the disk fills. DONE
// counts the bytes that reached the file.
bool writeAll(int fd, const std::string& line, size_t* doneOut) {
  size_t& done = *doneOut;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

AnalyticsClient::AnalyticsClient(std::filesystem::path dir, TraceFn trace)
    : file_(std::move(dir) / "analytics.jsonl"), trace_(std::move(trace)), session_(randomSession()) {}

void AnalyticsClient::fail(const std::string& why) {
  if (failing_) return;
  failing_ = true;
  if (trace_) trace_("error analytics: " + why + "; events are dropped until it can be written");
}

void AnalyticsClient::logEvent(std::string_view name) {
  if (trace_) trace_("analytics " + std::string(name));
  try {
    nlohmann::ordered_json event = {{"event", std::string(name)}, {"time", utcNow()}, {"session", session_}};
    // Names come from the game's own words, but a name that is not UTF-8 must still give JSON.
    std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Opened per event: events are a few per level, and a log that was moved, deleted or has
    // room again is picked up by the very next event.
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    int fd = ::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot open " + file_.string() + " (" + std::strerror(errno) + ")");
    // A line left torn (a write cut short whose remains could not be taken back, a crash in a
    // write) is closed first, so that this event starts a line of its own.
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n')
      line.insert(0, "\n");
    size_t done = 0;
    bool written = writeAll(fd, line, &done);
    int writeErrno = errno;
    if (!written && done > 0) {
      // Take back what part of the line did reach the file, when nothing was appended after it.
      off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= off_t(done) && ::fstat(fd, &st) == 0 && st.st_size == end) (void)!::ftruncate(fd, end - off_t(done));
    }
    ::close(fd);
    if (!written) return fail("cannot write " + file_.string() + " (" + std::strerror(writeErrno) + ")");
    failing_ = false;
  } catch (const std::exception& e) {
    fail(std::string("cannot log an event (") + e.what() + ")");
  }
}

}  // namespace vk
