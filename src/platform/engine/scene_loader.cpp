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

// What the check pass knows of the file: every object path and the classes declared on it.
struct FileIndex {
  std::map<std::string, std::vector<const ClassInfo*>> classes;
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
    if (const Value* comps = o.member("components")) {
      if (comps->kind != Value::Kind::Array) return ctx.error("\"components\" of " + path + " must be an array");
      for (const Value& c : comps->items) {
        const Value* type = c.member("type");
        if (c.kind != Value::Kind::Object || !type || type->kind != Value::Kind::String)
          return ctx.error("a component of " + path + " needs a \"type\"");
        const ClassInfo* cls = findClass(type->string);
        if (!cls) return ctx.error("object " + path + ": unknown component \"" + type->string + "\"");
        for (auto& req : cls->requiredComponents)
          if (const ClassInfo* r = findClass(req)) classes.push_back(r);
        classes.push_back(cls);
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
