#include "host/headless/driver.h"

#include <re2/re2.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#include "host/headless/command_lists.h"
#include "host/headless/script_numbers.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Script patterns are matched in time linear in the text, whatever the pattern (no
// backtracking), and parsed without recursion, so no pattern can hang or overflow the stack.
// A pattern whose compiled form would need more than this is refused.
constexpr int64_t kPatternMemory = 64 << 20;

std::unique_ptr<RE2> compile(const std::string& re) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  auto compiled = std::make_unique<RE2>(re, options);
  if (!compiled->ok()) throw ScriptError("bad regular expression " + quoteStart(re) + ": " + compiled->error());
  return compiled;
}

bool matchesWhole(std::string_view text, const RE2& re) { return RE2::FullMatch(text, re); }

bool sameNumber(const std::string& a, const std::string& b) {
  char *ea = nullptr, *eb = nullptr;
  double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
  return !a.empty() && !b.empty() && !*ea && !*eb && x == y;
}

std::string printField(const FieldRef& r) {
  if (r.index) {
    if (!r.field->printAt) throw ScriptError("field " + r.field->name + " is not an array");
    size_t n = r.field->size(r.component);
    if (*r.index >= n)
      throw ScriptError("index " + std::to_string(*r.index) + " is beyond " + r.field->name + " (" + std::to_string(n) +
                        " entries)");
    return r.field->printAt(r.component, *r.index);
  }
  return r.field->print(r.component);
}

// The object that REF (a field holding an object reference) or PATH names.
GameObject* objectOfWord(const std::string& word) {
  auto dot = word.find('.');
  if (word.find('/') == std::string::npos && dot != std::string::npos && findClass(word.substr(0, dot))) {
    FieldRef r = resolveFieldRef(word);
    if (r.field->objectAt) return Engine::current().object(r.field->objectAt(r.component, r.index));
    if (r.field->componentAt) {
      Component* c = detail::resolveComponent(r.field->componentAt(r.component, r.index));
      return c ? &c->gameObject() : nullptr;
    }
    throw ScriptError("field " + r.field->name + " does not refer to a scene object");
  }
  GameObject* o = objectAtPath(word);
  if (!o) throw ScriptError("no scene object at \"" + word + "\"");
  return o;
}

Text* labelOfWord(const std::string& word) {
  auto dot = word.find('.');
  if (word.find('/') == std::string::npos && dot != std::string::npos && findClass(word.substr(0, dot))) {
    FieldRef r = resolveFieldRef(word);
    if (r.field->componentAt) {
      Component* c = detail::resolveComponent(r.field->componentAt(r.component, r.index));
      if (auto* t = dynamic_cast<Text*>(c)) return t;
      if (c) return labelOf(c->gameObject());
      return nullptr;
    }
  }
  GameObject* o = objectOfWord(word);
  return o ? labelOf(*o) : nullptr;
}

void dumpObject(GameObject& o, int depth, std::ostream& out) {
  std::string pad(size_t(depth) * 2, ' ');
  out << pad << o.name << " [" << (o.activeSelf() ? "active" : "inactive");
  if (o.activeSelf() && !o.activeInHierarchy()) out << ", parent inactive";
  if (o.tag != "Untagged") out << ", tag " << o.tag;
  if (o.layer() != 0) out << ", layer " << o.layer();
  out << "]\n";
  for (ComponentId id : o.components()) {
    Component* c = detail::resolveComponent(id);
    if (!c) continue;
    const ClassInfo& cls = classOf(id);
    out << pad << "  + " << cls.name << (c->enabled() ? "" : " (disabled)") << "\n";
    for (const std::string& note : cls.notes) out << pad << "    " << note << "\n";
  }
  for (size_t i = 0; i < o.transform().childCount(); ++i)
    dumpObject(o.transform().child(i).gameObject(), depth + 1, out);
}

}  // namespace

std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Word w;
    if (c == '"') {
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          w.text += line[i++];
          continue;
        }
        if (d == '"') {
          closed = true;
          break;
        }
        w.text += d;
      }
      if (!closed) throw ScriptError("unterminated quoted word");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.text += line[i++];
    }
    out.push_back(std::move(w));
  }
  return out;
}

