/*
 * Loads, creates and upgrades the prefs table over an open SQLite connection, reporting failures
 * as text. A load tells the format from the column names, compiles the statements that format
 * needs, then copies the rows into a TableState. migrate rewrites the table from the rows a Plain
 * load left there, so that load must come first; createTables reads its own result back. Both
 * change the file inside inTransaction, which rolls back on a problem. Loading verifies checked
 * rows with the same rowCheck that migrate stamps them with.
 */
#include "platform/store/pref_table.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <set>

#include "platform/store/db_file.h"

namespace vk::store {
namespace fs = std::filesystem;

// Value, seq and crc change in one statement, so no row can pair a new value with an old check.
// migrate binds the placeholders by number, from ?1 for the key to ?4 for crc.
const char* const kUpsert =
    "INSERT INTO prefs (key, value, seq, crc) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value, seq = excluded.seq, crc = excluded.crc";

namespace {

// Compiled by shapeProblem as a test and never run: SQLite refuses ON CONFLICT (key) unless key is
// unique, so a Plain table without that constraint is caught at load.
constexpr const char* kPlainUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kInstall = "SELECT value FROM prefs_meta WHERE name = 'install'";
constexpr size_t kFailingKeysShown = 3;

// Prepares and steps SQL once; SQLITE_ROW, SQLITE_DONE or an error code.
int stepOnce(sqlite3* db, const char* sql, sqlite3_stmt** out) {
  // A failed prepare leaves *out null, and finalizing null does nothing, so callers finalize
  // whatever the outcome. After SQLITE_ROW the first row must be used before the next step.
  if (sqlite3_prepare_v2(db, sql, -1, out, nullptr) != SQLITE_OK) return sqlite3_errcode(db);
  return sqlite3_step(*out);
}

bool hasTable(sqlite3* db, const char* name, std::string* why) {
  sqlite3_stmt* st = nullptr;
  // Starts as an error so that a failed prepare also fills *why. False with *why untouched means
  // the table is absent; false with text means the lookup itself failed, and formatOf passes both
  // on as Format::None.
  int rc = SQLITE_ERROR;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) *why = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_ROW;
}

// The columns of the prefs table tell the format apart; a table with other columns is neither
// (an edited or damaged schema), and the store can neither read nor bring it up to date.
Format formatOf(sqlite3* db, std::string* why) {
  if (!hasTable(db, "prefs", why)) return Format::None;
  sqlite3_stmt* st = nullptr;
  std::set<std::string> columns;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(st, 1)) columns.insert(reinterpret_cast<const char*>(name));
  sqlite3_finalize(st);
  // The sets must match exactly, in any column order: key, value and seq without crc fit neither
  // format. migrate adds both columns in one transaction, so a failure there leaves no such mix.
  if (columns == std::set<std::string>{"key", "value"}) return Format::Plain;
  if (columns == std::set<std::string>{"key", "value", "seq", "crc"}) return Format::Checked;
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + c;
  *why = "its prefs table has another shape: columns " + (names.empty() ? std::string("none") : names);
  return Format::None;
}

