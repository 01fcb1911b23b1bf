// Scene loading and replacement: finding scene files by name (letter case ignored), background
// loads with held activation, and building a checked scene into the world.
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"

namespace vk {

namespace {

// Folds one byte at a time. The cast is needed because std::tolower is undefined for negative char
// values, which non-ASCII bytes can give.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Resolves references to the ids of objects really made. Errors go to the engine's report and do
// not stop the build.
class BuildContext final : public LoadContext {
 public:
  explicit BuildContext(Engine& e) : engine_(e) {}
  bool building() const override { return true; }
  void error(std::string message) override { engine_.reportError("scene build", message); }
  ObjectId object(std::string_view path) override {
    auto it = paths.find(std::string(path));
    return it == paths.end() ? ObjectId{} : it->second;
  }
  ComponentId component(std::string_view path, std::string_view className,
                        const std::function<bool(const ClassInfo&)>& accepts) override {
    GameObject* o = engine_.object(object(path));
    if (!o) return {};
    for (ComponentId id : o->components()) {
      const ClassInfo& c = classOf(id);
      if ((className.empty() || c.name == className) && accepts(c)) return id;
    }
    return {};
  }
  const ClassInfo* classNamed(std::string_view name) const override { return findClass(name); }

  // Filled by createObjects for the whole scene before any field loads, so object() and
  // component() can also resolve paths declared later in the file.
  std::map<std::string, ObjectId> paths;

 private:
  Engine& engine_;
};

// Links a declaration to what was made from it. The pointers reach into the SceneFile's value
// tree, which must outlive the build.
struct Pending {
  const Value* decl;
  ObjectId id;
  std::vector<std::pair<const Value*, ComponentId>> components;
};

// Relies on the check pass: required members such as "name" and "type" are dereferenced without a
// test. Field values are left to activate().
void createObjects(Engine& e, const Value& list, ObjectId parent, const std::string& prefix, BuildContext& ctx,
                   std::vector<Pending>& out) {
  for (const Value& o : list.items) {
    const std::string& name = o.member("name")->string;
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    bool active = true;
    if (auto* a = o.member("active")) active = a->boolean;
    ObjectId id = e.createObject(name, parent, active);
    GameObject& obj = *e.object(id);
    if (auto* t = o.member("tag")) obj.tag = t->string;
    if (auto* l = o.member("layer")) obj.setLayer(int(l->number));
    auto vec = [](const Value& v) {
      return Vec3{float(v.items[0].number), float(v.items[1].number), float(v.items[2].number)};
    };
    if (auto* p = o.member("position")) obj.transform().localPosition = vec(*p);
    if (auto* r = o.member("rotation")) obj.transform().localRotation = fromEuler(vec(*r));
    if (auto* s = o.member("scale")) obj.transform().localScale = vec(*s);
    ctx.paths.emplace(path, id);  // the first object of a path wins, as in the check
    Pending p{&o, id, {}};
    if (auto* comps = o.member("components")) {
      // A component that requires another gets the declared one, made first, rather than a
      // second one added for it.
      std::vector<bool> added(comps->items.size(), false);
      // Marking before recursing ends the recursion when two classes require each other. With [A,
      // B] where A requires B, add(0) first runs add(1), so B is made before A, and the outer
      // loop's add(1) then returns at once.
      std::function<void(size_t)> add = [&](size_t i) {
        if (added[i]) return;
        added[i] = true;
        const ClassInfo* cls = findClass(comps->items[i].member("type")->string);
        for (const std::string& req : cls->requiredComponents)
          for (size_t j = 0; j < comps->items.size(); ++j)
            if (!added[j] && comps->items[j].member("type")->string == req) add(j);
        Component& comp = e.addComponent(obj, *cls);
        // Only declared entries are recorded, so a component added just because another requires
        // it gets no values from the file.
        p.components.emplace_back(&comps->items[i], comp.id());
      };
      for (size_t i = 0; i < comps->items.size(); ++i) add(i);
    }
    // Pushed before the recursion, so a parent precedes its children in `out`.
    out.push_back(std::move(p));
    if (auto* kids = o.member("children")) createObjects(e, *kids, id, path, ctx, out);
  }
}

}  // namespace

// Only the stem is compared without case; the extension must be exactly ".json". A directory that
// cannot be opened yields no entries and is skipped.
std::optional<std::filesystem::path> Engine::sceneFile(std::string_view name) const {
  std::string want = lower(name);
  std::optional<std::filesystem::path> found;
  for (const auto& dir : opts_.sceneDirs) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".json") continue;
      if (lower(entry.path().stem().string()) == want) found = entry.path();  // later dirs win
    }
  }
  return found;
}

