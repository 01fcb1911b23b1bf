/*
 * Runs text commands against one engine, a line at a time. A line is split into words, the words
 * pick an entry of the command table by a two-word name or else a one-word name, and that entry's
 * function gets a DriverContext and the words. Words that name scene things are resolved to
 * objects, components or fields at the moment of the call. The trace expectations share one cursor
 * into the engine's trace. Problems travel as exceptions: run turns them into messages, report
 * cases and an exit status, while execute lets them through to its caller.
 */
#include "host/headless/driver.h"

#include <re2/re2.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#include "host/headless/command_lists.h"
#include "host/headless/input_record.h"
#include "host/headless/script_numbers.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

// Different lengths are refused first, so the loop may index b by a's size. The cast to unsigned
// char is needed because tolower is undefined for negative values, which a signed char holds for
// bytes above 127.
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

// A malformed or oversized pattern becomes a ScriptError that carries RE2's own message, so RE2's
// logging is off and the problem is reported once. The result is a pointer because an RE2 object
// cannot be copied.
std::unique_ptr<RE2> compile(const std::string& re) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  auto compiled = std::make_unique<RE2>(re, options);
  if (!compiled->ok()) throw ScriptError("bad regular expression " + quoteStart(re) + ": " + compiled->error());
  return compiled;
}

// The pattern has to cover the whole text. A script that looks for a fragment writes .* around it:
// scene.load alone does not match the line scene.load GamePlay.
bool matchesWhole(std::string_view text, const RE2& re) { return RE2::FullMatch(text, re); }

// Both strings have to be numbers to their last character, so 4 equals 4.0 and 4x equals nothing.
// The empty strings are tested apart because strtod takes nothing from them and leaves its end
// pointer on the terminator, which would pass as 0.
bool sameNumber(const std::string& a, const std::string& b) {
  char *ea = nullptr, *eb = nullptr;
  double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
  return !a.empty() && !b.empty() && !*ea && !*eb && x == y;
}

// The object that REF (a field holding an object reference) or PATH names.
GameObject* objectOfWord(const std::string& word) {
  // Null comes back just for a field whose reference has no live target; a path without an object
  // throws. expect active depends on the difference: null is a failed expectation, status 1, and a
  // wrong path is a script error, status 2.
  if (isFieldRef(word)) {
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

// A component field that holds a Text is that label itself, one that holds another component leads
// to the label of its object, and other words go through objectOfWord. The Text case comes first
// so that a reference to one label is not swapped for another on the same object.
Text* labelOfWord(const std::string& word) {
  if (isFieldRef(word)) {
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

// Prints an object, its components and then its children by recursion, two spaces further in per
// level. An object that is active itself under an inactive ancestor is marked, since the word
// active alone would mislead. Tag and layer appear when they differ from Untagged and 0.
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

// Cuts a line at blanks, tabs and carriage returns. A # where a word would begin ends the line as
// a comment, while inside a word it is kept, which CLASS#N depends on. A quote opens a quoted word
// just at a word's start, so move "FPS Player" 0 1 -4 gives five words.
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
        // A backslash escapes a quote or another backslash and is otherwise kept, so a pattern
        // such as "\d+" reaches the matcher as written. The index test keeps a backslash at the
        // end of the line from reading past it.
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
    // Two quotes with nothing between them still make a word, an empty one, which is how a script
    // passes an empty text.
    out.push_back(std::move(w));
  }
  return out;
}

// Walks the path a name at a time, first among the scene's roots, then among the children of the
// object found so far. Of siblings with the same name the first is taken, and the search does not
// turn back if the rest of the path fails under it. Names are compared exactly, and inactive
// objects are found too.
GameObject* objectAtPath(std::string_view path) {
  Engine& e = Engine::current();
  GameObject* cur = nullptr;
  size_t start = 0;
  // The bound includes the size so that a path ending in a slash still looks for a child with an
  // empty name: for "A/" start becomes 2, equal to the size, and the result is not simply A.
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

// Prefers the component in the class's static instance and falls back to the first one the engine
// finds when that reference is unset or no longer resolves. Null means that neither gave a
// component.
Component* liveComponentOf(const ClassInfo& cls) {
  if (cls.staticInstance)
    if (Component* c = detail::resolveComponent(cls.staticInstance())) return c;
  return detail::findFirstComponentOf([&](const Component& c) { return c.id().classIndex == cls.index; });
}

// Lists the class's components in the order the engine visits its objects, without destroyed
// objects and those inactive in the hierarchy. CLASS#N indexes this list, so the numbers shift
// with the scene: with one component on each of three objects, switching off the object of #0
// turns #1 into #0.
std::vector<Component*> liveComponentsOf(const ClassInfo& cls) {
  std::vector<Component*> out;
  Engine::current().forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy() || o.destroyed()) return;
    for (ComponentId id : o.components())
      if (id.classIndex == cls.index)
        if (Component* c = detail::resolveComponent(id)) out.push_back(c);
  });
  return out;
}

