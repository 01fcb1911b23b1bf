// Static descriptor tables of inspector attributes, and their place in the component registry.
//
// Each package class keeps one table, built once on first use by a static function, so a derived
// class's table can start from its base's whatever order the files register in:
//
//   const ZK::AttributeTable& ZK_Comment::attributes() {
//     static const ZK::AttributeTable t = ZK::AttributeTable::derivedFrom(ZK_Behaviour::attributes())
//         .onClass(ZK::ZK_ClassHeaderAttribute("Comment", false));
//     return t;
//   }
//
// and its describe() ends with ZK::attach(c, attributes()), which puts every use into the
// registry through the class builder (one AttributeUse each) and writes each class header as a
// note line that `dump scene` shows. Readers find them again with ZK::attributesOf<Record>(classInfo).
//
// Invariants:
//  - a table built from a base holds the base's inherited uses, marked as not its own;
//  - a record that is not repeatable is on a target at most once: attaching it again is a
//    programming error (std::logic_error), except that an own use replaces an inherited one;
//  - records go only where their flags allow (checked at compile time), and a field use names a
//    field the class registers (checked by attach).
#pragma once

#include <any>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/registry.h"
#include "zk/ZK_Attributes.h"

namespace ZK {

// One attached record: the field it marks (empty for the class itself) and the record.
struct AttributeUse {
  std::string member;
  std::any record;
  bool inherited = false;  // seen by derived classes
  bool own = true;         // attached by this class, not taken over from its base
};

class AttributeTable {
 public:
  AttributeTable() = default;
  // A derived class's table: starts from the uses of `base` that derived classes see.
  static AttributeTable derivedFrom(const AttributeTable& base) {
    AttributeTable t;
    for (const AttributeUse& u : base.uses_)
      if (u.inherited) {
        t.uses_.push_back(u);
        t.uses_.back().own = false;
      }
    return t;
  }

  template <class A>
  AttributeTable& onClass(A record) {
    static_assert(A::onClasses, "this attribute does not attach to classes");
    add("", std::move(record));
    return *this;
  }
  template <class A>
  AttributeTable& onField(std::string field, A record) {
    static_assert(A::onFields, "this attribute does not attach to fields");
    if (field.empty()) throw std::logic_error("a field attribute needs the field's name");
    add(std::move(field), std::move(record));
    return *this;
  }

  const std::vector<AttributeUse>& uses() const { return uses_; }

  // The records of type A on `member` (the class itself when empty), in attachment order.
  template <class A>
  std::vector<A> get(std::string_view member = {}) const {
    std::vector<A> out;
    for (const AttributeUse& u : uses_)
      if (u.member == member)
        if (const A* a = std::any_cast<A>(&u.record)) out.push_back(*a);
    return out;
  }

 private:
  template <class A>
  void add(std::string member, A record) {
    for (auto it = uses_.begin(); it != uses_.end(); ++it) {
      if (it->member != member || it->record.type() != typeid(A) || A::repeatable) continue;
      if (it->own)
        throw std::logic_error(std::string(typeid(A).name()) + " is not repeatable" +
                               (member.empty() ? "" : " (field " + member + ")"));
      uses_.erase(it);  // an own use replaces the inherited one
      break;
    }
    uses_.push_back({std::move(member), std::any(std::move(record)), A::inherited, true});
  }

  std::vector<AttributeUse> uses_;
};

// The note line `dump scene` shows for a class header.
std::string headerNote(const ZK_ClassHeaderAttribute& h);

// Puts the table's uses into the class's registry entry, through its builder; call after the
// fields are described. A field use that names no registered field is a programming error.
template <class T>
void attach(vk::ClassBuilder<T>& c, const AttributeTable& table) {
  for (const AttributeUse& u : table.uses()) {
    if (!u.member.empty() && !c.hasField(u.member))
      throw std::logic_error("attribute on " + c.name() + "." + u.member + ": no such field");
    if (const auto* h = std::any_cast<ZK_ClassHeaderAttribute>(&u.record)) c.note(headerNote(*h));
    c.attribute(u);
  }
}

// The records of type A that the registry holds for a class, on `member` (empty: the class).
template <class A>
std::vector<A> attributesOf(const vk::ClassInfo& info, std::string_view member = {}) {
  std::vector<A> out;
  for (const std::any& a : info.attributes)
    if (const AttributeUse* u = std::any_cast<AttributeUse>(&a))
      if (u->member == member)
        if (const A* r = std::any_cast<A>(&u->record)) out.push_back(*r);
  return out;
}

}  // namespace ZK
