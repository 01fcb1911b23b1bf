// The progress store: reads and writes, durability across restarts and kill -9, recovery from
// damaged files, several processes on one store, run-time write failures, edited files, and
// the saturating coin helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/pref_store.h"
#include "platform/store/saturating.h"
#include "store_support.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;
using vk::PrefStore;
using namespace storetest;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

using Table = std::vector<std::pair<std::string, int32_t>>;

// Keys that break naive storage: letter case, a prefix, an embedded NUL, bytes that are not
// UTF-8, the empty key, and SQL that would run if a statement were built from text.
const Table& trickyKeys() {
  static const Table t = {
      {"LevelPlayed", 3},
      {"levelPlayed", -4},
      {"Level", 5},
      {std::string("Level\0Played", 12), 6},
      {"\xff\xfe\x80", kMax},
      {"", kMin},
      {"x'); DROP TABLE prefs; --", 7},
  };
  return t;
}

Table sortedCopy(Table t) {
  std::sort(t.begin(), t.end());
  return t;
}

// ---- Reads and writes, the same on disk and in memory -------------------------------------------

class PrefStoreKinds : public ::testing::TestWithParam<bool> {
 protected:
  TempDir dir;
  std::unique_ptr<PrefStore> make() { return GetParam() ? openQuiet(dir.path) : PrefStore::inMemory(); }
};

TEST_P(PrefStoreKinds, FreshStoreReadsTheDefault) {
  auto store = make();
  EXPECT_EQ(store->get("coin_collect"), 0);
  EXPECT_EQ(store->get("coin_collect", 42), 42);
  EXPECT_FALSE(store->has("Sound"));
  EXPECT_TRUE(store->sorted().empty());
}

TEST_P(PrefStoreKinds, KeysAreExactBytes) {
  auto store = make();
  for (const auto& [key, value] : trickyKeys()) store->set(key, value);
  for (const auto& [key, value] : trickyKeys()) {
    EXPECT_TRUE(store->has(key));
    EXPECT_EQ(store->get(key, 99), value) << key;
  }
  EXPECT_FALSE(store->has("LEVELPLAYED"));
  EXPECT_FALSE(store->has(std::string_view("Level\0", 6)));
  store->set("LevelPlayed", 4);  // overwrite, not a second row
  EXPECT_EQ(store->get("LevelPlayed"), 4);
  Table expected = trickyKeys();
  expected[0].second = 4;
  EXPECT_EQ(store->sorted(), sortedCopy(expected));
}

INSTANTIATE_TEST_SUITE_P(Store, PrefStoreKinds, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "OnDisk" : "InMemory"; });

// ---- Durability ---------------------------------------------------------------------------------

TEST(PrefStoreDisk, ValuesSurviveReopen) {
  TempDir dir;
  {
    auto store = openQuiet(dir.path);
    ASSERT_TRUE(store->onDisk());
    for (const auto& [key, value] : trickyKeys()) store->set(key, value);
    store->set("LevelPlayed", 9);
  }
  auto again = openQuiet(dir.path);
  Table expected = trickyKeys();
  expected[0].second = 9;
  EXPECT_EQ(again->sorted(), sortedCopy(expected));
  EXPECT_TRUE(fs::exists(dir.path / "prefs.db.bak"));
}

TEST(PrefStoreDisk, WriteSurvivesKill9RightAfterItReturned) {
  VK_SKIP_WITHOUT_FORK();
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = spawnWriter(dir.path, fds[1], [](PrefStore& s, int ack) {
    s.set("coin_collect", 1234);
    s.set("LevelPlayed", 2);
    (void)!::write(ack, "A", 1);
    ::pause();
  });
  ::close(fds[1]);
  char got = 0;
  ASSERT_EQ(::read(fds[0], &got, 1), 1);
  ASSERT_EQ(got, 'A');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);

  EXPECT_EQ(integrity(dir.path / "prefs.db"), "ok");
  auto store = openQuiet(dir.path);
  EXPECT_EQ(store->get("coin_collect"), 1234);
  EXPECT_EQ(store->get("LevelPlayed"), 2);
}