namespace {

// The words of a REF: [PATH:]CLASS[#N][.FIELD[[INDEX]]].
struct RefWords {
  // Never set together with nth; splitRef refuses a word that has both, and an empty path as well.
  std::optional<std::string> path;
  std::string cls;
  // Counted from 0 in the order of liveComponentsOf.
  std::optional<size_t> nth;
  std::string field;  // empty: the word names a component
  std::optional<size_t> index;
};

// The digits are checked first because strtoull would also take leading blanks and a sign, and
// turn -1 into a huge number. On too many digits strtoull returns its largest value, which the
// range test refuses, so the result lies between 0 and 2147483647.
size_t indexWord(const std::string& text, std::string_view ref, const char* what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw ScriptError(std::string("bad ") + what + " in \"" + std::string(ref) + "\"");
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (v > uint64_t(INT32_MAX)) throw ScriptError(std::string(what) + " out of range in \"" + std::string(ref) + "\"");
  return size_t(v);
}

// Cuts the word without looking anything up: the path before the first colon, the field after the
// next dot, then #N off the class and [INDEX] off the field. Taking the path first lets it contain
// dots and # signs. Game Manager:GameManager.enemies[2] gives the path Game Manager, the class
// GameManager, the field enemies and the index 2.
RefWords splitRef(std::string_view ref) {
  RefWords r;
  std::string rest(ref);
  if (auto colon = rest.find(':'); colon != std::string::npos) {
    r.path = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
    if (r.path->empty()) throw ScriptError("empty path in \"" + std::string(ref) + "\"");
  }
  auto dot = rest.find('.');
  std::string head = rest.substr(0, dot);
  if (dot != std::string::npos) r.field = rest.substr(dot + 1);
  if (auto hash = head.find('#'); hash != std::string::npos) {
    if (r.path) throw ScriptError("PATH:CLASS and CLASS#N cannot be used together in \"" + std::string(ref) + "\"");
    r.nth = indexWord(head.substr(hash + 1), ref, "component number");
    head = head.substr(0, hash);
  }
  r.cls = head;
  if (r.cls.empty()) throw ScriptError("no class in \"" + std::string(ref) + "\"");
  if (dot != std::string::npos) {
    if (r.field.empty()) throw ScriptError("no field in \"" + std::string(ref) + "\"");
    if (auto br = r.field.find('['); br != std::string::npos) {
      if (r.field.back() != ']') throw ScriptError("bad index in \"" + std::string(ref) + "\"");
      // Takes what lies between the brackets: enemies[2] has 10 characters with the bracket at 7,
      // so the part starts at 8 and is 10 - 7 - 2 = 1 long. Empty brackets leave an empty string,
      // which indexWord refuses.
      std::string inner = r.field.substr(br + 1, r.field.size() - br - 2);
      if (!inner.empty() && inner[0] == '-') throw ScriptError("negative index in \"" + std::string(ref) + "\"");
      r.index = indexWord(inner, ref, "index");
      r.field = r.field.substr(0, br);
    }
  }
  return r;
}

// The component that the class part of a REF names; null only for `CLASS` when none is live.
Component* componentOfWords(const RefWords& r, const ClassInfo& cls) {
  // A path names one object, so a missing object or component is an error of the script and
  // throws. This branch does not ask whether the object is active, unlike the numbered form below.
  if (r.path) {
    GameObject* o = objectAtPath(*r.path);
    if (!o) throw ScriptError("no scene object at \"" + *r.path + "\"");
    for (ComponentId id : o->components())
      if (id.classIndex == cls.index)
        if (Component* c = detail::resolveComponent(id)) return c;
    throw ScriptError("\"" + *r.path + "\" has no " + cls.name + " component");
  }
  if (r.nth) {
    std::vector<Component*> all = liveComponentsOf(cls);
    if (*r.nth >= all.size())
      throw ScriptError(cls.name + "#" + std::to_string(*r.nth) + ": there are " + std::to_string(all.size()) +
                        " live " + cls.name + " components");
    return all[*r.nth];
  }
  return liveComponentOf(cls);
}

}  // namespace

