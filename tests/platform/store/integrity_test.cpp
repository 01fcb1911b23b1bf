// Damage that SQLite's own check lets through: a journal cut short (acknowledged writes rolled
// back), a journal of another installation (its pages applied to this file), a value changed
// inside a row; backups taken during a session; and files of the format before rows carried
// their checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store_support.h"
#include "support/run_binary.h"

namespace {

using namespace storetest;

// The position of the stored row KEY = VALUE in FILE's bytes (the value's bytes follow the key's
// in a row; in the key's index the row id follows instead), or npos.
size_t rowOf(const std::string& bytes, const std::string& key, const std::string& valueBytes) {
  return bytes.find(key + valueBytes);
}

// ---- A journal cut short ------------------------------------------------------------------------

TEST(PrefStoreIntegrity, AJournalCutShortIsNeverSilent) {
  VK_SKIP_WITHOUT_FORK();
  // The session's last write is only in the journal; 100 bytes cut off its end drop that commit.
  // When a backup was taken after the write it is restored, else the loss is reported.
  for (bool backupAfterTheWrite : {false, true}) {
    SCOPED_TRACE(backupAfterTheWrite ? "a backup holds the write" : "no backup holds it");
    TempDir dir;
    {
      auto s = openQuiet(dir.path);
      s->set("coin_collect", 300);
    }  // closed: the journal is folded into the file
    ASSERT_TRUE(writeThenKill(dir.path, [&](PrefStore& s) {
      s.tick(0);
      s.set("coin_collect", 400);
      if (backupAfterTheWrite) {
        s.tick(PrefStore::kBackupEverySeconds);
        s.waitForBackup();
      }
    }));
    const fs::path wal = dir.path / "prefs.db-wal";
    ASSERT_GT(fs::file_size(wal), 100u);
    fs::resize_file(wal, fs::file_size(wal) - 100);

    Trace trace;
    auto store = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    const std::string error = trace.errors()[0];
    EXPECT_NE(error.find("were acknowledged: its journal was cut short or taken away"), std::string::npos) << error;
    if (backupAfterTheWrite) {
      EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
      EXPECT_NE(error.find("restored the last good backup"), std::string::npos) << error;
      EXPECT_EQ(store->get("coin_collect"), 400);
    } else {
      EXPECT_NE(error.find("lost the last 1 acknowledged write"), std::string::npos) << error;
      EXPECT_NE(error.find("a copy of the journal is kept as"), std::string::npos) << error;
      EXPECT_EQ(store->get("coin_collect"), 300);
    }
    store->set("coin_collect", 500);  // the store goes on, and the next start is clean
    store.reset();
    EXPECT_EQ(openQuiet(dir.path)->get("coin_collect"), 500);
  }
}

TEST(PrefStoreIntegrity, AFileWhoseJournalWasTakenAwaySaysWhatIsLost) {
  VK_SKIP_WITHOUT_FORK();
  TempDir dir;
  openQuiet(dir.path)->set("coin_collect", 300);
  ASSERT_TRUE(writeThenKill(dir.path, [](PrefStore& s) {
    s.set("coin_collect", 400);
    s.set("LevelPlayed", 2);
  }));
  fs::remove(dir.path / "prefs.db-wal");
  fs::remove(dir.path / "prefs.db-shm");
  Trace trace;
  auto store = PrefStore::open(dir.path, trace.fn());
  ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
  EXPECT_NE(trace.errors()[0].find("lost the last 2 acknowledged writes"), std::string::npos) << trace.errors()[0];
  EXPECT_EQ(store->get("coin_collect"), 300);
}

// ---- A journal of another installation ----------------------------------------------------------

TEST(PrefStoreIntegrity, AJournalOfAnotherInstallationIsMovedAside) {
  VK_SKIP_WITHOUT_FORK();
  // The other installation's journal holds every page of its file (it never closed), or only
  // the pages its last session changed.
  for (bool otherClosedOnce : {false, true}) {
    SCOPED_TRACE(otherClosedOnce ? "the other journal holds the last session's pages" : "it holds every page");
    TempDir mine, theirs;
    {
      auto s = openQuiet(mine.path);
      s->set("coin_collect", 700);
      s->set("LevelPlayed", 3);
    }
    openQuiet(mine.path);
    if (otherClosedOnce) openQuiet(theirs.path)->set("coin_collect", 5);
    ASSERT_TRUE(writeThenKill(theirs.path, [](PrefStore& s) {
      s.set("coin_collect", 99999);
      s.set("LevelPlayed", 42);
    }));
    fs::copy_file(theirs.path / "prefs.db-wal", mine.path / "prefs.db-wal");

    Trace trace;
    auto store = PrefStore::open(mine.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("does not belong"), std::string::npos) << trace.errors()[0];
    EXPECT_EQ(store->get("coin_collect"), 700);
    EXPECT_EQ(store->get("LevelPlayed"), 3);
    auto moved = named(mine.path, "prefs.db.damaged-");
    ASSERT_FALSE(moved.empty());
    const fs::path journal = moved[0].string().substr(0, moved[0].string().size() - 4) + "-wal";
    EXPECT_NE(trace.errors()[0].find(journal.string()), std::string::npos) << trace.errors()[0];
    EXPECT_EQ(readFile(journal), readFile(theirs.path / "prefs.db-wal"));  // kept as it came
    store.reset();
    EXPECT_EQ(openQuiet(mine.path)->get("coin_collect"), 700);
  }
}

// ---- A value changed inside its row -------------------------------------------------------------

TEST(PrefStoreIntegrity, EveryFlippedBitOfAValueIsCaught) {
  // 700 is stored as a two-byte integer; each of its 16 bits flipped in turn.
  for (int bit = 0; bit < 16; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    TempDir dir;
    {
      auto s = openQuiet(dir.path);
      s->set("coin_collect", 700);
      s->set("LevelPlayed", 3);
    }
    openQuiet(dir.path);  // the backup holds both
    const fs::path file = dir.path / "prefs.db";
    std::string bytes = readFile(file);
    size_t at = rowOf(bytes, "coin_collect", std::string("\x02\xbc", 2));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12 + bit / 8] ^= char(1 << (bit % 8));
    writeFile(file, bytes);

    Trace trace;
    auto store = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("restored the last good backup"), std::string::npos) << trace.errors()[0];
    EXPECT_EQ(store->get("coin_collect"), 700);
    EXPECT_EQ(store->get("LevelPlayed"), 3);
  }
}

