#include "platform/engine/scene_loader.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/engine_core.h"

namespace vk {

namespace {

constexpr int kMaxDepth = 64;

Value toValue(const nlohmann::json& j, int depth) {
  Value v;
  if (depth > kMaxDepth) throw std::runtime_error("nesting deeper than 64 levels");
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      break;
    case nlohmann::json::value_t::boolean:
      v.kind = Value::Kind::Bool;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      v.kind = Value::Kind::Number;
      v.number = j.get<double>();
      v.integral = true;
      break;
    case nlohmann::json::value_t::number_float:
      v.kind = Value::Kind::Number;
      v.number = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = Value::Kind::String;
      v.string = j.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      v.kind = Value::Kind::Array;
      for (auto& e : j) v.items.push_back(toValue(e, depth + 1));
      break;
    case nlohmann::json::value_t::object:
      v.kind = Value::Kind::Object;
      for (auto& [k, e] : j.items()) {
        v.members.push_back(toValue(e, depth + 1));
        v.members.back().key = k;
      }
      break;
    default:
      throw std::runtime_error("unsupported value");
  }
  return v;
}

// What the check pass knows of the file: every object path, the classes declared on it, and
// each one's entry in the file (null for a component added because another requires it).
struct FileIndex {
  std::map<std::string, std::vector<const ClassInfo*>> classes;
  std::map<std::string, std::vector<const Value*>> entries;
};

class CheckContext final : public LoadContext {
 public:
  CheckContext(const std::string& label, const FileIndex& index) : label_(label), index_(index) {}
  bool building() const override { return false; }
  void error(std::string message) override {
    if (!firstError.empty()) return;
    firstError = label_ + ": ";
    if (!where.empty()) firstError += where + ": ";
    firstError += message;
  }
  ObjectId object(std::string_view path) override {
    if (!index_.classes.count(std::string(path))) error("no object at path \"" + std::string(path) + "\"");
    return {0, 1};
  }
  ComponentId component(std::string_view path, std::string_view className,
                        const std::function<bool(const ClassInfo&)>& accepts) override {
    auto it = index_.classes.find(std::string(path));
    if (it == index_.classes.end()) {
      error("no object at path \"" + std::string(path) + "\"");
      return {};
    }
    for (const ClassInfo* c : it->second)
      if ((className.empty() || c->name == className) && accepts(*c)) return {0, c->index, 1};
    error("no fitting component" + (className.empty() ? std::string() : " " + std::string(className)) + " on \"" +
          std::string(path) + "\"");
    return {};
  }
  const ClassInfo* classNamed(std::string_view name) const override { return findClass(name); }

  std::string where;
  std::string firstError;

