// The package's inspector attributes: records that tell a scene inspector how to present a
// component class (a collapsible header with an icon) or one of its fields (toolbar tabs, buttons,
// help boxes, read-only and conditional fields, toggle captions, min/max sliders). They carry data
// only; the constructors store their arguments and nothing at run time reads them.
//
// Invariants:
//  - ZK_ClassHeaderAttribute holds its header in upper case, and cannot be built without one;
//  - each record's static flags (see platform/engine/attributes.h) say where it goes and whether
//    it repeats or is inherited, as the package defines them;
//  - ZK_HelpBoxAttribute and ZK_ToggleOptionAttribute live in the global namespace, the rest in ZK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "platform/engine/attributes.h"

namespace ZK {

// A class's collapsible header in the inspector. Attaches to classes; repeatable, inherited.
struct ZK_ClassHeaderAttribute : vk::Attribute {
  static constexpr bool onClasses = true, onFields = false, repeatable = true, inherited = true;

  std::string header;  // upper case
  bool openClose;
  std::string iconName;
  bool useHelpBox;
  std::string helpBoxText;

  explicit ZK_ClassHeaderAttribute(const std::string& header, bool openClose = true, std::string iconName = "icon_v2",
                                   bool useHelpBox = false, std::string helpBoxText = "");
  // The help-box form: always unfolded, with the help box shown.
  ZK_ClassHeaderAttribute(const std::string& header, const std::string& helpBoxText);
  // Without this, a literal second argument would convert to bool and pick the first form.
  ZK_ClassHeaderAttribute(const std::string& header, const char* helpBoxText)
      : ZK_ClassHeaderAttribute(header, std::string(helpBoxText)) {}

  // The header is required.
  ZK_ClassHeaderAttribute() = delete;
  template <class... A>
  ZK_ClassHeaderAttribute(std::nullptr_t, A&&...) = delete;
};

// Groups the fields from this one on under a toolbar tab. Attaches to fields.
struct ZK_EditorToolbarAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = false, inherited = false;

  std::string title;
  std::string icon;
  bool useIcon;
  bool overrideChildOrder;
  bool overrideIcon;

  explicit ZK_EditorToolbarAttribute(std::string title, bool useIcon = false, std::string iconName = "",
                                     bool overrideIcon = false, bool overrideChildOrder = false)
      : title(std::move(title)),
        icon(std::move(iconName)),
        useIcon(useIcon),
        overrideChildOrder(overrideChildOrder),
        overrideIcon(overrideIcon) {}
};

// A button under the field that calls the component method `function`. Repeatable, inherited.
struct ZK_ButtonAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;

  std::string label;
  std::string function;
  int id = 0;  // not set by the constructor
  bool enabledJustInPlayMode;

  // `type` is accepted as the inspector's callers pass it, and not kept.
  ZK_ButtonAttribute(std::string label, std::string function, const std::type_info& type,
                     bool enabledJustInPlayMode = true)
      : label(std::move(label)), function(std::move(function)), enabledJustInPlayMode(enabledJustInPlayMode) {
    (void)type;
  }
};

// Shows the field only while the boolean member `refbooleanProperty` is true (false when
// inverted). Repeatable, inherited.
struct ZK_HideInInspectorAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;

  std::string refbooleanProperty;
  bool invertValue;

  explicit ZK_HideInInspectorAttribute(std::string refbooleanProperty, bool invertValue = false)
      : refbooleanProperty(std::move(refbooleanProperty)), invertValue(invertValue) {}
};

// Shows the field read-only (only in play mode when `justInPlayMode`). Repeatable, inherited.
struct ZK_ReadOnlyAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;

  bool justInPlayMode;

  explicit ZK_ReadOnlyAttribute(bool justInPlayMode = true) : justInPlayMode(justInPlayMode) {}
};

// Bounds of the slider of a ZK_MinMaxRange field. Attaches to fields.
struct ZK_MinMaxRangeAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = false, inherited = false;

  float minLimit;
  float maxLimit;

  ZK_MinMaxRangeAttribute(float minLimit, float maxLimit) : minLimit(minLimit), maxLimit(maxLimit) {}
};

}  // namespace ZK

// A help box above the field. Attaches to fields and properties; repeatable, inherited.
struct ZK_HelpBoxAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;

  enum class MessageType : int32_t { None = 0, Info = 1, Warning = 2 };

  std::string text;
  int lineSpace = 0;  // not set by the constructor
  MessageType messageType;

  explicit ZK_HelpBoxAttribute(std::string text, MessageType messageType = MessageType::None)
      : text(std::move(text)), messageType(messageType) {}
};

// Captions of a boolean field's two states. Repeatable, inherited.
struct ZK_ToggleOptionAttribute : vk::FieldDrawerAttribute {
  static constexpr bool onClasses = false, onFields = true, repeatable = true, inherited = true;

  std::string label;
  std::string falseValue;
  std::string trueValue;

  explicit ZK_ToggleOptionAttribute(std::string label = "", std::string falseValue = "No",
                                    std::string trueValue = "Yes")
      : label(std::move(label)), falseValue(std::move(falseValue)), trueValue(std::move(trueValue)) {}
};