TEST(PrefStoreIntegrity, AValueEditedInPlaceIsCaught) {
  // What a save editor does to a checked file: the value, the key or the write's number changed
  // through SQL, each leaving the row's check behind.
  for (const char* edit :
       {"UPDATE prefs SET value = 999999 WHERE key = 'coin_collect'",
        "UPDATE prefs SET key = 'coin_colect' WHERE key = 'coin_collect'",
        "UPDATE prefs SET seq = seq + 1 WHERE key = 'coin_collect'",
        "UPDATE prefs SET value = 700.5 WHERE key = 'coin_collect'", "UPDATE prefs_meta SET value = value + 1"}) {
    SCOPED_TRACE(edit);
    TempDir dir;
    {
      auto s = openQuiet(dir.path);
      s->set("coin_collect", 700);
      s->set("LevelPlayed", 3);
    }
    openQuiet(dir.path);
    sql(dir.path / "prefs.db", edit);
    Trace trace;
    auto store = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("fail"), std::string::npos) << trace.errors()[0];
    EXPECT_NE(trace.errors()[0].find("restored the last good backup"), std::string::npos) << trace.errors()[0];
    EXPECT_EQ(store->get("coin_collect"), 700);
    EXPECT_FALSE(store->has("coin_colect"));
  }
}

