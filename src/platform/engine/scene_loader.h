// Scene files: JSON documents under assets/scenes (and --scenes directories) that name objects
// (hierarchy, name, tag, layer, active, transform), their components with field values,
// references to other objects and components, and scene-wired events.
//
//   { "name": "Boot",
//     "objects": [
//       { "name": "Splash", "tag": "Untagged", "layer": 0, "active": true,
//         "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//         "components": [ { "type": "splashLoading", "ads": "Ads" } ],
//         "children": [ ... ] } ] }
//
// Object references are paths from a root ("Canvas/Pause"); component references are a path (the
// first fitting component there) or {"object": PATH, "component": CLASS}; events are arrays of
// {"object": PATH, "component": CLASS (optional), "method": NAME, "arg": VALUE (optional)}.
//
// Loading checks the whole file before anything is created: an unknown component or field, a
// wrong type, a dangling reference or a malformed file is refused with one message naming the
// file, the object path and the field, and no object of the scene is made.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "platform/engine/value.h"

namespace vk {

struct SceneFile {
  std::string name;  // as the file names it
  std::filesystem::path path;
  Value root;
};

// Reads and checks a scene file. Returns the checked scene or the one error message.
std::variant<SceneFile, std::string> readSceneFile(const std::filesystem::path& path);
// The same for text already in memory (tests, fuzzing); `label` names it in messages.
std::variant<SceneFile, std::string> parseSceneText(std::string_view text, const std::string& label);

// A data file: plain JSON beside the scenes (assets/data), read into a value tree for the kit or
// service that owns it to check. Only whether it is JSON at all is checked here; the one error
// message names the file.
std::variant<Value, std::string> readDataFile(const std::filesystem::path& path);
std::variant<Value, std::string> parseDataText(std::string_view text, const std::string& label);

}  // namespace vk