 private:
  const std::string& label_;
  const FileIndex& index_;
};

const char* kObjectKeys[] = {"name",     "tag",   "layer",      "active",  "position",
                             "rotation", "scale", "components", "children"};

bool knownObjectKey(const std::string& k) {
  for (const char* o : kObjectKeys)
    if (k == o) return true;
  return false;
}

void indexObjects(const Value& list, const std::string& prefix, FileIndex& index, CheckContext& ctx) {
  if (list.kind != Value::Kind::Array) return ctx.error("\"objects\"/\"children\" must be an array");
  for (const Value& o : list.items) {
    const Value* name = o.member("name");
    if (o.kind != Value::Kind::Object || !name || name->kind != Value::Kind::String || name->string.empty())
      return ctx.error("every object needs a non-empty \"name\"" + (prefix.empty() ? "" : " (under " + prefix + ")"));
    if (name->string.find('/') != std::string::npos)
      return ctx.error("object name \"" + name->string + "\" may not contain '/'");
    std::string path = prefix.empty() ? name->string : prefix + "/" + name->string;
    auto& classes = index.classes[path];  // a repeated path resolves to the first object
    auto& entries = index.entries[path];
    if (const Value* comps = o.member("components")) {
      if (comps->kind != Value::Kind::Array) return ctx.error("\"components\" of " + path + " must be an array");
      for (const Value& c : comps->items) {
        const Value* type = c.member("type");
        if (c.kind != Value::Kind::Object || !type || type->kind != Value::Kind::String)
          return ctx.error("a component of " + path + " needs a \"type\"");
        const ClassInfo* cls = findClass(type->string);
        if (!cls) return ctx.error("object " + path + ": unknown component \"" + type->string + "\"");
        for (auto& req : cls->requiredComponents)
          if (const ClassInfo* r = findClass(req)) {
            classes.push_back(r);
            entries.push_back(nullptr);
          }
        classes.push_back(cls);
        entries.push_back(&c);
      }
    }
    if (const Value* kids = o.member("children")) indexObjects(*kids, path, index, ctx);
  }
}

void checkObjects(const Value& list, const std::string& prefix, CheckContext& ctx) {
  for (const Value& o : list.items) {
    if (!ctx.firstError.empty()) return;
    std::string path = prefix.empty() ? o.member("name")->string : prefix + "/" + o.member("name")->string;
    ctx.where = "object " + path;
    for (const Value& v : o.members) {
      const std::string& k = v.key;
      if (!knownObjectKey(k)) return ctx.error("unknown key \"" + k + "\"");
      ctx.where = "object " + path + ", " + k;
      if (k == "tag" && v.kind != Value::Kind::String) ctx.error("expected a string");
      if (k == "active") {
        bool b;
        FieldCodec<bool>::load(&b, v, ctx);
      }
      if (k == "layer") {
        int l = 0;
        FieldCodec<int>::load(&l, v, ctx);
        if (l < 0 || l > 31) ctx.error("layer must be 0 to 31");
      }
      if (k == "position" || k == "rotation" || k == "scale") {
        Vec3 x;
        FieldCodec<Vec3>::load(&x, v, ctx);
      }
    }
    if (const Value* comps = o.member("components")) {
      for (const Value& c : comps->items) {
        const ClassInfo* cls = findClass(c.member("type")->string);
        for (const Value& v : c.members) {
          const std::string& k = v.key;
          if (k == "type") continue;
          ctx.where = "object " + path + ", component " + cls->name + ", field " + k;
          const FieldInfo* f = cls->field(k);
          if (!f) {
            ctx.error("unknown field");
            return;
          }
          if (!f->fromScene) {
            ctx.error("the field is private to " + cls->name + " and is not set from a scene file");
            return;
          }
          f->load(nullptr, v, ctx);
        }
      }
    }
    if (const Value* kids = o.member("children")) checkObjects(*kids, path, ctx);
  }
}

// ---- Events that call one another in a loop
//
// A handler that fires events at once (a button's press) or after no delay (a delayed entry of
// delay 0) calls the handlers its listeners name, which may fire events of their own. When the
// calls come back to a handler already on the way, the scene would recurse until the stack ran
// out, or start routines faster than they end, whatever the player does. The file says enough
// to see it: each class tells which of its handlers fire which lists (ClassInfo::firings), and
// the lists are in the components' entries. A loop with a delay above 0 on one of its steps is
// a repeating timer, and loads.

struct Handler {
  std::string path;
  size_t slot = 0;  // the component's place among those on `path`
  const ClassInfo* cls = nullptr;
  std::string method;
  const Value* arg = nullptr;  // the listener's fixed argument; null: any

