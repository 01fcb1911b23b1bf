// varnok: the game's command line. The subcommands and their options are in command_line.h;
// here they are dispatched to the host or tool that runs them. See `varnok --help`.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/command_line.h"
#include "host/headless/driver.h"
#include "tools/autoplay/autoplay.h"
#if VARNOK_HAS_WINDOW
#include "host/window/window_session.h"
#endif
#if VARNOK_IN_BROWSER
#include "host/web/browser_play.h"
#endif

namespace {

std::filesystem::path assetsDir() {
  if (const char* a = std::getenv("VARNOK_ASSETS"); a && *a) return a;
  return VARNOK_ASSETS;
}

int usageError(const std::string& msg) {
  std::cerr << "varnok: " << msg << "\n";
  return 2;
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

[[maybe_unused]] bool displayAvailable() {  // unused where the page is the display
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
#if VARNOK_HAS_WINDOW
  vk::registerWindowCommands();
#endif
  // The driver's command table for the tester's manual (docs/driver.md, scripts/driver_manual.sh).
  if (argc == 2 && std::string(argv[1]) == "--help-commands") {
    std::cout << vk::driverCommandsMarkdown();
    return 0;
  }
  vk::CommandLineSetup setup;
  setup.assets = assetsDir();
  setup.version = std::string("varnok ") + VARNOK_VERSION;
#if VARNOK_HAS_WINDOW
  setup.windowHelp = vk::windowOptionsHelp();
#endif
  setup.clockSeed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
  vk::CommandLine cl = vk::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), setup);
  if (cl.exitStatus) {
    (*cl.exitStatus == 0 ? std::cout : std::cerr) << cl.output;
    return *cl.exitStatus;
  }
  if (cl.command == vk::Subcommand::Autoplay) return autoplay(cl.autoplay);

  vk::DriverOptions& o = cl.driver;
  std::error_code ec;
  std::filesystem::create_directories(o.engine.dataDir, ec);
  if (ec) return usageError("cannot create the data directory " + o.engine.dataDir.string() + ": " + ec.message());
  if (cl.command == vk::Subcommand::Run) return runScript(cl.script, o);
#if VARNOK_IN_BROWSER
  return vk::playInBrowser(o, cl.windowArgs);  // the page is the display
#elif VARNOK_HAS_WINDOW
  if (displayAvailable()) return vk::playInWindow(o, cl.windowArgs);
#endif
  if (!cl.windowArgs.empty()) return usageError("unknown option " + cl.windowArgs[0]);
  // No display: a short autoplay demo, three levels played by the bot on a fresh installation of
  // its own, so that watching it never touches the player's own progress.
  vk::AutoplayOptions demo = cl.autoplay;
  demo.sceneDirs = o.engine.sceneDirs;
  demo.seed = o.engine.seed;
  demo.levels = 3;
  demo.adsMode = o.engine.adsMode;
  demo.dataDir.clear();
  demo.tracePath.clear();
  demo.dt = 1.0 / 60.0;
  demo.progress = &std::cerr;
  return autoplay(demo);
}