// Tells REF from PATH by its shape. A colon makes it a reference even with slashes, since
// PATH:CLASS may have both; without a colon, a slash makes it a path. Otherwise the text before
// the first dot or # has to be a known class, so a root object called Crate.001 is a path unless
// there is a class Crate.
bool isFieldRef(std::string_view word) {
  if (word.find(':') != std::string_view::npos) return true;
  if (word.find('/') != std::string_view::npos) return false;
  auto end = word.find_first_of(".#");
  return end != std::string_view::npos && findClass(word.substr(0, end));
}

// Resolves against the scene as it is now. The result holds a plain pointer to the component, so
// use it at once and resolve again after frames have run, since they may destroy the component.
FieldRef resolveFieldRef(std::string_view ref) {
  RefWords w = splitRef(ref);
  if (w.field.empty()) throw ScriptError("expected CLASS.FIELD, got \"" + std::string(ref) + "\"");
  FieldRef r;
  r.index = w.index;
  r.cls = findClass(w.cls);
  if (!r.cls) throw ScriptError("no component class " + w.cls);
  r.field = r.cls->field(w.field);
  if (!r.field) throw ScriptError(w.cls + " has no field " + w.field);
  // A static field needs no component, so CLASS.FIELD can be read before an instance exists. A
  // path or #N is resolved even then, so a wrong one is still reported.
  if (!r.field->isStatic || w.path || w.nth) {
    r.component = componentOfWords(w, *r.cls);
    if (!r.component) throw ScriptError("no live " + w.cls + " component");
  }
  return r;
}

// Takes a component named directly or a field that refers to one. A word that names nothing is a
// script error, while a field whose reference has no live target is a failed expectation: the
// script is well formed and the game's state differs.
Component* resolveComponentRef(std::string_view word) {
  RefWords w = splitRef(word);
  const ClassInfo* cls = findClass(w.cls);
  if (!cls) throw ScriptError("no component class " + w.cls);
  if (w.field.empty()) {
    Component* c = componentOfWords(w, *cls);
    if (!c) throw ScriptError("no live " + w.cls + " component");
    return c;
  }
  FieldRef r = resolveFieldRef(word);
  if (!r.field->componentAt) throw ScriptError("field " + r.field->name + " does not refer to a component");
  Component* c = detail::resolveComponent(r.field->componentAt(r.component, r.index));
  if (!c) throw ExpectationFailed(std::string(word) + " refers to no live component");
  return c;
}

