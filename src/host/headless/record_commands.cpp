// The driver's `record FILE` and `replay FILE`, and the recording behind `--record FILE`
// (input_record.h describes the file).
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/command_lists.h"
#include "host/headless/input_record.h"
#include "platform/ads/ad_service.h"
#include "platform/fps_kit/player_input.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

// What the run's first trace line says of its options; a record made under others would not
// replay to the same trace.
std::string runOptions(const Engine& e) {
  // readRecord compares this string byte for byte with the one in the record's header, so changing
  // its wording or order here makes existing records refuse to replay.
  const EngineOptions& o = e.options();
  return "seed=" + std::to_string(o.seed) + " dt=" + formatFloat(o.dt) + " network=" + (o.network ? "on" : "off") +
         " ads=" + o.adsMode;
}
constexpr const char* kHeader = "# varnok input record ";

// Exact comparison, so even the smallest change of an axis counts. These six fields are the ones
// an `input` line carries; a new one has to be added here, in snapshotInput, in readRecord's word
// count and in replay.
bool sameInput(const PlayerInput& a, const PlayerInput& b) {
  return a.moveX == b.moveX && a.moveZ == b.moveZ && a.lookX == b.lookX && a.lookY == b.lookY && a.fire == b.fire &&
         a.jumpPressed == b.jumpPressed;
}

// A word as splitWords reads it back: quoted when it holds a space, a quote or a `#`.
std::string wordOf(std::string_view text) {
  // Empty text is quoted too: left bare it would add no word to the line, and readRecord's word
  // count would refuse it.
  if (text.empty() || text.find_first_of(" \t\"\\#") != std::string_view::npos) return quoteText(text);
  return std::string(text);
}

// State of the running recording, kept as an engine service because the hooks hold a plain pointer
// to it. A null `out` means nothing is being recorded, and the hooks then write nothing.
struct InputRecorder {
  std::FILE* out = nullptr;
  PlayerInput last;  // what the kit had at the last line (a replay starts from nothing held)
  // The frame whose hand-off is under way, and the one whose hand-off is over (UINT64_MAX: none).
  uint64_t handOff = UINT64_MAX, running = UINT64_MAX;

  void write(uint64_t frame, const std::string& text) {
    if (!out) return;
    std::fprintf(out, "%" PRIu64 " %s\n", frame, text.c_str());
    // Flushed line by line, so that a run that ends abruptly still leaves the lines written so
    // far.
    std::fflush(out);
  }
  // The `end` line tells a replay at which frame to stop, even if nothing was pressed for a long
  // time before it. Clearing `out` makes a second close do nothing.
  void close(uint64_t frame) {
    if (!out) return;
    write(frame, "end");
    std::fclose(out);
    out = nullptr;
  }
  // No frame number is at hand here, so the file gets no `end` line; a replay of it stops after
  // the frame of its last line.
  ~InputRecorder() {
    if (out) std::fclose(out);
  }
};

// Runs from the Physics hook, after the hand-off has delivered the frame's input. A line is
// written only when the state differs from the last one written, so a frame without a line means
// "unchanged".
void snapshotInput(Engine& e) {
  InputRecorder* r = e.service<InputRecorder>();
  if (!r || !r->out) return;
  const PlayerInput& now = playerInput();
  if (sameInput(now, r->last)) return;
  r->last = now;
  r->write(e.frameCount(), "input " + formatFloat(now.moveX) + " " + formatFloat(now.moveZ) + " " +
                               formatFloat(now.lookX) + " " + formatFloat(now.lookY) + " " + (now.fire ? "1" : "0") +
                               " " + (now.jumpPressed ? "1" : "0"));
}

// ---------------------------------------------------------------- replay

struct RecordLine {
  int number = 0;  // in the file, for messages
  uint64_t frame = 0;
  // words[0] is the kind and words[1] its first argument, which is why floatWord and flagWord are
  // called with indexes from 1.
  std::vector<Word> words;  // from the kind on
};

// Input waiting for its frame's hand-off. It lives as a service since the hook keeps using it
// after the replay command that installed it has returned.
struct ReplayInputs {
  std::map<uint64_t, PlayerInput> byFrame;
  std::multimap<uint64_t, std::string> clicks;  // paths, pressed at their frame's hand-off
  std::string file;
  // Set once the hook is added, so that a second `replay` refills the maps instead of adding a
  // hook that would do the work twice.
  bool hooked = false;
};

