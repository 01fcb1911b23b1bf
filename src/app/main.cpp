// varnok: the game's command line. See `varnok --help`.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/driver/driver.h"

namespace {

constexpr const char* kUsage = R"(usage:
  varnok                       play: a window when a display is available, else the headless demo
  varnok play [OPTIONS]        the same
  varnok run SCRIPT [OPTIONS]  headless session driven by SCRIPT (a file, or - for standard input)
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

bool displayAvailable() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
  if (!args.empty() && args[0] == "run") {
    if (args.size() < 2) return usageError("run needs a SCRIPT");
    if (!parseOptions(args, 2, o, rest, err)) return usageError(err);
    if (!rest.empty()) return usageError("unknown option " + rest[0]);
    return runScript(args[1], o);
  }
  size_t from = !args.empty() && args[0] == "play" ? 1 : 0;
  if (from == 0 && !args.empty() && args[0].rfind("--", 0) != 0) return usageError("unknown command " + args[0]);
  if (!parseOptions(args, from, o, rest, err)) return usageError(err);
  if (displayAvailable() && vk::windowPlayer()) return vk::windowPlayer()(o, rest);
  if (!rest.empty()) return usageError("unknown option " + rest[0]);
  // No display: the headless demo session, its trace on standard output.
  return runScript((assetsDir() / "scripts" / "demo.vks").string(), o);
}
