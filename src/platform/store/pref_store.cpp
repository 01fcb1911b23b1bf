// Sections: opening (check, recovery, load, backup); reads; writes; backups during a session.
#include "platform/store/pref_store.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/store/ack_file.h"
#include "platform/store/backup_worker.h"
#include "platform/store/db_file.h"
#include "platform/store/pref_table.h"

namespace vk {
namespace fs = std::filesystem;
using store::printable;

struct PrefStore::Disk {
  store::Connection conn;
  sqlite3_stmt* upsert = nullptr;  // finalised by the connection
  fs::path file, backup;
  uint64_t install = 0;
  int64_t lastWrite = 0;  // the sequence number of the last committed write
  int busyTimeoutMs = 0;
  bool backupFrozen = false;  // the backup is a checked copy that this session's file may not replace
  bool ackFailed = false;     // the record could not be written; said once
  store::AckFile ack;
  store::BackupWorker backups;  // declared last: the copy under way ends before the rest goes
};

namespace {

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

std::string writes(int64_t n) { return std::to_string(n) + (n == 1 ? " acknowledged write" : " acknowledged writes"); }

// Copies FILE and its journal (when there is one, and JOURNAL asks for it) into the fresh folder
// TMP, where SQLite may apply the journal and keep its index: a folder that refuses writes leaves
// it no room for them beside the file. Returns the copy, or an empty path with *why.
fs::path privateCopy(const fs::path& file, const fs::path& tmp, bool journal, std::string* why) {
  std::error_code ec;
  fs::copy_file(file, tmp / "prefs.db", ec);
  if (!ec && journal && fs::exists(fs::path(file.native() + "-wal"), ec))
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

// What stops an open file from serving as the store, rows whose check fails included; empty when
// nothing does. *state holds what was read.
std::string problemWith(sqlite3* db, const fs::path& file, store::TableState* state) {
  std::string problem = store::inspect(db, file, state);
  if (problem.empty() && state->failing > 0) problem = store::failingText(*state);
  return problem;
}

// Opens FILE (never creating it) to look at it: a journal that holds anything stays as it is when
// the connection closes, so that nothing of it reaches the file before both have been looked at.
store::Connection openToLook(const fs::path& file, int busyTimeoutMs, std::string* why) {
  store::Connection conn = store::openDatabase(file, false, busyTimeoutMs, why);
  if (conn) store::keepJournalOnClose(conn.db, store::journalHasFrames(file));
  return conn;
}

// Opens FILE and checks it whole.
std::string checkFile(const fs::path& file, int busyTimeoutMs, store::TableState* state) {
  std::string why;
  store::Connection conn = openToLook(file, busyTimeoutMs, &why);
  return conn ? problemWith(conn.db, file, state) : why;
}

// Whether FILE holds together without its journal, and belongs to the installation ACKED names:
// the file alone is read from a private copy, so that nothing here touches the journal.
bool soundWithoutJournal(const fs::path& file, const std::optional<store::AckFile::Record>& acked, int busyTimeoutMs) {
  ScratchDir scratch;
  std::string why;
  fs::path copy = scratch.path.empty() ? fs::path() : privateCopy(file, scratch.path, false, &why);
  if (copy.empty()) return false;
  store::TableState alone;
  return checkFile(copy, busyTimeoutMs, &alone).empty() &&
         (!acked || alone.format != store::Format::Checked || alone.install == acked->install);
}

// Looks at a copy of a file of installation INSTALL before it may become the backup.
std::function<std::string(sqlite3*)> backupCheck(uint64_t install) {
  return [install](sqlite3* copy) {
    store::TableState copied;
    std::string problem = problemWith(copy, "the copy", &copied);
    if (problem.empty() && copied.install != install) problem = "it belongs to another installation";
    return problem;
  };
}

// Why a file that passes SQLite's check may still not be this installation's whole truth.
std::string journalSuspicion(const std::string& damage, const store::TableState& state,
                             const std::optional<store::AckFile::Record>& acked) {
  if (!damage.empty()) return "with it the file fails its check: " + damage;
  if (acked && state.format == store::Format::Checked && state.install != acked->install)
    return "it carries another installation's file";
  return {};
}

// " (it lacks the last 3 acknowledged writes)" when a restored copy holds fewer writes than were
// acknowledged, else empty.
std::string lackNote(const store::TableState& restored, const std::optional<store::AckFile::Record>& acked) {
  if (!acked || restored.format != store::Format::Checked || restored.install != acked->install ||
      restored.lastWrite >= acked->lastWrite)
    return {};
  return " (it lacks the last " + writes(acked->lastWrite - restored.lastWrite) + ")";
}

// "; what it held, up to write number 12, is lost" when the record knows of any write.
std::string goneNote(const std::optional<store::AckFile::Record>& acked) {
  if (!acked || acked->lastWrite <= 0) return {};
  return "; what it held, up to write number " + std::to_string(acked->lastWrite) + ", is lost";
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
    if (copyFirst) readFrom = scratch.path.empty() ? fs::path() : privateCopy(candidate, scratch.path, true, &why);
    if (copyFirst && scratch.path.empty()) why = "no private folder to read a copy in";
    store::TableState state;
    if (why.empty()) {
      store::Connection conn = copyFirst ? store::openDatabase(readFrom, false, busyTimeoutMs, &why)
                                         : store::openReadOnly(readFrom, busyTimeoutMs, &why);
      if (conn) {
        why = store::inspect(conn.db, candidate, &state, [&](std::string n) { notes.push_back(std::move(n)); });
        if (why.empty() && state.failing > 0) why = store::failingText(state);
      }
    }
    if (!why.empty()) {
      if (firstProblem.empty()) firstProblem = candidate.string() + " cannot be read (" + why + ")";
      notes.clear();
      continue;
    }
    for (auto& [key, value] : state.rows) values_.insert_or_assign(std::move(key), value);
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

  // What the last session acknowledged: the yardstick for what the file must hold.
  store::AckFile ack = store::AckFile::open(dir);
  if (!ack.problem.empty()) store->report(ack.problem);
  const std::optional<store::AckFile::Record> acked = ack.last;

  // 1. Check the file that is there. Anything that stops us using it whole counts as damage;
  // so does a file that vanished or was emptied while a backup remembers more. A journal whose
  // file is gone belongs to nothing: applied to a restored backup or a new file it would write
  // foreign pages into it, so it goes aside first.
  std::string why;
  std::string damage;
  store::Connection conn;
  store::TableState state;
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
    else if (!orphanNote.empty() || (acked && acked->lastWrite > 0))
      store->report(file.string() + " is missing" + (orphanNote.empty() ? "" : "; " + orphanNote) +
                    "; there is no backup" + goneNote(acked) + "; starting with an empty store");
  } else if (isEmptyFile(file)) {
    if (hasBackup)
      damage = "the file is empty";
    else if (acked && acked->lastWrite > 0)
      store->report(file.string() + " is empty; there is no backup" + goneNote(acked) +
                    "; starting with an empty store");
  } else {
    conn = openToLook(file, busyTimeoutMs, &why);
    damage = conn ? problemWith(conn.db, file, &state) : why;
    // SQLite applies whatever journal lies beside a file. When the two do not hold together, or
    // the file turns out another installation's, while the file alone is sound, the journal is
    // not this file's: it goes aside and the file is used without it.
    std::string suspicion = conn ? journalSuspicion(damage, state, acked) : std::string();
    if (!suspicion.empty() && store::journalHasFrames(file) && soundWithoutJournal(file, acked, busyTimeoutMs)) {
      conn.close();
      fs::path moved = store::moveOrphanedJournal(file, &why);
      if (moved.empty()) {
        store->report("the journal " + file.string() + "-wal does not belong to " + file.string() + " (" + suspicion +
                      ") and cannot be moved aside (" + why + ")" + lost);
        return store;
      }
      store->report("the journal " + file.string() + "-wal does not belong to " + file.string() + " (" + suspicion +
                    "); moved it to " + moved.string() + "-wal; the file is used without it");
      conn = openToLook(file, busyTimeoutMs, &why);
      damage = conn ? problemWith(conn.db, file, &state) : why;
    }
    // A whole file of another installation (a save copied from another device) holds together
    // with itself: it is used, and from now on this directory is that installation.
  }

  // Writes acknowledged but not in the file: a journal cut short, or one taken away. SQLite
  // drops the frames after the last whole commit without a word; the record says what was there.
  if (conn && damage.empty() && acked && state.format == store::Format::Checked && state.install == acked->install &&
      state.lastWrite < acked->lastWrite) {
    std::string missing = "it holds writes up to number " + std::to_string(state.lastWrite) + " but " +
                          std::to_string(acked->lastWrite) +
                          " were acknowledged: its journal was cut short or taken away";
    store::TableState saved;
    bool backupHoldsMore = hasBackup && checkFile(backup, busyTimeoutMs, &saved).empty() &&
                           saved.format == store::Format::Checked && saved.install == state.install &&
                           saved.lastWrite > state.lastWrite;
    if (backupHoldsMore) {
      damage = missing;
    } else {
      fs::path kept = store::journalHasFrames(file) ? store::copyJournalAside(file) : fs::path();
      store->report(file.string() + " lost the last " + writes(acked->lastWrite - state.lastWrite) + " (" + missing +
                    "); " + (hasBackup ? "the backup " + backup.string() + " holds no more" : "there is no backup") +
                    ", so the store carries on with what is left" +
                    (kept.empty() ? "" : "; a copy of the journal is kept as " + kept.string()));
    }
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
      store::TableState saved;
      store::Connection old = openToLook(backup, busyTimeoutMs, &why);
      std::string bad = old ? problemWith(old.db, backup, &saved) : why;
      if (bad.empty()) why = store::copyDatabase(old.db, file, busyTimeoutMs);
      if (bad.empty() && why.empty()) {
        message += "restored the last good backup " + backup.string() + lackNote(saved, acked);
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
  store::keepJournalOnClose(conn.db, false);  // from here on the journal is the file's own
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA wal_autocheckpoint=100"}) {
    why = store::exec(conn.db, sql, busyTimeoutMs);
    if (!why.empty()) {
      store->report("cannot prepare " + file.string() + " (" + why + ")" + lost);
      return store;
    }
  }
  if (!checked) {
    std::string problem = problemWith(conn.db, file, &state);
    if (!problem.empty()) {
      // Nothing replaces the backup now: it is the one copy known to be good.
      conn.close();
      fs::path moved = store::moveAside(file, &why);
      store->report(file.string() + " fails its check once opened (" + problem + ")" +
                    (moved.empty() ? "" : "; moved it to " + moved.string()) + lost);
      return store;
    }
  }

  // 4. Load the table; a new file gets its tables, one of the format before row checks has its
  // rows checked from now on (its odd values reported as they are read).
  why = store::readTable(conn.db, file, &state, [&](std::string n) { store->report(n); });
  bool brought = false;
  if (why.empty() && state.format == store::Format::None) why = store::createTables(conn.db, &state);
  if (why.empty() && state.format == store::Format::Plain) {
    why = store::migrate(conn.db, &state);
    brought = true;
  }
  if (!why.empty()) {
    store->report("cannot read " + file.string() + " (" + why + ")" + lost);
    return store;
  }
  for (auto& [key, value] : state.rows) store->values_.insert_or_assign(std::move(key), value);

  // A new file's name must survive a power cut as surely as the rows written into it.
  if (!hasFile) store::syncDirectory(dir);

  // 5. The file is sound: it becomes the last good backup. A file that came in the format
  // before row checks could not be checked before it was brought up to date; a backup whose
  // rows are checked stays as it is until a later start has checked the file.
  bool frozen = false;
  if (brought && hasBackup && refreshBackup) {
    store::TableState saved;
    frozen = checkFile(backup, busyTimeoutMs, &saved).empty() && saved.format == store::Format::Checked;
  }
  if (refreshBackup && !frozen) {
    why = store::copyDatabase(conn.db, backup, busyTimeoutMs, backupCheck(state.install));
    if (!why.empty()) store->report("cannot refresh the backup " + backup.string() + " (" + why + ")");
  }

  // 6. The one write statement, prepared once and bound for every write.
  auto disk = std::make_unique<Disk>();
  if (sqlite3_prepare_v3(conn.db, store::kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &disk->upsert, nullptr) != SQLITE_OK) {
    store->report("cannot prepare writes to " + file.string() + " (" + sqlite3_errmsg(conn.db) + ")" + lost);
    return store;
  }
  disk->conn = std::move(conn);
  disk->file = file;
  disk->backup = backup;
  disk->install = state.install;
  disk->lastWrite = state.lastWrite;
  disk->busyTimeoutMs = busyTimeoutMs;
  disk->backupFrozen = frozen || !refreshBackup;
  // The record starts from what the file holds now; it may move back (a restored backup), so it
  // is synced before any write can count on it.
  disk->ack = std::move(ack);
  if (!disk->ack.write({disk->install, disk->lastWrite}, true) && disk->ack.problem.empty()) {
    disk->ackFailed = true;
    store->report("cannot write " + disk->ack.path.string() + ": a journal cut short or foreign would go unnoticed");
  }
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
  Disk& d = *disk_;
  sqlite3_stmt* st = d.upsert;
  const int64_t seq = d.lastWrite + 1;
  // An empty view may have no data pointer, and a null pointer would bind SQL NULL.
  sqlite3_bind_text(st, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(st, 2, value);
  sqlite3_bind_int64(st, 3, seq);
  sqlite3_bind_int64(st, 4, store::rowCheck(d.install, seq, value, key));
  int rc = sqlite3_step(st);
  // Another process's commit landed between our snapshot and our write lock; this answer comes
  // without the busy wait, and the statement can simply run again on the newer snapshot.
  for (int tries = 0; rc == SQLITE_BUSY_SNAPSHOT && tries < 100; ++tries) {
    sqlite3_reset(st);
    rc = sqlite3_step(st);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) return false;
  d.lastWrite = seq;
  writtenSinceBackup_ = true;
  // After the commit's sync: the record never runs ahead of what the journal holds.
  if (!d.ack.write({d.install, seq}, false) && !d.ackFailed) {
    d.ackFailed = true;
    report("cannot write " + d.ack.path.string() + ": a journal cut short or foreign would go unnoticed");
  }
  return true;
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

// ---- Backups during a session -----------------------------------------------------------------

void PrefStore::tick(double now) {
  if (!disk_) return;
  Disk& d = *disk_;
  if (auto answer = d.backups.collect(); answer && !answer->empty())
    report("cannot refresh the backup " + d.backup.string() + " (" + *answer + "); the last good copy stays as it was");
  if (lastBackup_ < 0) lastBackup_ = now;  // the start's own backup
  if (!writtenSinceBackup_ || d.backupFrozen || now - lastBackup_ < kBackupEverySeconds || !d.backups.idle()) return;
  writtenSinceBackup_ = false;
  lastBackup_ = now;
  // The worker reads through a connection of its own: a snapshot of every committed write, while
  // this thread goes on writing.
  d.backups.start([file = d.file, backup = d.backup, install = d.install, busy = d.busyTimeoutMs]() -> std::string {
    std::string why;
    store::Connection from = store::openDatabase(file, false, busy, &why);
    if (!from) return "cannot open " + file.string() + ": " + why;
    store::keepJournalOnClose(from.db, true);  // the session's connection folds it in, not this one
    return store::copyDatabase(from.db, backup, busy, backupCheck(install));
  });
}

void PrefStore::waitForBackup() {
  if (disk_) disk_->backups.wait();
}

}  // namespace vk