// The name is matched as given, extension included. For "assets/scenes" it tries
// "assets/data/NAME", then "assets/scenes/NAME"; the last file found wins, across directories too.
std::optional<std::filesystem::path> Engine::dataFile(std::string_view name) const {
  std::optional<std::filesystem::path> found;
  for (std::filesystem::path dir : opts_.sceneDirs) {
    // "assets/scenes/" has an empty last part, so without this step parent_path() would only strip
    // the slash and the search would go to "assets/scenes/data".
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing slash
    for (const std::filesystem::path& file : {dir.parent_path() / "data" / name, dir / name}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec)) found = file;
    }
  }
  return found;
}

// Only queues the request; the file is looked up in activatePendingLoads. The handle is shared, so
// the caller can still read it after the queue drops it.
std::shared_ptr<SceneLoad> Engine::loadSceneAsync(std::string_view name) {
  traceLine("scene.load", name);
  auto op = std::make_shared<SceneLoad>();
  op->name_ = std::string(name);
  loads_.push_back(op);
  return op;
}

// Loads at once, without the queue. Returns an empty string on success, else the error, in which
// case the running scene is untouched.
std::string Engine::startScene(std::string_view name) {
  auto path = sceneFile(name);
  if (!path) return "no scene named \"" + std::string(name) + "\"";
  auto r = readSceneFile(*path);
  if (auto* err = std::get_if<std::string>(&r)) return *err;
  activate(std::get<SceneFile>(r));
  return {};
}

void Engine::activatePendingLoads() {
  bool activated = false;
  for (auto it = loads_.begin(); it != loads_.end();) {
    SceneLoad& op = **it;
    if (op.progress_ < 0.9f) {
      auto path = sceneFile(op.name_);
      if (!path) {
        reportError("scene load", "no scene named \"" + op.name_ + "\"");
        it = loads_.erase(it);
        continue;
      }
      op.progress_ = 0.9f;  // the file is found; only activation remains
    }
    // At most one scene is activated per call; further loads stay queued for the next one. A
    // refused file does not count, so a later load may still activate in this call.
    if (!activated && op.allowSceneActivation) {
      auto r = readSceneFile(*sceneFile(op.name_));
      if (auto* err = std::get_if<std::string>(&r)) {
        reportError("scene load", *err);  // the running scene stays
      } else {
        activate(std::get<SceneFile>(r));
        activated = true;
      }
      // Set for a refused file as well, so done_ means finished, not succeeded.
      op.progress_ = 1;
      op.done_ = true;
      it = loads_.erase(it);
      continue;
    }
    ++it;
  }
}

void Engine::activate(const SceneFile& scene) {
  // The old scene goes first, all but the survivors.
  destroyRoots([](const GameObject& o) { return !o.survivesSceneLoad(); });
  freeDestroyed();

  building_ = true;
  BuildContext ctx(*this);
  std::vector<Pending> made;
  const Value* objects = scene.root.member("objects");
  // All objects and components are made before the loop below loads any field, so a component may
  // refer to one declared after it.
  createObjects(*this, *objects, {}, "", ctx, made);
  for (Pending& p : made)
    for (auto& [decl, id] : p.components) {
      Component* c = component(id);
      const ClassInfo& cls = classOf(id);
      // The check pass refused unknown fields, so field() is used without a null test.
      for (const Value& value : decl->members)
        if (value.key != "type") cls.field(value.key)->load(c, value, ctx);
    }
  building_ = false;
  activeScene_ = scene.name;
  traceLine("scene.start", scene.name);
  // Only objects without a living parent are refreshed here, in file order. Each is looked up
  // again by id and skipped if it no longer exists.
  for (Pending& p : made) {
    GameObject* o = object(p.id);
    if (o && !object(o->parent_)) refreshActive(*o, true);
  }
}

}  // namespace vk
