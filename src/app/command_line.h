// The command line of `varnok`: the subcommands (play, run, autoplay) and one table of their
// options, each described once (type, range, default, meaning, which subcommands take it). The
// parser, its usage errors and every subcommand's --help are made from that table; CLI11 reads
// the words and lays out the help, the table checks the values and writes them into the options
// of the host or tool that runs.
//
// Options the window reads itself (--size, --fullscreen, ...) are not in this table: `play`
// passes every word it does not know to the window host, which has its own settings table.
//
// Exit statuses, spellings and messages are an outside interface (scripts and tests run them):
// --help and --version exit 0 on every subcommand, a usage error exits 2 with a message that
// names the option, then the subcommand's usage line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/driver.h"
#include "tools/autoplay/autoplay.h"

namespace vk {

enum class Subcommand : unsigned { Play = 1, Run = 2, Autoplay = 4 };

struct CommandLine;
struct OptionValue {
  std::string text;           // as given
  double number = 0;          // Count, Seconds
  uint64_t whole = 0;         // Seed, Count
  int width = 0, height = 0;  // Size: WxH, each in [low, high]
};

struct OptionSpec {
  enum class Type { Text, Directory, Count, Seed, Seconds, Choice, Flag, Size, Report };
  const char* name;   // "--dt"
  const char* value;  // what the help shows for the value ("SECONDS"); empty for a flag
  Type type;
  double low, high;               // Count, Size: [low, high]; Seconds: (low, high]
  const char* choices;            // Choice: "auto|manual|none"
  const char* byDefault;          // as the help says it
  const char* byDefaultAutoplay;  // autoplay's default when it differs (else null)
  const char* meaning;
  unsigned commands;                                // Subcommand bits
  bool repeats;                                     // every occurrence counts (else the last one)
  void (*apply)(CommandLine&, const OptionValue&);  // writes a checked value into the options
  unsigned arity = 1;                               // words of the value (Report: FORMAT FILE)
};

// Every option of every subcommand, in the order --help lists them.
const std::vector<OptionSpec>& commandLineOptions();

struct CommandLine {
  Subcommand command = Subcommand::Play;
  std::string script;                   // run: SCRIPT
  DriverOptions driver;                 // play and run
  AutoplayOptions autoplay;             // autoplay
  std::vector<std::string> windowArgs;  // play: the words the window host reads itself
  // Set when the command line is answered without running anything: --help and --version
  // (status 0, `output` for standard output) or a usage error (status 2, `output` for
  // standard error).
  std::optional<int> exitStatus;
  std::string output;
};

struct CommandLineSetup {
  std::filesystem::path assets;  // the built-in scenes are in assets/scenes
  std::string version;           // what --version prints
  std::string windowHelp;        // the window's own options, for `play --help` (empty: no window)
  uint64_t clockSeed = 1;        // the seed when --seed is not given
};

// Reads ARGS (the words after the program name). Nothing is created or run: the caller makes
// the data directory and starts the session.
CommandLine parseCommandLine(const std::vector<std::string>& args, const CommandLineSetup& setup);

}  // namespace vk
