#include "host/window/sound_watch.h"

#include <cstdlib>
#include <cstring>

namespace vk {
SoundWatch::SoundWatch(const GameNames& names)
    : rules_{
          {"Weapon", "shotsFired", Change::Rises, SoundCue::Shot, 1.0f},
          {"EnemyCharacter", "shotsFired", Change::Rises, SoundCue::Shot, 0.45f},  // farther off
          {"EnemyCharacter", "hitPoints", Change::Falls, SoundCue::Hit, 1.0f},
          {"EnemyCharacter", "dead", Change::BecomesTrue, SoundCue::EnemyDeath, 1.0f},
      } {
  if (!names.level.controller.empty() && !names.level.completeSound.empty())
    rules_.push_back({names.level.controller, names.level.completeSound, Change::ObjectShown, SoundCue::Completion, 1.0f});
}

void SoundWatch::update(Engine& engine, const Play& play) {
  std::map<std::pair<uint64_t, int>, std::string> seen;  // what is gone is forgotten
  engine.forEachObject([&](GameObject& obj) {
    for (ComponentId id : obj.components()) {
      Component* c = engine.component(id);
      if (!c) continue;
      const ClassInfo& cls = classOf(id);
      for (int r = 0; r < int(rules_.size()); ++r) {
        const Rule& rule = rules_[size_t(r)];
        if (cls.name != rule.cls) continue;
        const FieldInfo* f = cls.field(rule.field);
        if (!f) continue;
        std::string now;
        if (rule.change == Change::ObjectShown) {
          if (!f->objectAt) continue;
          GameObject* o = engine.object(f->objectAt(c, std::nullopt));
          if (o && o->findComponent<SoundSource>()) continue;  // it plays by itself
          now = o && o->activeInHierarchy() ? "shown" : "hidden";
        } else {
          now = f->print(c);
        }
        auto k = std::pair{id.packed(), r};
        seen[k] = now;
        auto it = last_.find(k);
        if (it == last_.end() || it->second == now) continue;
        const std::string before = it->second;
        double a = std::strtod(before.c_str(), nullptr), b = std::strtod(now.c_str(), nullptr);
        bool fire = (rule.change == Change::Rises && b > a) || (rule.change == Change::Falls && b < a) ||
                    (rule.change == Change::BecomesTrue && now == "true") ||
                    (rule.change == Change::ObjectShown && now == "shown");
        if (fire) play(rule.cue, rule.gain);
      }
    }
  });
  last_.swap(seen);
}

}  // namespace vk