std::string printFieldRef(const FieldRef& r) {
  std::string printed;
  if (r.index) {
    // Without a printAt the field has no elements to index. The size is read at the time of the
    // call, so the bound follows an array that has grown or shrunk.
    if (!r.field->printAt) throw ScriptError("field " + r.field->name + " is not an array");
    size_t n = r.field->size(r.component);
    if (*r.index >= n)
      throw ScriptError("index " + std::to_string(*r.index) + " is beyond " + r.field->name + " (" + std::to_string(n) +
                        " entries)");
    printed = r.field->printAt(r.component, *r.index);
  } else {
    printed = r.field->print(r.component);
  }
  // A static reference (a class's instance) that was set and whose target has gone is told
  // apart from one never set.
  if (printed == "none" && r.field->isStatic) {
    // Asks whichever accessor the field has for its raw id: an id that is not null although the
    // field printed as none is the sign of a lost target.
    bool wasSet = (r.field->componentAt && !r.field->componentAt(r.component, r.index).isNull()) ||
                  (r.field->objectAt && !r.field->objectAt(r.component, r.index).isNull());
    if (wasSet) printed = "destroyed";
  }
  return printed;
}

void DriverContext::runFrames(uint64_t n) { driver.runFrames(n); }
// The throwing form of objectAtPath, for commands that cannot go on without the object.
GameObject& DriverContext::objectAt(std::string_view path) {
  GameObject* o = objectAtPath(path);
  if (!o) throw ScriptError("no scene object at \"" + std::string(path) + "\"");
  return *o;
}

// A variable that is set but empty counts as unset. The last resort is a relative path, so the
// data then goes under the working directory.
std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/varnok";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/varnok";
  return ".varnok";
}

// Sets the trace's output before writing the run line, so the line with the seed, step, network
// and ads mode reaches it. No scene is loaded here; that waits for the first request to run
// frames.
Driver::Driver(DriverOptions options) : opts_(std::move(options)) {
  engine_ = std::make_unique<Engine>(opts_.engine);
  Trace& t = engine_->trace();
  t.observer = opts_.traceObserver;
  if (opts_.quietTrace) t.keepLines = false;
  // An empty path and - both mean standard output, which gets nothing under quietTrace; a named
  // file is opened even then.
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
  engine_->installService(std::make_shared<VirtualScreen>(opts_.screen));
  engine_->installService(std::make_shared<TouchFinger>());
  installInputRecordHooks(*engine_);
  if (opts_.traceGizmos) installGizmoTrace(*engine_);
  if (!opts_.recordPath.empty()) startInputRecord(*engine_, opts_.recordPath);
}

// Recording is stopped in the body because the members are destroyed after it, so the engine still
// exists here.
Driver::~Driver() { stopInputRecord(*engine_); }

// Loads the start scene on the first call and does nothing on later ones. It is runFrames that
// calls it, so pref or network lines placed before the first frame take effect before the boot
// scene starts.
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
  // A budget of 0 means no limit. n is tested by itself first so that a huge n cannot wrap the sum
  // to a small number. A request is refused whole: with a budget of 100 and 60 frames run, 50 more
  // throws before one of them runs, while 40 is allowed.
  if (opts_.maxFrames && (n > opts_.maxFrames || framesRun_ + n > opts_.maxFrames))
    throw ScriptError("the session's frame budget of " + std::to_string(opts_.maxFrames) + " frames is spent");
  framesRun_ += n;
  // A quit ends the loop early, although framesRun_ has already been charged with the full n.
  for (uint64_t i = 0; i < n && !engine_->quitRequested(); ++i) engine_->runFrame();
}

namespace {

// One case of the JUnit report: an expectation, or the line that stopped the run with an error.
struct ReportCase {
  int line = 0;
  std::string text;
  std::string failure, error;  // at most one is set
};

// The result fits both element content and a double-quoted attribute, which is why the double
// quote is escaped and the apostrophe can stay. Escape a text once, or its ampersands are escaped
// again.
std::string xmlEscaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no other control characters than tab, newline and return.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += "?";
        else
          out += c;
    }
  }
  return out;
}

