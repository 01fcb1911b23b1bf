/*
 * Opens SQLite connections, runs statements, checks databases, and copies or renames whole
 * database files. A copy is built under a temporary name, checked, synced, renamed over its target
 * and made durable by syncing the directory, in that order. A damaged file and its journal
 * companions move under one shared new name, so they still belong together afterwards. Problems
 * travel back as text, where an empty string means success.
 */
#include "platform/store/db_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

namespace vk::store {
namespace fs = std::filesystem;

// The held connection is closed before the other's handle is taken over. Without the self test,
// assigning a connection to itself would close it.
Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db = o.db;
    o.db = nullptr;
  }
  return *this;
}

void Connection::close() {
  if (!db) return;
  // Statements left open would keep the file busy; a connection is only ever closed whole.
  while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr)) sqlite3_finalize(s);
  sqlite3_close_v2(db);
  db = nullptr;
}

namespace {

Connection openWith(const fs::path& file, int flags, int busyTimeoutMs, std::string* why) {
  Connection c;
  int rc = sqlite3_open_v2(file.c_str(), &c.db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and the message lives in it, so
    // it is read before the close.
    if (why) *why = c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
    c.close();
    return c;
  }
  // With extended codes on, PrefStore::commit can tell SQLITE_BUSY_SNAPSHOT from a plain
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, busyTimeoutMs);
  return c;
}

}  // namespace

Connection openDatabase(const fs::path& file, bool create, int busyTimeoutMs, std::string* why) {
  return openWith(file, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), busyTimeoutMs, why);
}

Connection openReadOnly(const fs::path& file, int busyTimeoutMs, std::string* why) {
  return openWith(file, SQLITE_OPEN_READONLY, busyTimeoutMs, why);
}

std::string exec(sqlite3* db, const char* sql, int busyTimeoutMs) {
  // Switching a fresh file to WAL while another process does the same answers "locked" at once,
  // without waiting in the busy handler; such a statement is simply tried again.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  for (;;) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return {};
    std::string why = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives 5,
    // SQLITE_BUSY.
    bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    // The deadline is tested after an attempt, so the statement runs at least once even with a
    // timeout of 0.
    if (!busy || std::chrono::steady_clock::now() > deadline) return why;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string integrityProblem(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string problem;
  int rc = sqlite3_step(st);
  // A sound file gives the single row "ok"; otherwise the first row already names a problem, and
  // later rows are not read.
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    std::string first = text ? reinterpret_cast<const char*>(text) : "";
    if (first != "ok") problem = first.size() > 200 ? first.substr(0, 200) + "..." : first;
  } else if (rc != SQLITE_DONE) {
    problem = sqlite3_errmsg(db);
  } else {
    problem = "integrity check gave no answer";
  }
  sqlite3_finalize(st);
  return problem;
}

namespace {
bool syncFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // fsync flushes the file itself, not just what came through this descriptor, so a read-only one
  // will do for pages SQLite wrote.
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

fs::path withSuffix(const fs::path& p, const std::string& suffix) { return fs::path(p.native() + suffix); }
}  // namespace

