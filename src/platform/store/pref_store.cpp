// Sections: key printing for messages; opening (check, recovery, load, backup); reads; writes.
#include "platform/store/pref_store.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <system_error>

#include "platform/store/db_file.h"

namespace vk {
namespace fs = std::filesystem;

struct PrefStore::Disk {
  store::Connection conn;
  sqlite3_stmt* upsert = nullptr;  // finalised by the connection
  fs::path file;
};

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// Keys may hold any bytes; messages show them quoted with control and high bytes escaped.
std::string printable(std::string_view key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A file of zero bytes is what a crash leaves between creating the file and writing its first
// page; it holds nothing, so it counts as damaged only when a backup can give something back.
bool isEmptyFile(const fs::path& file) {
  std::error_code ec;
  return fs::file_size(file, ec) == 0 && !ec;
}

// A copy in progress is written under a name that carries its process id; one whose process is
// gone was cut short by a crash and is only a partial duplicate.
void removeStaleCopies(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    size_t at = name.rfind(".tmp-");
    if (name.rfind("prefs.db", 0) != 0 || at == std::string::npos) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + at + 5, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
  }
}

}  // namespace

PrefStore::PrefStore() = default;

PrefStore::~PrefStore() {
  // One last chance for values that could not be saved when they were written.
  if (disk_)
    for (const std::string& key : unsaved_) commit(key, values_.find(key)->second);
}

std::unique_ptr<PrefStore> PrefStore::inMemory() { return std::unique_ptr<PrefStore>(new PrefStore()); }

void PrefStore::report(std::string_view text) const {
  if (trace_) trace_("error prefs store: " + std::string(text));
}

// ---- Opening ----------------------------------------------------------------------------------

namespace {

// What stops FILE from serving as the store, or empty when nothing does. A file that passes
// SQLite's check but whose prefs table has another shape (an edited or foreign file) counts too:
// the store could neither read nor write it.
std::string problemWith(sqlite3* db) {
  std::string problem = store::integrityProblem(db);
  if (!problem.empty()) return problem;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1, &st, nullptr) !=
      SQLITE_OK)
    return sqlite3_errmsg(db);
  bool hasTable = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  if (!hasTable) return {};  // a crash before the table was made: it is simply created
  for (const char* sql : {"SELECT key, value FROM prefs", kUpsert}) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      return std::string("its prefs table has another shape: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  return {};
}

// Turns one stored value into an int32. Files the game wrote hold only int32; an edited one may
// hold anything, so NOTE explains what was made of it. False when the value is not a number.
bool readValue(sqlite3_stmt* row, int col, int32_t* value, std::string* note) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  switch (sqlite3_column_type(row, col)) {
    case SQLITE_INTEGER: {
      int64_t raw = sqlite3_column_int64(row, col);
      *value = static_cast<int32_t>(std::clamp(raw, lo, hi));
      if (raw != *value)
        *note = std::to_string(raw) + ", beyond the 32-bit range; clamped to " + std::to_string(*value);
      return true;
    }
    case SQLITE_FLOAT: {  // SQLite stores no NaN, so every real compares
      double raw = sqlite3_column_double(row, col);
      *value = raw <= double(lo) ? int32_t(lo) : raw >= double(hi) ? int32_t(hi) : int32_t(raw);
      if (raw != double(*value))
        *note = std::to_string(raw) + ", not a 32-bit whole number; read as " + std::to_string(*value);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

using Rows = std::vector<std::pair<std::string, int32_t>>;

// Reads the prefs table of DB (a missing table reads as empty). Values an edited file holds
// that are not int32 are made int32 or skipped, each with a NOTE. Empty on success, else what
// stopped the reading.
std::string readRows(sqlite3* db, const fs::path& file, Rows* rows, const std::function<void(std::string)>& note) {
  sqlite3_stmt* probe = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1, &probe,
                         nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db);
  int rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc == SQLITE_DONE) return {};  // a file made before its table: nothing saved yet
  if (rc != SQLITE_ROW) return sqlite3_errmsg(db);
  sqlite3_stmt* select = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &select, nullptr);
  while (select && (rc = sqlite3_step(select)) == SQLITE_ROW) {
    if (sqlite3_column_type(select, 0) == SQLITE_NULL) {
      note(file.string() + " holds a row without a key; ignored");
      continue;
    }
    const void* bytes = sqlite3_column_blob(select, 0);
    std::string key(static_cast<const char*>(bytes ? bytes : ""), static_cast<size_t>(sqlite3_column_bytes(select, 0)));
    int32_t value = 0;
    std::string odd;
    if (!readValue(select, 1, &value, &odd)) {
      note(file.string() + " holds a value of " + printable(key) + " that is not a number; the key reads as absent");
      continue;
    }
    if (!odd.empty()) note(file.string() + " holds " + printable(key) + " = " + odd);
    rows->emplace_back(std::move(key), value);
  }
  sqlite3_finalize(select);
  // A failed prepare leaves rc as its error, never DONE.
  return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
}

