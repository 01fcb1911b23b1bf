// Squads: a captain and its formation followers. The follower list is a shared array: whoever
// sets it hands the captain the very array it holds (later changes to it reach the captain), and
// an empty or missing list leaves the captain without followers.
//
// Orders, every frame the captain lives: follower i of the list is sent to its formation slot,
// `spacing` × (i + 1) behind the captain and alternately left and right, and told to attack when
// the captain engages the player. A follower applies the latest order to its soldier: the slot
// becomes the soldier's ordered point (its key position, when it has one, still wins) and the
// attack makes the soldier see the player anywhere in sight range. Dead followers are skipped.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/engine.h"

namespace vk {

class Soldier;
class FormationFollower;

struct FollowerList {
  std::shared_ptr<std::vector<Ref<FormationFollower>>> items;
  size_t size() const { return items ? items->size() : 0; }
  bool sharedWith(const FollowerList& o) const { return items && items == o.items; }
};

template <>
struct FieldCodec<FollowerList> {
  static void load(FollowerList* f, const Value& v, LoadContext& c) {
    std::vector<Ref<FormationFollower>> out;
    FieldCodec<std::vector<Ref<FormationFollower>>>::load(f ? &out : nullptr, v, c);
    if (f) f->items = std::make_shared<std::vector<Ref<FormationFollower>>>(std::move(out));
  }
  static std::string print(const FollowerList& f) {
    return f.items ? FieldCodec<std::vector<Ref<FormationFollower>>>::print(*f.items) : "[]";
  }
};

struct SquadOrder {
  Vec3 point;
  bool attack = false;
};

class SquadCaptain : public Component {
 public:
  FollowerList followers;
  float spacing = 2;     // world units between formation slots
  Ref<Soldier> soldier;  // none: the soldier on this object
  int ordersGiven = 0;

  void onCreate();
  void onUpdate();
  // Formation slot i relative to the captain's transform.
  Vec3 slotFor(size_t i) const;

  static void describe(ClassBuilder<SquadCaptain>& c);
};

class FormationFollower : public Component {
 public:
  Ref<Soldier> soldier;  // none: the soldier on this object
  SquadOrder lastOrder;
  int ordersTaken = 0;

  void onCreate();
  void receive(const SquadOrder& order);

  static void describe(ClassBuilder<FormationFollower>& c);
};

}  // namespace vk