// The totals stand in the suite's opening tag, so they are counted in a pass of their own before
// the cases are written. A file that cannot be opened gives a message and no report, and leaves
// the script's exit status as it is.
void writeJunit(const std::string& path, const std::string& scriptName, const std::vector<ReportCase>& cases) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::cerr << "varnok: cannot write the report " << path << "\n";
    return;
  }
  size_t failures = 0, errors = 0;
  for (const ReportCase& c : cases) {
    failures += !c.failure.empty();
    errors += !c.error.empty();
  }
  std::string suite = xmlEscaped(scriptName);
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(f, "<testsuites>\n  <testsuite name=\"%s\" tests=\"%zu\" failures=\"%zu\" errors=\"%zu\">\n",
               suite.c_str(), cases.size(), failures, errors);
  for (const ReportCase& c : cases) {
    std::string name = xmlEscaped(scriptName + ":" + std::to_string(c.line) + ": " + c.text);
    std::fprintf(f, "    <testcase classname=\"%s\" name=\"%s\" file=\"%s\" line=\"%d\"", suite.c_str(), name.c_str(),
                 suite.c_str(), c.line);
    if (c.failure.empty() && c.error.empty()) {
      std::fprintf(f, "/>\n");
      continue;
    }
    const bool failed = !c.failure.empty();
    const std::string& what = failed ? c.failure : c.error;
    // The attribute takes the first line (parsers fold newlines there); the element, all of it.
    std::string head = xmlEscaped(what.substr(0, what.find('\n'))), body = xmlEscaped(what);
    std::fprintf(f, ">\n      <%s message=\"%s\">%s</%s>\n    </testcase>\n", failed ? "failure" : "error",
                 head.c_str(), body.c_str(), failed ? "failure" : "error");
  }
  std::fprintf(f, "  </testsuite>\n</testsuites>\n");
  std::fclose(f);
}

// Goes by the first word alone, so expect and await lines enter the report even when they pass,
// while hyphenated commands such as expect-pixel enter it just when they fail. The list must not
// be empty.
bool isExpectation(const std::vector<Word>& w) { return w[0].text == "expect" || w[0].text == "await"; }

// Reads one line of at most kMaxLine bytes into LINE. A longer one is skipped to its end (its
// first bytes are kept for the message): a script line that long is a mistake, and holding it
// whole, with its words and their copies, would cost many times its size. False at the end.
constexpr size_t kMaxLine = size_t(1) << 20;
// Reads the stream buffer directly, so the end-of-file flag has to be set by hand. A last line
// without a newline still counts; false means that not one byte was left.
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

// Runs lines until the script ends, the game quits or something fails. The status is 0 for the
// first two, 1 for a failed expectation and 2 for any other error. Each way out goes through
// finish, so the report is written for a script that stops early too.
int Driver::run(std::istream& script, const std::string& scriptName) {
  std::vector<ReportCase> cases;
  auto finish = [&](int status) {
    if (!opts_.junitPath.empty()) writeJunit(opts_.junitPath, scriptName, cases);
    return status;
  };
  std::string line;
  int lineNo = 0;
  bool tooLong = false;
  while (readLine(script, line, tooLong)) {
    ++lineNo;
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    bool expectation = false;
    auto fail = [&](const char* kind, const std::string& what) {
      std::cerr << scriptName << ":" << lineNo << ": " << shown(line) << "\n  " << kind << ": " << shown(what, 4000)
                << "\n";
      // An expectation already has its case, which takes the text. Another line, or one that could
      // not be split into words, gets its case here, so ordinary commands that succeed leave none.
      if (!expectation) cases.push_back({lineNo, shown(text), {}, {}});
      (std::string_view(kind) == "expectation failed" ? cases.back().failure : cases.back().error) = what;
    };
    try {
      if (tooLong)
        throw ScriptError("the line is longer than " + std::to_string(kMaxLine) + " bytes, the most a line may be");
      std::vector<Word> w = splitWords(line);
      if (w.empty()) continue;
      expectation = isExpectation(w);
      // Pushed before the command runs, so that a passing expectation is in the report and a
      // failing one finds its case at the back.
      if (expectation) cases.push_back({lineNo, shown(text), {}, {}});
      command(w);
    } catch (const ExpectationFailed& e) {
      fail("expectation failed", e.what());
      return finish(1);
    } catch (const ScriptError& e) {
      fail("script error", e.what());
      return finish(2);
    } catch (const std::exception& e) {
      fail("script error", e.what());
      return finish(2);
    }
    // The lines after a quit are not run, and the script still ends with status 0.
    if (engine_->quitRequested()) break;
  }
  return finish(0);
}