// Copies FILE and its journal (when there is one) into the fresh folder TMP, where SQLite may
// apply the journal and keep its index: a folder that refuses writes leaves it no room for them
// beside the file. Returns the copy, or an empty path with *why.
fs::path privateCopy(const fs::path& file, const fs::path& tmp, std::string* why) {
  std::error_code ec;
  fs::copy_file(file, tmp / "prefs.db", ec);
  if (!ec && fs::exists(fs::path(file.native() + "-wal"), ec))
    fs::copy_file(fs::path(file.native() + "-wal"), tmp / "prefs.db-wal", ec);
  if (ec) {
    *why = "cannot copy it to read it: " + ec.message();
    return {};
  }
  return tmp / "prefs.db";
}

// A fresh private folder for a copy, removed when it goes.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "varnok-prefs-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

void PrefStore::serveReadOnly(const fs::path& dir, std::string message, bool copyFirst, int busyTimeoutMs) {
  const fs::path file = dir / "prefs.db";
  const fs::path backup = dir / "prefs.db.bak";
  std::error_code ec;
  std::string firstProblem;
  std::vector<std::string> notes;
  for (const fs::path& candidate : {file, backup}) {
    if (!fs::exists(candidate, ec)) continue;
    std::string why;
    ScratchDir scratch;
    fs::path readFrom = candidate;
    if (copyFirst) readFrom = scratch.path.empty() ? fs::path() : privateCopy(candidate, scratch.path, &why);
    if (copyFirst && scratch.path.empty()) why = "no private folder to read a copy in";
    Rows rows;
    if (why.empty()) {
      store::Connection conn = copyFirst ? store::openDatabase(readFrom, false, busyTimeoutMs, &why)
                                         : store::openReadOnly(readFrom, busyTimeoutMs, &why);
      if (conn) why = problemWith(conn.db);
      if (why.empty()) why = readRows(conn.db, candidate, &rows, [&](std::string n) { notes.push_back(std::move(n)); });
    }
    if (!why.empty()) {
      if (firstProblem.empty()) firstProblem = candidate.string() + " cannot be read (" + why + ")";
      notes.clear();
      continue;
    }
    for (auto& [key, value] : rows) values_.insert_or_assign(std::move(key), value);
    if (!firstProblem.empty()) message += "; " + firstProblem + ", showing the last good backup instead";
    report(message);
    for (const std::string& n : notes) report(n);
    return;
  }
  if (!firstProblem.empty()) message += "; " + firstProblem + "; starting with an empty store";
  report(message);
}

