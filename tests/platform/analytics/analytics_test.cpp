// The analytics client: one well-formed JSON line and one trace line per event, and a log that
// cannot be written costs one error line per failure streak, never the game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/analytics/analytics_client.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vk::AnalyticsClient;

namespace {

struct TempDir : vktest::TempDir {
  TempDir() : vktest::TempDir("varnok-analytics") {}
};

struct Trace {
  std::vector<std::string> lines;
  vk::TraceFn fn() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
  int errors() const {
    int n = 0;
    for (const auto& l : lines) n += l.rfind("error ", 0) == 0;
    return n;
  }
};

std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Matches TEXT against PATTERN, where 'd' is a decimal digit, 'x' a lower-case hex digit, and
// any other character stands for itself.
bool shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool digit = c >= '0' && c <= '9';
    if (pattern[i] == 'd' ? !digit : pattern[i] == 'x' ? !(digit || (c >= 'a' && c <= 'f')) : c != pattern[i])
      return false;
  }
  return true;
}

TEST(AnalyticsClient, AppendsOneWellFormedLinePerEvent) {
  TempDir dir;
  const std::vector<std::string> names = {"LevelStart0", "2xreward12", "quote\" back\\slash\nline\x01", ""};
  Trace trace;
  std::string session;
  {
    AnalyticsClient client(dir.path, trace.fn());
    session = client.session();
    for (const auto& n : names) client.logEvent(n);
    // Lines are on disk as soon as logEvent returns, not when the client goes.
    EXPECT_EQ(readLines(dir.path / "analytics.jsonl").size(), names.size());
  }
  ASSERT_EQ(trace.lines.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(trace.lines[i], "analytics " + names[i]);

  auto lines = readLines(dir.path / "analytics.jsonl");
  ASSERT_EQ(lines.size(), names.size());
  EXPECT_TRUE(shaped(session, std::string(32, 'x'))) << session;
  const std::time_t now = std::time(nullptr);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto j = nlohmann::json::parse(lines[i]);
    ASSERT_EQ(j.size(), 3u) << lines[i];
    EXPECT_EQ(j.at("event"), names[i]);
    EXPECT_EQ(j.at("session"), session);
    std::string time = j.at("time");
    EXPECT_TRUE(shaped(time, "dddd-dd-ddTdd:dd:dd.dddZ")) << time;
    std::tm tm{};
    ASSERT_NE(strptime(time.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr);
    EXPECT_LE(std::abs(double(timegm(&tm) - now)), 60.0) << time << " is not wall-clock UTC";
  }

  // A second run appends under a session of its own.
  AnalyticsClient next(dir.path, trace.fn());
  EXPECT_NE(next.session(), session);
  next.logEvent("LevelFail0");
  lines = readLines(dir.path / "analytics.jsonl");
  ASSERT_EQ(lines.size(), names.size() + 1);
  EXPECT_EQ(nlohmann::json::parse(lines.back()).at("session"), next.session());
}

TEST(AnalyticsClient, NameThatIsNotUtf8StillGivesJson) {
  TempDir dir;
  AnalyticsClient client(dir.path, nullptr);  // no trace sink at all is fine too
  client.logEvent("Level\xff\xfe");
  auto lines = readLines(dir.path / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]).at("event"), "Level\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(AnalyticsClient, UnwritableDirectoryCostsOneErrorLine) {
  TempDir dir;
  std::ofstream(dir.path / "plain-file") << "x";
  Trace trace;
  AnalyticsClient client(dir.path / "plain-file" / "varnok", trace.fn());
  for (int i = 0; i < 3; ++i) client.logEvent("LevelStart" + std::to_string(i));
  EXPECT_EQ(trace.errors(), 1) << ::testing::PrintToString(trace.lines);
  EXPECT_EQ(trace.lines.size(), 4u);  // the three events are still traced
}

TEST(AnalyticsClient, EachFailureStreakReportsOnce) {
  TempDir dir;
  const fs::path log = dir.path / "analytics.jsonl";
  Trace trace;
  AnalyticsClient client(dir.path, trace.fn());

  fs::create_symlink("/dev/full", log);  // opens, but every write fails: a full disk
  client.logEvent("A");
  client.logEvent("B");
  EXPECT_EQ(trace.errors(), 1);

  fs::remove(log);  // room again: the next event is written and ends the streak
  client.logEvent("C");
  EXPECT_EQ(trace.errors(), 1);
  ASSERT_EQ(readLines(log).size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(readLines(log)[0]).at("event"), "C");

  fs::remove(log);
  fs::create_symlink("/dev/full", log);
  client.logEvent("D");
  client.logEvent("E");
  EXPECT_EQ(trace.errors(), 2);
}

// A disk that fills in the middle of a line: the client runs in a child whose file size limit
// lets only part of the next line through, as a nearly full disk would.
TEST(AnalyticsClient, ADiskThatFillsMidLineLeavesOnlyWholeLines) {
  VK_SKIP_WITHOUT_FORK();
  TempDir dir;
  const fs::path log = dir.path / "analytics.jsonl";
  pid_t pid = ::fork();
  if (pid == 0) {
    AnalyticsClient client(dir.path, nullptr);
    client.logEvent("level_start");
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    rlimit tight = lim;
    tight.rlim_cur = rlim_t(fs::file_size(log) + 20);
    ::setrlimit(RLIMIT_FSIZE, &tight);
    client.logEvent("level_complete");  // 20 bytes of it fit
    client.logEvent("coins_doubled");   // none of it
    ::setrlimit(RLIMIT_FSIZE, &lim);    // room again
    client.logEvent("level_next");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> events;
  for (const std::string& line : readLines(log)) {
    auto json = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "a torn line: " << line;
    events.push_back(json.at("event"));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"level_start", "level_next"}));
}

// A line torn by something else (a crash mid-write, an older client) is closed before the next.
TEST(AnalyticsClient, AnEventAfterATornLineStartsANewLine) {
  TempDir dir;
  const fs::path log = dir.path / "analytics.jsonl";
  std::ofstream(log) << "{\"event\":\"level_st";
  AnalyticsClient(dir.path, nullptr).logEvent("level_start");
  std::vector<std::string> lines = readLines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[1]).at("event"), "level_start");
}

}  // namespace