// Runs one line outside a script. Nothing is caught and no report case is made: a bad word, an
// unknown command or a failed expectation reaches the caller as an exception. A blank or comment
// line does nothing.
void Driver::execute(std::string_view line) {
  std::vector<Word> w = splitWords(line);
  if (!w.empty()) command(w);
}

// ---------------------------------------------------------------- the command table

namespace {

using Words = std::vector<Word>;

// Searches from the cursor to the end of the trace as it stands, without running a frame. A wanted
// match moves the cursor just behind it, so successive expectations have to match in order and one
// line cannot serve twice. The negative form leaves the cursor where it is.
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
    // Shows the last 8 lines at most and none from before the cursor: with 20 lines and the cursor
    // at 5 it starts at 12, with the cursor at 15 it starts at 15. The size is compared with 8
    // first because the unsigned subtraction would wrap.
    for (size_t i = lines.size() > 8 && lines.size() - 8 > t.cursor ? lines.size() - 8 : t.cursor; i < lines.size();
         ++i)
      tail += "\n    " + lines[i].stamp + " " + lines[i].text;
    throw ExpectationFailed("no trace line after the cursor matches " + quoteStart(w[2].text, 200) +
                            "; last lines:" + tail);
  }
}

// await trace "REGEX" [SECONDS]: frames run one by one until a line after the cursor matches.
void awaitTrace(DriverContext& ctx, const Words& w) {
  std::unique_ptr<RE2> re = compile(w[2].text);
  double limit = 10;
  if (w.size() == 4) {
    limit = parseFiniteDouble(w[3], "SECONDS");
    if (limit < 0) throw ScriptError("await needs SECONDS >= 0");
  }
  Engine& e = ctx.engine;
  Trace& t = e.trace();
  // Marks how far the lines have been tested, so each check looks at new ones alone. The trace's
  // own cursor moves just on a match, and an await that fails leaves it in place.
  size_t seen = t.cursor;
  auto match = [&] {
    auto& lines = t.lines();
    for (; seen < lines.size(); ++seen)
      if (matchesWhole(lines[seen].text, *re)) {
        t.cursor = seen + 1;
        return true;
      }
    return false;
  };
  const double dt = e.options().dt;
  const uint64_t budget = framesForSeconds(limit, dt, w.size() == 4 ? w[3].text : std::string("10"));
  for (uint64_t i = 0;; ++i) {
    // The check comes before the first frame, so a line already in the trace ends the wait at
    // once, and 0 seconds means this check alone. It also follows the last frame: a budget of 3
    // frames gives 4 checks.
    if (match()) return;
    if (i == budget || e.quitRequested()) break;
    ctx.runFrames(1);
  }
  throw ExpectationFailed("no trace line matched \"" + w[2].text + "\" within " + formatFloat(limit) + " s" +
                          (e.quitRequested() ? " (the game quit)" : ""));
}

void help(DriverContext&, const Words& w);

