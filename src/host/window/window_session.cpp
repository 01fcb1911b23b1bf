// A window session's life: the window, renderer and audio opened for one run, the interactive
// loop (or a script's), and what each frame draws. Input is in session_input.cpp, the window's
// driver commands in session_commands.cpp (session.h lists the parts).
#include "host/window/window_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "host/window/font.h"
#include "host/window/png.h"
#include "host/window/session.h"
#include "host/window/sound_bank.h"
#include "platform/media/sound.h"
#include "platform/ui/ui.h"

namespace vk {

WindowSession* gSession = nullptr;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void WindowSession::attach(Engine& e) {
  engine = &e;
  e.addPhaseHook(Phase::HandOff, [this] { handOff(); });
  e.addPhaseHook(Phase::Draw, [this] { draw(); });
}

// Mouse look is on while the main camera sits under the player's object.
bool WindowSession::inLookMode(Engine& e) const {
  if (names.player.object.empty()) return false;
  GameObject* cam = e.object(view.cameraObject);
  for (Transform* t = cam ? &cam->transform() : nullptr; t; t = t->parent())
    if (t->gameObject().name == names.player.object && t->gameObject().activeInHierarchy()) return true;
  return false;
}

ComponentId WindowSession::heldButton() const {
  return pointerButtons.empty() ? ComponentId{} : pointerButtons.begin()->second;
}

void WindowSession::draw() {
  Engine& e = *engine;
  if (audio) sounds.update(e, *audio);
  if (scripted) {
    window->pollEvents(input);  // keep the window alive; the script is the only input
    handleInput();
  }
  ads.update(e);
  if (!drawThisFrame) return;
  SceneViewOptions o;
  o.fieldOfView = settings.fieldOfView;
  o.debugDraw = debugDraw;
  o.heldButton = heldButton();
  o.afterCanvas = [&](Renderer& r, const UiScale&, GameObject& canvas) { drawTouchPads(r, canvas); };
  o.overlay = [&](Renderer& r, const UiScale& ui) { ads.draw(e, r, ui); };
  auto t0 = Clock::now();
  renderer->setWindowSize(window->width(), window->height());
  view = drawScene(e, *renderer, window->width(), window->height(), o);
  if (auto* screen = e.service<VirtualScreen>()) *screen = {window->width(), window->height()};  // for `touch`
  lookMode = inLookMode(e);
  if (!screenshotRequest.empty()) {  // read before the swap: the frame is in the back buffer
    std::string error;
    if (!saveScreenshot(screenshotRequest, error)) std::cerr << "varnok: " << error << "\n";
    screenshotRequest.clear();
  }
  window->swap();
  if (stats) {
    renderer->finish();
    drawSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    drawCallsTotal += renderer->stats().drawCalls;
  }
}

void WindowSession::printStats() const {
  std::vector<double> t = drawSeconds;
  std::sort(t.begin(), t.end());
  double sum = 0;
  for (double v : t) sum += v;
  long peakKb = 0, anonKb = 0, fileKb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) anonKb = std::atol(line.c_str() + 8);
    if (line.rfind("RssFile:", 0) == 0) fileKb = std::atol(line.c_str() + 8);
  }
  std::fprintf(
      stderr,
      "varnok stats: %zu frames drawn at %dx%d on %s (%s); draw %.2f ms mean, %.2f ms 95th; "
      "%.1f draw calls a frame; peak resident memory %.1f MB (at exit %.1f MB anonymous, %.1f MB mapped files)\n",
      t.size(), window->width(), window->height(), window->rendererName().c_str(),
      window->isGles() ? "OpenGL ES 3.0" : "OpenGL 3.3 core", t.empty() ? 0 : 1000 * sum / double(t.size()),
      t.empty() ? 0 : 1000 * t[t.size() * 95 / 100], t.empty() ? 0 : double(drawCallsTotal) / double(t.size()),
      double(peakKb) / 1024, double(anonKb) / 1024, double(fileKb) / 1024);
}

bool WindowSession::saveScreenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!renderer->readPixels(px, w, h)) {
    error = "no frame has been drawn yet";
    return false;
  }
  return writePng(path, w, h, px.data(), error);
}

