// The physics world of a running engine: the collider and rigid-body components, carrying the
// scene into the world before each fixed step, writing dynamic bodies back, and delivering the
// contact call-backs. Sections: 1. the scene service; 2. components; 3. game-facing functions.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/engine_core.h"
#include "platform/physics/physics_world_bullet.h"

namespace vk {

namespace {

constexpr int kMaxStepsPerFrame = 16;  // a longer frame drops the rest of its time, not the game
constexpr double kStepTolerance = 1e-9;

ComponentId unpack(uint64_t packed) {
  ComponentId id;
  id.index = uint32_t(packed);
  id.generation = uint16_t(packed >> 32);
  id.classIndex = uint16_t(packed >> 48);
  return id;
}

bool sameShape(const ColliderShape& a, const ColliderShape& b) {
  return a.kind == b.kind && a.size == b.size && a.radius == b.radius && a.height == b.height &&
         a.direction == b.direction && a.center == b.center;
}

Pose poseOf(const Transform& t) {
  Pose p;
  t.worldPose(p.position, p.rotation, p.scale);
  return p;
}

// Bit for bit, so a pose written back unchanged counts as unchanged and a -0 or a NaN as a change.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Quat& a, const Quat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. The scene service: one per engine, installed with the other services (platform/services.h).

struct PhysicsScene {
  Engine& engine;
  PhysicsWorld world;
  float fixedDt = 0.02f;
  double simulated = 0;                // game seconds stepped so far
  uint64_t carriedFrame = UINT64_MAX;  // frame of the last carry-in
  bool traceContacts = false;
  // The live ones, in the order they became live. Components never move while they live, and
  // each leaves its list in onDisable, which the engine runs before destroying it.
  std::vector<Collider*> colliders;
  std::vector<Rigidbody*> bodies;

  explicit PhysicsScene(Engine& e) : engine(e) {}
  ~PhysicsScene();

  // Only colliders and bodies hand their ids to the world, so an id that still resolves is one.
  template <class T>
  T* resolve(uint64_t packed) const {
    return static_cast<T*>(engine.component(unpack(packed)));
  }

  void report(Component& c, std::string& last, const std::string& error) {
    if (error.empty() || error == last) return;
    last = error;
    engine.reportError(c.className(), error);
  }

  // The nearest live body on the collider's object or an ancestor.
  Rigidbody* bodyFor(const Collider& c) const { return bodyFor(c.transform()); }
  Rigidbody* bodyFor(Transform& from) const {
    static const uint16_t bodyClass = classInfoOf<Rigidbody>().index;
    for (Transform* t = &from; t; t = t->parent()) {
      for (ComponentId id : t->gameObject().components())
        if (id.classIndex == bodyClass)
          if (auto* rb = static_cast<Rigidbody*>(engine.component(id)); rb && rb->handle_) return rb;
    }
    return nullptr;
  }

  ColliderDesc descOf(Collider& c) {
    ColliderDesc d;
    d.shape = c.shape();
    d.userId = c.id().packed();
    d.layer = c.gameObject().layer();
    d.isTrigger = c.isTrigger;
    if (Rigidbody* rb = bodyFor(c)) d.body = rb->handle_;
    return d;
  }

  // Puts the collider into the world; a collider with a bad shape or pose stays out (and is
  // reported once) until it is fixed.
  void place(Collider& c) {
    c.posed_ = false;  // the world now holds whatever pose the transform has
    std::string error;
    ColliderDesc d = descOf(c);
    c.handle_ = world.createCollider(d, poseOf(c.transform()), &error);
    c.lastShape_ = d.shape;
    c.lastTrigger_ = d.isTrigger;
    c.lastLayer_ = d.layer;
    c.lastBody_ = d.body;
    report(c, c.refused_, error);
    if (c.handle_) c.refused_.clear();
  }

  void placeBody(Rigidbody& rb) {
    std::string error;
    rb.handle_ =
        world.createBody({rb.bodyType, rb.mass, rb.useGravity, rb.id().packed()}, poseOf(rb.transform()), &error);
    if (rb.handle_) ++bodiesVersion;
    report(rb, rb.refused_, error);
  }

  // Rises whenever a body joins or leaves the world: the body above a collider may change.
  uint64_t bodiesVersion = 1;

  bool linksCurrent(const Collider& c) const {
    return c.linked_ && c.linksHierarchy_ == engine.hierarchyVersion() && c.linksBodies_ == bodiesVersion;
  }