TEST(PrefStoreIntegrity, RandomDamageIsCaughtOrHarmless) {
  VK_SKIP_WITHOUT_FORK();
  // A real installation's store, its last session killed with two writes still in the journal;
  // then 1 to 8 random bytes overwritten in the file (two rounds in three) or in the journal, a
  // fifth of them also cut short. A start that says nothing must show every acknowledged value;
  // one that reports damage may show an earlier state the store passed through (the backup's,
  // or the journal's up to a lost write), and nothing else.
  // 100 rounds in the suite; VARNOK_DAMAGE_CAMPAIGN=N for more, VARNOK_CRASH_SEED to repeat one.
  int rounds = 100;
  if (const char* env = std::getenv("VARNOK_DAMAGE_CAMPAIGN")) rounds = std::max(1, std::atoi(env));
  unsigned seed = std::random_device{}();
  if (const char* env = std::getenv("VARNOK_CRASH_SEED")) seed = unsigned(std::strtoul(env, nullptr, 10));
  SCOPED_TRACE("VARNOK_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  TempDir original;
  std::map<std::string, int32_t> backedUp;
  {
    auto s = openQuiet(original.path);
    int32_t v = 1;
    for (const char* key :
         {"LevelPlayed", "LevelPosition", "coin_collect", "CurrentPlayer", "GunAdCount", "Sound", "levelNumber",
          "LoadedLevel", "Player1", "Player2", "Player3", "Player4", "Player5", "Player6"}) {
      s->set(key, v * 37);
      backedUp[key] = v++ * 37;
    }
  }
  std::map<std::string, int32_t> halfway = backedUp, acknowledged = backedUp;
  halfway["coin_collect"] = acknowledged["coin_collect"] = 1500;
  acknowledged["LevelPlayed"] = 9;
  ASSERT_TRUE(writeThenKill(original.path, [](PrefStore& s) {  // its start backs up the first session
    s.set("coin_collect", 1500);
    s.set("LevelPlayed", 9);
  }));
  const char* files[] = {"prefs.db", "prefs.db-wal", "prefs.db.bak", "prefs.ack"};

  int caught = 0, unharmed = 0;
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    for (const char* name : files) fs::copy_file(original.path / name, dir.path / name);
    const fs::path target = dir.path / (rng() % 3 ? "prefs.db" : "prefs.db-wal");
    std::string damaged = readFile(target);
    int n = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int i = 0; i < n; ++i)
      damaged[std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng)] = char(rng());
    if (rng() % 5 == 0) damaged.resize(std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng));
    writeFile(target, damaged);

    Trace trace;
    auto store = PrefStore::open(dir.path, trace.fn());
    std::map<std::string, int32_t> loaded;
    for (auto& [k, v] : store->sorted()) loaded[k] = v;
    if (trace.errors().empty()) {
      ASSERT_EQ(loaded, acknowledged) << "round " << round << ": a changed or lost value without a word";
      ++unharmed;
    } else {
      ASSERT_TRUE(loaded == acknowledged || loaded == halfway || loaded == backedUp)
          << "round " << round << ": " << ::testing::PrintToString(loaded) << " after " << trace.errors()[0];
      ++caught;
    }
    store->set("coin_collect", 1);
    store.reset();
    ASSERT_EQ(openQuiet(dir.path)->get("coin_collect"), 1) << "round " << round;
  }
  RecordProperty("caught", caught);
  RecordProperty("unharmed", unharmed);
  std::printf("%d damaged stores: %d reported, %d unharmed\n", rounds, caught, unharmed);
}

// ---- Backups during a session -------------------------------------------------------------------

// The values a backup holds, read through SQLite.
std::map<std::string, int64_t> backupValues(const fs::path& dir) {
  std::map<std::string, int64_t> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir / "prefs.db.bak").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(PrefStoreIntegrity, WritesReachTheBackupAtMostEveryThirtySeconds) {
  TempDir dir;
  Trace trace;
  auto s = PrefStore::open(dir.path, trace.fn());
  const double every = PrefStore::kBackupEverySeconds;
  s->tick(0);
  s->tick(every + 1);  // due, but nothing was written
  s->waitForBackup();
  EXPECT_TRUE(backupValues(dir.path).empty());
  s->set("coin_collect", 500);
  struct Step {
    double at;
    int32_t write;        // 0: none
    int64_t backupHolds;  // coin_collect in the backup after this tick
  };
  for (Step step : std::vector<Step>{{every + 2, 0, 500},  // due since the start's backup
                                     {every + 3, 1000, 500},
                                     {2 * every + 1, 0, 500},  // not yet: one each 30 s
                                     {2 * every + 2, 0, 1000},
                                     {2 * every + 3, 0, 1000}}) {
    if (step.write) s->set("coin_collect", step.write);
    s->tick(step.at);
    s->waitForBackup();
    EXPECT_EQ(backupValues(dir.path)["coin_collect"], step.backupHolds) << "at " << step.at;
  }
  s->tick(3 * every);  // collects the last answer
  EXPECT_TRUE(trace.errors().empty()) << trace.errors()[0];
}

TEST(PrefStoreIntegrity, ABackupOnItsThreadCopiesWhileWritesGoOn) {
  // The worker's snapshot and the session's commits run at once; every backup it leaves is
  // whole and checked, whatever it caught. (Run under ThreadSanitizer in CI.)
  TempDir dir;
  Trace trace;
  auto s = PrefStore::open(dir.path, trace.fn());
  double now = 0;
  s->tick(now);
  for (int i = 1; i <= 400; ++i) {
    s->set("coin_collect", i);
    s->set("Filler" + std::to_string(i % 50), i);
    s->tick(now += PrefStore::kBackupEverySeconds / 4);
  }
  s->waitForBackup();
  s->tick(now += 1);  // collects the answer, and may start one more copy
  s->waitForBackup();
  EXPECT_TRUE(trace.errors().empty()) << trace.errors()[0];
  EXPECT_EQ(integrity(dir.path / "prefs.db.bak"), "ok");
  int64_t backedUp = backupValues(dir.path)["coin_collect"];
  EXPECT_GT(backedUp, 300);
  s.reset();
  // The backup passes the store's own checks: it restores.
  fs::remove(dir.path / "prefs.db");
  Trace again;
  auto restored = PrefStore::open(dir.path, again.fn());
  ASSERT_EQ(again.errors().size(), 1u) << ::testing::PrintToString(again.lines);
  EXPECT_NE(again.errors()[0].find("restored the last good backup"), std::string::npos) << again.errors()[0];
  EXPECT_EQ(restored->get("coin_collect"), backedUp);
}

