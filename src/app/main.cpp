// varnok: the game's command line. See `varnok --help`.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/game_names.h"
#include "host/headless/driver.h"
#include "tools/autoplay/autoplay.h"
#if VARNOK_HAS_WINDOW
#include "host/window/window_session.h"
#endif

namespace {

constexpr const char* kUsage = R"(usage:
  varnok                       play: a window when a display is available, else a short autoplay demo
  varnok play [OPTIONS]        the same
  varnok run SCRIPT [OPTIONS]  headless session driven by SCRIPT (a file, or - for standard input)
  varnok autoplay [--levels N] [--seed S] [--ads MODE] [--network-flaps] [OPTIONS]
                               a bot plays N levels headless (default 10), checking the game's
                               invariants after every step; progress on standard error, a summary
                               table on standard output; exit 1 at the first broken invariant
  varnok --help | --version

options:
  --data-dir DIR        where the preference store and the analytics log live (created when missing)
  --seed N              seed of the random generator (default: from the clock)
  --network on|off      network reachability at start (default on)
  --ads auto|manual|none  behaviour of the simulated ad network (default auto)
  --start-scene NAME    start in that scene instead of the boot scene
  --scenes DIR          also load scene files from DIR (replacing built-in scenes of the same name)
  --trace FILE          where the trace goes (- for standard output, the default)
  --dt SECONDS          length of one headless frame in unscaled seconds (default 1/60)

options of autoplay only (--ads also takes manual: the bot answers as the ad network; --data-dir
defaults to a fresh installation in a temporary folder; --trace defaults to none):
  --levels N            levels to play to their end (default 10)
  --network-flaps       the device loses its network now and then
  --replay-check        play the session twice and compare the traces step by step
  --no-progress         no progress bar
)";

std::filesystem::path assetsDir() {
  if (const char* a = std::getenv("VARNOK_ASSETS"); a && *a) return a;
  return VARNOK_ASSETS;
}

int usageError(const std::string& msg) {
  std::cerr << "varnok: " << msg << "\n" << kUsage;
  return 2;
}

// Parses the options shared by run and play; unknown ones go to `rest` for the window back-end.
bool parseOptions(const std::vector<std::string>& args, size_t from, vk::DriverOptions& o,
                  std::vector<std::string>& rest, std::string& err) {
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {assetsDir() / "scenes"};
  o.engine.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
  std::string dataDir = vk::defaultDataDir();
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) { err = a + " needs a value"; return false; }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--data-dir") { if (!value(dataDir)) return false; }
    else if (a == "--seed") {
      if (!value(v)) return false;
      char* end = nullptr;
      unsigned long long s = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end || v[0] == '-') { err = "--seed needs a non-negative integer"; return false; }
      o.engine.seed = s;
    } else if (a == "--network") {
      if (!value(v)) return false;
      if (v != "on" && v != "off") { err = "--network takes on or off"; return false; }
      o.engine.network = v == "on";
    } else if (a == "--ads") {
      if (!value(v)) return false;
      if (v != "auto" && v != "manual" && v != "none") { err = "--ads takes auto, manual or none"; return false; }
      o.engine.adsMode = v;
    } else if (a == "--start-scene") { if (!value(o.startScene)) return false; }
    else if (a == "--scenes") {
      if (!value(v)) return false;
      if (!std::filesystem::is_directory(v)) { err = "--scenes: no directory " + v; return false; }
      o.engine.sceneDirs.push_back(v);
    } else if (a == "--trace") { if (!value(o.tracePath)) return false; }
    else if (a == "--dt") {
      if (!value(v)) return false;
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(d > 0) || d > 1) { err = "--dt needs a number of seconds in (0, 1]"; return false; }
      o.engine.dt = d;
    } else {
      rest.push_back(a);
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) { err = "cannot create the data directory " + dataDir + ": " + ec.message(); return false; }
  o.engine.dataDir = dataDir;
  return true;
}

int runScript(const std::string& script, vk::DriverOptions& o) {
  try {
    vk::Driver driver(o);
    if (script == "-") return driver.run(std::cin, "<stdin>");
    std::ifstream in(script);
    if (!in) return usageError("cannot read the script " + script);
    return driver.run(in, script);
  } catch (const std::exception& e) {
    std::cerr << "varnok: " << e.what() << "\n";
    return 2;
  }
}

