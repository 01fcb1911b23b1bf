/*
 * Turns asset paths into renderer handles and works out the pose an instance shows at a given
 * clock time. A load passes through find() for the file, Read::run() for the decoding and
 * install() for the hand-over to the renderer and the cache. get() and picture() do this for one
 * path; preload() does it for a scene, with readAll() spreading the decoding over threads.
 * Failures are cached like successes, so a bad path is not tried again.
 */
#include "host/window/model_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "host/window/png.h"
#include "host/window/renderer.h"
#include "platform/engine/engine_core.h"
#include "platform/media/model_renderer.h"
#include "platform/ui/ui.h"

namespace vk {

bool clipLoops(const std::string& name) { return name != "hit" && name != "death"; }

// With a duration of 2 and 5 seconds elapsed, a looping clip gives 1 and "death" gives 2. The
// first test also keeps a zero duration out of fmod.
float clipTime(const ModelClip& clip, double elapsed) {
  if (elapsed <= 0 || clip.duration <= 0) return 0;
  if (!clipLoops(clip.name)) return float(std::min(elapsed, double(clip.duration)));
  return float(std::fmod(elapsed, double(clip.duration)));
}

// The outgoing clip keeps its own start, saved before `start` is overwritten, so it goes on moving
// during the fade. A switch in mid-fade drops the older clip and fades from the latest one alone.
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
  // -1 would not do here: it is a valid clip to fade from, the rest pose.
  from = -2;
}

void ClipPlayer::pose(const ModelData& m, double now, ModelPose& out, ModelPose& scratch) const {
  auto sample = [&](int c, double began, ModelPose& p) {
    // A clip sets just the nodes it animates, so the others need their rest values first. A clip
    // number out of range leaves the whole rest pose.
    p = restPose(m);
    if (c >= 0 && size_t(c) < m.clips.size())
      sampleClip(m, m.clips[size_t(c)], clipTime(m.clips[size_t(c)], now - began), p);
  };
  sample(clip, start, out);
  if (from == -2) return;
  float w = float((now - fadeStart) / kFadeSeconds);
  // 0.05 s into the fade w is 0.25, a quarter of the new clip. `from` stays set after the fade, so
  // this test is what ends it; a clock behind fadeStart also shows the new clip alone.
  if (w >= 1 || w < 0) return;
  sample(from, fromStart, scratch);
  ModelPose target = out;
  blendPoses(scratch, target, w, out);
}

std::filesystem::path ModelLibrary::find(const std::string& assetPath) const {
  std::filesystem::path rel(assetPath);
  // An absolute path is not checked for existence, so a missing one fails later, in run(), with
  // the reader's message.
  if (rel.is_absolute()) return rel;
  std::error_code ec;
  for (const auto& root : roots_)
    if (std::filesystem::is_regular_file(root / rel, ec)) return root / rel;
  return {};
}

// What reading one asset file gives, before the renderer takes it: the work that needs no
// OpenGL context, so several run at once.
struct ModelLibrary::Read {
  std::string assetPath;
  std::filesystem::path found;
  bool picture = false;
  std::optional<ModelData> model;
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  bool ok = false;
  std::string error;

  // May run on a worker thread, so it touches this Read alone. An empty `found` leaves ok false
  // and error empty; install() reports that case itself.
  void run() {
    if (found.empty()) return;
    if (picture)
      ok = readPicture(found, rgba, width, height, error);
    else
      ok = (model = loadModel(found, error)).has_value();
  }
};