std::string shapeProblem(sqlite3* db, Format format) {
  std::vector<const char*> statements;
  if (format == Format::Plain) statements = {"SELECT key, value FROM prefs", kPlainUpsert};
  if (format == Format::Checked) statements = {"SELECT key, value, seq, crc FROM prefs", kUpsert, kInstall};
  for (const char* sql : statements) {
    sqlite3_stmt* st = nullptr;
    // Preparing resolves columns and the conflict target without running anything. A failure
    // leaves st null, so the early return has nothing to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      return std::string("its prefs table has another shape: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  return {};
}

// Turns one value of a Plain file into an int32. Files the game wrote hold only int32; an edited
// one may hold anything, so NOTE explains what was made of it. False when it is not a number.
bool plainValue(sqlite3_stmt* row, int col, int32_t* value, std::string* note) {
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
      // The range is tested before the cast, since converting a double outside int32 is undefined
      // in C++. Inside it the fraction is cut off: 2.75 becomes 2 with a note, 5.0 becomes 5
      // without one.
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

std::string keyOf(sqlite3_stmt* row) {
  // SQLite returns null for a zero-length blob, which "" replaces. The byte count keeps a NUL
  // inside a key, and the copy outlives SQLite's pointer, which the next step invalidates.
  const void* bytes = sqlite3_column_blob(row, 0);
  return {static_cast<const char*>(bytes ? bytes : ""), static_cast<size_t>(sqlite3_column_bytes(row, 0))};
}

std::string readPlain(sqlite3* db, const fs::path& file, TableState* state, const NoteFn& note) {
  sqlite3_stmt* select = nullptr;
  int rc = stepOnce(db, "SELECT key, value FROM prefs", &select);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(select)) {
    if (sqlite3_column_type(select, 0) == SQLITE_NULL) {
      if (note) note(file.string() + " holds a row without a key; ignored");
      continue;
    }
    std::string key = keyOf(select);
    int32_t value = 0;
    std::string odd;
    if (!plainValue(select, 1, &value, &odd)) {
      if (note)
        note(file.string() + " holds a value of " + printable(key) + " that is not a number; the key reads as absent");
      continue;
    }
    if (!odd.empty() && note) note(file.string() + " holds " + printable(key) + " = " + odd);
    state->rows.emplace_back(std::move(key), value);
  }
  sqlite3_finalize(select);
  // Rows read before an error stay in *state, so callers must go by the returned text.
  return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
}

std::string readChecked(sqlite3* db, TableState* state) {
  sqlite3_stmt* st = nullptr;
  int rc = stepOnce(db, kInstall, &st);
  bool haveId = rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER;
  if (haveId) state->install = uint64_t(sqlite3_column_int64(st, 0));
  if (haveId) haveId = sqlite3_step(st) == SQLITE_DONE;  // exactly one
  sqlite3_finalize(st);
  if (!haveId) return "its installation record is missing or damaged";

  rc = stepOnce(db, "SELECT key, value, seq, crc FROM prefs", &st);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
    std::string key = keyOf(st);
    int64_t value = sqlite3_column_int64(st, 1);
    int64_t seq = sqlite3_column_int64(st, 2);
    int64_t crc = sqlite3_column_int64(st, 3);
    // Every part must have the type the store writes: a changed type byte reads as another value.
    bool sound = sqlite3_column_type(st, 0) == SQLITE_TEXT && sqlite3_column_type(st, 1) == SQLITE_INTEGER &&
                 sqlite3_column_type(st, 2) == SQLITE_INTEGER && sqlite3_column_type(st, 3) == SQLITE_INTEGER &&
                 value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max() &&
                 seq >= 0 && crc == int64_t(rowCheck(state->install, seq, int32_t(value), key));
    if (!sound) {
      if (state->failingKeys.size() < kFailingKeysShown) state->failingKeys.push_back(printable(key));
      // A failing row's seq is kept out of lastWrite too, since the damage may lie in that very
      // number.
      ++state->failing;
      continue;
    }
    state->lastWrite = std::max(state->lastWrite, seq);
    state->rows.emplace_back(std::move(key), int32_t(value));
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
}

// Zero is drawn again because it is the value TableState starts with. The shift leaves 63 random
// bits, so the id survives the casts to int64_t and back.
uint64_t newInstallId() {
  std::random_device rd;
  uint64_t id = 0;
  while (id == 0) id = ((uint64_t(rd()) << 32) | rd()) >> 1;  // positive as an SQLite integer
  return id;
}

// REPLACE overwrites an install record already there, which migrate can meet since it creates
// prefs_meta only if absent.
std::string writeInstall(sqlite3* db, uint64_t id) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs_meta (name, value) VALUES ('install', ?1)", -1, &st,
                         nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db);
  sqlite3_bind_int64(st, 1, int64_t(id));
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db));
}

// Runs BODY inside one write transaction, rolled back when it returns a problem. The
// connection's busy timeout does the waiting for the write lock.
template <class Body>
std::string inTransaction(sqlite3* db, Body body) {
  // IMMEDIATE takes the write lock before BODY runs, so a failure to get it comes first, with
  // nothing to roll back.
  std::string why = exec(db, "BEGIN IMMEDIATE", 0);
  if (!why.empty()) return why;
  why = body();
  if (why.empty()) why = exec(db, "COMMIT", 0);
  // A failed COMMIT can leave the transaction open, so it is rolled back as well. The rollback's
  // own result is dropped, and why keeps the first cause.
  if (!why.empty()) exec(db, "ROLLBACK", 0);
  return why;
}

// migrate uses the second entry by index, so the order matters.
constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL, "
    "seq INTEGER NOT NULL DEFAULT 0, crc INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS prefs_meta (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)"};

}  // namespace