[[noreturn]] void recordError(const std::string& file, int line, const std::string& what) {
  throw ScriptError(file + ":" + std::to_string(line) + ": " + what);
}

float floatWord(const std::string& file, const RecordLine& l, size_t i) {
  char* end = nullptr;
  const std::string& t = l.words[i].text;
  float v = std::strtof(t.c_str(), &end);
  // `*end` rejects trailing characters such as "1.5x"; isfinite rejects "inf", "nan" and values
  // too large for a float, such as 1e40.
  if (t.empty() || *end || !std::isfinite(v)) recordError(file, l.number, "expected a number, got \"" + t + "\"");
  return v;
}

bool flagWord(const std::string& file, const RecordLine& l, size_t i) {
  const std::string& t = l.words[i].text;
  if (t != "0" && t != "1") recordError(file, l.number, "expected 0 or 1, got \"" + t + "\"");
  return t == "1";
}

// Reads and checks the shape of the whole file before anything is played. The options are compared
// only where a header line is present, so a handwritten file may leave it out.
std::vector<RecordLine> readRecord(Engine& e, const std::string& file) {
  std::ifstream in(file);
  if (!in) throw ScriptError("replay: cannot read " + file);
  std::vector<RecordLine> out;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.rfind(kHeader, 0) == 0) {
      std::string made = text.substr(std::string(kHeader).size());
      while (!made.empty() && (made.back() == '\r' || made.back() == ' ')) made.pop_back();
      if (made != runOptions(e)) recordError(file, number, "recorded with " + made + "; this run has " + runOptions(e));
      continue;
    }
    std::vector<Word> w;
    try {
      w = splitWords(text);
    } catch (const ScriptError& err) {
      recordError(file, number, err.what());
    }
    if (w.empty()) continue;
    RecordLine l;
    l.number = number;
    char* end = nullptr;
    unsigned long long f = std::strtoull(w[0].text.c_str(), &end, 10);
    // strtoull accepts a minus sign and wraps the value, turning "-1" into the largest frame
    // number, hence the separate test for '-'.
    if (w[0].text.empty() || *end || w[0].text[0] == '-' || w.size() < 2)
      recordError(file, number, "expected FRAME KIND ..., got \"" + text + "\"");
    l.frame = f;
    l.words.assign(w.begin() + 1, w.end());
    const std::string& kind = l.words[0].text;
    // Arguments after the kind: `12 input 0 1 0 0 0 0` has eight words, seven of them in l.words,
    // so n is 6.
    size_t n = l.words.size() - 1;
    bool ok = (kind == "input" && n == 6) || ((kind == "tap" || kind == "click") && n == 1) ||
              (kind == "call" && n == 1) || (kind == "ad" && (n == 2 || n == 3)) || (kind == "end" && n == 0);
    if (!ok) recordError(file, number, "expected input|tap|click|call|ad|end with their words, got \"" + text + "\"");
    // Equal frames are fine, as several events can share one. Replay walks the lines with a single
    // index and takes the first and last as the bounds, so the order must hold.
    if (!out.empty() && l.frame < out.back().frame) recordError(file, number, "frames go back in time");
    out.push_back(std::move(l));
  }
  return out;
}

// REF is split at its first dot into class and method. Only handlers without an argument qualify,
// because a `call` line has no place for one.
void callRecorded(Engine& e, const std::string& file, const RecordLine& l) {
  const std::string& ref = l.words[1].text;
  auto dot = ref.find('.');
  const ClassInfo* cls = dot == std::string::npos ? nullptr : findClass(ref.substr(0, dot));
  int m = cls ? cls->methodIndex(ref.substr(dot + 1)) : -1;
  if (m < 0 || cls->methods[size_t(m)].arg != ArgKind::None)
    recordError(file, l.number, "no handler " + ref + " without an argument");
  Component* c = liveComponentOf(*cls);
  if (!c) recordError(file, l.number, "no live " + cls->name + " component for " + ref);
  // Lets a recording that runs during the replay keep this call too. It comes before the handler
  // so that its line precedes whatever the handler causes to be written.
  recordHandlerCall(e, cls->name, cls->methods[size_t(m)].name);
  e.runHandler(cls->name.c_str(), [&] { cls->methods[size_t(m)].call(c, CallArg{}); });
}

