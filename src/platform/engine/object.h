// Scene objects: name, tag, layer, active flag, transform, ordered children and components.
//
// Objects live in the engine's object table and are reached through ObjRef handles. A GameObject&
// obtained from a handle is valid until the end of the frame (destruction is deferred to the
// frame's end), never longer: keep handles, not references, across frames.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/ids.h"
#include "platform/engine/math.h"

namespace vk {

class Component;
class GameObject;

// A checked handle to a scene object. Absent when never set or when the object was destroyed.
class ObjRef {
 public:
  ObjRef() = default;
  explicit ObjRef(ObjectId id) : id_(id) {}
  ObjectId id() const { return id_; }
  bool alive() const;
  explicit operator bool() const { return alive(); }
  GameObject* get() const;        // nullptr when absent
  GameObject& operator*() const;  // throws MissingReference when absent
  GameObject* operator->() const { return &**this; }
  bool operator==(const ObjRef& o) const { return id_ == o.id_; }

 private:
  ObjectId id_;
};

// Position, rotation and scale relative to the parent, plus world-space helpers. Belongs to its
// GameObject; a TransformRef is an ObjRef that reads as the object's transform.
class Transform {
 public:
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::one();

  GameObject& gameObject() const { return *owner_; }
  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(Quat world);
  Vec3 eulerAngles() const { return toEuler(rotation()); }
  void setEulerAngles(Vec3 deg) { setRotation(fromEuler(deg)); }
  Vec3 lossyScale() const;
  // position(), rotation() and lossyScale() together, for one walk up the parents instead of three.
  void worldPose(Vec3& position, Quat& rotation, Vec3& scale) const;
  Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
  Vec3 up() const { return rotation().rotate(Vec3::up()); }
  Vec3 right() const { return rotation().rotate(Vec3::right()); }
  // Turns about the object's own axes by Euler angles in degrees.
  void rotateLocal(Vec3 deg) { localRotation = normalize(localRotation * fromEuler(deg)); }
  Transform* parent() const;
  size_t childCount() const;
  Transform& child(size_t i) const;  // throws MissingReference when out of range
  void setParent(Transform* parent, bool keepWorld = true);

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* owner_ = nullptr;
};

class TransformRef {
 public:
  TransformRef() = default;
  explicit TransformRef(ObjRef o) : obj_(o) {}
  explicit TransformRef(ObjectId id) : obj_(id) {}
  bool alive() const { return obj_.alive(); }
  explicit operator bool() const { return alive(); }
  Transform* get() const;
  Transform& operator*() const;
  Transform* operator->() const { return &**this; }
  ObjRef object() const { return obj_; }
  bool operator==(const TransformRef& o) const { return obj_ == o.obj_; }

 private:
  ObjRef obj_;
};

class GameObject {
 public:
  std::string name;
  std::string tag = "Untagged";

  ObjectId id() const { return id_; }
  ObjRef ref() const { return ObjRef(id_); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  int layer() const { return layer_; }
  void setLayer(int layer);  // 0..31; other values throw std::invalid_argument

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  const std::vector<ComponentId>& components() const { return components_; }
  // First component of class T (or derived from T) on this object, absent when none.
  template <class T>
  T* findComponent() const;
  template <class T>
  T& getComponent() const;  // throws MissingReference when none
  template <class T>
  T& addComponent();

  void markSurvivesSceneLoad();
  bool survivesSceneLoad() const { return survives_; }
  bool destroyed() const { return destroyed_; }
  std::string path() const;  // names from the root joined by '/'

 private:
  friend class Engine;
  friend class Transform;
  ObjectId id_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set when the object joins the world
  bool survives_ = false;
  bool destroyed_ = false;
  int sceneIndex_ = 0;  // which loaded scene owns it
  ObjectId parent_;
  std::vector<ObjectId> children_;
  std::vector<ComponentId> components_;
  Transform transform_;
};

}  // namespace vk
