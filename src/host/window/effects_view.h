// How the combat effects look (platform/media/effects.h), and the screen's other combat cues:
//
//   in the world  muzzle flashes (a glow on the gun model's "Muzzle" node when the gun is drawn),
//                 tracers (a short bright streak flying from the muzzle to where the shot ended),
//                 impacts (a dust puff and a dark mark that stays a few seconds on a surface, a
//                 red puff on a body)
//   on the screen the hit marker (white; larger and red for a head shot or a kill), a red edge on
//                 the side the player was shot from, a pulsing red rim while the player's health
//                 is low, a cool tint at the edges while the game runs in slow motion
//   the view      the player's death: the view sinks to the floor and rolls over, and the gun in
//                 view is dropped (not drawn)
//
// Lifetimes run on the game clock, so slow motion stretches them. The events come from the
// engine's EffectLog and are read, never written; a window-side state (an engine service of its
// own) remembers what the screen needs between frames.
#pragma once

#include <functional>
#include <optional>

#include "host/window/renderer.h"
#include "host/window/scene_view.h"
#include "platform/engine/engine_core.h"

namespace vk {

// Where the gun of `source` (the object or one below it with a drawn model) has its muzzle this
// frame; none when no such model was drawn.
using MuzzleLookup = std::function<std::optional<Vec3>(ObjectId source)>;

// The view of a dead player: the camera's placement after the fall, and whether the objects
// under the camera (the gun in view) are left out. Unchanged while the player lives.
struct DeathView {
  Vec3 position;
  Quat rotation;
  bool hideViewModel = false;
};
DeathView deathView(Engine& engine, const Transform& camera);

// The world effects (flashes, tracers, impacts), queued with the frame's 3D drawing and in 2D
// layers at their depth; then the screen cues in one overlay layer. `camera` is the view as drawn.
void drawEffects(Engine& engine, Renderer& r, const ViewCamera& camera, int width, int height,
                 const MuzzleLookup& muzzleOf);

}  // namespace vk