GameObject* objectAtPath(std::string_view path) {
  Engine& e = Engine::current();
  GameObject* cur = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view name =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    GameObject* next = nullptr;
    if (!cur) {
      for (ObjectId r : e.roots())
        if (GameObject* o = e.object(r); o && o->name == name) {
          next = o;
          break;
        }
    } else {
      for (size_t i = 0; i < cur->transform().childCount(); ++i)
        if (GameObject& k = cur->transform().child(i).gameObject(); k.name == name) {
          next = &k;
          break;
        }
    }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return cur;
}

Component* liveComponentOf(const ClassInfo& cls) {
  if (cls.staticInstance)
    if (Component* c = detail::resolveComponent(cls.staticInstance())) return c;
  return detail::findFirstComponentOf([&](const Component& c) { return c.id().classIndex == cls.index; });
}

FieldRef resolveFieldRef(std::string_view ref) {
  FieldRef r;
  auto dot = ref.find('.');
  if (dot == std::string_view::npos) throw ScriptError("expected CLASS.FIELD, got \"" + std::string(ref) + "\"");
  std::string cls(ref.substr(0, dot)), field(ref.substr(dot + 1));
  auto br = field.find('[');
  if (br != std::string::npos) {
    if (field.back() != ']') throw ScriptError("bad index in \"" + std::string(ref) + "\"");
    Word w{field.substr(br + 1, field.size() - br - 2), false};
    long long i = parseInteger(w, "an index");
    if (i < 0) throw ScriptError("negative index in \"" + std::string(ref) + "\"");
    r.index = size_t(i);
    field = field.substr(0, br);
  }
  r.cls = findClass(cls);
  if (!r.cls) throw ScriptError("no component class " + cls);
  r.field = r.cls->field(field);
  if (!r.field) throw ScriptError(cls + " has no field " + field);
  if (!r.field->isStatic) {
    r.component = liveComponentOf(*r.cls);
    if (!r.component) throw ScriptError("no live " + cls + " component");
  }
  return r;
}

void DriverContext::runFrames(uint64_t n) { driver.runFrames(n); }
GameObject& DriverContext::objectAt(std::string_view path) {
  GameObject* o = objectAtPath(path);
  if (!o) throw ScriptError("no scene object at \"" + std::string(path) + "\"");
  return *o;
}

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/varnok";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/varnok";
  return ".varnok";
}

Driver::Driver(DriverOptions options) : opts_(std::move(options)) {
  engine_ = std::make_unique<Engine>(opts_.engine);
  Trace& t = engine_->trace();
  t.observer = opts_.traceObserver;
  if (opts_.quietTrace) t.keepLines = false;
  if (opts_.tracePath.empty() || opts_.tracePath == "-") {
    if (!opts_.quietTrace) t.setOutput(stdout, false);
  } else {
    std::FILE* f = std::fopen(opts_.tracePath.c_str(), "w");
    if (!f) throw ScriptError("cannot write the trace to " + opts_.tracePath);
    t.setOutput(f, true);
  }
  engine_->traceLine("run", "seed=" + std::to_string(opts_.engine.seed) + " dt=" + formatFloat(opts_.engine.dt) +
                                " network=" + (opts_.engine.network ? "on" : "off") + " ads=" + opts_.engine.adsMode);
  installServices(*engine_);
}

Driver::~Driver() = default;

void Driver::ensureStarted() {
  if (started_) return;
  started_ = true;
  const std::string& scene = opts_.startScene.empty() ? opts_.names.scenes.boot : opts_.startScene;
  if (scene.empty()) throw ScriptError("cannot start: no start scene given, and the game names no boot scene");
  std::string err = engine_->startScene(scene);
  if (!err.empty()) throw ScriptError("cannot start: " + err);
}