// ---- Damaged files ------------------------------------------------------------------------------

struct Damage {
  const char* name;
  void (*apply)(const fs::path& file);
};

void garbage(const fs::path& f) {
  std::mt19937 rng(7);
  std::string bytes(8192, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  writeFile(f, bytes);
}
void truncated(const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2 + 100); }
void notADatabase(const fs::path& f) { writeFile(f, "LevelPlayed=3\ncoin_collect=700\n"); }
void scribbledPage(const fs::path& f) {  // header intact, a table page overwritten
  std::string bytes = readFile(f);
  for (size_t i = 4096 + 8; i < 4096 + 600 && i < bytes.size(); ++i) bytes[i] = '\x5a';
  writeFile(f, bytes);
}
void emptied(const fs::path& f) { writeFile(f, ""); }
void foreignTable(const fs::path& f) {  // sound to SQLite, but not a table the store can use
  fs::remove(f);
  sql(f, "CREATE TABLE prefs (name TEXT, amount REAL); INSERT INTO prefs VALUES ('coins', 1.5)");
}
void removed(const fs::path& f) { fs::remove(f); }

// Two sessions: the first writes the player's state, the second start backs it up.
void playAndRestart(const fs::path& dir) {
  {
    auto store = openQuiet(dir);
    store->set("coin_collect", 700);
    store->set("LevelPlayed", 3);
    for (int i = 0; i < 300; ++i) store->set("Filler" + std::to_string(i), i);  // several pages
  }
  openQuiet(dir);
  ASSERT_GT(fs::file_size(dir / "prefs.db"), 3 * 4096u);
}

class PrefStoreDamage : public ::testing::TestWithParam<Damage> {
 protected:
  TempDir dir;
  fs::path file = dir.path / "prefs.db";
};

TEST_P(PrefStoreDamage, MovedAsideAndBackupRestored) {
  playAndRestart(dir.path);
  GetParam().apply(file);
  std::string damagedBytes = fs::exists(file) ? readFile(file) : "";

  Trace trace;
  auto store = PrefStore::open(dir.path, trace.fn());
  ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
  const std::string error = trace.errors()[0];
  EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
  EXPECT_NE(error.find("restored the last good backup"), std::string::npos) << error;
  EXPECT_EQ(store->get("coin_collect"), 700);
  EXPECT_EQ(store->get("LevelPlayed"), 3);
  EXPECT_EQ(store->get("Filler299"), 299);
  EXPECT_TRUE(store->onDisk());

  auto moved = named(dir.path, "prefs.db.damaged-");
  if (std::string(GetParam().name) == "Missing") {
    EXPECT_TRUE(moved.empty());
  } else {
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NE(error.find(moved[0].string()), std::string::npos) << error;
    EXPECT_EQ(readFile(moved[0]), damagedBytes);  // kept byte for byte
  }

  // The restored store works and the next start is clean.
  store->set("coin_collect", 1200);
  store.reset();
  EXPECT_EQ(integrity(file), "ok");
  EXPECT_EQ(openQuiet(dir.path)->get("coin_collect"), 1200);
}

INSTANTIATE_TEST_SUITE_P(Store, PrefStoreDamage,
                         ::testing::Values(Damage{"Garbage", garbage}, Damage{"Truncated", truncated},
                                           Damage{"NotADatabase", notADatabase}, Damage{"ScribbledPage", scribbledPage},
                                           Damage{"ForeignTable", foreignTable}, Damage{"Empty", emptied},
                                           Damage{"Missing", removed}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PrefStoreDisk, DamagedWithoutBackupStartsEmptyAndSaysSo) {
  for (auto damage : {garbage, truncated, notADatabase, scribbledPage}) {
    TempDir dir;
    playAndRestart(dir.path);
    fs::remove(dir.path / "prefs.db.bak");
    damage(dir.path / "prefs.db");

    Trace trace;
    auto store = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("there is no backup; starting with an empty store"), std::string::npos)
        << trace.errors()[0];
    EXPECT_TRUE(store->sorted().empty());
    EXPECT_EQ(named(dir.path, "prefs.db.damaged-").size(), 1u);
    store->set("Sound", 1);
    store.reset();
    EXPECT_EQ(openQuiet(dir.path)->get("Sound"), 1);
  }
}

