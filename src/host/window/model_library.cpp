#include "host/window/model_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include "host/window/png.h"
#include "host/window/renderer.h"
#include "platform/engine/engine_core.h"
#include "platform/media/model_renderer.h"
#include "platform/ui/ui.h"

namespace vk {

bool clipLoops(const std::string& name) { return name != "hit" && name != "death"; }

float clipTime(const ModelClip& clip, double elapsed) {
  if (elapsed <= 0 || clip.duration <= 0) return 0;
  if (!clipLoops(clip.name)) return float(std::min(elapsed, double(clip.duration)));
  return float(std::fmod(elapsed, double(clip.duration)));
}

void ClipPlayer::play(int next, double now) {
  if (next == clip) return;
  from = clip;
  fromStart = start;
  fadeStart = now;
  clip = next;
  start = now;
}

void ClipPlayer::reset(int next, double now) {
  clip = next;
  start = now;
  from = -2;
}

void ClipPlayer::pose(const ModelData& m, double now, ModelPose& out, ModelPose& scratch) const {
  auto sample = [&](int c, double began, ModelPose& p) {
    p = restPose(m);
    if (c >= 0 && size_t(c) < m.clips.size())
      sampleClip(m, m.clips[size_t(c)], clipTime(m.clips[size_t(c)], now - began), p);
  };
  sample(clip, start, out);
  if (from == -2) return;
  float w = float((now - fadeStart) / kFadeSeconds);
  if (w >= 1 || w < 0) return;
  sample(from, fromStart, scratch);
  ModelPose target = out;
  blendPoses(scratch, target, w, out);
}

std::filesystem::path ModelLibrary::find(const std::string& assetPath) const {
  std::filesystem::path rel(assetPath);
  if (rel.is_absolute()) return rel;
  std::error_code ec;
  for (const auto& root : roots_)
    if (std::filesystem::is_regular_file(root / rel, ec)) return root / rel;
  return {};
}

int ModelLibrary::picture(const std::string& assetPath) {
  auto it = pictures_.find(assetPath);
  if (it != pictures_.end()) return it->second;
  int handle = -1;
  std::filesystem::path found = find(assetPath);
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  std::string error;
  if (found.empty())
    std::cerr << "varnok: no picture " << assetPath << " in the assets folders\n";
  else if (!readPicture(found, rgba, w, h, error))
    std::cerr << "varnok: " << error << "\n";
  else
    handle = renderer_.addPicture(w, h, rgba.data());
  pictures_[assetPath] = handle;
  return handle;
}

const ModelLibrary::Loaded* ModelLibrary::get(const std::string& assetPath) {
  auto it = byPath_.find(assetPath);
  if (it != byPath_.end()) return it->second.get();
  std::filesystem::path found = find(assetPath);
  std::unique_ptr<Loaded> loaded;
  if (found.empty()) {
    std::cerr << "varnok: no model " << assetPath << " in the assets folders\n";
  } else {
    std::string error;
    if (auto data = loadModel(found, error)) {
      loaded = std::make_unique<Loaded>();
      loaded->data = std::move(*data);
      loaded->handle = renderer_.addModel(loaded->data);
    } else {
      std::cerr << "varnok: cannot load a model: " << error << "\n";
    }
  }
  const Loaded* result = loaded.get();
  byPath_[assetPath] = std::move(loaded);
  return result;
}

void ModelLibrary::preload(Engine& engine) {
  if (preloadedEngine_ == &engine && preloadedFor_ == engine.activeScene()) return;
  preloadedEngine_ = &engine;
  preloadedFor_ = engine.activeScene();
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::filesystem::path> roots;
  for (const auto& dir : engine.options().sceneDirs) {
    roots.push_back(dir.parent_path());
    roots.push_back(dir);
  }
  std::reverse(roots.begin(), roots.end());  // later scene folders win, as they do for scenes
  setRoots(std::move(roots));
  engine.forEachObject([&](GameObject& obj) {
    for (ComponentId id : obj.components())
      if (auto* mr = dynamic_cast<ModelRenderer*>(engine.component(id)); mr && !mr->model.empty())
        get(mr->model);
      else if (auto* im = dynamic_cast<Image*>(engine.component(id)); im && !im->sprite.empty())
        picture(im->sprite);
  });
  lastLoadSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

ModelLibrary::Instance& ModelLibrary::instance(uint64_t key, bool& fresh) {
  Instance& in = instances_[key];
  fresh = in.lastDraw + 1 != draw_;
  in.lastDraw = draw_;
  return in;
}

void ModelLibrary::beginDraw() {
  ++draw_;
  if (draw_ % 600 == 0)
    for (auto it = instances_.begin(); it != instances_.end();)
      it = it->second.lastDraw + 600 < draw_ ? instances_.erase(it) : std::next(it);
}

}  // namespace vk