int autoplay(vk::AutoplayOptions& a) {
  try {
    vk::AutoplayResult r = vk::runAutoplay(a);
    vk::printSummary(a, r.summary, std::cout);
    if (!r.ok) {
      std::cerr << "varnok autoplay: invariant broken: " << r.violation << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "varnok autoplay: " << e.what() << "\n";
    return 2;
  }
}

// `autoplay` takes the shared options it has a use for, and its own.
int autoplayCommand(const std::vector<std::string>& args) {
  vk::AutoplayOptions a;
  a.names = vk::varnokNames();
  a.sceneDirs = {assetsDir() / "scenes"};
  a.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
  a.levels = 10;
  a.progress = &std::cerr;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& o = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    auto whole = [](const std::string& v, long long lo, long long hi, long long& out) {
      char* end = nullptr;
      out = std::strtoll(v.c_str(), &end, 10);
      return !v.empty() && !*end && v[0] != '-' && out >= lo && out <= hi;
    };
    long long n = 0;
    if (o == "--levels") {
      const std::string* v = value();
      if (!v || !whole(*v, 1, 10000000, n)) return usageError("--levels needs a whole number from 1");
      a.levels = int(n);
    } else if (o == "--seed") {
      const std::string* v = value();
      if (!v || !whole(*v, 0, INT64_MAX, n)) return usageError("--seed needs a non-negative integer");
      a.seed = uint64_t(n);
    } else if (o == "--ads") {
      const std::string* v = value();
      if (!v || (*v != "auto" && *v != "manual" && *v != "none")) return usageError("--ads takes auto, manual or none");
      a.adsMode = *v;
    } else if (o == "--network-flaps") {
      a.networkFlaps = true;
    } else if (o == "--replay-check") {
      a.replayCheck = true;
    } else if (o == "--no-progress") {
      a.progress = nullptr;
    } else if (o == "--data-dir") {
      const std::string* v = value();
      if (!v) return usageError("--data-dir needs a value");
      a.dataDir = *v;
    } else if (o == "--scenes") {
      const std::string* v = value();
      if (!v || !std::filesystem::is_directory(*v)) return usageError("--scenes needs a directory");
      a.sceneDirs.push_back(*v);
    } else if (o == "--trace") {
      const std::string* v = value();
      if (!v) return usageError("--trace needs a value");
      a.tracePath = *v;
    } else if (o == "--dt") {
      const std::string* v = value();
      char* end = nullptr;
      double d = v ? std::strtod(v->c_str(), &end) : 0;
      if (!v || v->empty() || *end || !(d > 0) || d > 0.1) return usageError("--dt needs a number of seconds in (0, 0.1]");
      a.dt = d;
    } else {
      return usageError("unknown option " + o);
    }
  }
  return autoplay(a);
}

bool displayAvailable() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#if VARNOK_HAS_WINDOW
  vk::registerWindowCommands();
#endif
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "varnok " << VARNOK_VERSION << "\n";
    return 0;
  }
  vk::DriverOptions o;
  std::vector<std::string> rest;
  std::string err;
  if (!args.empty() && args[0] == "autoplay") return autoplayCommand(args);
  if (!args.empty() && args[0] == "run") {
    if (args.size() < 2) return usageError("run needs a SCRIPT");
    if (!parseOptions(args, 2, o, rest, err)) return usageError(err);
    if (!rest.empty()) return usageError("unknown option " + rest[0]);
    return runScript(args[1], o);
  }
  size_t from = !args.empty() && args[0] == "play" ? 1 : 0;
  if (from == 0 && !args.empty() && args[0].rfind("--", 0) != 0) return usageError("unknown command " + args[0]);
  if (!parseOptions(args, from, o, rest, err)) return usageError(err);
#if VARNOK_HAS_WINDOW
  if (displayAvailable()) return vk::playInWindow(o, rest);
#endif
  if (!rest.empty()) return usageError("unknown option " + rest[0]);
  // No display: a short autoplay demo, three levels played by the bot on a fresh installation of
  // its own, so that watching it never touches the player's own progress.
  vk::AutoplayOptions demo;
  demo.names = vk::varnokNames();
  demo.sceneDirs = o.engine.sceneDirs;
  demo.seed = o.engine.seed;
  demo.levels = 3;
  demo.adsMode = o.engine.adsMode;
  demo.progress = &std::cerr;
  return autoplay(demo);
}