std::unique_ptr<PrefStore> PrefStore::open(const fs::path& dir, TraceFn trace, int busyTimeoutMs) {
  std::unique_ptr<PrefStore> store(new PrefStore());
  store->trace_ = std::move(trace);
  const fs::path file = dir / "prefs.db";
  const fs::path backup = dir / "prefs.db.bak";
  const std::string lost = "; progress is kept for this run only";

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec && !fs::is_directory(dir)) {
    store->report("cannot create the data directory " + dir.string() + " (" + ec.message() + ")" + lost);
    return store;
  }

  // 0. One writer per directory. A second copy of the game (or one that cannot write here at
  // all) shows what is saved and keeps its own changes in memory: two copies each writing from
  // their own view would silently undo each other's progress.
  store::DirLock lock = store::DirLock::take(dir);
  if (lock.state == store::DirLock::State::InUse) {
    store->serveReadOnly(dir,
                         dir.string() + " is in use by another copy of the game" +
                             (lock.holder.empty() ? "" : " (process " + lock.holder + ")") +
                             ": this copy shows the saved progress but will not save progress, and what it "
                             "changes lasts only until it quits; close the other copy to play with saving",
                         false, busyTimeoutMs);
    return store;
  }
  if (lock.state == store::DirLock::State::ReadOnly) {
    store->serveReadOnly(dir,
                         "the data directory " + dir.string() + " cannot be written (" + lock.why +
                             "): the saved progress is shown, but progress will not be saved, and what changes "
                             "lasts only until the game quits; make the directory writable to save progress",
                         true, busyTimeoutMs);
    return store;
  }
  if (!lock.why.empty())
    store->report("cannot lock " + dir.string() + " (" + lock.why +
                  "); a second copy of the game started on it would not be noticed");
  store->lock_ = std::move(lock);
  removeStaleCopies(dir);

  // 1. Check the file that is there. Anything that stops us using it whole counts as damage;
  // so does a file that vanished or was emptied while a backup remembers more. A journal whose
  // file is gone belongs to nothing: applied to a restored backup or a new file it would write
  // foreign pages into it, so it goes aside first.
  std::string why;
  std::string damage;
  store::Connection conn;
  const bool hasBackup = fs::exists(backup, ec);
  const bool hasFile = fs::exists(file, ec);
  std::string orphanNote;
  if (!hasFile) {
    fs::path moved = store::moveOrphanedJournal(file, &why);
    if (!why.empty()) {
      store->report(file.string() + " is missing and its journal cannot be moved aside (" + why + ")" + lost);
      return store;
    }
    if (!moved.empty()) orphanNote = "its journal outlived it and was moved to " + moved.string() + "-wal";
    if (hasBackup)
      damage = "the file is missing" + (orphanNote.empty() ? "" : "; " + orphanNote);
    else if (!orphanNote.empty())
      store->report(file.string() + " is missing; " + orphanNote +
                    "; there is no backup; starting with an empty store");
  } else if (isEmptyFile(file)) {
    if (hasBackup) damage = "the file is empty";
  } else {
    conn = store::openDatabase(file, false, busyTimeoutMs, &why);
    damage = conn ? problemWith(conn.db) : why;
  }
  // Whether the live file has passed the check at this start; only such a file may become the
  // backup. A restored or new file is checked once it is open.
  bool checked = conn && damage.empty();

  // 2. Recover: keep the damaged file, put the last good backup in its place.
  bool refreshBackup = true;
  if (!damage.empty()) {
    conn.close();
    std::string message = file.string() + " is damaged (" + damage + "); ";
    if (hasFile) {
      fs::path moved = store::moveAside(file, &why);
      if (moved.empty()) {
        store->report(message + "it cannot be moved aside (" + why + ")" + lost);
        return store;
      }
      message += "moved it to " + moved.string() + "; ";
    }
    if (!hasBackup) {
      message += "there is no backup; starting with an empty store";
    } else {
      store::Connection old = store::openDatabase(backup, false, busyTimeoutMs, &why);
      std::string bad = old ? problemWith(old.db) : why;
      if (bad.empty()) why = store::copyDatabase(old.db, file, busyTimeoutMs);
      if (bad.empty() && why.empty()) {
        message += "restored the last good backup " + backup.string();
      } else if (bad.empty()) {
        refreshBackup = false;  // still good: a later start may restore it
        message += "the backup " + backup.string() + " cannot be restored (" + why + "); starting with an empty store";
      } else {
        old.close();
        message += "the backup " + backup.string() + " is damaged too (" + bad + ")";
        fs::path moved = store::moveAside(backup, &why);
        if (moved.empty())
          refreshBackup = false;  // never overwrite what could not be kept
        else
          message += ", moved it to " + moved.string();
        message += "; starting with an empty store";
      }
    }
    store->report(message);
  }

  // 3. Open (or create) the live file in the mode that makes each commit durable. A short WAL
  // is overwritten in place rather than grown, so a commit costs about one bare sync.
  if (!conn) conn = store::openDatabase(file, true, busyTimeoutMs, &why);
  if (!conn) {
    store->report("cannot open " + file.string() + " (" + why + ")" + lost);
    return store;
  }
  for (const char* sql :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA wal_autocheckpoint=100", kSchema}) {
    why = store::exec(conn.db, sql, busyTimeoutMs);
    if (!why.empty()) {
      store->report("cannot prepare " + file.string() + " (" + why + ")" + lost);
      return store;
    }
  }
  if (!checked) {
    std::string problem = problemWith(conn.db);
    if (!problem.empty()) {
      // Nothing replaces the backup now: it is the one copy known to be good.
      conn.close();
      fs::path moved = store::moveAside(file, &why);
      store->report(file.string() + " fails its check once opened (" + problem + ")" +
                    (moved.empty() ? "" : "; moved it to " + moved.string()) + lost);
      return store;
    }
  }

  // A new file's name must survive a power cut as surely as the rows written into it.
  if (!hasFile) store::syncDirectory(dir);

  // 4. Load the table.
  Rows rows;
  why = readRows(conn.db, file, &rows, [&](std::string n) { store->report(n); });
  if (!why.empty()) {
    store->report("cannot read " + file.string() + " (" + why + ")" + lost);
    return store;
  }
  for (auto& [key, value] : rows) store->values_.insert_or_assign(std::move(key), value);

  // 5. The file is sound: it becomes the last good backup.
  if (refreshBackup) {
    why = store::copyDatabase(conn.db, backup, busyTimeoutMs);
    if (!why.empty()) store->report("cannot refresh the backup " + backup.string() + " (" + why + ")");
  }

  // 6. The one write statement, prepared once and bound for every write.
  auto disk = std::make_unique<Disk>();
  if (sqlite3_prepare_v3(conn.db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &disk->upsert, nullptr) != SQLITE_OK) {
    store->report("cannot prepare writes to " + file.string() + " (" + sqlite3_errmsg(conn.db) + ")" + lost);
    return store;
  }
  disk->conn = std::move(conn);
  disk->file = file;
  store->disk_ = std::move(disk);
  return store;
}

