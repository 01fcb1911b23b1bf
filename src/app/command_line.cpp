/*
 * Turns the program's words into a filled CommandLine, or into a finished answer with an exit
 * status. CLI11 first only collects raw words, one list per table row and (sub)command; a second
 * pass then goes over the rows, checks each word and lets the row's `apply` write it into the
 * options. Row index is the shared key between the table and the collected words, so both passes
 * must walk the same table. Defaults are written before parsing and overwritten by what was given.
 * A caller must look at `exitStatus` first, since on an error the options may be only partly
 * filled.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "app/game_names.h"

namespace vk {

namespace {

using T = OptionSpec::Type;
// The subcommands are bits (1, 2, 4), so a row's `commands` is a mask: kSessions is 3, kAll is 7.
constexpr unsigned kPlay = unsigned(Subcommand::Play), kRun = unsigned(Subcommand::Run),
                   kAutoplay = unsigned(Subcommand::Autoplay);
constexpr unsigned kSessions = kPlay | kRun, kAll = kPlay | kRun | kAutoplay;

// In the order play, run, autoplay; `usageError` picks entries by fixed index, because the enum's
// values are bits and not positions.
const char* const kSubcommandNames[] = {"play", "run", "autoplay"};

// "auto|manual|none" -> "auto, manual or none"
std::string choiceList(const std::string& choices) {
  std::vector<std::string> c;
  std::stringstream in(choices);
  for (std::string w; std::getline(in, w, '|');) c.push_back(w);
  std::string out;
  // The first word gets no separator and the last gets " or ", so a single choice stands alone and
  // "on|off" becomes "on or off".
  for (size_t i = 0; i < c.size(); ++i) out += (i == 0 ? "" : i + 1 == c.size() ? " or " : ", ") + c[i];
  return out;
}

std::string shortNumber(double v) {
  std::ostringstream o;
  // Twelve digits keep the limits readable: with the stream's default of six, 10000000 would print
  // as 1e+07.
  o << std::setprecision(12) << v;
  return o.str();
}

// Checks one value against its row; the error names the option and what it takes.
std::optional<std::string> check(const OptionSpec& o, const std::string& v, OptionValue& out) {
  // Stored before any check; only Report replaces it below, with the file name alone.
  out.text = v;
  const std::string name = o.name;
  char* end = nullptr;
  switch (o.type) {
    case T::Text:
    case T::Flag:
      return std::nullopt;
    case T::Directory:
      if (!std::filesystem::is_directory(v)) return name + ": no directory " + v;
      return std::nullopt;
    case T::Seed:
      // strtoull accepts "-1" and wraps it to a huge value, hence the test for a leading minus.
      // `*end` is non-zero when something follows the digits, as in "12a".
      out.whole = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || v[0] == '-') return name + " needs a non-negative integer";
      return std::nullopt;
    case T::Count: {
      // strtoll saturates on overflow, so an overlong number still lands above `high` and is
      // refused.
      long long n = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end || v[0] == '-' || double(n) < o.low || double(n) > o.high)
        return name + " needs a whole number from " + shortNumber(o.low) + " to " + shortNumber(o.high);
      out.whole = uint64_t(n);
      out.number = double(n);
      return std::nullopt;
    }
    case T::Seconds: {
      double d = std::strtod(v.c_str(), &end);
      // The comparisons are negated so that "nan", which strtod accepts, fails them too. For --dt
      // the range is (0, 1]: 0 is refused and 1 is taken.
      if (v.empty() || *end || !(d > o.low) || !(d <= o.high))
        return name + " needs a number of seconds in (" + shortNumber(o.low) + ", " + shortNumber(o.high) + "]";
      out.number = d;
      return std::nullopt;
    }
    case T::Size: {
      // For "1280x720" the first call stops at the x and the second reads 720. If no digit follows
      // the x, as in "1280x" or "1280x-5", h stays -1 and `end` stays on the x, so the test below
      // refuses it.
      long long w = std::strtoll(v.c_str(), &end, 10);
      long long h =
          *end == 'x' && std::isdigit(static_cast<unsigned char>(end[1])) ? std::strtoll(end + 1, &end, 10) : -1;
      if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])) || *end || double(w) < o.low ||
          double(w) > o.high || double(h) < o.low || double(h) > o.high)
        return name + " needs WIDTHxHEIGHT, each a whole number from " + shortNumber(o.low) + " to " +
               shortNumber(o.high) + " (1280x720)";
      out.width = int(w);
      out.height = int(h);
      return std::nullopt;
    }
    case T::Report: {
      // Split at the first space only, so a file name may hold spaces itself: "junit my run.xml"
      // gives "my run.xml".
      auto space = v.find(' ');
      if (space == std::string::npos || v.substr(0, space) != "junit" || space + 1 == v.size())
        return name + " takes junit FILE";
      out.text = v.substr(space + 1);
      return std::nullopt;
    }
    case T::Choice: {
      // Bars around both the list and the value make only whole words match: "|of|" is not found
      // in "|on|off|".
      std::string all = std::string("|") + o.choices + "|";
      if (v.empty() || all.find("|" + v + "|") == std::string::npos) return name + " takes " + choiceList(o.choices);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// What --help shows after an option's name: its value, and for numbers their range.
std::string valueHelp(const OptionSpec& o) {
  std::string v = o.value;
  if (o.type == T::Count) v += " in [" + shortNumber(o.low) + ", " + shortNumber(o.high) + "]";
  if (o.type == T::Seconds) v += " in (" + shortNumber(o.low) + ", " + shortNumber(o.high) + "]";
  return v;
}

const char* usageLine(Subcommand c) {
  switch (c) {
    case Subcommand::Play:
      return "varnok [play] [OPTIONS]";
    case Subcommand::Run:
      return "varnok run SCRIPT [OPTIONS]";
    case Subcommand::Autoplay:
      return "varnok autoplay [OPTIONS]";
  }
  return "varnok";
}

// The words CLI11 collected for the rows one (sub)command takes.
struct Collected {
  CLI::App* app = nullptr;
  Subcommand command = Subcommand::Play;
  // CLI11 holds references to these elements from `addRows` until parsing ends, so neither vector
  // may be resized in between and the object must stay alive.
  std::vector<std::vector<std::string>> values;  // by row
  std::vector<int64_t> flags;                    // by row
};

void addRows(Collected& c) {
  const auto& rows = commandLineOptions();
  // Sized for the whole table before the first reference is taken. A row this command does not
  // take keeps an empty entry, so index i means the same row everywhere.
  c.values.assign(rows.size(), {});
  c.flags.assign(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OptionSpec& o = rows[i];
    if (!(o.commands & unsigned(c.command))) continue;
    // A null `byDefaultAutoplay` falls back to the common text; an empty default adds nothing to
    // the help.
    const char* byDefault =
        c.command == Subcommand::Autoplay && o.byDefaultAutoplay ? o.byDefaultAutoplay : o.byDefault;
    std::string help = std::string(o.meaning) + (*byDefault ? std::string(" (default: ") + byDefault + ")" : "");
    if (o.type == T::Flag) {
      // Bound to an integer, the flag counts its occurrences.
      c.app->add_flag(o.name, c.flags[i], help);
    } else {
      // Each occurrence takes exactly `arity` words, so the word after a value is not swallowed,
      // and TakeAll keeps repeated occurrences for the second pass to judge.
      c.app->add_option(o.name, c.values[i], help)
          ->expected(int(o.arity))
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->type_name(valueHelp(o));
    }
  }
}

}  // namespace

const std::vector<OptionSpec>& commandLineOptions() {
  // Rows shared by autoplay and the other subcommands write both option sets, so `apply` need not
  // know which one will run.
  static const std::vector<OptionSpec> rows = {
      {"--data-dir", "DIR", T::Text, 0, 0, "", "$XDG_DATA_HOME/varnok, else ~/.local/share/varnok",
       "a fresh installation in a temporary folder", "where the preference store and the analytics log live", kAll,
       false,
       [](CommandLine& c, const OptionValue& v) {
         c.driver.engine.dataDir = v.text;
         c.autoplay.dataDir = v.text;
       }},
      {"--seed", "N", T::Seed, 0, 0, "", "taken from the clock", nullptr, "seed of the engine's random generator", kAll,
       false, [](CommandLine& c, const OptionValue& v) { c.driver.engine.seed = c.autoplay.seed = v.whole; }},
      {"--network", "on|off", T::Choice, 0, 0, "on|off", "on", nullptr, "network reachability at start", kSessions,
       false, [](CommandLine& c, const OptionValue& v) { c.driver.engine.network = v.text == "on"; }},
      {"--ads", "auto|manual|none", T::Choice, 0, 0, "auto|manual|none", "auto", nullptr,
       "behaviour of the simulated ad network (autoplay, manual: the bot answers it)", kAll, false,
       [](CommandLine& c, const OptionValue& v) { c.driver.engine.adsMode = c.autoplay.adsMode = v.text; }},
      {"--start-scene", "NAME", T::Text, 0, 0, "", "the boot scene", nullptr, "start in that scene instead", kSessions,
       false, [](CommandLine& c, const OptionValue& v) { c.driver.startScene = v.text; }},
      {"--scenes", "DIR", T::Directory, 0, 0, "", "", nullptr,
       "also load scene files from DIR, replacing built-in ones of the same name; may repeat", kAll, true,
       [](CommandLine& c, const OptionValue& v) {
         // Appended after the built-in folder that `parseCommandLine` puts first, so repeated
         // folders keep the order they were given in.
         c.driver.engine.sceneDirs.push_back(v.text);
         c.autoplay.sceneDirs.push_back(v.text);
       }},
      {"--trace", "FILE", T::Text, 0, 0, "", "standard output", "none", "where the trace goes (- for standard output)",
       kAll, false, [](CommandLine& c, const OptionValue& v) { c.driver.tracePath = c.autoplay.tracePath = v.text; }},
      {"--dt", "SECONDS", T::Seconds, 0, 1, "", "1/60", nullptr, "length of one headless frame in unscaled seconds",
       kAll, false, [](CommandLine& c, const OptionValue& v) { c.driver.engine.dt = c.autoplay.dt = v.number; }},
      {"--size", "WxH", T::Size, 1, 16384, "", "1280x720", nullptr,
       "the screen in pixels: the window's size, or the virtual screen of a headless run that touches and "
       "`show rect` measure in",
       kSessions, false,
       [](CommandLine& c, const OptionValue& v) {
         // `command` must already be set when this runs. The assignment replaces the whole list,
         // so the words passed through to the window are added only after all rows are applied.
         c.driver.screen = {v.width, v.height};
         if (c.command == Subcommand::Play) c.windowArgs = {"--size", v.text};  // the window sizes itself
       }},
      {"--report", "junit FILE", T::Report, 0, 0, "", "", nullptr,
       "write a JUnit XML report of the run, one case for each expectation", kSessions, false,
       [](CommandLine& c, const OptionValue& v) { c.driver.junitPath = v.text; }, 2},
      {"--record", "FILE", T::Text, 0, 0, "", "", nullptr,
       "record the player's input of the whole session to FILE, for `replay FILE`", kSessions, false,
       [](CommandLine& c, const OptionValue& v) { c.driver.recordPath = v.text; }},
      {"--trace-gizmos", "", T::Flag, 0, 0, "", "", nullptr, "trace every frame's debug drawing as `gizmo ...` lines",
       kSessions, false, [](CommandLine& c, const OptionValue&) { c.driver.traceGizmos = true; }},
      {"--levels", "N", T::Count, 1, 10000000, "", "10", nullptr, "levels played to their end", kAutoplay, false,
       [](CommandLine& c, const OptionValue& v) { c.autoplay.levels = int(v.whole); }},
      {"--network-flaps", "", T::Flag, 0, 0, "", "", nullptr, "the device loses its network now and then", kAutoplay,
       false, [](CommandLine& c, const OptionValue&) { c.autoplay.networkFlaps = true; }},
      {"--replay-check", "", T::Flag, 0, 0, "", "", nullptr,
       "play the session twice and compare the traces step by step", kAutoplay, false,
       [](CommandLine& c, const OptionValue&) { c.autoplay.replayCheck = true; }},
      {"--no-progress", "", T::Flag, 0, 0, "", "", nullptr, "no progress bar on standard error", kAutoplay, false,
       [](CommandLine& c, const OptionValue&) { c.autoplay.progress = nullptr; }},
  };
  return rows;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const CommandLineSetup& setup) {
  CommandLine cl;
  const std::filesystem::path scenes = setup.assets / "scenes";
  cl.driver.names = varnokNames();
  // These are the defaults that hold when an option is absent; the text in the table's default
  // columns only feeds the help.
  cl.driver.engine.sceneDirs = {scenes};
  cl.driver.engine.seed = setup.clockSeed;
  cl.autoplay.names = varnokNames();
  cl.autoplay.sceneDirs = {scenes};
  cl.autoplay.seed = setup.clockSeed;
  cl.autoplay.levels = 10;
  cl.autoplay.progress = &std::cerr;

  // Fills and returns `cl` itself, so callers can return its result directly.
  auto usageError = [&](Subcommand c, const std::string& message) {
    cl.exitStatus = 2;
    cl.output = "varnok: " + message + "\nusage: " + usageLine(c) + "  (`varnok " +
                (c == Subcommand::Play ? std::string("play") : kSubcommandNames[c == Subcommand::Run ? 1 : 2]) +
                " --help` lists the options)\n";
    return cl;
  };
  // Needed because the top level allows extras: without it, a misspelt subcommand would be passed
  // on as a word for the window. Only the first word is tested, and one starting with a dash is
  // left to CLI11.
  if (!args.empty() && !args[0].empty() && args[0][0] != '-' &&
      std::find(std::begin(kSubcommandNames), std::end(kSubcommandNames), args[0]) == std::end(kSubcommandNames))
    return usageError(Subcommand::Play, "unknown command " + args[0]);

  CLI::App app("varnok: a level-based first-person shooter, in a window or headless", "varnok");
  app.set_version_flag("--version", setup.version);
  app.allow_extras();  // `varnok [OPTIONS]` plays: the window's own options pass through
  app.footer(
      "With no subcommand, varnok plays as `varnok play` does: in a window when a display is available,\n"
      "else a short autoplay demo. `varnok SUBCOMMAND --help` lists a subcommand's options.");
  // Takes the rows of `play`, since the program without a subcommand plays.
  Collected top{&app, Subcommand::Play, {}, {}};
  addRows(top);

  std::string script;
  Collected play{app.add_subcommand("play", "play in a window when a display is available, else a short autoplay demo"),
                 Subcommand::Play,
                 {},
                 {}};
  Collected run{app.add_subcommand("run", "a headless session driven by SCRIPT (a file, or - for standard input)"),
                Subcommand::Run,
                {},
                {}};
  Collected autoplay{app.add_subcommand("autoplay",
                                        "a bot plays levels headless, checking the game's invariants after every "
                                        "step; a summary table on standard output, exit 1 at the first broken one"),
                     Subcommand::Autoplay,
                     {},
                     {}};
  app.require_subcommand(0, 1);
  play.app->allow_extras();
  play.app->footer(setup.windowHelp);
  run.app->footer(
      "Exit status: 0 when the script ran to its end and every expectation held, 1 at the first\n"
      "expectation that failed, 2 for a usage or script error. `help` in a script lists its commands.");
  autoplay.app->footer("Exit status: 0 when every invariant held, 1 at the first broken one, 2 for a usage error.");
  // When SCRIPT is absent, CLI11 raises a ParseError, which ends as a usage error below.
  run.app->add_option("SCRIPT", script, "the session script")->required()->type_name("");
  for (Collected* c : {&play, &run, &autoplay}) {
    c->app->set_version_flag("--version", setup.version);
    addRows(*c);
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads a vector from its end
  Subcommand chosen = Subcommand::Play;
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help and version signals derive from ParseError in CLI11, so their handlers must come
    // before the general one, or --help would exit with 2.
    cl.exitStatus = 0;
    cl.output = app.help();  // the chosen subcommand's, when there is one
    return cl;
  } catch (const CLI::CallForVersion& v) {
    cl.exitStatus = 0;
    cl.output = std::string(v.what()) + "\n";
    return cl;
  } catch (const CLI::ParseError& e) {
    // The subcommand reached before the error decides which usage line is shown; otherwise it is
    // play's.
    if (run.app->parsed()) chosen = Subcommand::Run;
    if (autoplay.app->parsed()) chosen = Subcommand::Autoplay;
    return usageError(chosen, e.what());
  }
  Collected* used = &top;
  if (play.app->parsed()) used = &play;
  if (run.app->parsed()) used = &run;
  if (autoplay.app->parsed()) used = &autoplay;
  // Set before any row is applied, because the row filter and the --size row read it.
  cl.command = used->command;
  cl.script = script;
  if (cl.command != Subcommand::Play) {  // only play passes words on (to the window)
    // Collects leftovers from both levels, so an unknown word is refused whether it came before or
    // after the subcommand; the first one is named.
    std::vector<std::string> extra = used->app->remaining();
    for (const std::string& w : app.remaining()) extra.push_back(w);
    if (!extra.empty()) return usageError(cl.command, "unknown option " + extra[0]);
  }

  // `varnok --seed 1 play --trace t`: the words before `play` count as play's too.
  std::vector<Collected*> parts = {used};
  // The top level goes first so that the later words win: `varnok --seed 1 play --seed 2` collects
  // 1, 2 and plays with seed 2.
  if (used == &play) parts.insert(parts.begin(), &top);
  const auto& rows = commandLineOptions();
  for (size_t i = 0; i < rows.size(); ++i) {
    const OptionSpec& o = rows[i];
    if (!(o.commands & unsigned(cl.command))) continue;
    std::vector<std::string> given;
    int64_t flags = 0;
    for (Collected* part : parts) {
      given.insert(given.end(), part->values[i].begin(), part->values[i].end());
      flags += part->flags[i];
    }
    if (o.type == T::Flag) {
      // Applied once however often it was given, with an empty value.
      if (flags > 0) o.apply(cl, {});
      continue;
    }
    if (o.arity > 1) {  // the words of each occurrence make one value
      std::vector<std::string> joined;
      // `--report junit a.xml --report junit b.xml` arrives as four words; steps of two make
      // "junit a.xml" and "junit b.xml", of which the last counts.
      for (size_t k = 0; k + o.arity <= given.size(); k += o.arity) {
        std::string v = given[k];
        for (size_t j = 1; j < o.arity; ++j) v += " " + given[k + j];
        joined.push_back(v);
      }
      given = joined;
    }
    // An overridden value must still be valid: `--dt 5 --dt 0.1` fails on the 5, although 0.1
    // would have been used.
    for (size_t k = 0; k < given.size(); ++k) {  // each is checked; the last counts, or all that repeat
      OptionValue v;
      if (auto err = check(o, given[k], v)) return usageError(cl.command, *err);
      if (o.repeats || k + 1 == given.size()) o.apply(cl, v);
    }
  }
  // Only the driver's folder is filled in. Autoplay's stays empty when --data-dir was not given,
  // the case its help describes as a fresh installation.
  if (cl.driver.engine.dataDir.empty()) cl.driver.engine.dataDir = defaultDataDir();
  if (cl.command == Subcommand::Play) {
    // The final order is the words before `play`, then --size if given, then the words after
    // `play`. Without a subcommand `used` is the top level itself, so its leftovers are added here
    // and the inner branch is skipped to avoid adding them twice.
    std::vector<std::string> rest = used->app->remaining();
    cl.windowArgs.insert(cl.windowArgs.end(), rest.begin(), rest.end());
    if (used == &play) {
      std::vector<std::string> topRest = app.remaining();  // words before `play`
      cl.windowArgs.insert(cl.windowArgs.begin(), topRest.begin(), topRest.end());
    }
  }
  return cl;
}

}  // namespace vk