void Driver::runFrames(uint64_t n) {
  ensureStarted();
  if (opts_.maxFrames && (n > opts_.maxFrames || framesRun_ + n > opts_.maxFrames))
    throw ScriptError("the session's frame budget of " + std::to_string(opts_.maxFrames) + " frames is spent");
  framesRun_ += n;
  for (uint64_t i = 0; i < n && !engine_->quitRequested(); ++i) engine_->runFrame();
}

namespace {

// Reads one line of at most kMaxLine bytes into LINE. A longer one is skipped to its end (its
// first bytes are kept for the message): a script line that long is a mistake, and holding it
// whole, with its words and their copies, would cost many times its size. False at the end.
constexpr size_t kMaxLine = size_t(1) << 20;
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  for (;;) {
    int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line.size() < kMaxLine)
      line.push_back(char(c));
    else
      tooLong = true;
  }
}

// What a message shows of a script line (or an error text, with its larger share): the start,
// never megabytes.
std::string shown(std::string_view text, size_t kShown = 200) {
  return text.size() <= kShown
             ? std::string(text)
             : std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

int Driver::run(std::istream& script, const std::string& scriptName) {
  std::string line;
  int lineNo = 0;
  bool tooLong = false;
  while (readLine(script, line, tooLong)) {
    ++lineNo;
    auto where = [&] { return scriptName + ":" + std::to_string(lineNo) + ": " + shown(line); };
    try {
      if (tooLong)
        throw ScriptError("the line is longer than " + std::to_string(kMaxLine) + " bytes, the most a line may be");
      std::vector<Word> w = splitWords(line);
      if (w.empty()) continue;
      command(w);
    } catch (const ExpectationFailed& e) {
      std::cerr << where() << "\n  expectation failed: " << shown(e.what(), 4000) << "\n";
      return 1;
    } catch (const std::exception& e) {  // a ScriptError, or anything else a command let out
      std::cerr << where() << "\n  script error: " << shown(e.what(), 4000) << "\n";
      return 2;
    }
    if (engine_->quitRequested()) break;
  }
  return 0;
}

void Driver::execute(std::string_view line) {
  std::vector<Word> w = splitWords(line);
  if (!w.empty()) command(w);
}

// ---------------------------------------------------------------- the command table

namespace {

using Words = std::vector<Word>;

void expectTrace(DriverContext& ctx, const Words& w, bool present) {
  std::unique_ptr<RE2> re = compile(w[2].text);
  Trace& t = ctx.engine.trace();
  auto& lines = t.lines();
  for (size_t i = t.cursor; i < lines.size(); ++i) {
    if (matchesWhole(lines[i].text, *re)) {
      if (!present) throw ExpectationFailed("line " + lines[i].stamp + " " + lines[i].text + " matches");
      t.cursor = i + 1;
      return;
    }
  }
  if (present) {
    std::string tail;
    for (size_t i = lines.size() > 8 && lines.size() - 8 > t.cursor ? lines.size() - 8 : t.cursor; i < lines.size();
         ++i)
      tail += "\n    " + lines[i].stamp + " " + lines[i].text;
    throw ExpectationFailed("no trace line after the cursor matches " + quoteStart(w[2].text, 200) +
                            "; last lines:" + tail);
  }
}

void help(DriverContext&, const Words& w);

// The commands every driver has, in the order `help` lists them.
std::vector<DriverCommandSpec> builtinCommands() {
  return {
      {"help", "help [COMMAND]", "list every command with its usage, or those of COMMAND", 0, 2, help},
      {"frames", "frames N", "run N frames", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         if (w[1].text.starts_with('-') && parseInteger(w[1], "N") < 0) throw ScriptError("frames needs N >= 0");
         ctx.runFrames(parseFrameCount(w[1], "N"));
       }},
      {"wait", "wait SECONDS", "run frames until SECONDS unscaled seconds have passed", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         double s = parseFiniteDouble(w[1], "SECONDS");
         if (s < 0) throw ScriptError("wait needs SECONDS >= 0");
         ctx.runFrames(framesForSeconds(s, ctx.engine.options().dt, w[1].text));
       }},
      {"call", "call CLASS.METHOD [ARG]",
       "call a handler on the live component of CLASS, as a button bound to it would", 1, 2,
       [](DriverContext& ctx, const Words& w) {
         auto dot = w[1].text.find('.');
         if (dot == std::string::npos) throw ScriptError("expected CLASS.METHOD");
         const ClassInfo* cls = findClass(w[1].text.substr(0, dot));
         if (!cls) throw ScriptError("no component class " + w[1].text.substr(0, dot));
         std::string name = w[1].text.substr(dot + 1);
         int m = cls->methodIndex(name);
         if (m < 0) throw ScriptError(cls->name + " has no method " + name);
         const MethodInfo& mi = cls->methods[size_t(m)];
         CallArg arg;
         arg.kind = mi.arg;
         bool has = w.size() == 3;
         switch (mi.arg) {
           case ArgKind::None:
             if (has) throw ScriptError(name + " takes no argument");
             break;
           case ArgKind::Int:
             if (!has) throw ScriptError(name + " needs an integer");
             arg.i = parseInt32(w[2], "ARG");
             break;
           case ArgKind::Bool:
             if (!has || (w[2].text != "true" && w[2].text != "false"))
               throw ScriptError(name + " needs true or false");
             arg.b = w[2].text == "true";
             break;
           case ArgKind::Float:
             if (!has) throw ScriptError(name + " needs a number");
             arg.f = parseFiniteFloat(w[2], "ARG");
             break;
           case ArgKind::String:
             if (!has) throw ScriptError(name + " needs a text");
             arg.s = w[2].text;
             break;
           case ArgKind::Dynamic:
             throw ScriptError(name + " takes an event argument and cannot be called");
         }
         // The argument is checked first: a bad one is wrong whatever the scene.
         Component* c = liveComponentOf(*cls);
         if (!c) throw ScriptError("no live " + cls->name + " component");
         std::string where = cls->name + "." + name;
         ctx.engine.runHandler(where.c_str(), [&] { mi.call(c, arg); });
       }},
      {"tap", "tap PATH", "press the button on the scene object at PATH", 1, 1,
       [](DriverContext&, const Words& w) {
         GameObject* o = objectAtPath(w[1].text);
         if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
         if (!o->activeInHierarchy()) throw ScriptError("\"" + w[1].text + "\" is not active");
         Button* b = o->findComponent<Button>();
         if (!b) throw ScriptError("\"" + w[1].text + "\" has no button");
         if (!b->enabled()) throw ScriptError("the button at \"" + w[1].text + "\" is disabled");
         b->press();
       }},
      {"set", "set CLASS.FIELD VALUE", "set a bool, int, float or string field", 2, 2,
       [](DriverContext&, const Words& w) {
         FieldRef r = resolveFieldRef(w[1].text);
         if (r.index || !r.field->setText) throw ScriptError("field " + r.field->name + " cannot be set from a script");
         std::string err = r.field->setText(r.component, w[2].text);
         if (!err.empty()) throw ScriptError(r.field->name + ": " + err);
       }},
      {"pref", "pref KEY VALUE", "write a preference directly", 2, 2,
       [](DriverContext&, const Words& w) {
         int32_t v = 0;
         try {
           v = parseInt32(w[2], "VALUE");
         } catch (const ScriptError& e) {
           if (std::string_view(e.what()).starts_with("expected")) throw;  // not a whole number at all
           throw ScriptError("a preference value is a 32-bit signed integer");
         }
         prefs::set(w[1].text, v);
       }},
      {"network", "network on|off", "change network reachability", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         if (w[1].text != "on" && w[1].text != "off") ctx.usageError();
         ctx.engine.setNetwork(w[1].text == "on");
       }},
      {"timescale", "timescale X", "set the engine's time scale", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         float x = parseFiniteFloat(w[1], "X");
         if (x < 0) throw ScriptError("the time scale cannot be negative");
         ctx.engine.setTimeScale(x);
       }},
      {"move", "move PATH X Y Z", "place a scene object at a world position", 4, 4,
       [](DriverContext&, const Words& w) {
         GameObject* o = objectAtPath(w[1].text);
         if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
         o->transform().setPosition(
             {parseFiniteFloat(w[2], "X"), parseFiniteFloat(w[3], "Y"), parseFiniteFloat(w[4], "Z")});
       }},
      {"turn", "turn PATH X Y Z", "set a scene object's Euler angles in degrees", 4, 4,
       [](DriverContext&, const Words& w) {
         GameObject* o = objectAtPath(w[1].text);
         if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
         o->transform().setEulerAngles(
             {parseFiniteFloat(w[2], "X"), parseFiniteFloat(w[3], "Y"), parseFiniteFloat(w[4], "Z")});
       }},
      {"mark", "mark", "move the trace cursor to the end of the trace", 0, 0,
       [](DriverContext& ctx, const Words&) { ctx.engine.trace().cursor = ctx.engine.trace().lines().size(); }},
      {"dump", "dump prefs|scene|trace", "print the stored preferences, the scene hierarchy or the trace", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         Engine& e = ctx.engine;
         if (w[1].text == "prefs") {
           for (auto& [k, v] : e.prefs().sorted()) std::cout << k << " " << v << "\n";
         } else if (w[1].text == "scene") {
           std::cout << "scene " << e.activeScene() << "\n";
           for (ObjectId r : e.roots())
             if (GameObject* o = e.object(r)) dumpObject(*o, 1, std::cout);
         } else if (w[1].text == "trace") {
           for (auto& l : e.trace().lines()) std::cout << l.stamp << " " << l.text << "\n";
         } else {
           ctx.usageError();
         }
         std::cout.flush();
       }},
      {"expect pref", "expect pref KEY VALUE|absent", "the store holds VALUE for KEY", 2, 2,
       [](DriverContext& ctx, const Words& w) {
         const std::string& key = w[2].text;
         std::string found = ctx.engine.prefs().has(key) ? std::to_string(ctx.engine.prefs().get(key, 0)) : "absent";
         if (found != w[3].text) throw ExpectationFailed("pref " + key + " is " + found + ", expected " + w[3].text);
       }},
      {"expect scene", "expect scene NAME", "the active scene is NAME (letter case ignored)", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         if (!iequals(ctx.engine.activeScene(), w[2].text))
           throw ExpectationFailed("the active scene is \"" + ctx.engine.activeScene() + "\"");
       }},
      {"expect active", "expect active REF|PATH true|false", "the scene object at REF or PATH is active itself", 2, 2,
       [](DriverContext&, const Words& w) {
         if (w[3].text != "true" && w[3].text != "false") throw ScriptError("expected true or false");
         GameObject* o = objectOfWord(w[2].text);
         if (!o) throw ExpectationFailed(w[2].text + " refers to no live object");
         bool want = w[3].text == "true";
         if (o->activeSelf() != want)
           throw ExpectationFailed(o->path() + " is " + (o->activeSelf() ? "active" : "inactive"));
       }},
      {"expect field", "expect field REF VALUE", "the field prints as VALUE (~REGEX: matches it whole)", 2, 2,
       [](DriverContext&, const Words& w) {
         FieldRef r = resolveFieldRef(w[2].text);
         std::string printed = printField(r);
         const Word& want = w[3];
         bool ok;
         if (!want.text.empty() && want.text[0] == '~')
           ok = matchesWhole(printed, *compile(want.text.substr(1)));
         else
           ok = printed == want.text || (want.quoted && printed == quoteText(want.text)) ||
                sameNumber(printed, want.text);
         if (!ok) throw ExpectationFailed(w[2].text + " prints as " + printed + ", expected " + want.text);
       }},
      {"expect text", "expect text REF \"TEXT\"", "the text label at REF shows TEXT", 2, 2,
       [](DriverContext&, const Words& w) {
         Text* t = labelOfWord(w[2].text);
         if (!t) throw ExpectationFailed(w[2].text + " has no text label");
         if (t->text != w[3].text)
           throw ExpectationFailed(w[2].text + " shows " + quoteText(t->text) + ", expected " + quoteText(w[3].text));
       }},
      {"expect trace", "expect trace \"REGEX\"", "a trace line after the cursor matches; the cursor moves past it", 1,
       1, [](DriverContext& ctx, const Words& w) { expectTrace(ctx, w, true); }},
      {"expect no-trace", "expect no-trace \"REGEX\"", "no trace line after the cursor matches", 1, 1,
       [](DriverContext& ctx, const Words& w) { expectTrace(ctx, w, false); }},
  };
}