TEST(PrefStoreDisk, DamagedBackupIsKeptTooAndTheStoreStartsEmpty) {
  TempDir dir;
  openQuiet(dir.path)->set("coin_collect", 700);
  openQuiet(dir.path);
  notADatabase(dir.path / "prefs.db");
  garbage(dir.path / "prefs.db.bak");

  Trace trace;
  auto store = PrefStore::open(dir.path, trace.fn());
  ASSERT_EQ(trace.errors().size(), 1u);
  EXPECT_NE(trace.errors()[0].find("is damaged too"), std::string::npos) << trace.errors()[0];
  EXPECT_TRUE(store->sorted().empty());
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir.path))
    kept += e.path().filename().string().find(".damaged-") != std::string::npos;
  EXPECT_EQ(kept, 2);
}

TEST(PrefStoreDisk, DirectoryThatCannotExistGivesAUsableStore) {
  TempDir dir;
  writeFile(dir.path / "plain-file", "x");
  Trace trace;
  auto store = PrefStore::open(dir.path / "plain-file" / "varnok", trace.fn());
  ASSERT_EQ(trace.errors().size(), 1u);
  EXPECT_NE(trace.errors()[0].find("kept for this run only"), std::string::npos);
  EXPECT_FALSE(store->onDisk());
  store->set("coin_collect", 5);
  EXPECT_EQ(store->get("coin_collect"), 5);
}

// ---- Edited files -------------------------------------------------------------------------------

TEST(PrefStoreDisk, ValuesOutsideInt32AreClampedOnLoad) {
  // Only a file of the format before row checks can hold them (in a checked file an edited value
  // is damage): they are clamped as the file is brought up to date, and stay so.
  TempDir dir;
  sql(dir.path / "prefs.db",
      "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
      "INSERT INTO prefs VALUES ('coin_collect', 1099511627776), ('debt', -1099511627776), ('half', 2.5),"
      " ('huge', 1e30), ('word', 'many'), ('ok', 8)");

  Trace trace;
  auto store = PrefStore::open(dir.path, trace.fn());
  struct Case {
    const char* key;
    bool present;
    int32_t value;
  };
  const std::vector<Case> cases = {{"coin_collect", true, kMax}, {"debt", true, kMin}, {"half", true, 2},
                                   {"huge", true, kMax},         {"word", false, 0},   {"ok", true, 8}};
  for (Case c : cases) {
    EXPECT_EQ(store->has(c.key), c.present) << c.key;
    EXPECT_EQ(store->get(c.key), c.value) << c.key;
  }
  ASSERT_EQ(trace.errors().size(), 5u) << ::testing::PrintToString(trace.lines);
  EXPECT_NE(trace.errors()[0].find("clamped"), std::string::npos);
  store.reset();
  auto again = openQuiet(dir.path);
  for (Case c : cases) EXPECT_EQ(again->get(c.key), c.value) << c.key;
}

// ---- Failures at run time -----------------------------------------------------------------------

TEST(PrefStoreDisk, FailedWriteIsKeptInMemoryAndSavedLater) {
  TempDir dir;
  Trace trace;
  auto store = PrefStore::open(dir.path, trace.fn(), /*busyTimeoutMs=*/30);
  ASSERT_TRUE(trace.errors().empty());

  // Another process takes the write lock and keeps it past the busy timeout.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path / "prefs.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->set("coin_collect", 900);
  store->set("LevelPlayed", 4);
  EXPECT_EQ(store->get("coin_collect"), 900);
  ASSERT_EQ(trace.errors().size(), 2u);
  EXPECT_NE(trace.errors()[0].find("cannot save \"coin_collect\" = 900"), std::string::npos) << trace.errors()[0];
  EXPECT_NE(trace.errors()[0].find("locked"), std::string::npos) << trace.errors()[0];
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  store->set("Sound", 1);  // succeeds and carries the two kept values with it
  EXPECT_EQ(trace.errors().size(), 2u);
  store.reset();
  auto again = openQuiet(dir.path);
  EXPECT_EQ(again->get("coin_collect"), 900);
  EXPECT_EQ(again->get("LevelPlayed"), 4);
  EXPECT_EQ(again->get("Sound"), 1);
}

