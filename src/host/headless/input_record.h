// Recording the player's input, and playing it back.
//
// A record is plain text, one input a line, each with the engine frame it reached the game in,
// so a tester can read it and trim it by hand:
//
//   # varnok input record seed=7 dt=0.016666668 network=on ads=auto
//   0 input 0 1 0 0 0 0      moveX moveZ lookX lookY fire jump, from this frame on
//   42 tap Canvas/Play       a button pressed between frames, before frame 42 ran (`tap`)
//   57 click Canvas/Play     a button pressed in frame 57's hand-off (a click or a finger in
//                            the window), after the advert network's events of that frame
//   90 call GameManager.OnPauseClick   a handler a game key called
//   130 ad rewarded close    an advert's event the player caused (the window's close box)
//   200 end                  the session ended after frame 199
//
// The player's input is taken at the same point of every frame (after the hand-off, before the
// physics step), whichever way it reached the kit's PlayerInput, and a line is written only when
// it changed. Played back with the same seed and options, a record gives the same trace.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/engine_core.h"

namespace vk {

// The recording's frame hooks; the driver installs them when it makes the engine, before any
// host's, so that the hand-off of a frame is told apart from the time between frames.
void installInputRecordHooks(Engine& e);
// Starts recording this engine's input to FILE, ending a recording already under way. Throws
// ScriptError when FILE cannot be written.
void startInputRecord(Engine& e, const std::string& path);
// Writes the `end` line and closes the file; nothing when no recording runs.
void stopInputRecord(Engine& e);
// A handler that one of the window's game keys called (pause, slow motion...).
void recordHandlerCall(Engine& e, std::string_view className, std::string_view method);

}  // namespace vk