  // The collider's chain of transforms and its body, looked up again only after the hierarchy
  // or the bodies changed.
  void link(Collider& c) {
    if (linksCurrent(c)) return;
    Transform& own = c.transform();
    c.links_.clear();
    for (const Transform* t = &own; t; t = t->parent()) c.links_.push_back({t, {}, {}, {}});
    std::reverse(c.links_.begin(), c.links_.end());
    c.body_ = bodyFor(own);
    c.bodyHandle_ = c.body_ ? c.body_->handle_ : BodyHandle{};
    c.linksHierarchy_ = engine.hierarchyVersion();
    c.linksBodies_ = bodiesVersion;
    c.linked_ = true;
    c.poseKnown_ = c.posed_ = false;
  }

  // Whether any transform along the chain has another local pose than when the collider's
  // pose was last worked out; the chain remembers the new ones.
  static bool moved(Collider& c) {
    bool changed = !c.poseKnown_;
    for (Collider::Link& l : c.links_) {
      const Transform& t = *l.transform;
      if (sameBits(l.position, t.localPosition) && sameBits(l.rotation, t.localRotation) &&
          sameBits(l.scale, t.localScale))
        continue;
      l.position = t.localPosition;
      l.rotation = t.localRotation;
      l.scale = t.localScale;
      changed = true;
    }
    return changed;
  }

  // The world pose from the root down, each step the arithmetic of Transform::worldPose, so
  // the result is bit for bit the same.
  static Pose poseAlong(const std::vector<Collider::Link>& links) {
    Pose w{links[0].position, links[0].rotation, links[0].scale};
    for (size_t i = 1; i < links.size(); ++i) {
      const Collider::Link& l = links[i];
      w.position = w.position + w.rotation.rotate(vk::scale(w.scale, l.position));
      w.rotation = normalize(w.rotation * l.rotation);
      w.scale = vk::scale(w.scale, l.scale);
    }
    return w;
  }

  // Whether the collider sits on `self` or below it.
  bool under(Collider& c, const GameObject& self) const {
    const Transform* mark = &self.transform();
    if (linksCurrent(c)) {
      for (const Collider::Link& l : c.links_)
        if (l.transform == mark) return true;
      return false;
    }
    for (Transform* t = &c.transform(); t; t = t->parent())
      if (t == mark) return true;
    return false;
  }

  // Carries the scene into the world: bodies first (moving a dynamic body carries its
  // colliders), then every collider's shape, flags, layer, body and pose. A collider whose
  // chain of transforms kept its local poses keeps the world pose worked out before, and one
  // that the world already holds there needs no call at all: nothing but this places it,
  // unless it rides on a dynamic body.
  void carryIn() {
    for (Rigidbody* rb : bodies) {
      if (!rb->handle_) {
        placeBody(*rb);
        if (!rb->handle_) continue;
      }
      BodyDesc want{rb->bodyType, rb->mass, rb->useGravity, rb->id().packed()};
      auto have = world.bodyDesc(rb->handle_);
      std::string error;
      if (have->type != want.type || have->mass != want.mass || have->useGravity != want.useGravity)
        world.setBodyDesc(rb->handle_, want, &error);
      if (error.empty()) world.setBodyPose(rb->handle_, poseOf(rb->transform()), &error);
      report(*rb, rb->refused_, error);
    }
    for (size_t i = 0; i < colliders.size(); ++i) {
      Collider* c = colliders[i];
      // The colliders lie all over the component pools: ask for the next ones' memory early.
      if (i + 4 < colliders.size()) {
        const char* ahead = reinterpret_cast<const char*>(colliders[i + 4]);
        for (size_t off = 0; off < sizeof(BoxCollider); off += 64) __builtin_prefetch(ahead + off);
      }
      if (i + 2 < colliders.size() && !colliders[i + 2]->links_.empty()) {
        const Collider::Link* l = colliders[i + 2]->links_.data();
        __builtin_prefetch(l);
        __builtin_prefetch(&colliders[i + 2]->links_.back().transform->gameObject());
      }
      if (!c->handle_) {
        place(*c);  // refused before: tried again, reported again only for a new reason
        continue;
      }
      std::string error;
      ColliderShape shape = c->shape();
      if (!sameShape(shape, c->lastShape_)) {
        c->lastShape_ = shape;
        world.setColliderShape(c->handle_, shape, &error);
      }
      link(*c);
      GameObject& go = c->links_.back().transform->gameObject();
      BodyHandle body = c->bodyHandle_;
      // The world ignores settings that do not change; asking it costs a look-up each.
      if (c->isTrigger != c->lastTrigger_) world.setColliderTrigger(c->handle_, c->lastTrigger_ = c->isTrigger);
      if (go.layer() != c->lastLayer_) world.setColliderLayer(c->handle_, c->lastLayer_ = go.layer());
      if (!(body == c->lastBody_)) world.setColliderBody(c->handle_, c->lastBody_ = body);
      if (moved(*c)) {
        c->pose_ = poseAlong(c->links_);
        c->poseKnown_ = true;
        c->posed_ = false;
      }
      // A dynamic body's steps move its colliders in the world: those are placed every time.
      bool still = true;
      if (body)
        if (auto d = world.bodyDesc(body)) still = d->type != BodyType::Dynamic;
      if (error.empty() && !(c->posed_ && still))
        c->posed_ = world.setColliderPose(c->handle_, c->pose_, &error) && still;
      report(*c, c->refused_, error);
    }
    carriedFrame = engine.frameCount();
  }

