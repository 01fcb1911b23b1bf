// Driver commands that look at or change the scene as game code could:
//
//   expect enabled REF true|false   the component REF names is enabled itself
//   expect count PATH|CLASS N       N active objects match PATH (`*` matches within one name) or
//                                   carry a component of CLASS
//   set-active PATH true|false      the object's own active flag
//   destroy PATH                    the object, its children and their components
//   set-layer PATH N                the object's layer, 0 to 31
//
// and the rows of the expectations that need a drawn frame (`expect pixel`, `expect drawn`): a
// headless run refuses them; the window host replaces these rows with its own.
#include <functional>
#include <string>
#include <vector>

#include "host/headless/command_lists.h"

namespace vk {
namespace {

using Words = std::vector<Word>;

bool boolWord(DriverContext& ctx, const Word& w) {
  if (w.text != "true" && w.text != "false") ctx.usageError();
  return w.text == "true";
}

// `*` matches any run of characters within one name; everything else matches itself.
bool globMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*')
    for (size_t i = 0; i <= name.size(); ++i)
      if (globMatch(pattern.substr(1), name.substr(i))) return true;
  return !name.empty() && pattern[0] == name[0] && globMatch(pattern.substr(1), name.substr(1));
}

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
    out.push_back(path.substr(start, slash - start));
  out.push_back(path.substr(start));
  return out;
}

// Active objects whose path from a root matches every segment.
size_t countMatching(Engine& e, const std::string& path) {
  std::vector<std::string> parts = segments(path);
  size_t n = 0;
  std::function<void(GameObject&, size_t)> walk = [&](GameObject& o, size_t depth) {
    if (o.destroyed() || !o.activeInHierarchy() || !globMatch(parts[depth], o.name)) return;
    if (depth + 1 == parts.size()) {
      ++n;
      return;
    }
    for (size_t i = 0; i < o.transform().childCount(); ++i) walk(o.transform().child(i).gameObject(), depth + 1);
  };
  for (ObjectId r : e.roots())
    if (GameObject* o = e.object(r)) walk(*o, 0);
  return n;
}

void expectEnabled(DriverContext& ctx, const Words& w) {
  bool want = boolWord(ctx, w[3]);
  Component* c = resolveComponentRef(w[2].text);
  if (c->enabled() != want)
    throw ExpectationFailed(componentPathOf(c->id()) + " is " + (c->enabled() ? "enabled" : "disabled"));
}

void expectCount(DriverContext& ctx, const Words& w) {
  const std::string& what = w[2].text;
  char* end = nullptr;
  long long want = std::strtoll(w[3].text.c_str(), &end, 10);
  if (w[3].text.empty() || *end || want < 0) throw ScriptError("expected a count >= 0, got \"" + w[3].text + "\"");
  size_t found = 0;
  const ClassInfo* cls = what.find_first_of("/*") == std::string::npos ? findClass(what) : nullptr;
  if (cls) {
    ctx.engine.forEachObject([&](GameObject& o) {
      if (o.destroyed() || !o.activeInHierarchy()) return;
      for (ComponentId id : o.components())
        if (id.classIndex == cls->index && detail::resolveComponent(id)) {
          ++found;
          return;
        }
    });
  } else {
    found = countMatching(ctx.engine, what);
  }
  if (found != size_t(want))
    throw ExpectationFailed(std::to_string(found) + " active objects " +
                            (cls ? "carry a " + cls->name : "match \"" + what + "\"") + ", expected " + w[3].text);
}

void setActive(DriverContext& ctx, const Words& w) {
  bool on = boolWord(ctx, w[2]);
  GameObject& o = ctx.objectAt(w[1].text);
  ctx.engine.runHandler("set-active", [&] { ctx.engine.setActive(o, on); });
}

void destroyObject(DriverContext& ctx, const Words& w) {
  GameObject& o = ctx.objectAt(w[1].text);
  if (o.destroyed()) throw ScriptError("\"" + w[1].text + "\" is already destroyed");
  ObjectId id = o.id();
  ctx.engine.runHandler("destroy", [&] { ctx.engine.destroyObject(id); });
}

void setLayer(DriverContext& ctx, const Words& w) {
  GameObject& o = ctx.objectAt(w[1].text);
  char* end = nullptr;
  long long n = std::strtoll(w[2].text.c_str(), &end, 10);
  if (w[2].text.empty() || *end || n < 0 || n > 31)
    throw ScriptError("a layer is a whole number from 0 to 31, got \"" + w[2].text + "\"");
  o.setLayer(int(n));
}

[[noreturn]] void needsWindow(DriverContext& ctx, const Words&) {
  throw ScriptError(ctx.command->name + ": this run has no window; run the script with `varnok play --script FILE`");
}

}  // namespace

std::vector<DriverCommandSpec> sceneCommands() {
  return {
      {"expect enabled", "expect enabled REF true|false", "the component at REF is enabled itself", 2, 2,
       expectEnabled},
      {"expect count", "expect count PATH|CLASS N",
       "N active objects match PATH (* matches within a name) or carry a CLASS", 2, 2, expectCount},
      {"expect pixel", "expect pixel X Y RRGGBB [TOL]", "the window's last frame has about that colour there", 3, 4,
       needsWindow},
      {"expect drawn", "expect drawn REF|PATH", "the object's colour covers a good part of its rectangle on screen", 1,
       1, needsWindow},
      {"set-active", "set-active PATH true|false", "set a scene object's own active flag", 2, 2, setActive},
      {"destroy", "destroy PATH", "destroy a scene object with its children", 1, 1, destroyObject},
      {"set-layer", "set-layer PATH N", "put a scene object on layer N (0 to 31)", 2, 2, setLayer},
  };
}

}  // namespace vk
