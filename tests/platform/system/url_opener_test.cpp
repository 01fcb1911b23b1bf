/*
 * Checks the path an address takes from a caller to the program that opens it: which strings
 * vk::urlProblem lets through, what vk::openUrl does in headless and normal mode, and the same
 * check behind vk::Engine. Trace lines are captured by a lambda into a local vector, which tells
 * an address that was passed on from one that was refused. The FakeOpener tests start a shell
 * script from a fresh temporary directory and poll for the file it leaves behind.
 */
#include "platform/system/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/engine/compat.h"
#include "platform/engine/engine_core.h"

namespace fs = std::filesystem;

namespace {

TEST(UrlOpener, AcceptsOnlyWebAndStoreAddresses) {
  const char* accepted[] = {
      "https://play.google.com/store/apps/details?id=com.varnok.game",
      "http://example.test",
      "HTTPS://EXAMPLE.TEST/x",
      "market://details?id=com.varnok.game",
      "https://example.test/a?b=1&c=$(rm)|;`x`",  // odd, but harmless: it never meets a shell
  };
  // The entries fail for different reasons: a missing or unlisted scheme, no host before the path
  // or query, nothing after "market:", a leading dash, or a space, control character or non-ASCII
  // byte.
  const char* refused[] = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://example.test",
      "mailto:a@b.test",
      "https://",
      "http:///path",
      "https://?q",
      "market:",
      "-https://x.test",
      "www.example.test",
      "https://example.test/a b",
      "https://example.test/\n",
      "https://example.test/\x7f",
      "https://example.test/\xc3\xa9",
      " https://example.test",
  };
  // An empty result means the address is accepted; any other text says what is wrong with it.
  for (const char* a : accepted) EXPECT_EQ(vk::urlProblem(a), "") << a;
  for (const char* r : refused) EXPECT_NE(vk::urlProblem(r), "") << r;
  // Every character here is acceptable, so only the length, 15 + 5000 = 5015, can be the reason
  // for refusal.
  EXPECT_NE(vk::urlProblem("https://x.test/" + std::string(5000, 'a')), "");
}

TEST(UrlOpener, HeadlessOnlyTraces) {
  std::vector<std::string> trace;
  // No program exists at this path, so a headless run that tried to start one could not pass
  // unnoticed.
  vk::UrlOpener opener{true, "/nonexistent/opener", [&](std::string_view l) { trace.emplace_back(l); }};
  vk::openUrl(opener, "market://details?id=com.varnok.game");
  EXPECT_EQ(trace, std::vector<std::string>{"url.open market://details?id=com.varnok.game"});
}

TEST(UrlOpener, RefusalIsAnErrorWithoutTraceInBothModes) {
  for (bool headless : {true, false}) {
    std::vector<std::string> trace;
    vk::UrlOpener opener{headless, "/nonexistent/opener", [&](std::string_view l) { trace.emplace_back(l); }};
    try {
      vk::openUrl(opener, "file:///etc/passwd");
      ADD_FAILURE() << "no error";
    } catch (const vk::UrlError& e) {
      // A failed start throws UrlError too, so the message is what proves that the address itself
      // was refused.
      EXPECT_NE(std::string(e.what()).find("only http://, https:// and market:"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(trace.empty());
  }
}

// A stand-in for xdg-open that records its arguments, one a line, after their count.
struct FakeOpener : ::testing::Test {
  fs::path dir;
  fs::path program, record;

  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable string rather than a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "varnok-url-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    program = dir / "opener";
    record = dir / "args";
    // The script writes to a temporary name and then renames it, so a reader that sees the record
    // sees all of it.
    std::ofstream(program) << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" << record.string()
                           << ".tmp' && mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Polls for up to 500 x 10 ms = 5 s, since the script runs in its own process. If the record
  // never appears, the result is an empty string and the caller's comparison fails.
  std::string waitForRecord() {
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(FakeOpener, OutsideHeadlessTheAddressIsTheOpenersOneArgumentAndNeverShellCode) {
  if (!vk::compat::kCanStartPrograms) GTEST_SKIP() << "this build starts no programs";
  std::vector<std::string> trace;
  vk::UrlOpener opener{false, program.string(), [&](std::string_view l) { trace.emplace_back(l); }};
  fs::path marker = dir / "pwned";
  // Through a shell this would create the marker; ${IFS} keeps the address free of spaces.
  std::string address =
      "https://x.test/?a=1;touch${IFS}" + marker.string() + "&b=$(touch${IFS}" + marker.string() + ")";

  vk::openUrl(opener, address);

  EXPECT_EQ(waitForRecord(), "1\n" + address + "\n");
  // Checked after the wait above, when the opener has already run.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(trace, std::vector<std::string>{"url.open " + address});
}

TEST_F(FakeOpener, AnOpenerThatCannotStartIsAnErrorWithoutTrace) {
  std::vector<std::string> trace;
  vk::UrlOpener opener{false, (dir / "missing").string(), [&](std::string_view l) { trace.emplace_back(l); }};
  EXPECT_THROW(vk::openUrl(opener, "https://x.test/"), vk::UrlError);
  EXPECT_TRUE(trace.empty());
}

}  // namespace

namespace {

TEST(UrlOpener, TheEngineChecksAnAddressBeforeItsOpenerSeesIt) {
  vk::Engine engine{vk::EngineOptions{}};
  std::vector<std::string> opened;
  engine.urlOpener = [&](std::string_view a) { opened.emplace_back(a); };

  EXPECT_THROW(engine.openUrl("javascript:alert(1)"), vk::UrlError);
  engine.openUrl("https://x.test/");

  EXPECT_EQ(opened, std::vector<std::string>{"https://x.test/"});
  // An assertion that stops the test, because back() on an empty list is undefined.
  ASSERT_FALSE(engine.trace().lines().empty());
  EXPECT_EQ(engine.trace().lines().back().text, "url.open https://x.test/");
  for (const auto& line : engine.trace().lines()) EXPECT_EQ(line.text.find("javascript"), std::string::npos);
}

}  // namespace
