// The ray that auto-fire and the look detector cast along the camera's view. It starts as far in
// front of the camera as the player's reference point (0.8 up from the player's feet) is from
// the camera, so the player's own body and anything nearer than that is never tested; it runs
// `range` further along the view and tests the layers of `mask`. Only the first hit counts, and
// what it reports is the hit transform's object (the rigid body's, else the collider's).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/object.h"
#include "platform/fps_kit/hit_ray.h"

// The transform of the engine's main camera (vk::mainCamera), absent when there is none. The
// player's components take it at their own creation, before the camera below them has joined.
vk::TransformRef sceneMainCamera();

std::optional<vk::HitRay> castViewRay(const vk::Transform& camera, const vk::Transform& player, float range,
                                      uint32_t mask);
