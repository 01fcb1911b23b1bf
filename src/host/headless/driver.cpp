#include "host/headless/driver.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>

#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

std::map<std::string, DriverCommand>& extraCommands() {
  static std::map<std::string, DriverCommand> m;
  return m;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

double number(const Word& w, const char* what) {
  char* end = nullptr;
  double d = std::strtod(w.text.c_str(), &end);
  if (w.text.empty() || *end || !std::isfinite(d)) throw ScriptError(std::string("expected a number for ") + what + ", got \"" + w.text + "\"");
  return d;
}

long long integer(const Word& w, const char* what) {
  char* end = nullptr;
  long long v = std::strtoll(w.text.c_str(), &end, 10);
  if (w.text.empty() || *end) throw ScriptError(std::string("expected an integer for ") + what + ", got \"" + w.text + "\"");
  return v;
}

void needArgs(const std::vector<Word>& w, size_t min, size_t max, const char* usage) {
  if (w.size() - 1 < min || w.size() - 1 > max) throw ScriptError(std::string("usage: ") + usage);
}

std::regex compile(const std::string& re) {
  try {
    return std::regex(re, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    throw ScriptError("bad regular expression \"" + re + "\": " + e.what());
  }
}

bool sameNumber(const std::string& a, const std::string& b) {
  char *ea = nullptr, *eb = nullptr;
  double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
  return !a.empty() && !b.empty() && !*ea && !*eb && x == y;
}

std::string printField(const FieldRef& r) {
  if (r.index) {
    if (!r.field->printAt) throw ScriptError("field " + r.field->name + " is not an array");
    size_t n = r.field->size(r.component);
    if (*r.index >= n) throw ScriptError("index " + std::to_string(*r.index) + " is beyond " + r.field->name + " (" + std::to_string(n) + " entries)");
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
  for (size_t i = 0; i < o.transform().childCount(); ++i) dumpObject(o.transform().child(i).gameObject(), depth + 1, out);
}

}  // namespace

void registerDriverCommand(const std::string& name, DriverCommand command) { extraCommands()[name] = std::move(command); }

std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '#') break;
    Word w;
    if (c == '"') {
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) { w.text += line[i++]; continue; }
        if (d == '"') { closed = true; break; }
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
    std::string_view name = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    GameObject* next = nullptr;
    if (!cur) {
      for (ObjectId r : e.roots())
        if (GameObject* o = e.object(r); o && o->name == name) { next = o; break; }
    } else {
      for (size_t i = 0; i < cur->transform().childCount(); ++i)
        if (GameObject& k = cur->transform().child(i).gameObject(); k.name == name) { next = &k; break; }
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
    long long i = integer(w, "an index");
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
  std::string err = engine_->startScene(opts_.startScene);
  if (!err.empty()) throw ScriptError("cannot start: " + err);
}

void Driver::runFrames(uint64_t n) {
  ensureStarted();
  if (opts_.maxFrames && (n > opts_.maxFrames || framesRun_ + n > opts_.maxFrames))
    throw ScriptError("the session's frame budget of " + std::to_string(opts_.maxFrames) + " frames is spent");
  framesRun_ += n;
  for (uint64_t i = 0; i < n && !engine_->quitRequested(); ++i) engine_->runFrame();
}

int Driver::run(std::istream& script, const std::string& scriptName) {
  std::string line;
  int lineNo = 0;
  while (std::getline(script, line)) {
    ++lineNo;
    try {
      std::vector<Word> w = splitWords(line);
      if (w.empty()) continue;
      command(w);
    } catch (const ExpectationFailed& e) {
      std::cerr << scriptName << ":" << lineNo << ": " << line << "\n  expectation failed: " << e.what() << "\n";
      return 1;
    } catch (const ScriptError& e) {
      std::cerr << scriptName << ":" << lineNo << ": " << line << "\n  script error: " << e.what() << "\n";
      return 2;
    } catch (const std::exception& e) {
      std::cerr << scriptName << ":" << lineNo << ": " << line << "\n  script error: " << e.what() << "\n";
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

void Driver::command(const std::vector<Word>& w) {
  const std::string& cmd = w[0].text;
  Engine& e = *engine_;
  if (cmd == "frames") {
    needArgs(w, 1, 1, "frames N");
    long long n = integer(w[1], "N");
    if (n < 0) throw ScriptError("frames needs N >= 0");
    runFrames(uint64_t(n));
  } else if (cmd == "wait") {
    needArgs(w, 1, 1, "wait SECONDS");
    double s = number(w[1], "SECONDS");
    if (s < 0) throw ScriptError("wait needs SECONDS >= 0");
    runFrames(uint64_t(std::ceil(s / e.options().dt - 1e-6)));
  } else if (cmd == "call") {
    needArgs(w, 1, 2, "call CLASS.METHOD [ARG]");
    auto dot = w[1].text.find('.');
    if (dot == std::string::npos) throw ScriptError("expected CLASS.METHOD");
    const ClassInfo* cls = findClass(w[1].text.substr(0, dot));
    if (!cls) throw ScriptError("no component class " + w[1].text.substr(0, dot));
    std::string name = w[1].text.substr(dot + 1);
    int m = cls->methodIndex(name);
    if (m < 0) throw ScriptError(cls->name + " has no method " + name);
    const MethodInfo& mi = cls->methods[m];
    Component* c = liveComponentOf(*cls);
    if (!c) throw ScriptError("no live " + cls->name + " component");
    CallArg arg;
    arg.kind = mi.arg;
    bool has = w.size() == 3;
    switch (mi.arg) {
      case ArgKind::None: if (has) throw ScriptError(name + " takes no argument"); break;
      case ArgKind::Int: if (!has) throw ScriptError(name + " needs an integer"); arg.i = int32_t(integer(w[2], "ARG")); break;
      case ArgKind::Bool:
        if (!has || (w[2].text != "true" && w[2].text != "false")) throw ScriptError(name + " needs true or false");
        arg.b = w[2].text == "true";
        break;
      case ArgKind::Float: if (!has) throw ScriptError(name + " needs a number"); arg.f = float(number(w[2], "ARG")); break;
      case ArgKind::String: if (!has) throw ScriptError(name + " needs a text"); arg.s = w[2].text; break;
      case ArgKind::Dynamic: throw ScriptError(name + " takes an event argument and cannot be called");
    }
    std::string where = cls->name + "." + name;
    e.runHandler(where.c_str(), [&] { mi.call(c, arg); });
  } else if (cmd == "tap") {
    needArgs(w, 1, 1, "tap PATH");
    GameObject* o = objectAtPath(w[1].text);
    if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
    if (!o->activeInHierarchy()) throw ScriptError("\"" + w[1].text + "\" is not active");
    Button* b = o->findComponent<Button>();
    if (!b) throw ScriptError("\"" + w[1].text + "\" has no button");
    if (!b->enabled()) throw ScriptError("the button at \"" + w[1].text + "\" is disabled");
    b->press();
  } else if (cmd == "set") {
    needArgs(w, 2, 2, "set CLASS.FIELD VALUE");
    FieldRef r = resolveFieldRef(w[1].text);
    if (r.index || !r.field->setText) throw ScriptError("field " + r.field->name + " cannot be set from a script");
    std::string err = r.field->setText(r.component, w[2].text);
    if (!err.empty()) throw ScriptError(r.field->name + ": " + err);
  } else if (cmd == "pref") {
    needArgs(w, 2, 2, "pref KEY VALUE");
    long long v = integer(w[2], "VALUE");
    if (v < INT32_MIN || v > INT32_MAX) throw ScriptError("a preference value is a 32-bit signed integer");
    prefs::set(w[1].text, int32_t(v));
  } else if (cmd == "network") {
    needArgs(w, 1, 1, "network on|off");
    if (w[1].text != "on" && w[1].text != "off") throw ScriptError("usage: network on|off");
    e.setNetwork(w[1].text == "on");
  } else if (cmd == "timescale") {
    needArgs(w, 1, 1, "timescale X");
    double x = number(w[1], "X");
    if (x < 0) throw ScriptError("the time scale cannot be negative");
    e.setTimeScale(float(x));
  } else if (cmd == "move" || cmd == "turn") {
    needArgs(w, 4, 4, cmd == "move" ? "move PATH X Y Z" : "turn PATH X Y Z");
    GameObject* o = objectAtPath(w[1].text);
    if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
    Vec3 v{float(number(w[2], "X")), float(number(w[3], "Y")), float(number(w[4], "Z"))};
    if (cmd == "move") o->transform().setPosition(v);
    else o->transform().setEulerAngles(v);
  } else if (cmd == "mark") {
    e.trace().cursor = e.trace().lines().size();
  } else if (cmd == "dump") {
    needArgs(w, 1, 1, "dump prefs|scene|trace");
    if (w[1].text == "prefs") {
      for (auto& [k, v] : e.prefs().sorted()) std::cout << k << " " << v << "\n";
    } else if (w[1].text == "scene") {
      std::cout << "scene " << e.activeScene() << "\n";
      for (ObjectId r : e.roots())
        if (GameObject* o = e.object(r)) dumpObject(*o, 1, std::cout);
    } else if (w[1].text == "trace") {
      for (auto& l : e.trace().lines()) std::cout << l.stamp << " " << l.text << "\n";
    } else {
      throw ScriptError("usage: dump prefs|scene|trace");
    }
    std::cout.flush();
  } else if (cmd == "expect") {
    if (w.size() < 2) throw ScriptError("usage: expect pref|scene|active|field|text|trace|no-trace ...");
    const std::string& what = w[1].text;
    if (what == "pref") {
      needArgs(w, 3, 3, "expect pref KEY VALUE|absent");
      const std::string& key = w[2].text;
      std::string found = e.prefs().has(key) ? std::to_string(e.prefs().get(key, 0)) : "absent";
      if (found != w[3].text) throw ExpectationFailed("pref " + key + " is " + found + ", expected " + w[3].text);
    } else if (what == "scene") {
      needArgs(w, 2, 2, "expect scene NAME");
      if (!iequals(e.activeScene(), w[2].text)) throw ExpectationFailed("the active scene is \"" + e.activeScene() + "\"");
    } else if (what == "active") {
      needArgs(w, 3, 3, "expect active REF|PATH true|false");
      if (w[3].text != "true" && w[3].text != "false") throw ScriptError("expected true or false");
      GameObject* o = objectOfWord(w[2].text);
      if (!o) throw ExpectationFailed(w[2].text + " refers to no live object");
      bool want = w[3].text == "true";
      if (o->activeSelf() != want) throw ExpectationFailed(o->path() + " is " + (o->activeSelf() ? "active" : "inactive"));
    } else if (what == "field") {
      needArgs(w, 3, 3, "expect field REF VALUE");
      FieldRef r = resolveFieldRef(w[2].text);
      std::string printed = printField(r);
      const Word& want = w[3];
      bool ok;
      if (!want.text.empty() && want.text[0] == '~') ok = std::regex_match(printed, compile(want.text.substr(1)));
      else ok = printed == want.text || (want.quoted && printed == quoteText(want.text)) || sameNumber(printed, want.text);
      if (!ok) throw ExpectationFailed(w[2].text + " prints as " + printed + ", expected " + want.text);
    } else if (what == "text") {
      needArgs(w, 3, 3, "expect text REF \"TEXT\"");
      Text* t = labelOfWord(w[2].text);
      if (!t) throw ExpectationFailed(w[2].text + " has no text label");
      if (t->text != w[3].text) throw ExpectationFailed(w[2].text + " shows " + quoteText(t->text) + ", expected " + quoteText(w[3].text));
    } else if (what == "trace" || what == "no-trace") {
      needArgs(w, 2, 2, "expect trace \"REGEX\"");
      std::regex re = compile(w[2].text);
      Trace& t = e.trace();
      auto& lines = t.lines();
      for (size_t i = t.cursor; i < lines.size(); ++i) {
        if (std::regex_match(lines[i].text, re)) {
          if (what == "no-trace") throw ExpectationFailed("line " + lines[i].stamp + " " + lines[i].text + " matches");
          t.cursor = i + 1;
          return;
        }
      }
      if (what == "trace") {
        std::string tail;
        for (size_t i = lines.size() > 8 && lines.size() - 8 > t.cursor ? lines.size() - 8 : t.cursor; i < lines.size(); ++i)
          tail += "\n    " + lines[i].stamp + " " + lines[i].text;
        throw ExpectationFailed("no trace line after the cursor matches \"" + w[2].text + "\"; last lines:" + tail);
      }
    } else {
      throw ScriptError("unknown expectation " + what);
    }
  } else if (auto it = extraCommands().find(cmd); it != extraCommands().end()) {
    DriverContext ctx{e, *this};
    it->second(ctx, w);
  } else if (cmd == "ad" || cmd == "kill" || cmd == "kill-all" || cmd == "die" || cmd == "aim" || cmd == "screenshot") {
    static const std::map<std::string, std::string> missing = {
        {"ad", "the simulated ad network is not part of this build yet"},
        {"kill", "the character kit is not part of this build yet"},
        {"kill-all", "the character kit is not part of this build yet"},
        {"die", "the character kit is not part of this build yet"},
        {"aim", "auto-aim needs the character kit, which is not part of this build yet"},
        {"screenshot", "screenshots need the window build"}};
    throw ScriptError(cmd + ": " + missing.at(cmd));
  } else {
    throw ScriptError("unknown command \"" + cmd + "\"");
  }
}

}  // namespace vk

namespace vk {
WindowPlayer& windowPlayer() {
  static WindowPlayer player;
  return player;
}
}  // namespace vk
