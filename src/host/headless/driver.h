// The headless driver: runs a session script against the engine, one command at a time, writing
// the trace. Commands, options, exit codes and trace lines are an outside interface (other
// people's tests read them), so their spelling never changes; new commands may be added by the
// hosts with registerDriverCommand. Every command is a row of one table (name, usage, summary,
// handler): the parser, its usage errors and the `help` command all read that table.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "platform/engine/engine_core.h"

namespace vk {

struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a script line into words: spaces separate, `#` starts a comment, a double-quoted word
// may hold spaces with \" and \\ escaped. Throws ScriptError on an unterminated quote.
std::vector<Word> splitWords(std::string_view line);

class ScriptError : public std::runtime_error {  // exit 2
 public:
  using std::runtime_error::runtime_error;
};
class ExpectationFailed : public std::runtime_error {  // exit 1
 public:
  using std::runtime_error::runtime_error;
};

// The screen that touches and `show rect` measure in: the virtual one of a headless run
// (--size, 1280 × 720 unless told), the window's own in a window run (the window keeps it
// current). The reference screen of the UI fits into it scaled and centred (ScreenFit).
struct VirtualScreen {
  int width = 1280, height = 720;
};

// The driver's one finger, between `touch-down` and `touch-up`: where it is (screen pixels) and
// what it went down on. Kept as an engine service so that whatever else reads fingers (the touch
// pads) sees the same one.
struct TouchFinger {
  bool down = false;
  float x = 0, y = 0;
  ObjectId element;    // the topmost element under it when it went down; null: none
  ComponentId button;  // the button that element presses; null: none
};

struct DriverOptions {
  EngineOptions engine;
  VirtualScreen screen;    // --size
  GameNames names;         // the game's names, for the commands and hosts that reach into it
  std::string startScene;  // empty: the game's boot scene
  std::string tracePath;   // empty or "-": standard output
  uint64_t maxFrames = 0;  // 0: no limit; else running past it is a script error (fuzzing)
  // Programs that drive the session themselves (autoplay) watch the trace here instead of
  // reading it from a file; with `quietTrace` no line is kept and none goes to standard output
  // (a `tracePath` file still gets them).
  std::function<void(const Trace::Line&)> traceObserver;
  bool quietTrace = false;
  bool traceGizmos = false;  // a `gizmo ...` trace line for every shape of every frame's debug drawing
  std::string recordPath;    // non-empty: the player's input of the whole session goes there
  std::string junitPath;     // non-empty: a JUnit XML report of the run's expectations goes there
};

// What a command sees: the engine, the driver's ways of finding things, and its own table row.
class Driver;
struct DriverCommandSpec;
struct DriverContext {
  Engine& engine;
  Driver& driver;
  const DriverCommandSpec* command = nullptr;  // the row that matched the line
  // Runs frames as the driver does (starting the first scene when needed).
  void runFrames(uint64_t n);
  GameObject& objectAt(std::string_view path);  // throws ScriptError when there is none
  // Throws the script error "usage: " + the command's usage, for arguments the table's word
  // count lets through but the command cannot take (`network maybe`).
  [[noreturn]] void usageError() const;
};
// The words are the whole line, the command's own words included.
using DriverCommand = std::function<void(DriverContext&, const std::vector<Word>& words)>;

// One row of the driver's command table: the parser finds a line's command here, checks its word
// count against it (a usage error prints `usage`), and `help` prints `usage` and `summary`. A
// command of several kinds has a row for each, named by two words ("expect pref"); `args` counts
// the words after the name.
struct DriverCommandSpec {
  std::string name;     // "frames", "expect trace"
  std::string usage;    // "frames N"
  std::string summary;  // one line, for `help`
  size_t minArgs = 0, maxArgs = 0;
  DriverCommand run;
};

// The table: the built-in commands, then those the hosts add, in the order they were added. A row
// added under a name that is already there replaces it.
const std::vector<DriverCommandSpec>& driverCommands();
void registerDriverCommand(DriverCommandSpec spec);
// An example line of the command, for the tester's manual; empty when none is written down.
std::string driverCommandExample(const std::string& name);  // command_examples.cpp
// The command table as the manual's Markdown table: usage, what it does, an example.
std::string driverCommandsMarkdown();

// Resolves a REF to a component and its field. The forms:
//   CLASS.FIELD        the live component of CLASS (liveComponentOf)
//   PATH:CLASS.FIELD   the component of CLASS on the object at PATH
//   CLASS#N.FIELD      the N-th live component of CLASS in load order, from 0
// each optionally with [INDEX] after FIELD for an array element.
struct FieldRef {
  const ClassInfo* cls = nullptr;
  Component* component = nullptr;  // null for static fields named by CLASS.FIELD
  const FieldInfo* field = nullptr;
  std::optional<size_t> index;
};
FieldRef resolveFieldRef(std::string_view ref);  // throws ScriptError
// The component a word names: PATH:CLASS, CLASS#N or CLASS, or a REF whose field refers to a
// component. Throws ScriptError when the word names none.
Component* resolveComponentRef(std::string_view word);
// Whether a word of a command that takes REF or PATH is a REF (else it is a path).
bool isFieldRef(std::string_view word);
Component* liveComponentOf(const ClassInfo& cls);  // static instance when live, else first on an active object
// Every component of exactly CLASS on an active object, in load order.
std::vector<Component*> liveComponentsOf(const ClassInfo& cls);
GameObject* objectAtPath(std::string_view path);
// The printed value of a REF's field (or element), as `expect field` compares it.
std::string printFieldRef(const FieldRef& ref);

class Driver {
 public:
  explicit Driver(DriverOptions options);
  ~Driver();
  // Runs the script; returns the exit status (0, 1 or 2). Messages go to standard error.
  int run(std::istream& script, const std::string& scriptName);
  // Runs one script command line; throws ScriptError or ExpectationFailed as `run` would report.
  void execute(std::string_view line);
  Engine& engine() { return *engine_; }
  const DriverOptions& options() const { return opts_; }
  void runFrames(uint64_t n);

 private:
  void command(const std::vector<Word>& w);
  void ensureStarted();

  DriverOptions opts_;
  std::unique_ptr<Engine> engine_;
  bool started_ = false;
  uint64_t framesRun_ = 0;
};

// Where the preferences and the analytics log live when --data-dir is not given.
std::string defaultDataDir();

}  // namespace vk