// ---- Files of the format before row checks ------------------------------------------------------

// tests/platform/store/format1 holds stores written by the game before rows carried checks: one
// closed cleanly, one killed with its last writes still in the journal.
struct Fixture {
  const char* name;
  std::map<std::string, int32_t> values;
};

std::map<std::string, int32_t> valuesOf(const PrefStore& s) {
  std::map<std::string, int32_t> out;
  for (auto& [k, v] : s.sorted()) out[k] = v;
  return out;
}

const std::map<std::string, int32_t> kClosed = {{"coin_collect", 1234}, {"LevelPlayed", 7}, {"LevelPosition", 2},
                                                {"CurrentPlayer", 1},   {"Player1", 1},     {"Player2", 1},
                                                {"Sound", 1},           {"GunAdCount", 2}};

TEST(PrefStoreIntegrity, AFileOfTheOlderFormatIsBroughtUpToDateWhole) {
  if (sqlite3_compileoption_used("OMIT_WAL"))
    GTEST_SKIP() << "the fixture is a WAL file, which this build's SQLite (without the WAL) cannot read";
  std::map<std::string, int32_t> killed = kClosed;
  killed["coin_collect"] = 1734;
  killed["Player3"] = 1;
  for (const Fixture& f : {Fixture{"closed", kClosed}, Fixture{"killed", killed}}) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    fs::copy(fs::path(VARNOK_TESTS_DIR) / "platform/store/format1" / f.name, dir.path);
    {
      auto s = openQuiet(dir.path);
      EXPECT_EQ(valuesOf(*s), f.values);
      s->set("LevelPlayed", 300);
    }
    auto again = openQuiet(dir.path);
    auto expected = f.values;
    expected["LevelPlayed"] = 300;
    EXPECT_EQ(valuesOf(*again), expected);
    again.reset();
    // Its rows are checked from now on: a flipped bit in one is caught and the backup (brought
    // up to date too) restored.
    const fs::path file = dir.path / "prefs.db";
    std::string bytes = readFile(file);
    size_t at = rowOf(bytes, "LevelPlayed", "\x01\x2c");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12] ^= 0x02;
    writeFile(file, bytes);
    Trace trace;
    auto restored = PrefStore::open(dir.path, trace.fn());
    ASSERT_EQ(trace.errors().size(), 1u) << ::testing::PrintToString(trace.lines);
    EXPECT_NE(trace.errors()[0].find("restored the last good backup"), std::string::npos) << trace.errors()[0];
    EXPECT_EQ(valuesOf(*restored), expected);
  }
}

TEST(PrefStoreIntegrity, AFileOfTheOlderFormatNeverReplacesACheckedBackup) {
  if (sqlite3_compileoption_used("OMIT_WAL"))
    GTEST_SKIP() << "the fixture is a WAL file, which this build's SQLite (without the WAL) cannot read";
  // An older file dropped over a checked store (a copy of an old save): it is used, but its rows
  // were never checked, so the checked backup stays until a later start has checked the file.
  TempDir dir;
  openQuiet(dir.path)->set("coin_collect", 90);
  openQuiet(dir.path);
  const std::string checkedBackup = readFile(dir.path / "prefs.db.bak");
  fs::copy_file(fs::path(VARNOK_TESTS_DIR) / "platform/store/format1/closed/prefs.db", dir.path / "prefs.db",
                fs::copy_options::overwrite_existing);
  {
    auto s = openQuiet(dir.path);
    EXPECT_EQ(s->get("coin_collect"), 1234);
    s->set("Sound", 0);
    s->tick(0);
    s->tick(PrefStore::kBackupEverySeconds * 2);
    s->waitForBackup();
    EXPECT_EQ(readFile(dir.path / "prefs.db.bak"), checkedBackup);
  }
  openQuiet(dir.path);
  EXPECT_EQ(backupValues(dir.path)["coin_collect"], 1234);
}

}  // namespace