namespace {

// The headless demo, for a display that is named but cannot be used.
int headlessFallback(DriverOptions& o, const std::string& why) {
  std::cerr << "varnok: " << why << "; playing the headless demo instead\n";
  std::filesystem::path demo;
  for (const auto& dir : o.engine.sceneDirs)
    if (std::filesystem::exists(dir.parent_path() / "scripts" / "demo.vks"))
      demo = dir.parent_path() / "scripts" / "demo.vks";
  std::ifstream in(demo);
  if (!in) {
    std::cerr << "varnok: no demo script found\n";
    return 2;
  }
  Driver d(o);
  return d.run(in, demo.string());
}

// Real time turned into fixed engine steps: each pass runs as many steps as the time since the
// last one owes (at most four, so a slow frame does not snowball) and draws the last of them.
struct Pacer {
  double owed = 0, sinceDraw = 1e9;
  Clock::time_point last = Clock::now();

  // Returns the seconds until a step is owed (0 after a pass that stepped), negative once the
  // game has quit.
  double pass(WindowSession& s, Driver& driver) {
    Engine& e = driver.engine();
    const double dt = e.options().dt;
    s.window->pollEvents(s.input);
    s.handleInput();
    if (e.quitRequested()) return -1;
    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - last).count();
    last = now;
    owed = std::min(owed + elapsed, dt * 4);  // never more than four steps at once
    sinceDraw += elapsed;
    int steps = int(owed / dt);
    if (steps == 0) return std::max(0.0, dt - owed);
    double minGap = s.settings.frameCap > 0 && !s.settings.vsync ? 1.0 / s.settings.frameCap : 0;
    for (int i = 0; i < steps && !e.quitRequested(); ++i) {
      s.drawThisFrame = i == steps - 1 && sinceDraw >= minGap;
      driver.runFrames(1);
      owed -= dt;
    }
    if (s.drawThisFrame) sinceDraw = 0;
    return e.quitRequested() ? -1 : 0;
  }
};

int interactive(WindowSession& s, Driver& driver) {
  Pacer pacer;
  driver.runFrames(0);  // starts the first scene
  for (double wait; (wait = pacer.pass(s, driver)) >= 0;)
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait * 0.9));
  return 0;
}

// The session's options read and its window, renderer and audio opened. Returns 0 when the
// session is ready, else the exit status, after the message (or, with `fallback`, after the
// headless demo played in place of a window that would not open).
int prepare(WindowSession& s, DriverOptions& options, std::vector<std::string> args, std::string* script,
            bool fallback) {
  for (size_t i = 0; script && i < args.size(); ++i)
    if (args[i] == "--script") {
      if (i + 1 >= args.size()) {
        std::cerr << "varnok: --script needs a FILE\n";
        return 2;
      }
      *script = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      break;
    }
  s.names = options.names;
  s.sounds = SoundWatch(options.names);
  if (auto it = std::find(args.begin(), args.end(), "--stats"); it != args.end()) {
    s.stats = true;
    args.erase(it);
  }
  std::vector<std::string> warnings;
  std::string err = applyOptions(s.settings, args, warnings);
  for (const std::string& w : warnings) std::cerr << "varnok: " << w << "\n";
  if (!err.empty() || !args.empty()) {
    std::cerr << "varnok: " << (err.empty() ? "unknown option " + args[0] : err) << "\n";
    return 2;
  }
  s.scripted = script && !script->empty();
  auto cannot = [&](const std::string& why) {
    if (fallback) return headlessFallback(options, why);
    std::cerr << "varnok: " << why << "\n";
    return 2;
  };

  WindowConfig cfg;
  cfg.width = s.settings.width;
  cfg.height = s.settings.height;
  cfg.fullscreen = s.settings.fullscreen;
  cfg.vsync = s.settings.vsync && !s.scripted;  // a script runs as fast as it can draw
  std::string sizeNote;
  s.window = Window::open(cfg, err, &sizeNote);
  if (!sizeNote.empty()) std::cerr << "varnok: " << sizeNote << "\n";
  if (!s.window) return cannot(err);
  std::string tried;
  std::unique_ptr<Font> font;
  if (auto path = findFont(tried)) font = Font::load(*path, err);
  if (!font) std::cerr << "varnok: no font (looked at " << tried << "); labels will not show\n";
  s.renderer = Renderer::create(s.window->isGles(), std::move(font), err);
  if (!s.renderer) return cannot("cannot draw: " + err);
  s.renderer->keepFrames(s.scripted);  // a script reads frames after they were shown
  std::string triedTitle, titleErr;
  if (auto path = findTitleFont(triedTitle)) s.renderer->setTitleFont(Font::load(*path, titleErr));
  std::string note;
  s.audio = Audio::open(soundDirectory(options.engine.sceneDirs), note);
  if (!note.empty()) std::cerr << "varnok: " << note << "\n";
  soundPlayer() = [&s](SoundCue c, float gain) { s.sounds.cue(c, gain, *s.audio); };
  options.engine.headless = false;
  return 0;
}

}  // namespace