std::vector<DriverCommandSpec>& commandTable() {
  static std::vector<DriverCommandSpec> table = [] {
    std::vector<DriverCommandSpec> t = builtinCommands();
    for (auto list : {loadCommands, kitCommands, physicsCommands, gizmoCommands, serviceCommands})
      for (DriverCommandSpec& c : list()) t.push_back(std::move(c));
    return t;
  }();
  return table;
}

const DriverCommandSpec* findCommand(const std::string& name) {
  for (const DriverCommandSpec& c : commandTable())
    if (c.name == name) return &c;
  return nullptr;
}

// The kinds of a command that has them ("expect" -> pref, scene, ...), in table order.
std::vector<std::string> kindsOf(const std::string& word) {
  std::vector<std::string> kinds;
  for (const DriverCommandSpec& c : commandTable())
    if (c.name.size() > word.size() && c.name.compare(0, word.size(), word) == 0 && c.name[word.size()] == ' ')
      kinds.push_back(c.name.substr(word.size() + 1));
  return kinds;
}

void printHelpLine(const DriverCommandSpec& c) {
  constexpr size_t kColumn = 38;  // the summaries line up after the usual usages
  std::cout << c.usage << std::string(c.usage.size() + 2 < kColumn ? kColumn - c.usage.size() : 2, ' ') << c.summary
            << "\n";
}

