// Inspector metadata: small records that a component class attaches to itself or to one of its
// fields to tell an inspector how to show them. Nothing at run time reads them; they ride in the
// registry (ClassInfo::attributes) for whatever draws an inspector, and for tests.
//
// Every record says where it may go and how it combines, as static flags:
//   onClasses / onFields   what it may be attached to
//   repeatable             the same record type may be attached more than once to one target
//   inherited              a derived class (or the member it redeclares) sees it too
// The engine's own records are here; packages add theirs with the same flags.
#pragma once

namespace vk {

// The plain base of attribute records.
struct Attribute {};

// The base of records that change how one field is drawn; drawers run in `order`.
struct FieldDrawerAttribute : Attribute {
  int order = 0;
};

// The field is stored with the scene but not listed by the inspector.
struct HideInInspectorAttribute : Attribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = false, inherited = true;
};

// The field is stored with the scene although game code keeps it to itself.
struct SerializeFieldAttribute : Attribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = false, inherited = true;
};

// Vertical space, in inspector units, before the field.
struct SpaceAttribute : FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;
  float height = 8;
  SpaceAttribute() = default;
  explicit SpaceAttribute(float h) : height(h) {}
};

}  // namespace vk