// Applies the events that happen between frames. `input` and `click` are filtered out by replay,
// and `end` matches no branch, so it does nothing here.
void applyEvent(Engine& e, const std::string& file, const RecordLine& l) {
  const std::string& kind = l.words[0].text;
  if (kind == "tap") {
    GameObject* o = objectAtPath(l.words[1].text);
    Button* b = o ? o->findComponent<Button>() : nullptr;
    if (!b) recordError(file, l.number, "no button at \"" + l.words[1].text + "\"");
    e.runHandler("tap", [&] { b->press(); });
  } else if (kind == "call") {
    callRecorded(e, file, l);
  } else if (kind == "ad") {
    AdNetwork* net = e.service<AdNetwork>();
    if (!net) recordError(file, l.number, "this engine has no ad network");
    // Four words means the optional text is there: kind, two arguments, text. A non-empty result
    // is the error message.
    std::string err = net->report(l.words[1].text, l.words[2].text, l.words.size() == 4 ? l.words[3].text : "");
    if (!err.empty()) recordError(file, l.number, err);
  }
}

// Splits the record in two: `input` and `click` lines go into maps that the hand-off hook empties
// during the frame, while the other events are applied by the loop below before the frame runs.
void replay(DriverContext& ctx, const std::vector<Word>& w) {
  Engine& e = ctx.engine;
  const std::string& file = w[1].text;
  std::vector<RecordLine> lines = readRecord(e, file);
  if (lines.empty()) return;
  ctx.runFrames(0);  // the first scene is there for a tap before the first frame
  if (lines.front().frame < e.frameCount())
    recordError(file, lines.front().number,
                "the record starts at frame " + std::to_string(lines.front().frame) +
                    ", but this session is at frame " + std::to_string(e.frameCount()));
  ReplayInputs* inputs = e.service<ReplayInputs>();
  if (!inputs) inputs = &e.installService(std::make_shared<ReplayInputs>());
  inputs->file = file;
  if (!inputs->hooked) {
    inputs->hooked = true;
    // After the network's hand-off, as the window's own input comes.
    e.addPhaseHook(Phase::HandOff, [&e, inputs] {
      const uint64_t f = e.frameCount();
      // Clicks of the frame are pressed in file order, then erased, and only afterwards is the
      // frame's input state set.
      auto [from, to] = inputs->clicks.equal_range(f);
      for (auto it = from; it != to; ++it) {
        GameObject* o = objectAtPath(it->second);
        Button* b = o ? o->findComponent<Button>() : nullptr;
        if (!b) throw ScriptError(inputs->file + ": no button at \"" + it->second + "\" at frame " + std::to_string(f));
        b->press();
      }
      inputs->clicks.erase(from, to);
      if (auto it = inputs->byFrame.find(f); it != inputs->byFrame.end()) {
        // Replaces the whole state; on frames without an entry playerInput() is left as it stands.
        playerInput() = it->second;
        inputs->byFrame.erase(it);
      }
    });
  }
  // Without an `end` line the frame of the last line must still run: a last line at 40 gives 41,
  // so frame 40 is played and the loop stops when the count reaches 41. An `end` at 41 stops at
  // the same point.
  uint64_t last = lines.back().frame + 1;
  for (const RecordLine& l : lines) {
    if (l.words[0].text == "end") last = l.frame;
    if (l.words[0].text == "click") inputs->clicks.emplace(l.frame, l.words[1].text);
    if (l.words[0].text != "input") continue;
    PlayerInput& in = inputs->byFrame[l.frame];
    in.moveX = floatWord(file, l, 1);
    in.moveZ = floatWord(file, l, 2);
    in.lookX = floatWord(file, l, 3);
    in.lookY = floatWord(file, l, 4);
    in.fire = flagWord(file, l, 5);
    in.jumpPressed = flagWord(file, l, 6);
  }
  size_t next = 0;
  while (true) {
    const uint64_t f = e.frameCount();
    // Events of frame f are applied before runFrames(1) plays f. A tap and a click both at 12 thus
    // happen in that order: the tap here, the click in the hand-off of frame 12.
    for (; next < lines.size() && lines[next].frame <= f; ++next)
      if (lines[next].words[0].text != "input" && lines[next].words[0].text != "click")
        applyEvent(e, file, lines[next]);
    // Tested after the events, so a tap recorded at the same frame as `end` is still applied.
    if (f >= last || e.quitRequested()) break;
    ctx.runFrames(1);
  }
  // A quit can leave entries for frames that were not reached; they must not leak into a later
  // replay.
  inputs->byFrame.clear();
  inputs->clicks.clear();
}

