// The prefs table as it lies in a file: its two formats, reading it with every row's check,
// making a new one, and bringing a file of the older format up to date. Internal to the store.
//
//   prefs (key TEXT PRIMARY KEY, value INTEGER, seq INTEGER, crc INTEGER)   one row a key
//   prefs_meta (name TEXT PRIMARY KEY, value INTEGER)                       'install' -> its id
//
// `seq` numbers the writes of a file in order (the last write holds the highest), and `crc` is
// the CRC-32 of the row (installation id, seq, value, key bytes) written in the same statement
// as the value. SQLite checks its pages but not what a cell holds, so a changed value, key or
// number shows only here; rows of another installation (a foreign journal applied to this file)
// fail too, since their check was made with the other installation's id.
//
// Files written before the checks (format Plain: key and value only) still load; `migrate`
// stamps their rows in one transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::store {

using Rows = std::vector<std::pair<std::string, int32_t>>;
using NoteFn = std::function<void(std::string)>;

enum class Format {
  None,     // no prefs table yet: a new file, or one a crash left before its first transaction
  Plain,    // key and value only, as written before rows carried their checks
  Checked,  // every row with its sequence number and check
};

struct TableState {
  Format format = Format::None;
  uint64_t install = 0;                  // the installation the file belongs to (Checked only)
  int64_t lastWrite = 0;                 // the sequence number of its last write (Checked only; 0 when empty)
  Rows rows;                             // every usable row, its value an int32
  int failing = 0;                       // rows whose check fails (Checked only); they are not in `rows`
  std::vector<std::string> failingKeys;  // the first few of them, printable
};

// The statement every write runs: key, value, seq, crc.
extern const char* const kUpsert;

// Runs SQLite's own check on DB, checks that its tables have a shape the store can read and
// write, and reads the prefs table into *state. Empty when all of that worked (rows whose check
// fails are counted in *state, not reported here), else what stopped it. NOTE hears what was
// made of values that an edited Plain file holds beyond int32.
std::string inspect(sqlite3* db, const std::filesystem::path& file, TableState* state, const NoteFn& note = {});

// The same without SQLite's check, for a file that has just passed it.
std::string readTable(sqlite3* db, const std::filesystem::path& file, TableState* state, const NoteFn& note = {});

// "2 stored values fail their check ("coin_collect", "LevelPlayed")", for messages.
std::string failingText(const TableState& state);

// Creates the tables of a new file, with a new installation id, in one transaction.
std::string createTables(sqlite3* db, TableState* state);

// Brings a Plain file to Checked in one transaction: the rows STATE read (values as loaded, the
// ones that could not be used left out), numbered and checked, and a new installation id. On
// failure the file is as it was.
std::string migrate(sqlite3* db, TableState* state);

// The CRC-32 of one row.
uint32_t rowCheck(uint64_t install, int64_t seq, int32_t value, std::string_view key);

// Keys may hold any bytes; messages show them quoted with control and high bytes escaped.
std::string printable(std::string_view key);

}  // namespace vk::store
