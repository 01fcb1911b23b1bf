// What the store's tests share: a temporary data directory, the trace a store writes, file
// helpers, SQLite's own check run from outside, and writers in child processes that a test can
// kill at a chosen moment.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/pref_store.h"
#include "support/temp_dir.h"

namespace storetest {

namespace fs = std::filesystem;
using vk::PrefStore;

struct TempDir : vktest::TempDir {
  TempDir() : vktest::TempDir("varnok-store") {}
};

// Collects the trace lines a store writes.
struct Trace {
  std::vector<std::string> lines;
  vk::TraceFn fn() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("error ", 0) == 0) out.push_back(l);
    return out;
  }
};

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQLite's own check on a file, outside the store.
inline std::string integrity(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::string result = "cannot open";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

inline void sql(const fs::path& file, const char* text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// A store that fails the test on any error line, at its start or later.
inline std::unique_ptr<PrefStore> openQuiet(const fs::path& dir) {
  return PrefStore::open(dir, [](std::string_view line) {
    if (line.rfind("error ", 0) == 0) ADD_FAILURE() << line;
  });
}

// Forks a child that opens the store in DIR and runs BODY(store, ackFd), then _exits.
template <typename Body>
pid_t spawnWriter(const fs::path& dir, int ackFd, Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    Trace trace;
    auto store = PrefStore::open(dir, trace.fn());
    if (!trace.errors().empty()) {
      std::string report = "E" + trace.errors()[0] + "\n";
      (void)!::write(ackFd, report.data(), report.size());
      ::_exit(3);
    }
    body(*store, ackFd);
    ::_exit(0);
  }
  return pid;
}

// Runs BODY(store) on DIR in a child and kills it with SIGKILL once BODY has returned: what BODY
// wrote is acknowledged, and the journal is left as a kill leaves it. False when the child's
// start-up failed.
template <typename Body>
bool writeThenKill(const fs::path& dir, Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t child = spawnWriter(dir, fds[1], [&body](PrefStore& s, int ack) {
    body(s);
    (void)!::write(ack, "A", 1);
    ::pause();
  });
  ::close(fds[1]);
  char got = 0;
  bool ok = ::read(fds[0], &got, 1) == 1 && got == 'A';
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  return ok;
}

// Files in DIR whose name starts with PREFIX.
inline std::vector<fs::path> named(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  return out;
}

}  // namespace storetest
