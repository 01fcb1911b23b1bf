// The progress store: the game's persistent preferences, a flat table from case-sensitive string
// keys (any bytes) to int32 values.
//
// Reads are served from an in-memory copy of the table and never touch the disk. Every write
// updates that copy and then commits one row to DIR/prefs.db (SQLite, WAL journal,
// synchronous=FULL) in its own transaction before it returns, so a write that has returned
// survives a kill -9 or a power cut the moment after. Each row carries its own check, and
// DIR/prefs.ack records the last write acknowledged, so that damage SQLite lets through (a value
// changed in place, a journal cut short or another installation's journal) is found at the next
// start.
//
// Invariants:
// - A store is always usable: open() never throws and never gives up. A damaged file is moved
//   aside (never deleted), the last good backup is restored or the store starts empty, and an
//   "error ..." trace line says so. A directory that cannot hold a database gives a store that
//   keeps its values for this run only, again with an error line.
// - Memory is the truth for this process: a write that cannot be committed keeps its value in
//   memory, reports an error line and is committed again with the next write that succeeds.
// - Damage is never silent: what cannot be repaired is restored from the last good backup when
//   that holds more, and said in an error line either way. Only a file that passed every check
//   becomes the backup.
// - Values in memory are always int32; a file of the format before row checks that holds
//   something else is clamped as it is brought up to date.
// - The store itself writes no "pref" trace line; the engine reports preference writes.
// - One writer per directory: a copy that finds the directory held by another (or cannot write
//   it at all) serves what is saved, keeps its own writes in memory and says so in one error
//   line, so that two copies never undo each other's progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/trace_sink.h"
#include "platform/store/dir_lock.h"

namespace vk {

class PrefStore {
 public:
  // How long a write waits for another process's write lock before it counts as failed.
  static constexpr int kDefaultBusyTimeoutMs = 5000;

  // Opens (creating when missing) DIR/prefs.db, checking its integrity and refreshing the
  // backup DIR/prefs.db.bak. Problems go to `trace` as "error TEXT" lines.
  static std::unique_ptr<PrefStore> open(const std::filesystem::path& dir, TraceFn trace,
                                         int busyTimeoutMs = kDefaultBusyTimeoutMs);
  // For unit tests: the same behaviour with nothing on disk.
  static std::unique_ptr<PrefStore> inMemory();

  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  int32_t get(std::string_view key, int32_t def = 0) const;  // no allocation, no disk
  bool has(std::string_view key) const;
  void set(std::string_view key, int32_t value);                // durable before it returns; never throws
  std::vector<std::pair<std::string, int32_t>> sorted() const;  // byte order of the keys

  bool onDisk() const { return disk_ != nullptr; }  // false for in-memory and fallback stores

  // How often writes may refresh the backup, in seconds of the caller's clock.
  static constexpr double kBackupEverySeconds = 30;
  // Called once a frame with the engine's real clock (the services do so at the hand-off
  // phase). When writes have landed since the last backup and kBackupEverySeconds have passed
  // since it, the file is copied to the backup on a worker thread, off the frame; what the
  // worker found wrong comes back here as an error line. Costs a few comparisons otherwise.
  void tick(double now);
  // Waits for a backup handed to the worker to finish (tests, benchmarks, quitting).
  void waitForBackup();

  // From now on every write fails as on a full disk (the driver's `fault store-write`), taking
  // the same path as a real failure; off again, the next write saves what was kept.
  void failWrites(bool on) { writeFault_ = on; }

 private:
  struct Disk;  // the database connection and its prepared write; absent when nothing is on disk
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  using Table = std::unordered_map<std::string, int32_t, KeyHash, std::equal_to<>>;

  PrefStore();
  bool commit(std::string_view key, int32_t value);  // one row, one transaction, then the record
  bool commitOrFault(std::string_view key, int32_t value, std::string& error);
  void report(std::string_view text) const;
  // Fills the table from DIR's file (or its backup) without writing anything there, and says in
  // one error line MESSAGE why nothing will be saved.
  void serveReadOnly(const std::filesystem::path& dir, std::string message, bool copyFirst, int busyTimeoutMs);

  store::DirLock lock_;  // declared first: released only after the connection has closed
  Table values_;
  std::unique_ptr<Disk> disk_;
  TraceFn trace_;
  std::vector<std::string> unsaved_;  // keys whose latest value is only in memory
  bool writeFault_ = false;
  bool writtenSinceBackup_ = false;
  double lastBackup_ = -1;  // the caller's clock at the last backup; below 0 until the first tick
};

}  // namespace vk