void syncDirectory(const fs::path& dir) {
  // A bare relative name such as "prefs.db" has an empty parent path, which stands for the current
  // directory.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void keepJournalOnClose(sqlite3* db, bool keep) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

bool journalHasFrames(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(withSuffix(file, "-wal"), ec);
  // For a missing journal file_size returns the largest value and sets ec, so without the ec test
  // it would count as full. Exactly 32 bytes counts as empty.
  return !ec && size > 32;  // the journal's header is 32 bytes
}

std::string copyDatabase(sqlite3* from, const fs::path& to, int busyTimeoutMs,
                         const std::function<std::string(sqlite3*)>& check) {
  // A name of this process's own, so that two processes refreshing one backup never share it.
  fs::path tmp = withSuffix(to, ".tmp-" + std::to_string(::getpid()));
  std::error_code ec;
  // A leftover from an earlier process with the same id would otherwise be opened as an existing
  // database.
  fs::remove(tmp, ec);
  std::string why;
  {
    // The enclosing block closes this connection before the file is synced and renamed.
    Connection dest = openDatabase(tmp, true, busyTimeoutMs, &why);
    if (!dest) return "cannot create " + tmp.string() + ": " + why;
    sqlite3_backup* b = sqlite3_backup_init(dest.db, "main", from, "main");
    if (!b) {
      why = sqlite3_errmsg(dest.db);
    } else {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
      int rc;
      // -1 asks for all remaining pages in one step. Busy and locked are retried until the
      // deadline; any other code ends the loop.
      while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE) why = sqlite3_errstr(rc);
      // The check waits for sqlite3_backup_finish, since the destination must not be used while
      // the backup is running.
      if (why.empty() && check) {
        std::string problem = check(dest.db);
        if (!problem.empty()) why = "the copy fails its check (" + problem + ")";
      }
    }
  }
  if (why.empty() && !syncFile(tmp)) why = "cannot sync " + tmp.string();
  if (why.empty()) {
    // Both names lie in one directory, so the rename replaces the old copy in one step.
    fs::rename(tmp, to, ec);
    if (ec) why = "cannot rename " + tmp.string() + ": " + ec.message();
  }
  if (!why.empty()) {
    fs::remove(tmp, ec);
    return why;
  }
  syncDirectory(to.parent_path());
  return {};
}

namespace {
// A name FILE.damaged-<stamp>[-N] under which neither a file nor its journal exists yet.
fs::path freeDamagedName(const fs::path& file) {
  // The stamp counts whole seconds, so a second move within the same second gets "-2", the next
  // "-3".
  std::string base = file.native() + ".damaged-" + utcStamp();
  fs::path target = base;
  std::error_code ec;
  for (int n = 2; fs::exists(target, ec) || fs::exists(withSuffix(target, "-wal"), ec) ||
                  fs::exists(withSuffix(target, "-shm"), ec);
       ++n)
    target = base + "-" + std::to_string(n);
  return target;
}
}  // namespace

fs::path moveOrphanedJournal(const fs::path& file, std::string* why) {
  std::error_code ec;
  fs::path target;
  for (const char* companion : {"-wal", "-shm"}) {
    fs::path from = withSuffix(file, companion);
    if (!fs::exists(from, ec)) continue;
    // The name is chosen once for both companions. Choosing again for -shm would find the name
    // taken by the -wal just moved, and split the pair.
    if (target.empty()) target = freeDamagedName(file);
    fs::rename(from, withSuffix(target, companion), ec);
    if (ec) {
      if (why) *why = "cannot move " + from.string() + ": " + ec.message();
      return {};
    }
  }
  if (!target.empty()) syncDirectory(file.parent_path());
  return target;
}

fs::path copyJournalAside(const fs::path& file) {
  fs::path target = freeDamagedName(file);
  std::error_code ec;
  // Without an overwrite option copy_file fails on an existing target. A missing journal also ends
  // in the empty path.
  fs::copy_file(withSuffix(file, "-wal"), withSuffix(target, "-wal"), ec);
  if (ec) return {};
  syncDirectory(file.parent_path());
  return withSuffix(target, "-wal");
}

fs::path moveAside(const fs::path& file, std::string* why) {
  fs::path target = freeDamagedName(file);
  std::error_code ec;
  // The database goes first: if this rename fails, its journal is still beside it and nothing has
  // changed.
  fs::rename(file, target, ec);
  if (ec) {
    if (why) *why = ec.message();
    return {};
  }
  // The journal belongs to the damaged file: it travels with it and must not meet a new file.
  for (const char* companion : {"-wal", "-shm"}) {
    fs::path from = withSuffix(file, companion);
    if (fs::exists(from, ec)) fs::rename(from, withSuffix(target, companion), ec);
  }
  syncDirectory(file.parent_path());
  return target;
}

}  // namespace vk::store
