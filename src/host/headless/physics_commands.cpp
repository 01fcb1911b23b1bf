// Driver commands for physics, so that session scripts can see what the physics world sees:
//
//   ray X Y Z DX DY DZ LENGTH [MASK]   casts a ray as game code does (MASK defaults to every
//                                      layer) and traces `physics.ray PATH collider=PATH
//                                      distance=D` with the hit transform's object, or
//                                      `physics.ray none`
//   contacts on|off                    traces every contact start and end from then on
#include <cmath>
#include <cstdlib>

#include "host/headless/command_lists.h"
#include "host/headless/script_numbers.h"
#include "platform/physics/physics.h"

namespace vk {
namespace {

float numberWord(const Word& w, const char* what) { return parseFiniteFloat(w, what); }

uint32_t maskWord(const Word& w) {
  try {
    return uint32_t(parseInteger(w, "MASK", INT32_MIN, int64_t(UINT32_MAX)));
  } catch (const ScriptError&) {
    throw ScriptError("expected a layer mask (a 32-bit integer) for MASK");
  }
}

void ray(DriverContext& ctx, const std::vector<Word>& w) {
  Vec3 origin{numberWord(w[1], "X"), numberWord(w[2], "Y"), numberWord(w[3], "Z")};
  Vec3 dir{numberWord(w[4], "DX"), numberWord(w[5], "DY"), numberWord(w[6], "DZ")};
  float length = numberWord(w[7], "LENGTH");
  uint32_t mask = w.size() == 9 ? maskWord(w[8]) : ~0u;
  auto hit = raycast(origin, dir, length, mask);
  if (!hit) return ctx.engine.traceLine("physics.ray", "none");
  ctx.engine.traceLine("physics.ray", objectPathOf(hit->transform.object().id()) +
                                          " collider=" + objectPathOf(hit->collider->object().id()) +
                                          " distance=" + formatFloat(std::round(hit->distance * 1000) / 1000));
}

void contacts(DriverContext& ctx, const std::vector<Word>& w) {
  if (w[1].text != "on" && w[1].text != "off") ctx.usageError();
  setTraceContacts(w[1].text == "on");
}

}  // namespace

std::vector<DriverCommandSpec> physicsCommands() {
  return {{"ray", "ray X Y Z DX DY DZ LENGTH [MASK]", "cast a ray as game code does and trace what it hits", 7, 8, ray},
          {"contacts", "contacts on|off", "trace every contact start and end from now on", 1, 1, contacts}};
}

}  // namespace vk
