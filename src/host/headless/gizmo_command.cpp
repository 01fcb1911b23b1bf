// The driver's `gizmos` command: collects the debug drawing of the current frame, as the window
// build does when its debug key is on, and prints what was recorded to standard output, one line
// a shape:
//   box solid|wire center (X, Y, Z) axes (..) (..) (..) color (R, G, B) alpha A
//   line (X, Y, Z) (X, Y, Z) color (R, G, B)
// Headless runs draw nothing, so this is how a session sees the gizmos.
#include <iostream>

#include "host/headless/command_lists.h"
#include "platform/media/debug_draw.h"

namespace vk {
namespace {

std::string vec(Vec3 v) { return FieldCodec<Vec3>::print(v); }

void gizmos(DriverContext& ctx, const std::vector<Word>&) {
  DebugDraw d;
  collectDebugDraw(ctx.engine, d);
  for (const DebugDraw::Box& b : d.boxes())
    std::cout << "box " << (b.solid ? "solid" : "wire") << " center " << vec(b.center) << " axes " << vec(b.halfX)
              << " " << vec(b.halfY) << " " << vec(b.halfZ) << " color " << vec(b.color) << " alpha "
              << formatFloat(b.alpha) << "\n";
  for (const DebugDraw::Line& l : d.lines())
    std::cout << "line " << vec(l.a) << " " << vec(l.b) << " color " << vec(l.color) << "\n";
  std::cout.flush();
}

}  // namespace

std::vector<DriverCommandSpec> gizmoCommands() {
  return {{"gizmos", "gizmos", "print the debug drawing of the current frame, one shape a line", 0, 0, gizmos}};
}

}  // namespace vk
