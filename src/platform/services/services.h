// The engine's services, installed into one engine by one function in one written order.
//
// The engine core knows none of them: a host (the headless driver, the window host) or a test
// makes an Engine and then calls installServices on it. Nothing installs itself from a static
// initialiser, so which services an engine has, and the order of the phase hooks they add, never
// depend on which object files reached the link or in what order.
//
// The order, and why:
//   1. preferences: with a data directory, the durable store there replaces the engine's table
//      in memory (its problems trace as `error` lines before anything else can read a key);
//      without one the table stays in memory, as in unit tests. The store hears the real clock
//      at the hand-off phase, first of all: writes refresh its backup at most every 30 s, on a
//      worker thread, whose problems come back there as `error` lines
//   2. physics: the world and its fixed steps at the physics phase
//   3. analytics: events logged to the data directory when there is one, else traced only
//   4. ad network: the simulated network in the engine's --ads mode, pumped at the hand-off
//      phase (before any hand-off a host adds later, such as the window's input)
//   5. Android bridge: the share sheet and store pages, with the window's clipboard when the
//      engine is not headless
#pragma once

namespace vk {

class Engine;

// Installs every service above into `engine`, once; a second call throws std::logic_error.
void installServices(Engine& engine);

}  // namespace vk