std::string printable(std::string_view key) {
  std::string out = "\"";
  // The unsigned type makes bytes from 0x80 up compare as high, not negative. Quotes and
  // backslashes are escaped too, so the key a"b shows as "a\x22b".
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

uint32_t rowCheck(uint64_t install, int64_t seq, int32_t value, std::string_view key) {
  // Bytes are placed by shifting, lowest first, so the check does not depend on the machine's byte
  // order: value 258 fills head[16] to head[19] with 02 01 00 00. A change to this layout would
  // make rows already saved fail.
  unsigned char head[20];
  for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(install >> (8 * i));
  for (int i = 0; i < 8; ++i) head[8 + i] = static_cast<unsigned char>(uint64_t(seq) >> (8 * i));
  for (int i = 0; i < 4; ++i) head[16 + i] = static_cast<unsigned char>(uint32_t(value) >> (8 * i));
  uLong crc = crc32_z(0L, head, sizeof head);
  // Passing the first CRC on gives the CRC of head and key joined. The key, the one part of
  // variable length, comes last, so no length needs storing.
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(key.data()), key.size());
  return static_cast<uint32_t>(crc);
}

std::string inspect(sqlite3* db, const fs::path& file, TableState* state, const NoteFn& note) {
  *state = TableState{};
  std::string problem = integrityProblem(db);
  return problem.empty() ? readTable(db, file, state, note) : problem;
}

std::string readTable(sqlite3* db, const fs::path& file, TableState* state, const NoteFn& note) {
  *state = TableState{};
  std::string problem;
  state->format = formatOf(db, &problem);
  if (!problem.empty()) return problem;
  problem = shapeProblem(db, state->format);
  if (!problem.empty()) return problem;
  switch (state->format) {
    case Format::None:
      return {};  // a crash before the table was made: it is simply created
    case Format::Plain:
      return readPlain(db, file, state, note);
    case Format::Checked:
      return readChecked(db, state);
  }
  return {};
}

std::string failingText(const TableState& state) {
  std::string keys;
  for (const std::string& k : state.failingKeys) keys += (keys.empty() ? "" : ", ") + k;
  // With five failing rows three keys are kept, and the text reads: 5 stored values fail their
  // check ("a", "b", "c", ...).
  if (size_t(state.failing) > state.failingKeys.size()) keys += ", ...";
  return std::to_string(state.failing) +
         (state.failing == 1 ? " stored value fails its check (" : " stored values fail their check (") + keys + ")";
}

std::string createTables(sqlite3* db, TableState* state) {
  uint64_t id = newInstallId();
  std::string why = inTransaction(db, [&]() -> std::string {
    for (const char* sql : kTables) {
      std::string w = exec(db, sql, 0);
      if (!w.empty()) return w;
    }
    // A file that already has its record (a crash between its tables and its first row) keeps it.
    sqlite3_stmt* st = nullptr;
    int rc = stepOnce(db, kInstall, &st);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? std::string() : writeInstall(db, id);
  });
  if (!why.empty()) return why;
  *state = TableState{};
  state->format = Format::Checked;
  // Reading back picks up an id the file already had, which then differs from the one drawn above.
  return readChecked(db, state);
}

std::string migrate(sqlite3* db, TableState* state) {
  uint64_t id = newInstallId();
  std::string why = inTransaction(db, [&]() -> std::string {
    // SQLite adds a NOT NULL column only with a non-null default; the zeros it gives go when the
    // rows are written again below.
    for (const char* sql : {"ALTER TABLE prefs ADD COLUMN seq INTEGER NOT NULL DEFAULT 0",
                            "ALTER TABLE prefs ADD COLUMN crc INTEGER NOT NULL DEFAULT 0", kTables[1]}) {
      std::string w = exec(db, sql, 0);
      if (!w.empty()) return w;
    }
    std::string w = writeInstall(db, id);
    if (!w.empty()) return w;
    // The rows as they were loaded: clamped values written clamped, unusable rows gone (each
    // was reported when it was read).
    w = exec(db, "DELETE FROM prefs", 0);
    if (!w.empty()) return w;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kUpsert, -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    int64_t seq = 0;
    for (const auto& [key, value] : state->rows) {
      ++seq;
      sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
      sqlite3_bind_int(st, 2, value);
      sqlite3_bind_int64(st, 3, seq);
      // The id must be the one writeInstall has just stored, or readChecked would fail these rows
      // at the next load.
      sqlite3_bind_int64(st, 4, rowCheck(id, seq, value, key));
      int rc = sqlite3_step(st);
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) {
        w = sqlite3_errmsg(db);
        break;
      }
    }
    sqlite3_finalize(st);
    return w;
  });
  if (!why.empty()) return why;
  // *state changes only after the commit, so on failure it still describes the Plain file.
  // Numbering began at 1, so three rows give lastWrite 3.
  state->format = Format::Checked;
  state->install = id;
  state->lastWrite = int64_t(state->rows.size());
  return {};
}

}  // namespace vk::store
