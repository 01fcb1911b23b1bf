// SQLite file chores of the progress store: checking a file, copying it through the backup
// API, and moving a damaged file aside. Internal to the store; nothing outside
// src/platform/store includes this.
//
// Invariants: no function here deletes a file that may hold player data; a copy is written to a
// temporary name, synced and renamed into place, so a crash mid-copy leaves the old copy whole.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vk::store {

// Owns one connection; closes it (and every statement still open) when it goes.
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept : db(o.db) { o.db = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  ~Connection() { close(); }
  void close();
  explicit operator bool() const { return db != nullptr; }
};

// Opens FILE; `create` allows a new file. On failure the connection is empty and *why says so.
Connection openDatabase(const std::filesystem::path& file, bool create, int busyTimeoutMs, std::string* why);

// Opens FILE for reading only: nothing is written to it or created beside it, save the shared
// index of a journal that another connection keeps open.
Connection openReadOnly(const std::filesystem::path& file, int busyTimeoutMs, std::string* why);

// Runs SQLite's full integrity check. Empty when the file is sound, else what is wrong.
std::string integrityProblem(sqlite3* db);

// Runs one statement, ignoring its rows, trying again while the file is locked for up to
// busyTimeoutMs. Empty on success, else SQLite's message.
std::string exec(sqlite3* db, const char* sql, int busyTimeoutMs);

// Whether closing DB leaves its journal as it is instead of folding it into the file (SQLite
// folds it in when the last connection closes). A journal that may not belong to its file must
// not reach the file before it has been looked at.
void keepJournalOnClose(sqlite3* db, bool keep);

// Copies the main database of FROM to the file TO through the backup API, atomically. CHECK,
// when given, looks at the copy before it takes TO's place: what it returns (empty: nothing)
// stops the copy. Empty on success, else what went wrong (TO is then left as it was).
std::string copyDatabase(sqlite3* from, const std::filesystem::path& to, int busyTimeoutMs,
                         const std::function<std::string(sqlite3* copy)>& check = {});

// Whether FILE's journal (FILE-wal) holds any frame beyond its header.
bool journalHasFrames(const std::filesystem::path& file);

// Renames FILE (and its -wal and -shm companions) to FILE.damaged-<UTC time stamp>, choosing a
// free name. Returns the new name, or an empty path with *why filled when the rename failed.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string* why);

// Moves the journal files FILE-wal and FILE-shm away from FILE, to FILE.damaged-<UTC time
// stamp>-wal / -shm: a journal that outlived its file, or one that does not belong to it, would
// write its pages into a database they are not part of. Returns the name they went under, or an
// empty path when there were none (or *why when a rename failed).
std::filesystem::path moveOrphanedJournal(const std::filesystem::path& file, std::string* why);

// Copies FILE-wal to FILE.damaged-<UTC time stamp>-wal for inspection, leaving it in use.
// Returns the copy's name (with its -wal), or an empty path.
std::filesystem::path copyJournalAside(const std::filesystem::path& file);

// Makes a directory entry change (a rename, a new file) durable.
void syncDirectory(const std::filesystem::path& dir);

}  // namespace vk::store