// ---- Reads ------------------------------------------------------------------------------------

int32_t PrefStore::get(std::string_view key, int32_t def) const {
  auto it = values_.find(key);
  return it == values_.end() ? def : it->second;
}

bool PrefStore::has(std::string_view key) const { return values_.find(key) != values_.end(); }

std::vector<std::pair<std::string, int32_t>> PrefStore::sorted() const {
  std::vector<std::pair<std::string, int32_t>> out(values_.begin(), values_.end());
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Writes -----------------------------------------------------------------------------------

bool PrefStore::commit(std::string_view key, int32_t value) {
  sqlite3_stmt* st = disk_->upsert;
  // An empty view may have no data pointer, and a null pointer would bind SQL NULL.
  sqlite3_bind_text(st, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(st, 2, value);
  int rc = sqlite3_step(st);
  // Another process's commit landed between our snapshot and our write lock; this answer comes
  // without the busy wait, and the statement can simply run again on the newer snapshot.
  for (int tries = 0; rc == SQLITE_BUSY_SNAPSHOT && tries < 100; ++tries) {
    sqlite3_reset(st);
    rc = sqlite3_step(st);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE;
}

// An injected fault fails the write before the file sees it, with the message of a full disk.
bool PrefStore::commitOrFault(std::string_view key, int32_t value, std::string& error) {
  if (writeFault_) {
    error = sqlite3_errstr(SQLITE_FULL);
    return false;
  }
  if (commit(key, value)) return true;
  error = sqlite3_errmsg(disk_->conn.db);
  return false;
}

void PrefStore::set(std::string_view key, int32_t value) {
  auto it = values_.find(key);
  if (it == values_.end())
    values_.emplace(std::string(key), value);
  else
    it->second = value;
  if (!disk_) return;

  auto pending = std::find(unsaved_.begin(), unsaved_.end(), key);
  std::string error;
  if (!commitOrFault(key, value, error)) {
    if (pending == unsaved_.end()) unsaved_.emplace_back(key);
    report("cannot save " + printable(key) + " = " + std::to_string(value) + " to " + disk_->file.string() + " (" +
           error + "); the value is kept for this run and saved with the next write that succeeds");
    return;
  }
  if (pending != unsaved_.end()) unsaved_.erase(pending);
  // The file works again: save what earlier failures kept only in memory.
  while (!unsaved_.empty() && commit(unsaved_.back(), values_.find(unsaved_.back())->second)) unsaved_.pop_back();
}

}  // namespace vk