// The commands every driver has, in the order `help` lists them.
std::vector<DriverCommandSpec> builtinCommands() {
  // The two numbers of an entry are the fewest and the most words after its name. A handler gets
  // the whole line, name included, so its first argument is w[1] for tap and w[2] for expect pref.
  return {
      {"help", "help [COMMAND]", "list every command with its usage, or those of COMMAND", 0, 2, help},
      {"echo", "echo TEXT", "print TEXT on standard output (a client waits for it to know a command is done)", 1, 1,
       [](DriverContext&, const Words& w) { std::cout << w[1].text << std::endl; }},
      {"frames", "frames N", "run N frames", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         if (w[1].text.starts_with('-') && parseInteger(w[1], "N") < 0) throw ScriptError("frames needs N >= 0");
         ctx.runFrames(parseFrameCount(w[1], "N"));
       }},
      {"wait", "wait SECONDS", "run frames until the frame stamped SECONDS unscaled seconds from now has run", 1, 1,
       [](DriverContext& ctx, const Words& w) {
         double s = parseFiniteDouble(w[1], "SECONDS");
         if (s < 0) throw ScriptError("wait needs SECONDS >= 0");
         // "Now" is the stamp of the last frame that ran; before the first frame it is 0 and the
         // frame stamped 0 has yet to run, so the first wait runs one frame more.
         uint64_t n = framesForSeconds(s, ctx.engine.options().dt, w[1].text);
         if (ctx.engine.frameCount() == 0) ++n;
         ctx.runFrames(n);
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
         // The method's declared kind decides how the word is read, so a missing, surplus or
         // mistyped argument is refused before the game's code runs.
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
         // The name is passed as a plain pointer, so the string where has to outlive the call.
         ctx.engine.runHandler(where.c_str(), [&] { mi.call(c, arg); });
       }},
      {"tap", "tap PATH", "press the button on the scene object at PATH", 1, 1,
       [](DriverContext&, const Words& w) {
         GameObject* o = objectAtPath(w[1].text);
         if (!o) throw ScriptError("no scene object at \"" + w[1].text + "\"");
         // The button is pressed directly and not through a screen position, so these checks are
         // what refuse one that is hidden or disabled.
         if (!o->activeInHierarchy()) throw ScriptError("\"" + w[1].text + "\" is not active");
         Button* b = o->findComponent<Button>();
         if (!b) throw ScriptError("\"" + w[1].text + "\" has no button");
         if (!b->enabled()) throw ScriptError("the button at \"" + w[1].text + "\" is disabled");
         b->press();
       }},
      {"set", "set REF VALUE", "set a bool, int, float or string field, or an element of an array of them", 2, 2,
       [](DriverContext&, const Words& w) {
         FieldRef r = resolveFieldRef(w[1].text);
         std::string err;
         // An element and a whole field have separate setters, and a field without the one needed
         // cannot be written. A setter returns an empty string on success and otherwise the
         // reason, which is thrown with the field's name.
         if (r.index) {
           if (!r.field->setTextAt)
             throw ScriptError("the elements of " + r.field->name + " cannot be set from a script");
           size_t n = r.field->size(r.component);
           if (*r.index >= n)
             throw ScriptError("index " + std::to_string(*r.index) + " is beyond " + r.field->name + " (" +
                               std::to_string(n) + " entries)");
           err = r.field->setTextAt(r.component, *r.index, w[2].text);
         } else {
           if (!r.field->setText) throw ScriptError("field " + r.field->name + " cannot be set from a script");
           err = r.field->setText(r.component, w[2].text);
         }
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
         // usageError throws, so the next line sees nothing but on or off.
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
         // The stored number is compared as text, so 01500 does not match a stored 1500. A missing
         // key becomes the word absent, which lets one comparison serve both forms.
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
         std::string printed = printFieldRef(r);
         const Word& want = w[3];
         bool ok;
         // A leading ~ makes the rest a pattern, whether the word was quoted or not. Otherwise the
         // printed value may equal the text, equal its quoted form if the script quoted the word,
         // or be the same number, so 4 matches 4.0.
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
      {"await trace", "await trace \"REGEX\" [SECONDS]",
       "run frames until a trace line after the cursor matches (fail after SECONDS, default 10)", 1, 2, awaitTrace},
  };
}

// Built once, on first use, and shared from then on by lookup, help and the manual. The reference
// lets registerDriverCommand change it; growth may move the entries, so do not keep a pointer to
// one across a registration.
std::vector<DriverCommandSpec>& commandTable() {
  static std::vector<DriverCommandSpec> table = [] {
    std::vector<DriverCommandSpec> t = builtinCommands();
    for (auto list : {loadCommands, kitCommands, physicsCommands, gizmoCommands, serviceCommands, uiCommands,
                      playerCommands, sceneCommands, faultCommands, recordCommands})
      for (DriverCommandSpec& c : list()) t.push_back(std::move(c));
    return t;
  }();
  return table;
}

// Matches the exact name. Null is a normal answer: Driver::command then goes from the two-word
// name to the one-word name.
const DriverCommandSpec* findCommand(const std::string& name) {
  for (const DriverCommandSpec& c : commandTable())
    if (c.name == name) return &c;
  return nullptr;
}

// The kinds of a command that has them ("expect" -> pref, scene, ...), in table order.
std::vector<std::string> kindsOf(const std::string& word) {
  // A blank has to follow the word: for expect, the entry expect pref gives pref, while
  // expect-pixel has a hyphen there and is passed over. The length is tested first, so the index
  // stays inside the name.
  std::vector<std::string> kinds;
  for (const DriverCommandSpec& c : commandTable())
    if (c.name.size() > word.size() && c.name.compare(0, word.size(), word) == 0 && c.name[word.size()] == ' ')
      kinds.push_back(c.name.substr(word.size() + 1));
  return kinds;
}

void printHelpLine(const DriverCommandSpec& c) {
  constexpr size_t kColumn = 38;  // the summaries line up after the usual usages
  // Pads the usage to the column, or adds two blanks if it is too long: frames N has 8 characters
  // and gets 30 blanks, a usage of 36 or more gets 2.
  std::cout << c.usage << std::string(c.usage.size() + 2 < kColumn ? kColumn - c.usage.size() : 2, ' ') << c.summary
            << "\n";
}

void help(DriverContext&, const Words& w) {
  std::string asked;
  // Joins the words with single blanks, the form in which the table holds two-word names.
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

// Builds a table row per command. cell escapes the vertical bar, which would otherwise end the
// cell early in a usage such as network on|off. A command without an example repeats its usage in
// the last column.
std::string driverCommandsMarkdown() {
  auto cell = [](std::string text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
  };
  std::string out = "| command | effect | example |\n|---|---|---|\n";
  for (const DriverCommandSpec& c : commandTable()) {
    std::string example = driverCommandExample(c.name);
    out +=
        "| `" + cell(c.usage) + "` | " + cell(c.summary) + " | `" + cell(example.empty() ? c.usage : example) + "` |\n";
  }
  return out;
}

// Replaces a command of the same name in its place, so the order of help is kept, or adds the new
// one at the end. The table is shared by the drivers of the program, so the change reaches them
// all.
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

// Finds the command for a line and runs it. The two-word name is tried first: expect pref finds
// its own entry, while wait 4 matches none and falls back to wait. The list must hold at least one
// word; run and execute drop empty lines before calling.
void Driver::command(const std::vector<Word>& w) {
  const std::string& word = w[0].text;
  const DriverCommandSpec* c = w.size() > 1 ? findCommand(word + " " + w[1].text) : nullptr;
  size_t nameWords = 2;
  if (!c) {
    c = findCommand(word);
    nameWords = 1;
  }
  if (!c) {
    // Explains the failed lookup from the table: a word without kinds is unknown, a second word
    // that is not among the kinds is named, and the bare word gets the list of its kinds.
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
  // The words of the name are not arguments: await trace X 5 has 4 words, 2 of them the name,
  // which leaves 2 and fits its range of 1 to 2.
  size_t args = w.size() - nameWords;
  if (args < c->minArgs || args > c->maxArgs) ctx.usageError();
  c->run(ctx, w);
}

}  // namespace vk
