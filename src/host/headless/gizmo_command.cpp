// The driver's `gizmos` command: collects the debug drawing of the current frame, as the window
// build does when its debug key is on, and prints what was recorded to standard output, one line
// a shape:
//   box solid|wire center (X, Y, Z) axes (..) (..) (..) color (R, G, B) alpha A
//   line (X, Y, Z) (X, Y, Z) color (R, G, B)
// Headless runs draw nothing, so this is how a session sees the gizmos. With --trace-gizmos the
// same lines go to the trace every frame, as `gizmo box ...` and `gizmo line ...`.
#include <iostream>
#include <string>
#include <vector>

#include "host/headless/command_lists.h"
#include "platform/media/debug_draw.h"

namespace vk {
namespace {

std::string vec(Vec3 v) { return FieldCodec<Vec3>::print(v); }

std::vector<std::string> shapeLines(Engine& e) {
  DebugDraw d;
  collectDebugDraw(e, d);
  std::vector<std::string> out;
  for (const DebugDraw::Box& b : d.boxes())
    out.push_back("box " + std::string(b.solid ? "solid" : "wire") + " center " + vec(b.center) + " axes " +
                  vec(b.halfX) + " " + vec(b.halfY) + " " + vec(b.halfZ) + " color " + vec(b.color) + " alpha " +
                  formatFloat(b.alpha));
  for (const DebugDraw::Line& l : d.lines())
    out.push_back("line " + vec(l.a) + " " + vec(l.b) + " color " + vec(l.color));
  return out;
}

void gizmos(DriverContext& ctx, const std::vector<Word>&) {
  for (const std::string& l : shapeLines(ctx.engine)) std::cout << l << "\n";
  std::cout.flush();
}

}  // namespace

void installGizmoTrace(Engine& e) {
  e.addPhaseHook(Phase::Draw, [&e] {
    for (const std::string& l : shapeLines(e)) e.traceLine("gizmo", l);
  });
}

std::vector<DriverCommandSpec> gizmoCommands() {
  return {{"gizmos", "gizmos", "print the debug drawing of the current frame, one shape a line", 0, 0, gizmos}};
}

}  // namespace vk