// ---- Two copies on one directory ----------------------------------------------------------------
//
// Each copy serves reads from its own memory, so two writers would each save from a stale view and
// undo the other's progress. The first copy holds the directory; a second one shows what is saved
// and keeps its own changes in memory.

TEST(PrefStoreDisk, ASecondCopyReadsOnlyAndUndoesNothingTheFirstSaves) {
  VK_SKIP_WITHOUT_FORK();
  TempDir dir;
  openQuiet(dir.path)->set("coin_collect", 500);
  int acks[2], go[2];
  ASSERT_EQ(::pipe(acks), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t first = spawnWriter(dir.path, acks[1], [&go](PrefStore& s, int ack) {
    s.set("coin_collect", s.get("coin_collect") + 500);
    (void)!::write(ack, "A", 1);
    char c;
    (void)!::read(go[0], &c, 1);
    s.set("coin_collect", s.get("coin_collect") + 500);  // the first copy's view is still the truth
    (void)!::write(ack, "B", 1);
    ::pause();
  });
  ::close(acks[1]);
  struct Reap {  // a failed assertion must not leave the paused child behind
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{first};
  char got = 0;
  ASSERT_EQ(::read(acks[0], &got, 1), 1);
  ASSERT_EQ(got, 'A');

  Trace trace;
  auto second = PrefStore::open(dir.path, trace.fn());
  ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
  EXPECT_NE(trace.errors()[0].find("is in use by another copy of the game (process " + std::to_string(first) + ")"),
            std::string::npos)
      << trace.errors()[0];
  EXPECT_NE(trace.errors()[0].find("will not save progress"), std::string::npos);
  EXPECT_FALSE(second->onDisk());
  EXPECT_EQ(second->get("coin_collect"), 1000);  // what the first copy has saved so far
  second->set("coin_collect", 99999);
  second->set("Player2", 1);
  EXPECT_EQ(second->get("coin_collect"), 99999);  // the session's own writes are kept in memory
  EXPECT_EQ(trace.errors().size(), 1u);           // said once, not at every write

  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_EQ(::read(acks[0], &got, 1), 1);
  ASSERT_EQ(got, 'B');
  second.reset();  // closing writes nothing either
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  ::close(acks[0]);
  ::close(go[0]);
  ::close(go[1]);

  // The lock went with the process that held it: the next copy writes again.
  auto after = openQuiet(dir.path);
  EXPECT_TRUE(after->onDisk());
  EXPECT_EQ(after->get("coin_collect"), 1500);
  EXPECT_FALSE(after->has("Player2"));
}

TEST(PrefStoreDisk, ACopyClosedCleanlyLeavesTheDirectoryToTheNext) {
  TempDir dir;
  for (int i = 1; i <= 3; ++i) {
    auto s = openQuiet(dir.path);
    ASSERT_TRUE(s->onDisk()) << i;
    EXPECT_EQ(s->get("LevelPlayed"), i - 1);
    s->set("LevelPlayed", i);
  }
}

// ---- Read-only data directory -------------------------------------------------------------------

// Runs BODY in a child that cannot write DIR: the directory is made read-only, and a child of
// root (which writes anywhere) takes the identity of the unprivileged user first. BODY's string
// is the child's complaint, empty when all held.
template <typename Body>
std::string inReadOnlyDirectory(const fs::path& dir, Body body) {
  fs::permissions(dir.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(4);
    std::string complaint = body();
    (void)!::write(fds[1], complaint.data(), complaint.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string complaint;
  char buf[4096];
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) complaint.append(buf, size_t(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    complaint += " (the child ended with " + std::to_string(status) + ")";
  return complaint;
}

TEST(PrefStoreDisk, ReadOnlyDirectoryShowsTheSavedProgress) {
  VK_SKIP_WITHOUT_FORK();
  // A clean close (journal folded in), and a kill -9 that leaves the last writes in the journal.
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    TempDir dir;
    {
      auto s = openQuiet(dir.path);
      s->set("coin_collect", 1200);
      s->set("LevelPlayed", 5);
    }
    if (killed) {
      ASSERT_TRUE(writeThenKill(dir.path, [](PrefStore& s) { s.set("coin_collect", 1700); }));
      ASSERT_TRUE(fs::exists(dir.path / "prefs.db-wal"));
    }
    const std::string before = readFile(dir.path / "prefs.db");
    // An existing lock file that cannot be written refuses as the folder does.
    fs::permissions(dir.path / "prefs.lock", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string complaint = inReadOnlyDirectory(dir.path, [&]() -> std::string {
      Trace trace;
      auto s = PrefStore::open(dir.path, trace.fn());
      if (trace.errors().size() != 1) return "error lines: " + ::testing::PrintToString(trace.lines);
      if (trace.errors()[0].find("cannot be written") == std::string::npos ||
          trace.errors()[0].find("progress will not be saved") == std::string::npos)
        return "the error line does not say so: " + trace.errors()[0];
      if (s->get("coin_collect") != (killed ? 1700 : 1200) || s->get("LevelPlayed") != 5)
        return "saved progress not shown: " + ::testing::PrintToString(s->sorted());
      s->set("coin_collect", 5);
      if (s->get("coin_collect") != 5 || trace.errors().size() != 1) return "a write was not kept in memory quietly";
      return {};
    });
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(readFile(dir.path / "prefs.db"), before);
    EXPECT_TRUE(named(dir.path, "prefs.db.damaged-").empty());
    fs::permissions(dir.path / "prefs.lock", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(openQuiet(dir.path)->get("coin_collect"), killed ? 1700 : 1200);
  }
}

// ---- A journal that outlived its file -----------------------------------------------------------
//
// A file manager or a half-restored copy can take prefs.db away and leave its -wal and -shm. The
// journal belongs to no file any more; applied to the restored backup it writes pages of another
// database into it.

TEST(PrefStoreDisk, AnOrphanedJournalNeverReachesTheBackup) {
  VK_SKIP_WITHOUT_FORK();
  for (int writes : {40, 400, 1500}) {
    SCOPED_TRACE(std::to_string(writes) + " writes in the killed session");
    TempDir dir;
    for (int level = 1; level <= 5; ++level) {  // five levels played, each start refreshing the backup
      auto s = openQuiet(dir.path);
      s->set("LevelPlayed", level);
      s->set("coin_collect", level * 500);
    }
    ASSERT_TRUE(writeThenKill(dir.path, [writes](PrefStore& s) {
      for (int i = 0; i < writes; ++i) s.set("autoplay" + std::to_string(i % 997), i);
    }));
    ASSERT_TRUE(fs::exists(dir.path / "prefs.db-wal"));
    fs::remove(dir.path / "prefs.db");

    Trace trace;
    auto s = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("the file is missing; its journal outlived it and was moved to"),
              std::string::npos)
        << trace.errors()[0];
    EXPECT_EQ(s->get("LevelPlayed"), 5);
    EXPECT_EQ(s->get("coin_collect"), 2500);
    s.reset();
    EXPECT_EQ(named(dir.path, "prefs.db.damaged-").size(), 2u);  // the -wal and the -shm, together
    EXPECT_EQ(integrity(dir.path / "prefs.db.bak"), "ok");
    auto again = openQuiet(dir.path);
    EXPECT_EQ(again->get("LevelPlayed"), 5);
    EXPECT_EQ(again->get("coin_collect"), 2500);
  }
}

// ---- Kill -9 campaign ---------------------------------------------------------------------------
//
// A child plays a deterministic sequence of coin and progress writes and acknowledges each one
// the moment set() returns; the parent kills it at a random moment (during start-up, the backup
// or a write). Every reopen must pass the integrity check and hold each acknowledged write; the
// one write in flight at the kill may or may not have landed, nothing else may differ.

using Model = std::map<std::string, int32_t>;

std::pair<std::string, int32_t> nextWrite(const Model& m, uint64_t n) {
  auto at = [&](const char* k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  };
  switch (n % 5) {
    case 0:
      return {"coin_collect", vk::saturatingAdd(at("coin_collect"), 500)};
    case 1:
      return {"LevelPlayed", vk::saturatingAdd(at("LevelPlayed"), 1)};
    case 2:
      return {"coin_collect", vk::saturatingMul(at("coin_collect"), 2)};
    case 3:
      return {"coin_collect", vk::saturatingAdd(at("coin_collect"), -int64_t(n % 900))};
    default:
      return {"Player" + std::to_string(n / 5 % 6 + 1), 1};
  }
}

Model modelOf(const PrefStore& s) {
  Model m;
  for (auto& [k, v] : s.sorted()) m[k] = v;
  return m;
}

TEST(PrefStoreCrash, Kill9CampaignLosesNoAcknowledgedWrite) {
  VK_SKIP_WITHOUT_FORK();
  int rounds = 200;
  if (const char* env = std::getenv("VARNOK_CRASH_CAMPAIGN")) rounds = std::max(1, std::atoi(env));
  unsigned seed = std::random_device{}();
  if (const char* env = std::getenv("VARNOK_CRASH_SEED")) seed = unsigned(std::strtoul(env, nullptr, 10));
  SCOPED_TRACE("VARNOK_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  // Up to the time of start-up plus a few dozen writes: some kills land in open(), most in set().
  // The window widens while kills find no write done, as start-up takes longer under sanitizers
  // or on a loaded machine, and narrows again while they find many.
  int windowUs = 12000;

  TempDir dir;
  Model model;     // the state every acknowledged write has produced
  uint64_t n = 0;  // writes made so far across all rounds
  int landedInFlight = 0;
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = spawnWriter(dir.path, fds[1], [n](PrefStore& s, int ack) {
      Model m = modelOf(s);
      for (uint64_t k = n;; ++k) {
        auto [key, value] = nextWrite(m, k);
        s.set(key, value);
        m[key] = value;
        (void)!::write(ack, "A", 1);
      }
    });
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, windowUs)(rng)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string acks;
    char buf[4096];
    for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) acks.append(buf, size_t(got));
    ::close(fds[0]);
    ASSERT_EQ(acks.find('E'), std::string::npos)
        << "round " << round << ": the child's start-up failed: " << acks.substr(acks.find('E'));

    if (acks.empty())
      windowUs = std::min(windowUs * 5 / 4, 500000);
    else if (acks.size() > 20)
      windowUs = std::max(windowUs * 9 / 10, 12000);
    for (size_t i = 0; i < acks.size(); ++i, ++n) {
      auto [key, value] = nextWrite(model, n);
      model[key] = value;
    }
    // A kill before the very first start-up has made the file leaves no file at all.
    if (fs::exists(dir.path / "prefs.db") || !model.empty()) {
      ASSERT_EQ(integrity(dir.path / "prefs.db"), "ok") << "round " << round;
    }
    Trace trace;
    Model disk = modelOf(*PrefStore::open(dir.path, trace.fn()));
    ASSERT_TRUE(trace.errors().empty()) << "round " << round << ": " << trace.errors()[0];
    if (disk != model) {
      auto [key, value] = nextWrite(model, n);
      model[key] = value;
      ++n;
      ++landedInFlight;
      ASSERT_EQ(disk, model) << "round " << round << ": an acknowledged write is missing";
    }
  }
  EXPECT_GT(n, uint64_t(rounds)) << "the kills should land among the writes, not only in start-up";
  RecordProperty("writes", std::to_string(n));
  RecordProperty("landed_in_flight", landedInFlight);
}

// ---- Power-cut campaign -------------------------------------------------------------------------
//
// What survives a power cut is what reached the disk. The data directory lives on a small ext4
// file system in a loop file; a child writes and acknowledges as above, the parent freezes it
// (SIGSTOP) at a random moment and copies the loop file as the disk holds it, then mounts the
// copy (the file system replays its own journal, as after a real cut) and opens the store there.
// Every acknowledged write must be in the copy. It needs root for losetup and mount; elsewhere
// it is skipped. VARNOK_POWER_CUT_CAMPAIGN=N runs N rounds (3 in the ordinary suite).

// Runs COMMAND through the shell, quietly; true when it succeeded.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct LoopMount {
  fs::path image, mountPoint;
  std::string device;
  bool mounted = false;
  bool attach(const fs::path& img, const fs::path& at) {
    image = img;
    mountPoint = at;
    fs::create_directories(at);
    std::string out = (img.parent_path() / "device").string();
    if (std::system(("losetup -f --show " + img.string() + " > " + out + " 2>/dev/null").c_str()) != 0) return false;
    device = readFile(out);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    mounted = shell("mount " + device + " " + at.string());
    return mounted;
  }
  ~LoopMount() {
    if (mounted) shell("umount " + mountPoint.string());
    if (!device.empty()) shell("losetup -d " + device);
  }
};

TEST(PrefStoreCrash, PowerCutCampaignLosesNoAcknowledgedWrite) {
  VK_SKIP_WITHOUT_FORK();
  int rounds = 3;
  if (const char* env = std::getenv("VARNOK_POWER_CUT_CAMPAIGN")) rounds = std::max(1, std::atoi(env));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup and mount";
  TempDir dir;
  const fs::path image = dir.path / "disk.img";
  if (!shell("truncate -s 24M " + image.string()) || !shell("mkfs.ext4 -q -F " + image.string()))
    GTEST_SKIP() << "no mkfs.ext4";
  unsigned seed = std::random_device{}();
  if (const char* env = std::getenv("VARNOK_CRASH_SEED")) seed = unsigned(std::strtoul(env, nullptr, 10));
  SCOPED_TRACE("VARNOK_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  Model model;
  uint64_t n = 0;
  for (int round = 0; round < rounds; ++round) {
    const fs::path cut = dir.path / "cut.img";
    {
      LoopMount disk;
      if (!disk.attach(image, dir.path / "disk")) GTEST_SKIP() << "cannot attach and mount a loop file here";
      const fs::path data = dir.path / "disk" / "data";
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      pid_t child = spawnWriter(data, fds[1], [n](PrefStore& s, int ack) {
        Model m = modelOf(s);
        for (uint64_t k = n;; ++k) {
          auto [key, value] = nextWrite(m, k);
          s.set(key, value);
          m[key] = value;
          (void)!::write(ack, "A", 1);
        }
      });
      ::close(fds[1]);
      // The cut comes some time after the first acknowledged write, however slowly the writer
      // starts (under an emulator, or on a loaded machine, starting takes longer than the wait).
      std::string acks;
      char buf[4096];
      if (::read(fds[0], buf, 1) == 1) acks.push_back(buf[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 300)(rng)));
      ::kill(child, SIGSTOP);  // the power goes: nothing more reaches the disk from the writer
      int flags = ::fcntl(fds[0], F_GETFL);
      ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
      for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) acks.append(buf, size_t(got));
      ASSERT_TRUE(shell("cp --sparse=always " + image.string() + " " + cut.string()));  // the disk as it is
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      ::close(fds[0]);
      ASSERT_EQ(acks.find('E'), std::string::npos) << "round " << round << ": " << acks.substr(acks.find('E'));
      for (size_t i = 0; i < acks.size(); ++i, ++n) {
        auto [key, value] = nextWrite(model, n);
        model[key] = value;
      }
    }
    // After the cut: the next start finds the disk as it was copied.
    ASSERT_TRUE(shell("mv " + cut.string() + " " + image.string()));
    LoopMount disk;
    ASSERT_TRUE(disk.attach(image, dir.path / "disk"));
    Trace trace;
    Model disk1 = modelOf(*PrefStore::open(dir.path / "disk" / "data", trace.fn()));
    ASSERT_TRUE(trace.errors().empty()) << "round " << round << ": " << trace.errors()[0];
    if (disk1 != model) {  // the write in flight at the cut may have landed
      auto [key, value] = nextWrite(model, n);
      model[key] = value;
      ++n;
      ASSERT_EQ(disk1, model) << "round " << round << ": an acknowledged write is missing";
    }
  }
  EXPECT_GT(n, uint64_t(rounds)) << "the cuts should land among the writes";
  RecordProperty("writes", std::to_string(n));
}

// ---- Through the game ---------------------------------------------------------------------------

// Runs `varnok run` on SCRIPT with DIR/data as its data directory.
vktest::RunResult runGame(const fs::path& dir, const std::string& script) {
  return vktest::runScript(script, {"--seed", "1"}, dir / "data");
}

TEST(PrefStoreGame, ProgressOutlivesTheRunAndADamagedFile) {
  TempDir dir;
  ASSERT_EQ(runGame(dir.path, "pref coin_collect 700\npref LevelPlayed 3\nframes 1\n").status, 0);
  vktest::RunResult again = runGame(dir.path, "frames 1\nexpect pref coin_collect 700\n");
  ASSERT_EQ(again.status, 0) << again.err << again.trace;
  notADatabase(dir.path / "data" / "prefs.db");
  vktest::RunResult damaged =
      runGame(dir.path,
              "frames 1\n"
              "expect trace \"error prefs store: .*prefs.db is damaged .file is not a database.;"
              " moved it to .*prefs.db.damaged-.*; restored the last good backup .*\"\n"
              "expect pref coin_collect 700\nexpect pref LevelPlayed 3\n");
  EXPECT_EQ(damaged.status, 0) << damaged.err << damaged.trace;
}

TEST(PrefStoreGame, ACompletedLevelReachesTheBackupWithinThirtySeconds) {
  // Seed 8 activates two enemies; the completion pays 500 coins 4 s after the last kill. The
  // store refreshes its backup from the session's writes every 30 s of the clock, not only at
  // the next start.
  for (double after : {10.0, 31.0}) {
    SCOPED_TRACE("the run ends " + std::to_string(after) + " s after the completion");
    TempDir dir;
    vktest::RunResult run = vktest::runScript(
        "wait 1\nkill 0\nkill 1\nwait 4.2\nexpect pref coin_collect 500\nwait " + std::to_string(after) + "\n",
        {"--seed", "8", "--start-scene", "GamePlay"}, dir.path / "data");
    ASSERT_EQ(run.status, 0) << run.err << run.trace;
    EXPECT_EQ(run.trace.find("error"), std::string::npos) << run.trace;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir.path / "data/prefs.db.bak").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'coin_collect'", -1, &st, nullptr),
              SQLITE_OK);
    bool held = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 500;
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(held, after > 30);
  }
}