  std::string key() const {
    std::string k = path + "#" + std::to_string(slot) + "." + method;
    if (arg && arg->kind == Value::Kind::Number) k += "(" + formatFloat(arg->number) + ")";
    return k;
  }
  std::string text() const {
    std::string t = cls->name + "." + method;
    if (arg && arg->kind == Value::Kind::Number) t += "(" + formatFloat(arg->number) + ")";
    return t + " on \"" + path + "\"";
  }
};

// One step of a loop: HANDLER fires LIST, whose listener calls the next handler.
struct Step {
  Handler handler;
  std::string list;
};

// The handler a listener entry calls: the first component on its object whose class fits and
// has the method, as loading binds it. False when the entry names none (the check pass has
// refused such a file already).
bool listenerTarget(const Value& item, const FileIndex& index, Handler* out) {
  const Value* obj = item.member("object");
  const Value* method = item.member("method");
  const Value* cls = item.member("component");
  if (!obj || obj->kind != Value::Kind::String || !method || method->kind != Value::Kind::String) return false;
  auto it = index.classes.find(obj->string);
  if (it == index.classes.end()) return false;
  for (size_t i = 0; i < it->second.size(); ++i) {
    const ClassInfo* c = it->second[i];
    if ((!cls || (cls->kind == Value::Kind::String && c->name == cls->string)) && c->methodIndex(method->string) >= 0) {
      *out = Handler{obj->string, i, c, method->string, item.member("arg")};
      return true;
    }
  }
  return false;
}

// The handlers that H's firing reaches in one step, with the list that leads there.
std::vector<Step> stepsFrom(const Handler& h, const FileIndex& index) {
  std::vector<Step> out;
  const Value* entry = index.entries.at(h.path)[h.slot];
  if (!entry) return out;
  std::vector<FiredList> lists;
  for (const Firing& f : h.cls->firings)
    if (f.method == h.method) f.lists(*entry, h.arg, lists);
  for (const FiredList& l : lists) {
    if (!l.listeners || l.listeners->kind != Value::Kind::Array) continue;
    for (const Value& item : l.listeners->items) {
      Handler next;
      if (listenerTarget(item, index, &next)) out.push_back({next, l.name});
    }
  }
  return out;
}

// Depth-first over handlers from every handler that fires anything, with an explicit stack: a
// file may chain thousands of buttons. Returns the first loop found, empty when there is none.
std::vector<Step> findLoop(const FileIndex& index) {
  enum class Mark { OnTheWay, Done };
  std::map<std::string, Mark> marks;
  struct Frame {
    Handler handler;
    std::vector<Step> steps;
    size_t next = 0;
  };
  for (const auto& [path, classes] : index.classes)
    for (size_t slot = 0; slot < classes.size(); ++slot)
      for (const Firing& f : classes[slot]->firings) {
        Handler start{path, slot, classes[slot], f.method, nullptr};
        if (marks.count(start.key())) continue;
        std::vector<Frame> stack;
        marks[start.key()] = Mark::OnTheWay;
        stack.push_back({start, stepsFrom(start, index)});
        while (!stack.empty()) {
          Frame& top = stack.back();
          if (top.next == top.steps.size()) {
            marks[top.handler.key()] = Mark::Done;
            stack.pop_back();
            continue;
          }
          const Step& step = top.steps[top.next++];
          auto mark = marks.find(step.handler.key());
          if (mark == marks.end()) {
            marks[step.handler.key()] = Mark::OnTheWay;
            Handler h = step.handler;
            stack.push_back({h, stepsFrom(h, index)});
          } else if (mark->second == Mark::OnTheWay) {
            // Back to a handler on the way: the loop runs from there to here.
            std::vector<Step> loop;
            size_t from = 0;
            while (stack[from].handler.key() != step.handler.key()) ++from;
            for (size_t i = from; i < stack.size(); ++i)
              loop.push_back({stack[i].handler, stack[i].steps[stack[i].next - 1].list});
            return loop;
          }
        }
      }
  return {};
}

void checkEventLoops(const FileIndex& index, CheckContext& ctx) {
  std::vector<Step> loop = findLoop(index);
  if (loop.empty()) return;
  std::string text = "these events call one another in a loop that would never end: ";
  for (size_t i = 0; i < loop.size(); ++i) {
    const bool last = i + 1 == loop.size();
    text += (i ? "; " : "") + loop[i].handler.text() + " fires " + loop[i].list + ", which calls " +
            loop[last ? 0 : i + 1].handler.text() + (last ? " again" : "");
  }
  const Handler& first = loop[0].handler;
  ctx.where = "object " + first.path + ", component " + first.cls->name + ", field " +
              loop[0].list.substr(0, loop[0].list.find('['));
  ctx.error(text + "; give one of its steps a delay above 0, or take a listener out");
}

}  // namespace

std::variant<SceneFile, std::string> parseSceneText(std::string_view text, const std::string& label) {
  SceneFile scene;
  scene.path = label;
  try {
    auto j = nlohmann::json::parse(text.begin(), text.end());
    scene.root = toValue(j, 0);
  } catch (const std::exception& e) {
    return label + ": not a valid scene file: " + e.what();
  }
  FileIndex index;
  CheckContext ctx(label, index);
  const Value& root = scene.root;
  const Value* name = root.member("name");
  const Value* objects = root.member("objects");
  if (root.kind != Value::Kind::Object || !name || name->kind != Value::Kind::String || name->string.empty())
    return label + ": a scene file needs a \"name\" string";
  if (!objects || objects->kind != Value::Kind::Array) return label + ": a scene file needs an \"objects\" array";
  for (const Value& m : root.members)
    if (m.key != "name" && m.key != "objects") return label + ": unknown key \"" + m.key + "\"";
  scene.name = name->string;
  indexObjects(*objects, "", index, ctx);
  if (ctx.firstError.empty()) checkObjects(*objects, "", ctx);
  if (ctx.firstError.empty()) checkEventLoops(index, ctx);
  if (!ctx.firstError.empty()) return ctx.firstError;
  return scene;
}

std::variant<SceneFile, std::string> readSceneFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path.string() + ": cannot be read";
  std::stringstream ss;
  ss << in.rdbuf();
  auto r = parseSceneText(ss.str(), path.string());
  if (auto* s = std::get_if<SceneFile>(&r)) s->path = path;
  return r;
}

std::variant<Value, std::string> parseDataText(std::string_view text, const std::string& label) {
  try {
    return toValue(nlohmann::json::parse(text.begin(), text.end()), 0);
  } catch (const std::exception& e) {
    return label + ": not a valid JSON file: " + e.what();
  }
}

std::variant<Value, std::string> readDataFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path.string() + ": cannot be read";
  std::stringstream ss;
  ss << in.rdbuf();
  return parseDataText(ss.str(), path.string());
}

}  // namespace vk
