// The models a window draws: loaded once by asset path and kept on the GPU for the renderer's
// life, plus what each ModelRenderer is playing.
//
// preload() reads every model and UI picture the world names (shown or hidden objects alike)
// whenever the active scene changes, so a soldier that appears mid-level never waits for a file. A model that cannot be
// read is reported once on standard error and its renderers draw nothing.
//
// Animation runs on the game clock (slow motion slows it, a paused game holds it). A clip switch
// cross-fades over kFadeSeconds; "hit" and "death" play once and hold their last frame, every
// other clip loops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/window/model.h"

namespace vk {

class Renderer;
class Engine;

constexpr float kFadeSeconds = 0.2f;

// What one model instance plays: the current clip and the one it is fading from.
struct ClipPlayer {
  int clip = -1;  // -1: the rest pose
  double start = 0;
  int from = -2;  // -2: no fade running
  double fromStart = 0, fadeStart = 0;

  // Switches to `clip` at `now` with a cross-fade (nothing when it already plays).
  void play(int next, double now);
  // Starts `clip` at `now` without a fade (a model just shown).
  void reset(int next, double now);
  void pose(const ModelData& m, double now, ModelPose& out, ModelPose& scratch) const;
};

bool clipLoops(const std::string& name);
// The clip's time `elapsed` seconds after it started: wrapped when it loops, else held at its end.
float clipTime(const ModelClip& clip, double elapsed);

// What a character model remembers between frames to tell a hit or a shot from the last frame's.
struct CharacterMemory {
  bool seen = false;
  float hitPoints = 0;
  int shots = 0;
  Vec3 position;
  double time = 0;
  double hitUntil = -1, fireUntil = -1, movingUntil = -1;
  double hitAt = -1;  // game clock of the latest hit
};

class ModelLibrary {
 public:
  explicit ModelLibrary(Renderer& renderer) : renderer_(renderer) {}

  struct Loaded {
    ModelData data;
    int handle = -1;
  };

  // Folders an asset path is looked up in, first match wins.
  void setRoots(std::vector<std::filesystem::path> roots) { roots_ = std::move(roots); }
  // The model at an asset path, loaded on first use; null when it cannot be read.
  const Loaded* get(const std::string& assetPath);
  // The renderer's handle of the picture (a UI image's sprite) at an asset path, loaded on
  // first use; -1 when it cannot be read (reported once).
  int picture(const std::string& assetPath);
  // Loads what the world's ModelRenderers name, once per scene change (roots from the engine's
  // scene folders: each one's parent, then the folder itself).
  void preload(Engine& engine);
  size_t loadedCount() const { return byPath_.size(); }
  double lastLoadSeconds() const { return lastLoadSeconds_; }

  struct Instance {
    ClipPlayer player;
    CharacterMemory memory;
    uint64_t lastDraw = 0;
    ModelPose pose, scratch;
    std::vector<Mat4> nodes;
  };
  // The state of one ModelRenderer (by its id); `fresh` says it was not drawn the frame before.
  Instance& instance(uint64_t key, bool& fresh);
  // Call once a drawn frame; instances not drawn for a while are dropped.
  void beginDraw();

 private:
  struct Read;  // one asset file's contents, read without the renderer
  static void readAll(std::vector<Read>& reads);
  void install(Read& read);
  Renderer& renderer_;
  std::vector<std::filesystem::path> roots_;
  std::filesystem::path find(const std::string& assetPath) const;  // empty: in no root
  std::map<std::string, std::unique_ptr<Loaded>> byPath_;          // null: cannot be read
  std::map<std::string, int> pictures_;                            // -1: cannot be read
  std::unordered_map<uint64_t, Instance> instances_;
  uint64_t draw_ = 1;
  std::string preloadedFor_;
  const void* preloadedEngine_ = nullptr;
  double lastLoadSeconds_ = 0;
};

}  // namespace vk
