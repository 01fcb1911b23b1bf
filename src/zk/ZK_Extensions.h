// Stateless helpers on engine types and collections, each taking the value it works on first:
// hierarchy walks, layer and layer-mask tests, angle folding and clamping, a vector difference,
// the world size of a box collider, and array and list conversions.
//
// Arrays and lists are shared, possibly absent, vectors (ZK::Array<T>, ZK::List<T>): the package
// distinguishes an absent collection from an empty one, and some results are the very argument
// they were given. Objects and transforms come as checked handles or plain references.
//
// Errors: an absent argument that an operation requires is refused with std::invalid_argument
// naming the operation and the argument, before anything is changed; Append's absent second
// array gives exactly "The appended object cannot be null". Nothing is caught or logged here.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace ZK {

template <class T>
using Array = std::shared_ptr<std::vector<T>>;
template <class T>
using List = std::shared_ptr<std::vector<T>>;

class ZK_Extensions {
 public:
  // Sets the layer of `obj` and of its whole subtree, parent before children. A layer outside
  // 0..31 is refused before anything changes.
  static void SetLayerRecursively(vk::GameObject& obj, int layer);
  static void SetLayerRecursively(vk::ObjRef obj, int layer);

  // Whether bit (layer AND 31) of the mask is set: 33 tests layer 1.
  static bool ContainsLayer(uint32_t layermask, int layer);

  // Sets the active flag of the direct children only.
  static void SetActiveChildren(vk::GameObject& gameObjet, bool value);
  static void SetActiveChildren(vk::ObjRef gameObjet, bool value);

  // Whether the first transform named like `target` in a depth-first search of `me` (itself
  // included) is `target`. An absent target gives false.
  static bool isChild(vk::Transform& me, vk::TransformRef target);
  static bool isChild(vk::TransformRef me, vk::TransformRef target);

  // Folds each component once into [-180, 180]: 190 gives -170, 540 gives 180.
  static vk::Vec3 NormalizeAngle(vk::Vec3 eulerAngle);

  // otherVector - vector.
  static vk::Vec3 Difference(vk::Vec3 vector, vk::Vec3 otherVector);

  // Folds into [-360, 360] by whole turns, then clamps to [min, max]. A non-finite angle is
  // refused (the fold would never end).
  static float ClampAngle(float angle, float min, float max);

  // The collider's box size times its transform's world scale; centre and rotation play no part.
  static vk::Vec3 BoxSize(const vk::BoxCollider& boxCollider);
  static vk::Vec3 BoxSize(vk::Ref<vk::BoxCollider> boxCollider);

  // A new array: arrayInitial's elements then arrayToAppend's.
  template <class T>
  static Array<T> Append(const Array<T>& arrayInitial, const Array<T>& arrayToAppend) {
    if (!arrayToAppend) throw std::invalid_argument("The appended object cannot be null");
    require(arrayInitial.get(), "Append", "arrayInitial");
    auto out = std::make_shared<std::vector<T>>();
    out->reserve(arrayInitial->size() + arrayToAppend->size());
    out->insert(out->end(), arrayInitial->begin(), arrayInitial->end());
    out->insert(out->end(), arrayToAppend->begin(), arrayToAppend->end());
    return out;
  }

  // A new list of the same elements; an absent or empty list is returned itself.
  template <class T>
  static List<T> vCopy(const List<T>& list) {
    if (!list || list->empty()) return list;
    return std::make_shared<std::vector<T>>(*list);
  }

  // A new list of the array's elements; an absent array gives a new empty list.
  template <class T>
  static List<T> vToList(const Array<T>& array) {
    return array ? std::make_shared<std::vector<T>>(*array) : std::make_shared<std::vector<T>>();
  }

  // A new array of the list's elements.
  template <class T>
  static Array<T> vToArray(const List<T>& list) {
    require(list.get(), "vToArray", "list");
    return std::make_shared<std::vector<T>>(*list);
  }

 private:
  friend struct ZK_ExtensionsProbe;  // tests reach the internal search
  static vk::Transform* FindChildByNameRecursive(vk::Transform& me, const std::string& name);
  static void require(const void* p, const char* operation, const char* argument) {
    if (!p) throw std::invalid_argument(std::string(operation) + ": " + argument + " is absent");
  }
};

}  // namespace ZK