  // Colliders and bodies join and leave the world at once (onEnable, onDisable); the rest is
  // carried in once a frame, or by the first ray of a frame that has not been through physics.
  void carryInIfStale() {
    if (carriedFrame != engine.frameCount()) carryIn();
  }

  void writeBack() {
    for (Rigidbody* rb : bodies) {
      if (!rb->handle_ || rb->bodyType != BodyType::Dynamic) continue;
      if (auto p = world.bodyPose(rb->handle_)) {
        rb->transform().setPosition(p->position);
        rb->transform().setRotation(p->rotation);
      }
    }
  }

  // Calls `fn(component, classInfo)` for every component of the receiver's collider object
  // and, when its body sits elsewhere, of the body's object.
  template <class Fn>
  void forReceivers(Collider& self, Rigidbody* body, Fn fn) {
    GameObject* objects[2] = {&self.gameObject(), nullptr};
    if (body && &body->gameObject() != objects[0]) objects[1] = &body->gameObject();
    for (GameObject* o : objects) {
      if (!o) continue;
      std::vector<ComponentId> comps = o->components();  // call-backs may add or remove
      for (ComponentId id : comps) {
        Component* comp = engine.component(id);
        if (!comp) continue;
        fn(comp, *registeredClasses()[id.classIndex]);
      }
    }
  }

  void deliverTrigger(bool enter, Collider& self, Rigidbody* body, Collider& other) {
    forReceivers(self, body, [&](Component* comp, const ClassInfo& cls) {
      auto cb = enter ? cls.onTriggerEnter : cls.onTriggerExit;
      if (cb) engine.runHandler(cls.name.c_str(), [&] { cb(comp, other); });
    });
  }

  void deliverCollision(bool start, Collider& self, Rigidbody* body, Collider& other, Rigidbody* otherBody,
                        const ContactEvent& e, float normalSign) {
    Collision record;
    record.collider = &other;
    record.rigidbody = otherBody;
    for (int i = 0; i < e.pointCount; ++i)
      record.contacts.push_back({e.points[size_t(i)].point, e.normal * normalSign, e.points[size_t(i)].separation});
    forReceivers(self, body, [&](Component* comp, const ClassInfo& cls) {
      auto cb = start ? cls.onCollisionEnter : cls.onCollisionExit;
      if (cb) engine.runHandler(cls.name.c_str(), [&] { cb(comp, record); });
    });
  }

  bool inWorld(Collider* c, ColliderHandle h) const { return c && c->handle_ == h && world.isLive(h); }

  void deliver() {
    std::vector<ContactEvent> events = world.events();
    for (const ContactEvent& e : events) {
      auto* a = resolve<Collider>(e.userIdA);
      auto* b = resolve<Collider>(e.userIdB);
      if (!inWorld(a, e.a) || !inWorld(b, e.b)) continue;
      if (traceContacts) {
        static const char* kinds[] = {"physics.trigger-enter", "physics.trigger-exit", "physics.collision-start",
                                      "physics.collision-end"};
        engine.traceLine(kinds[int(e.kind)], a->gameObject().path() + " " + b->gameObject().path());
      }
      Rigidbody* ba = e.bodyUserIdA ? resolve<Rigidbody>(e.bodyUserIdA) : nullptr;
      Rigidbody* bb = e.bodyUserIdB ? resolve<Rigidbody>(e.bodyUserIdB) : nullptr;
      switch (e.kind) {
        case ContactKind::TriggerEnter:
        case ContactKind::TriggerExit: {
          bool enter = e.kind == ContactKind::TriggerEnter;
          deliverTrigger(enter, *a, ba, *b);
          deliverTrigger(enter, *b, bb, *a);
          break;
        }
        case ContactKind::CollisionStart:
        case ContactKind::CollisionEnd: {
          bool start = e.kind == ContactKind::CollisionStart;
          // The event's normal points from B toward A: toward A as the receiver.
          deliverCollision(start, *a, ba, *b, bb, e, 1);
          deliverCollision(start, *b, bb, *a, ba, e, -1);
          break;
        }
      }
    }
  }

