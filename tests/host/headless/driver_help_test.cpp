// The driver's command table as a script sees it: `help` prints it, and the usage errors of a
// bad line come from the same rows that parse it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

#include "app/game_names.h"
#include "host/headless/driver.h"
#include "support/stream_capture.h"

namespace {

// Checks the driver's command table by calling Driver::execute directly, one line at a time. The
// help tests capture what a line prints to std::cout, split it into lines and compare rows. The
// usage tests feed wrong lines and compare the exact text of the ScriptError. Two loops walk
// vk::driverCommands() itself, so a row added to the table is covered without a new case. The
// drivers share fixed options: seed 1 and a trace sent to /dev/null.
vk::DriverOptions quiet() {
  vk::DriverOptions o;
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.engine.seed = 1;
  o.tracePath = "/dev/null";
  return o;
}

std::string helpOf(const std::string& line) {
  vk::Driver d(quiet());
  // Declared after the driver, so output from building it stays out of the text.
  vktest::StreamCapture out(std::cout);
  d.execute(line);
  return out.text();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline adds no entry for a final newline: "a\nb\n" gives two lines and empty text gives none.
  // A blank line inside the text is kept and would upset a row count.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(DriverHelp, ListsTheRowsAskedFor) {
  struct Case {
    const char* line;
    std::vector<std::string> want;  // whole lines, in order
  };
  const std::string pad(38, ' ');
  auto row = [&](const std::string& usage, const std::string& summary) {
    // Summaries start at column 38: "frames N" has 8 characters and gets 30 spaces. A usage longer
    // than pad would make substr throw std::out_of_range.
    return usage + pad.substr(usage.size()) + summary;
  };
  const Case cases[] = {
      {"help frames", {row("frames N", "run N frames")}},
      {"help kill", {row("kill INDEX", "deal lethal damage to enemy INDEX of the level's enemy list")}},
      {"help expect no-trace", {row("expect no-trace \"REGEX\"", "no trace line after the cursor matches")}},
      {"help expect",
       {row("expect pref KEY VALUE|absent", "the store holds VALUE for KEY"),
        row("expect scene NAME", "the active scene is NAME (letter case ignored)"),
        row("expect active REF|PATH true|false", "the scene object at REF or PATH is active itself"),
        row("expect field REF VALUE", "the field prints as VALUE (~REGEX: matches it whole)"),
        row("expect text REF \"TEXT\"", "the text label at REF shows TEXT"),
        row("expect trace \"REGEX\"", "a trace line after the cursor matches; the cursor moves past it"),
        row("expect no-trace \"REGEX\"", "no trace line after the cursor matches"),
        row("expect position PATH X Y Z [TOL]",
            "the object's world position is within TOL (default 0.01) of X Y Z on every axis"),
        row("expect rotation PATH X Y Z [TOL]", "its Euler angles in degrees are within TOL (default 0.5), modulo 360"),
        row("expect enabled REF true|false", "the component at REF is enabled itself"),
        row("expect count PATH|CLASS N", "N active objects match PATH (* matches within a name) or carry a CLASS"),
        row("expect pixel X Y RRGGBB [TOL]", "the window's last frame has about that colour there"),
        row("expect drawn REF|PATH", "the object's colour covers a good part of its rectangle on screen")}},
  };
  // Vector equality checks count, order and full text at once, so "help expect no-trace" must
  // print its one row while "help expect" prints all 13.
  for (const Case& c : cases) EXPECT_EQ(lines(helpOf(c.line)), c.want) << c.line;
}

TEST(DriverHelp, WithoutACommandListsEveryRowOnce) {
  std::vector<std::string> out = lines(helpOf("help"));
  const auto& table = vk::driverCommands();
  // Fatal on purpose: the loop below indexes out by the table's size.
  ASSERT_EQ(out.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The two spaces
    // make sure the usage ends there.
    EXPECT_EQ(out[i].rfind(table[i].usage + "  ", 0), 0u) << out[i];
    EXPECT_NE(out[i].find(table[i].summary), std::string::npos) << out[i];
  }
  // An empty table would pass the checks above, so some rows are looked up by name.
  for (const char* name : {"help", "frames", "tap", "expect trace", "ad", "die", "ray", "load", "gizmos"})
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const vk::DriverCommandSpec& c) { return c.name == name; }))
        << name;
}

TEST(DriverHelp, AnUnknownCommandIsAScriptError) {
  vk::Driver d(quiet());
  EXPECT_THROW(d.execute("help fly"), vk::ScriptError);
}

// Every row: one word too many (and one too few, when it needs any) is the row's usage error,
// before the command runs.
TEST(DriverUsage, WordCountsComeFromTheTable) {
  vk::Driver d(quiet());
  for (const vk::DriverCommandSpec& c : vk::driverCommands()) {
    std::vector<std::string> wrong;
    std::string line = c.name;
    // A row's name may hold two words, as "expect trace" does; the arguments are counted after the
    // whole name.
    for (size_t i = 0; i < c.maxArgs + 1; ++i) line += " x";
    wrong.push_back(line);
    if (c.minArgs > 0) {
      line = c.name;
      // Builds minArgs - 1 words: a row that needs 3 gets 2, a row that needs 1 gets its bare
      // name.
      for (size_t i = 0; i + 1 < c.minArgs; ++i) line += " x";
      wrong.push_back(line);
    }
    for (const std::string& l : wrong) {
      try {
        d.execute(l);
        ADD_FAILURE() << l << " ran";
      } catch (const vk::ScriptError& e) {
        EXPECT_EQ(std::string(e.what()), "usage: " + c.usage) << l;
      }
    }
  }
}

TEST(DriverUsage, ValuesAndKindsTheTableCannotCount) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"network maybe", "usage: network on|off"},
      {"dump everything", "usage: dump prefs|scene|trace"},
      {"contacts sometimes", "usage: contacts on|off"},
      {"expect",
       "usage: expect pref|scene|active|field|text|trace|no-trace|position|rotation|enabled|count|pixel|drawn ..."},
      {"fault", "usage: fault store-write|ads ..."},
      {"fault ads rewarded sometimes", "usage: fault ads KIND throw|load-fail|ok"},
      {"fault store-write maybe", "usage: fault store-write on|off"},
      {"expect enabled GameManager maybe", "usage: expect enabled REF true|false"},
      {"set-active Canvas perhaps", "usage: set-active PATH true|false"},
      {"expect colour red", "unknown expectation colour"},
      {"fly away", "unknown command \"fly\""},
  };
  // One driver serves all the rows, so a refused line must leave it able to take the next.
  vk::Driver d(quiet());
  for (const Case& c : cases) {
    try {
      d.execute(c.line);
      ADD_FAILURE() << c.line << " ran";
    } catch (const vk::ScriptError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.line;
    }
  }
}

}  // namespace
