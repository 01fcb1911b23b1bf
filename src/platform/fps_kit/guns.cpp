/*
 * Loads the gun table from the data file and applies it to weapons and menu cards. The first
 * request for the table reads, parses and caches it on the current engine; later requests use that
 * cache, even when loading failed. parseGuns accepts the whole table or returns one error text, so
 * a partly valid file never yields some of its guns. MenuGun and GunCard look up their gun by
 * index when created and leave the scene's values alone if there is none.
 */
#include "platform/fps_kit/guns.h"

#include <cmath>
#include <memory>
#include <optional>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/fps_kit/weapon.h"
#include "platform/media/model_renderer.h"

namespace vk {

namespace {

constexpr const char* kFile = "guns.json";

struct GunField {
  const char* name;
  enum Kind { Text, Count, Figure } kind;
};
// The one list of allowed and required fields. parseGuns checks against it in this order, so the
// first bad row here is the one reported; a new field needs a row here and a copy into GunSpec
// there.
constexpr GunField kFields[] = {
    {"name", GunField::Text},         {"price", GunField::Count},  {"damage", GunField::Figure},
    {"rateOfFire", GunField::Figure}, {"range", GunField::Figure}, {"magazine", GunField::Count},
    {"reloadTime", GunField::Figure}, {"sound", GunField::Text},   {"model", GunField::Text}};

// Counts are whole and not negative (a magazine holds at least one round); figures are finite,
// above 0, except a reload, which may take no time.
std::string checkField(const Value& v, const GunField& f) {
  std::string n = f.name;
  switch (f.kind) {
    case GunField::Text:
      if (v.kind != Value::Kind::String || v.string.empty()) return "\"" + n + "\" must be a non-empty string";
      return {};
    case GunField::Count:
      // The upper limit keeps the later cast to int in range. 30.5 is refused, and so is 3e1,
      // because `integral` is false for numbers written with an exponent.
      if (v.kind != Value::Kind::Number || !v.integral || v.number < (n == "magazine" ? 1 : 0) || v.number > 1e9)
        return "\"" + n + "\" must be a whole number" + (n == "magazine" ? " from 1" : " from 0");
      return {};
    case GunField::Figure:
      // NaN and infinity are refused before the range tests, since NaN would slip through every
      // comparison.
      if (v.kind != Value::Kind::Number || !std::isfinite(v.number) || v.number < 0 ||
          (n != "reloadTime" && v.number == 0) || v.number > 1e6)
        return "\"" + n + "\" must be a number above 0" + (n == "reloadTime" ? std::string(" or 0") : "");
      return {};
  }
  return {};
}

// The loaded table, kept as an engine service. An empty `guns` means that loading was tried and
// failed.
struct GunTableCache {
  std::optional<std::vector<GunSpec>> guns;
};

GunTableCache& loadCache() {
  Engine& e = Engine::current();
  if (GunTableCache* c = e.service<GunTableCache>()) return *c;
  // Installed before the file is read, so each early return below leaves an empty cache behind and
  // the error is traced once instead of at every lookup.
  GunTableCache& cache = e.installService(std::make_shared<GunTableCache>());
  auto file = e.dataFile(kFile);
  if (!file) {
    e.traceLine("error", std::string("no data file ") + kFile +
                             " beside the scenes (assets/data): the guns keep the figures their scenes set");
    return cache;
  }
  auto read = readDataFile(*file);
  if (auto* err = std::get_if<std::string>(&read)) {
    e.traceLine("error", *err);
    return cache;
  }
  auto parsed = parseGuns(std::get<Value>(read), file->string());
  if (auto* err = std::get_if<std::string>(&parsed)) {
    e.traceLine("error", *err + "; the guns keep the figures their scenes set");
    return cache;
  }
  cache.guns = std::move(std::get<std::vector<GunSpec>>(parsed));
  return cache;
}

}  // namespace

std::variant<std::vector<GunSpec>, std::string> parseGuns(const Value& root, const std::string& label) {
  // A root that is not an object is treated like a missing list, so both give the same message.
  const Value* list = root.kind == Value::Kind::Object ? root.member("guns") : nullptr;
  if (!list || list->kind != Value::Kind::Array) return label + ": needs a \"guns\" array";
  for (const Value& m : root.members)
    if (m.key != "guns") return label + ": unknown key \"" + m.key + "\"";
  if (list->items.empty() || list->items.size() > kMaxGuns)
    return label + ": \"guns\" lists " + std::to_string(list->items.size()) + " guns; the menu takes 1 to " +
           std::to_string(kMaxGuns);
  std::vector<GunSpec> out;
  for (size_t i = 0; i < list->items.size(); ++i) {
    const Value& g = list->items[i];
    std::string where = label + ": gun " + std::to_string(i);
    if (g.kind != Value::Kind::Object) return where + " must be an object";
    // Unknown fields are checked before missing ones, so a misspelt name is reported as written
    // and not just as the absence of the right one.
    for (const Value& m : g.members) {
      bool known = false;
      for (const GunField& f : kFields) known = known || m.key == f.name;
      if (!known) return where + ": unknown field \"" + m.key + "\"";
    }
    for (const GunField& f : kFields) {
      const Value* v = g.member(f.name);
      if (!v) return where + ": missing \"" + f.name + "\"";
      if (std::string err = checkField(*v, f); !err.empty()) return where + ": " + err;
    }
    GunSpec s;
    // The lookups need no null test, because the loop above returned if a field was missing or of
    // the wrong kind. If a key occurs twice, member() gives the first match both there and here.
    s.name = g.member("name")->string;
    s.price = int(g.member("price")->number);
    s.damage = float(g.member("damage")->number);
    s.rateOfFire = float(g.member("rateOfFire")->number);
    s.range = float(g.member("range")->number);
    s.magazine = int(g.member("magazine")->number);
    s.reloadTime = float(g.member("reloadTime")->number);
    s.sound = g.member("sound")->string;
    s.model = g.member("model")->string;
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<GunSpec>* gunTable() {
  GunTableCache& c = loadCache();
  // The pointer refers to the table inside the engine's cache; callers don't own it. Null means
  // that no valid table was loaded.
  return c.guns ? &*c.guns : nullptr;
}

const GunSpec* gunSpec(int index) {
  const std::vector<GunSpec>* t = gunTable();
  // The sign is tested before the cast, as -1 would turn into a huge size_t. With three guns, 0 to
  // 2 are valid and anything else gives null.
  return t && index >= 0 && size_t(index) < t->size() ? &(*t)[size_t(index)] : nullptr;
}

std::string gunStatsText(const GunSpec& g) {
  return "Damage " + formatFloat(g.damage) + "   Fire rate " + formatFloat(g.rateOfFire) + "/s\nRange " +
         formatFloat(g.range) + " m   Magazine " + std::to_string(g.magazine) + "\nReload " +
         formatFloat(g.reloadTime) + " s";
}

void MenuGun::onCreate() {
  const GunSpec* g = gunSpec(index);
  if (!g) return;  // no table (traced once) or no such gun: the scene's own figures stand
  // An object without a Weapon is allowed: it skips the figures and still gets its model below.
  if (Weapon* w = gameObject().findComponent<Weapon>()) {
    w->damage = g->damage;
    w->rateOfFire = g->rateOfFire;
    w->range = g->range;
    w->magazine = g->magazine;
    w->reloadTime = g->reloadTime;
  }
  ModelRenderer* model = nullptr;
  std::vector<Transform*> todo = {&transform()};  // this object first, then below it in order
  // Searches level by level, so a renderer on this object wins over one on a child, and a child's
  // over a grandchild's. The list grows during the loop, which is why it is walked by index:
  // push_back may move the elements and would invalidate iterators.
  for (size_t i = 0; i < todo.size() && !model; ++i) {
    model = todo[i]->gameObject().findComponent<ModelRenderer>();
    for (size_t k = 0; k < todo[i]->childCount(); ++k) todo.push_back(&todo[i]->child(k));
  }
  if (model) model->model = g->model;
}

void MenuGun::describe(ClassBuilder<MenuGun>& c) { c.field("index", &MenuGun::index); }

// Fills the labels once at creation. Either label may be unset, and without a gun at this index
// both keep the text from the scene.
void GunCard::onCreate() {
  const GunSpec* g = gunSpec(gun);
  if (!g) return;
  if (Text* t = nameLabel.get()) t->text = g->name;
  if (Text* t = statsLabel.get()) t->text = gunStatsText(*g);
}

void GunCard::describe(ClassBuilder<GunCard>& c) {
  c.field("gun", &GunCard::gun).field("nameLabel", &GunCard::nameLabel).field("statsLabel", &GunCard::statsLabel);
}

VK_REGISTER_COMPONENT(MenuGun)
VK_REGISTER_COMPONENT(GunCard)

}  // namespace vk