// Runs every read, on a few threads when there are several: decoding the images of a
// scene's models is most of its load.
void ModelLibrary::readAll(std::vector<Read>& reads) {
  // hardware_concurrency() may return 0, hence the max. Ten reads on eight cores get 4 workers,
  // two reads get 2.
  size_t workers = std::min<size_t>({reads.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
  if (workers <= 1) {
    for (Read& r : reads) r.run();
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic increment gives each index to one thread, so no two share a Read. `reads` must
    // not be resized until the joins below.
    for (size_t i; (i = next++) < reads.size();) reads[i].run();
  };
  std::vector<std::thread> threads;
  for (size_t k = 1; k < workers; ++k) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}

int ModelLibrary::picture(const std::string& assetPath) {
  auto it = pictures_.find(assetPath);
  if (it != pictures_.end()) return it->second;
  std::vector<Read> reads(1);
  reads[0].assetPath = assetPath;
  reads[0].picture = true;
  reads[0].found = find(assetPath);
  reads[0].run();
  install(reads[0]);
  // install() has stored an entry even on failure; without one, [] would insert 0, which is a
  // valid handle.
  return pictures_[assetPath];
}

const ModelLibrary::Loaded* ModelLibrary::get(const std::string& assetPath) {
  auto it = byPath_.find(assetPath);
  if (it != byPath_.end()) return it->second.get();
  std::vector<Read> reads(1);
  reads[0].assetPath = assetPath;
  reads[0].found = find(assetPath);
  reads[0].run();
  install(reads[0]);
  return byPath_[assetPath].get();
}

// Hands what was read to the renderer and remembers it (null or -1 when it could not be read,
// reported here, once).
void ModelLibrary::install(Read& r) {
  if (r.picture) {
    int handle = -1;
    if (r.found.empty())
      std::cerr << "varnok: no picture " << r.assetPath << " in the assets folders\n";
    else if (!r.ok)
      std::cerr << "varnok: " << r.error << "\n";
    else
      handle = renderer_.addPicture(r.width, r.height, r.rgba.data());
    pictures_[r.assetPath] = handle;
    return;
  }
  std::unique_ptr<Loaded> loaded;
  if (r.found.empty()) {
    std::cerr << "varnok: no model " << r.assetPath << " in the assets folders\n";
  } else if (!r.ok) {
    std::cerr << "varnok: cannot load a model: " << r.error << "\n";
  } else {
    loaded = std::make_unique<Loaded>();
    loaded->data = std::move(*r.model);
    loaded->handle = renderer_.addModel(loaded->data);
  }
  byPath_[r.assetPath] = std::move(loaded);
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
  // Folders a/s and b/s are listed as a, a/s, b, b/s and searched as b/s, b, a/s, a: each folder
  // comes before its own parent.
  std::reverse(roots.begin(), roots.end());  // later scene folders win, as they do for scenes
  setRoots(std::move(roots));
  // Each file not read yet, once, in the order the scene names them.
  std::vector<Read> reads;
  std::set<std::pair<bool, std::string>> wanted;
  auto want = [&](const std::string& path, bool picture) {
    // The kind is part of the key because models and pictures have separate caches.
    if ((picture ? pictures_.count(path) : byPath_.count(path)) || !wanted.insert({picture, path}).second) return;
    Read r;
    r.assetPath = path;
    r.picture = picture;
    r.found = find(path);
    reads.push_back(std::move(r));
  };
  engine.forEachObject([&](GameObject& obj) {
    for (ComponentId id : obj.components())
      if (auto* mr = dynamic_cast<ModelRenderer*>(engine.component(id)); mr && !mr->model.empty())
        want(mr->model, false);
      else if (auto* im = dynamic_cast<Image*>(engine.component(id)); im && !im->sprite.empty())
        want(im->sprite, true);
  });
  readAll(reads);
  // Installing waits until the threads have joined, since the renderer needs the OpenGL context
  // and the maps have no lock.
  for (Read& r : reads) install(r);
  lastLoadSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

ModelLibrary::Instance& ModelLibrary::instance(uint64_t key, bool& fresh) {
  Instance& in = instances_[key];
  // A new entry has lastDraw 0, which counts as fresh once beginDraw() has raised draw_ to 2. Ask
  // once per key and frame: a second call in the same frame would report fresh again.
  fresh = in.lastDraw + 1 != draw_;
  in.lastDraw = draw_;
  return in;
}

void ModelLibrary::beginDraw() {
  ++draw_;
  // At draw 1200 an instance last drawn at 599 goes and one drawn at 600 stays. Erasing ends
  // references that instance() gave out for those keys.
  if (draw_ % 600 == 0)
    for (auto it = instances_.begin(); it != instances_.end();)
      it = it->second.lastDraw + 600 < draw_ ? instances_.erase(it) : std::next(it);
}

}  // namespace vk