std::string windowOptionsHelp() {
  std::string out =
      "Window options (the settings file in the XDG config directory holds the same settings):\n"
      "  --script FILE                 run FILE as `varnok run` does, drawing every frame\n"
      "  --stats                       frame and memory figures on standard error at exit\n"
      "  --config FILE                 read the settings from FILE instead\n"
      "  --fullscreen | --windowed     the window's mode\n"
      "  --bind ACTION=KEY             bind a key to an action (forward, jump, fire, pause, ...)\n";
  for (const SettingInfo& s : settingTable()) {
    // --bind; the mode above; the command line's own table lists --size
    if (s.name.rfind("key_", 0) == 0 || s.name == "fullscreen" || s.name == "size") continue;
    std::string option = "--" + s.name;
    std::replace(option.begin(), option.end(), '_', '-');
    if (s.name != "invert_y") option += s.value == "on" || s.value == "off" ? " on|off" : " VALUE";
    out += "  " + option + std::string(option.size() < 30 ? 30 - option.size() : 2, ' ') + s.meaning + " (default " +
           s.value + ")\n";
  }
  return out;
}

int playInWindow(DriverOptions& options, const std::vector<std::string>& args) {
  WindowSession s;
  std::string script;
  if (int status = prepare(s, options, args, &script, true)) return status;
  gSession = &s;
  int status = 0;
  try {
    Driver driver(options);
    s.attach(driver.engine());  // after the services: the ad network's hand-off runs before the input's
    if (s.scripted) {
      if (script == "-") {
        status = driver.run(std::cin, "<stdin>");
      } else {
        std::ifstream in(script);
        if (!in) {
          std::cerr << "varnok: cannot read the script " << script << "\n";
          status = 2;
        } else {
          status = driver.run(in, script);
        }
      }
    } else {
      status = interactive(s, driver);
    }
  } catch (const std::exception& ex) {
    std::cerr << "varnok: " << ex.what() << "\n";
    status = 2;
  }
  soundPlayer() = nullptr;
  gSession = nullptr;
  if (s.stats) s.printStats();
  return status;
}

struct InteractivePlay::Parts {
  WindowSession session;
  std::unique_ptr<Driver> driver;
  Pacer pacer;
};

std::unique_ptr<InteractivePlay> InteractivePlay::open(DriverOptions& options, const std::vector<std::string>& args,
                                                       int& status) {
  auto parts = std::make_unique<Parts>();
  status = prepare(parts->session, options, args, nullptr, false);
  if (status) return nullptr;
  try {
    gSession = &parts->session;
    parts->driver = std::make_unique<Driver>(options);
    parts->session.attach(parts->driver->engine());
    parts->driver->runFrames(0);  // starts the first scene
  } catch (const std::exception& ex) {
    std::cerr << "varnok: " << ex.what() << "\n";
    soundPlayer() = nullptr;
    gSession = nullptr;
    status = 2;
    return nullptr;
  }
  parts->pacer.last = Clock::now();
  return std::unique_ptr<InteractivePlay>(new InteractivePlay(std::move(parts)));
}

InteractivePlay::InteractivePlay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

InteractivePlay::~InteractivePlay() {
  soundPlayer() = nullptr;
  gSession = nullptr;
  parts_->driver.reset();  // before the window it draws in
}

double InteractivePlay::pass() { return parts_->pacer.pass(parts_->session, *parts_->driver); }
Driver& InteractivePlay::driver() { return *parts_->driver; }

}  // namespace vk
