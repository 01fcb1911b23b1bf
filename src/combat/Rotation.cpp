/*
 * The turn is scaled by frame time: at speed 20, a 0.05 s frame adds 1 degree.
 */
#include "combat/Rotation.h"

void Rotation::onStart() { vk::setTimeScale(1); }

void Rotation::onUpdate() { transform().rotateLocal({0, vk::deltaTime() * float(_rotationSpeed), 0}); }

void Rotation::describe(vk::ClassBuilder<Rotation>& c) { c.field("_rotationSpeed", &Rotation::_rotationSpeed); }

VK_REGISTER_COMPONENT(Rotation)