  // The physics phase of a frame: carry in, then as many fixed steps as the game clock owes.
  void frame() {
    carryIn();
    double now = engine.gameTime();
    for (int n = 0; simulated + fixedDt <= now + kStepTolerance; ++n) {
      if (n == kMaxStepsPerFrame) {
        simulated = now;
        break;
      }
      if (n > 0) carryIn();  // call-backs of the last step may have moved things
      world.step(fixedDt);
      simulated += fixedDt;
      writeBack();
      deliver();
    }
  }
};

namespace {

// The running engine's physics (one engine runs at a time), kept at hand for the ray casts
// that game code makes every frame.
PhysicsScene* gScene = nullptr;

PhysicsScene* scene() { return gScene; }

}  // namespace

void installPhysics(Engine& e) {
  auto s = std::make_shared<PhysicsScene>(e);
  PhysicsScene* raw = s.get();
  gScene = raw;
  e.installService(std::move(s));
  e.addPhaseHook(Phase::Physics, [raw] { raw->frame(); });
}

PhysicsScene::~PhysicsScene() {
  if (gScene == this) gScene = nullptr;
}

PhysicsWorld* physicsWorldOf(Engine& engine) {
  PhysicsScene* s = engine.service<PhysicsScene>();
  return s ? &s->world : nullptr;
}

// ---------------------------------------------------------------------------------------------
// 2. Components

void Collider::onEnable() {
  if (PhysicsScene* s = scene()) {
    s->colliders.push_back(this);
    s->place(*this);
  }
}

void Collider::onDisable() {
  if (PhysicsScene* s = scene()) {
    std::erase(s->colliders, this);
    s->world.freeCollider(handle_);  // its contacts end here, without exit or end call-backs
  }
  handle_ = {};
  linked_ = poseKnown_ = posed_ = false;
}

Ref<Rigidbody> Collider::attachedRigidbody() const {
  PhysicsScene* s = scene();
  return s ? Ref<Rigidbody>(s->bodyFor(*this)) : Ref<Rigidbody>();
}

void Rigidbody::onEnable() {
  if (PhysicsScene* s = scene()) {
    s->bodies.push_back(this);
    s->placeBody(*this);
  }
}

void Rigidbody::onDisable() {
  if (PhysicsScene* s = scene()) {
    std::erase(s->bodies, this);
    s->world.freeBody(handle_);  // its colliders stay, belonging to no body from now on
    ++s->bodiesVersion;
  }
  handle_ = {};
}

Vec3 Rigidbody::velocity() const {
  PhysicsScene* s = scene();
  return s ? s->world.bodyVelocity(handle_) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
  if (PhysicsScene* s = scene()) s->world.setBodyVelocity(handle_, v);
}

ObjRef Collision::gameObject() const {
  if (Rigidbody* rb = rigidbody.get()) return rb->object();
  if (Collider* c = collider.get()) return c->object();
  return {};
}

namespace {

// A shape field that refuses, in scene files and in `set`, what the physics world would refuse,
// with the world's own reason. `probe` builds a shape around one value of the field.
template <class T, class F>
void shapeField(ClassBuilder<T>& c, const char* name, F T::*member, ColliderShape (*probe)(const F&)) {
  c.field(name, member);
  FieldInfo& fi = c.info().fields.back();
  fi.load = [member, probe](Component* target, const Value& v, LoadContext& ctx) {
    static const T defaults;
    F value = defaults.*member;  // valid, so only a value read from the file can be refused
    FieldCodec<F>::load(&value, v, ctx);
    if (std::string e = validateShape(probe(value)); !e.empty()) return ctx.error(e);
    if (target) static_cast<T*>(target)->*member = value;
  };
  if constexpr (requires(F & f, std::string_view w) { FieldCodec<F>::parse(f, w); })
    fi.setText = [member, probe](Component* target, std::string_view w) -> std::string {
      F value{};
      if (std::string e = FieldCodec<F>::parse(value, w); !e.empty()) return e;
      if (std::string e = validateShape(probe(value)); !e.empty()) return e;
      static_cast<T*>(target)->*member = value;
      return {};
    };
}

}  // namespace

void BoxCollider::describe(ClassBuilder<BoxCollider>& c) {
  c.field("isTrigger", &BoxCollider::isTrigger);
  shapeField<BoxCollider, Vec3>(c, "size", &BoxCollider::size, [](const Vec3& v) { return ColliderShape::box(v); });
  shapeField<BoxCollider, Vec3>(c, "center", &BoxCollider::center,
                                [](const Vec3& v) { return ColliderShape::box(Vec3::one(), v); });
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& c) {
  c.field("isTrigger", &SphereCollider::isTrigger);
  shapeField<SphereCollider, float>(c, "radius", &SphereCollider::radius,
                                    [](const float& r) { return ColliderShape::sphere(r); });
  shapeField<SphereCollider, Vec3>(c, "center", &SphereCollider::center,
                                   [](const Vec3& v) { return ColliderShape::sphere(1, v); });
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& c) {
  c.field("isTrigger", &CapsuleCollider::isTrigger);
  shapeField<CapsuleCollider, float>(c, "radius", &CapsuleCollider::radius,
                                     [](const float& r) { return ColliderShape::capsule(r, 2); });
  shapeField<CapsuleCollider, float>(c, "height", &CapsuleCollider::height,
                                     [](const float& h) { return ColliderShape::capsule(0.5f, h); });
  shapeField<CapsuleCollider, int>(c, "direction", &CapsuleCollider::direction,
                                   [](const int& d) { return ColliderShape::capsule(0.5f, 2, d); });
  shapeField<CapsuleCollider, Vec3>(c, "center", &CapsuleCollider::center,
                                    [](const Vec3& v) { return ColliderShape::capsule(0.5f, 2, 1, v); });
}

void Rigidbody::describe(ClassBuilder<Rigidbody>& c) {
  c.field("bodyType", &Rigidbody::bodyType).field("mass", &Rigidbody::mass).field("useGravity", &Rigidbody::useGravity);
  FieldInfo& mass = c.info().fields[c.info().fields.size() - 2];
  mass.load = [](Component* target, const Value& v, LoadContext& ctx) {
    float m = 1;
    FieldCodec<float>::load(&m, v, ctx);
    if (std::string e = validateBody({BodyType::Dynamic, m, true, 0}); !e.empty()) return ctx.error(e);
    if (target) static_cast<Rigidbody*>(target)->mass = m;
  };
}

VK_REGISTER_COMPONENT(BoxCollider)
VK_REGISTER_COMPONENT(SphereCollider)
VK_REGISTER_COMPONENT(CapsuleCollider)
VK_REGISTER_COMPONENT(Rigidbody)

// ---------------------------------------------------------------------------------------------
// 3. Game-facing functions

std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask) {
  PhysicsScene* s = scene();
  if (!s) return std::nullopt;
  s->carryInIfStale();
  auto hit = s->world.raycast(origin, direction, maxDistance, layerMask);
  if (!hit) return std::nullopt;
  auto* c = s->resolve<Collider>(hit->colliderUserId);
  if (!c) return std::nullopt;
  RaycastHit r;
  r.collider = c;
  Rigidbody* rb = hit->bodyUserId ? s->resolve<Rigidbody>(hit->bodyUserId) : nullptr;
  r.rigidbody = rb;
  r.transform = TransformRef(rb ? rb->object() : c->object());
  r.point = hit->point;
  r.normal = hit->normal;
  r.distance = hit->distance;
  return r;
}

std::optional<CapsuleHit> sweepCapsule(float radius, float height, Vec3 from, Vec3 to, uint32_t layerMask,
                                       const GameObject* self) {
  PhysicsScene* s = scene();
  if (!s) return std::nullopt;
  s->carryInIfStale();
  auto mine = [&](uint64_t userId) {
    auto* c = s->resolve<Collider>(userId);
    if (!c) return true;
    return self && s->under(*c, *self);
  };
  auto hit = s->world.sweepCapsule(radius, height, from, to, layerMask, mine);
  if (!hit) return std::nullopt;
  CapsuleHit r;
  r.collider = s->resolve<Collider>(hit->colliderUserId);
  r.point = hit->point;
  r.normal = hit->normal;
  r.fraction = hit->fraction;
  return r;
}

bool raysHitTriggers() {
  PhysicsScene* s = scene();
  return s ? s->world.settings().raysHitTriggers : PhysicsSettings{}.raysHitTriggers;
}

void setRaysHitTriggers(bool hit) {
  if (PhysicsScene* s = scene()) s->world.setRaysHitTriggers(hit);
}

void setTraceContacts(bool on) {
  if (PhysicsScene* s = scene()) s->traceContacts = on;
}

float fixedDeltaTime() {
  PhysicsScene* s = scene();
  return s ? s->fixedDt : 0.02f;
}

void setFixedDeltaTime(float seconds) {
  PhysicsScene* s = scene();
  if (s && std::isfinite(seconds) && seconds > 0) s->fixedDt = seconds;
}

}  // namespace vk