// ---- Saturating coin arithmetic -----------------------------------------------------------------

TEST(Saturating, StopsAtTheBoundsInsteadOfWrapping) {
  struct Case {
    int32_t a;
    int64_t b;
    int32_t add;
    int32_t mul;
  };
  const int64_t big = int64_t(1) << 62;
  for (Case c : std::initializer_list<Case>{
           {0, 500, 500, 0},
           {kMax - 499, 500, kMax, kMax},
           {kMax - 500, 500, kMax, kMax},
           {kMax - 501, 500, kMax - 1, kMax},
           {1 << 30, 2, (1 << 30) + 2, kMax},  // doubling past the top
           {(1 << 30) - 1, 2, (1 << 30) + 1, kMax - 1},
           {kMin, -1, kMin, kMax},
           {kMin + 1, -2, kMin, kMax},
           {-7, 3, -4, -21},
           {-(1 << 30), 3, -(1 << 30) + 3, kMin},
           {5, big, kMax, kMax},  // b itself beyond int32, the product beyond int64
           {-5, big, kMax, kMin},
           {5, -big, kMin, kMin},
           {kMax, std::numeric_limits<int64_t>::min(), kMin, kMin},
           {kMin, std::numeric_limits<int64_t>::max(), kMax, kMin},
           {0, std::numeric_limits<int64_t>::min(), kMin, 0},
       }) {
    EXPECT_EQ(vk::saturatingAdd(c.a, c.b), c.add) << c.a << " + " << c.b;
    EXPECT_EQ(vk::saturatingMul(c.a, c.b), c.mul) << c.a << " * " << c.b;
  }
}

}  // namespace
