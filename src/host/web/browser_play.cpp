// The browser host: the window host's interactive play stepped from the page's animation frames,
// and the platform's effects handed to the page's script (browser_pre.js, `Module.varnok`).
#include "host/web/browser_play.h"

#include <emscripten.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

#include "host/window/window_session.h"
#include "platform/android/bridge.h"

namespace vk {
namespace {

// The page's side of each platform effect (browser_pre.js).
EM_JS(int, pageOnline, (), { return Module.varnok.online() ? 1 : 0; });
EM_JS(void, pageShare, (const char* title, const char* text),
      { Module.varnok.share(UTF8ToString(title), UTF8ToString(text)); });
EM_JS(void, pageOpen, (const char* address), { Module.varnok.open(UTF8ToString(address)); });
EM_JS(void, pageKeepAwake, (), { Module.varnok.keepAwake(); });
EM_JS(void, pageSaveStore, (), { Module.varnok.saveStore(); });
EM_JS(void, pageFrameDone, (), { Module.varnok.frameDone(); });
EM_JS(void, pageSceneStarted, (const char* name), { Module.varnok.sceneStarted(UTF8ToString(name)); });
EM_JS(void, pageQuit, (), { Module.varnok.quit(); });
EM_JS(void, pageFailed, (const char* why), { Module.varnok.failed(UTF8ToString(why)); });
EM_JS(void, pageTrace, (const char* stamp, const char* text),
      { Module.varnok.trace.push(UTF8ToString(stamp) + " " + UTF8ToString(text)); });

bool gTraceToPage = false;  // every trace line to the page as well (?driver: for tests)

struct Page {
  std::unique_ptr<InteractivePlay> play;
};
Page* gPage = nullptr;  // lives as long as the page

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The trace is where every effect at the game's edge shows; the page hears the ones it acts on.
void watch(const Trace::Line& line) {
  std::string_view text = line.text;
  if (gTraceToPage) pageTrace(line.stamp.c_str(), line.text.c_str());
  if (text == "sleep never") {
    pageKeepAwake();
  } else if (startsWith(text, "scene.start ")) {
    pageSceneStarted(std::string(text.substr(12)).c_str());
  }
}

void stop(const char* why) {
  emscripten_cancel_main_loop();
  gPage->play.reset();  // closes the store, which saves what earlier failures kept in memory
  pageSaveStore();
  if (why)
    pageFailed(why);
  else
    pageQuit();
}

// One animation frame. The data directory's files are handed to IndexedDB at the end of every
// frame that changed one (the page watches the file system's writes under it).
void frame(void*) {
  double wait = 0;
  try {
    wait = gPage->play->pass();
  } catch (const std::exception& e) {
    std::cerr << "varnok: " << e.what() << "\n";
    stop(e.what());
    return;
  }
  pageFrameDone();
  if (wait < 0) stop(nullptr);
}

}  // namespace

int playInBrowser(DriverOptions& options, const std::vector<std::string>& args) {
  options.engine.network = pageOnline() != 0;
  // Long sessions keep no trace in memory and print none; the page watches it instead.
  options.quietTrace = true;
  options.traceObserver = watch;
  // A share sheet goes to the browser's share sheet with the same title and text.
  android::windowShareHook() = [](const android::ShareSheet& sheet) {
    pageShare(sheet.subject.c_str(), sheet.text.c_str());
  };
  gPage = new Page;
  int status = 0;
  gPage->play = InteractivePlay::open(options, args, status);
  if (!gPage->play) {
    pageFailed("the game could not start (the browser's console says why)");
    return status;
  }
  // Outside links open in a new tab (the address was checked first).
  gPage->play->driver().engine().urlOpener = [](std::string_view address) { pageOpen(std::string(address).c_str()); };
  emscripten_set_main_loop_arg(frame, nullptr, 0, false);
  return 0;
}

}  // namespace vk

// The page's calls into the game, between frames.
extern "C" {

// navigator.onLine and its online / offline events.
EMSCRIPTEN_KEEPALIVE void varnok_set_network(int online) {
  if (vk::gPage && vk::gPage->play) vk::gPage->play->driver().engine().setNetwork(online != 0);
}

// From now on the page keeps every trace line in Module.varnok.trace (?driver).
EMSCRIPTEN_KEEPALIVE void varnok_trace_to_page(int on) { vk::gTraceToPage = on != 0; }

// One driver command line (the page offers it only when asked for with ?driver, for tests). What
// the command prints goes to standard output, where the page collects it; returns "" when the
// command ran, else "error: " and the reason it was refused.
EMSCRIPTEN_KEEPALIVE const char* varnok_command(const char* line) {
  static std::string out;
  out.clear();
  if (!vk::gPage || !vk::gPage->play) return (out = "error: the game is not running").c_str();
  try {
    vk::gPage->play->driver().execute(line);
  } catch (const std::exception& e) {
    out = std::string("error: ") + e.what();
  }
  std::cout.flush();
  std::fflush(stdout);
  return out.c_str();
}
}