void record(DriverContext& ctx, const std::vector<Word>& w) { startInputRecord(ctx.engine, w[1].text); }

}  // namespace

// Having the service means having the hooks, so repeated calls return at once; doubled hooks would
// do their work twice.
void installInputRecordHooks(Engine& e) {
  if (e.service<InputRecorder>()) return;
  InputRecorder* r = &e.installService(std::make_shared<InputRecorder>());
  e.addPhaseHook(Phase::HandOff, [&e, r] { r->handOff = e.frameCount(); });
  // Closes the hand-off window. During frame 7, `handOff` is 7 until this point; then `running`
  // becomes 7 and `handOff` none, so later presses in frame 7 match only `running`.
  e.addPhaseHook(Phase::Physics, [&e, r] {
    r->running = r->handOff;
    r->handOff = UINT64_MAX;
    snapshotInput(e);
  });
  auto& watch = e.service<ButtonPressWatch>() ? *e.service<ButtonPressWatch>()
                                              : e.installService(std::make_shared<ButtonPressWatch>());
  // A press in the hand-off is a `click`, one between frames a `tap`. A press made by the game's
  // own updates is left out because the replayed game makes it again, and recording it would press
  // twice.
  watch.pressed = [&e, r](Button& b) {
    if (!r->out) return;
    const uint64_t f = e.frameCount();
    if (r->handOff == f)
      r->write(f, "click " + wordOf(b.gameObject().path()));
    else if (r->running != f)  // between frames; a press in the frame's own updates is the game's
      r->write(f, "tap " + wordOf(b.gameObject().path()));
  };
  // Set only on the first install, so the ad network has to be a service by then for its reports
  // to be recorded.
  if (AdNetwork* net = e.service<AdNetwork>())
    net->reportWatch = [&e, r](AdKind kind, AdEvent event, std::string_view text) {
      if (!r->out) return;
      std::string line = "ad " + std::string(adKindName(kind)) + " " + std::string(adEventName(event));
      if (!text.empty()) line += " " + wordOf(text);
      r->write(e.frameCount(), line);
    };
}

// A recording already under way is ended first, with its `end` line. If the new file cannot be
// opened, `out` stays null and recording is off.
void startInputRecord(Engine& e, const std::string& path) {
  installInputRecordHooks(e);
  InputRecorder* r = e.service<InputRecorder>();
  r->close(e.frameCount());
  r->out = std::fopen(path.c_str(), "w");
  if (!r->out) throw ScriptError("record: cannot write " + path);
  // Compared with an empty state, anything already held gets an `input` line at the next Physics
  // phase.
  r->last = PlayerInput{};
  std::fprintf(r->out, "%s%s\n", kHeader, runOptions(e).c_str());
  std::fflush(r->out);
}

void stopInputRecord(Engine& e) {
  if (InputRecorder* r = e.service<InputRecorder>()) r->close(e.frameCount());
}

// The hooks see button presses and ad reports but not direct handler calls, so whoever makes such
// a call reports it here. Replay applies it before the frame runs, so it belongs between frames.
void recordHandlerCall(Engine& e, std::string_view className, std::string_view method) {
  if (InputRecorder* r = e.service<InputRecorder>(); r && r->out)
    r->write(e.frameCount(), "call " + std::string(className) + "." + std::string(method));
}

std::vector<DriverCommandSpec> recordCommands() {
  return {{"record", "record FILE", "write every player input with its frame to FILE from now on", 1, 1, record},
          {"replay", "replay FILE", "play back a record's input at its frames (same seed and options: same trace)", 1,
           1, replay}};
}

}  // namespace vk