void help(DriverContext&, const Words& w) {
  std::string asked;
  for (size_t i = 1; i < w.size(); ++i) asked += (i > 1 ? " " : "") + w[i].text;
  bool any = false;
  for (const DriverCommandSpec& c : commandTable()) {
    // `help expect` lists every kind of expect; `help expect pref` just that one.
    bool match =
        asked.empty() || c.name == asked ||
        (c.name.size() > asked.size() && c.name.compare(0, asked.size(), asked) == 0 && c.name[asked.size()] == ' ');
    if (!match) continue;
    printHelpLine(c);
    any = true;
  }
  if (!any) throw ScriptError("help: no command \"" + asked + "\"; `help` lists them all");
  std::cout.flush();
}

}  // namespace

const std::vector<DriverCommandSpec>& driverCommands() { return commandTable(); }

void registerDriverCommand(DriverCommandSpec spec) {
  std::vector<DriverCommandSpec>& t = commandTable();
  for (DriverCommandSpec& c : t)
    if (c.name == spec.name) {
      c = std::move(spec);
      return;
    }
  t.push_back(std::move(spec));
}

void DriverContext::usageError() const { throw ScriptError("usage: " + (command ? command->usage : std::string("?"))); }

void Driver::command(const std::vector<Word>& w) {
  const std::string& word = w[0].text;
  const DriverCommandSpec* c = w.size() > 1 ? findCommand(word + " " + w[1].text) : nullptr;
  size_t nameWords = 2;
  if (!c) {
    c = findCommand(word);
    nameWords = 1;
  }
  if (!c) {
    std::vector<std::string> kinds = kindsOf(word);
    if (kinds.empty()) throw ScriptError("unknown command \"" + word + "\"");
    if (w.size() > 1)
      throw ScriptError("unknown " + (word == "expect" ? std::string("expectation") : word + " kind") + " " +
                        w[1].text);
    std::string all;
    for (const std::string& k : kinds) all += (all.empty() ? "" : "|") + k;
    throw ScriptError("usage: " + word + " " + all + " ...");
  }
  DriverContext ctx{*engine_, *this, c};
  size_t args = w.size() - nameWords;
  if (args < c->minArgs || args > c->maxArgs) ctx.usageError();
  c->run(ctx, w);
}

}  // namespace vk
