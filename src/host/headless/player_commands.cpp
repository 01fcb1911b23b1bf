// Driver commands about where things stand and what the player does with the controls:
//
//   hold KEY SECONDS                   the player holds an action (forward, back, left, right,
//                                      jump, fire, pause, slowmo) or a key bound to one, frames
//                                      running; headless through the kit's PlayerInput
//   expect position PATH X Y Z [TOL]   world position within TOL (default 0.01) on every axis
//   expect rotation PATH X Y Z [TOL]   Euler degrees within TOL (default 0.5), modulo 360
//   show position|rotation PATH, show field REF (show rect is with the finger commands)
//                                      one line on standard output
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "host/headless/command_lists.h"
#include "platform/fps_kit/player_input.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

double numberArg(const Word& w, const char* what, double lo, double hi) {
  char* end = nullptr;
  double d = std::strtod(w.text.c_str(), &end);
  if (w.text.empty() || *end || !std::isfinite(d))
    throw ScriptError(std::string("expected a number for ") + what + ", got \"" + w.text + "\"");
  if (d < lo || d > hi)
    throw ScriptError(std::string(what) + " must lie between " + formatFloat(lo) + " and " + formatFloat(hi) +
                      ", got " + w.text);
  return d;
}

GameObject& objectArg(DriverContext& ctx, const Word& w) { return ctx.objectAt(w.text); }

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string triple(Vec3 v) {
  auto r = [](float x) { return formatFloat(std::round(double(x) * 1000) / 1000 + 0.0); };
  return r(v.x) + " " + r(v.y) + " " + r(v.z);
}

// A no-argument handler on the live component of a class, as the key bound to it calls it.
void callHandler(DriverContext& ctx, const std::string& className, const std::string& method) {
  const ClassInfo* cls = findClass(className);
  int m = cls ? cls->methodIndex(method) : -1;
  Component* c = cls ? liveComponentOf(*cls) : nullptr;
  if (m < 0 || !c) throw ScriptError("hold: there is no live " + className + " with " + method);
  ctx.engine.runHandler(className.c_str(), [&] { cls->methods[size_t(m)].call(c, CallArg{}); });
}

// The action a word names: an action's own name, or a key of the default bindings.
std::string actionOf(const std::string& word) {
  static const std::pair<const char*, const char*> keys[] = {
      {"w", "forward"},   {"up", "forward"}, {"s", "back"},       {"down", "back"}, {"a", "left"},  {"d", "right"},
      {"right", "right"}, {"space", "jump"}, {"escape", "pause"}, {"f", "fire"},    {"q", "slowmo"}};
  std::string k = lower(word);
  for (const char* a : {"forward", "back", "left", "right", "jump", "fire", "pause", "slowmo"})
    if (k == a) return k;
  for (auto [key, action] : keys)
    if (k == key) return action;
  return {};
}

void hold(DriverContext& ctx, const std::vector<Word>& w) {
  std::string action = actionOf(w[1].text);
  if (action.empty())
    throw ScriptError("hold: \"" + w[1].text +
                      "\" names no action (forward, back, left, right, jump, fire, pause, slowmo) nor a key bound to "
                      "one; other keys need the window: run the script with `varnok play --script FILE`");
  double seconds = numberArg(w[2], "SECONDS", 0, 86400);
  uint64_t frames = uint64_t(std::ceil(seconds / ctx.engine.options().dt - 1e-6));
  PlayerInput& in = playerInput();
  const PlayerInput before = in;
  const GameNames::Level& level = ctx.driver.options().names.level;
  if (action == "forward") in.moveZ = std::clamp(in.moveZ + 1, -1.0f, 1.0f);
  if (action == "back") in.moveZ = std::clamp(in.moveZ - 1, -1.0f, 1.0f);
  if (action == "right") in.moveX = std::clamp(in.moveX + 1, -1.0f, 1.0f);
  if (action == "left") in.moveX = std::clamp(in.moveX - 1, -1.0f, 1.0f);
  if (action == "jump") in.jumpPressed = true;
  if (action == "fire") in.fire = true;
  if (action == "pause") callHandler(ctx, level.controller, level.pause);
  if (action == "slowmo") callHandler(ctx, "SlowMotion", "play");
  ctx.runFrames(frames);
  PlayerInput& now = playerInput();  // let go: what was held before the key stays held
  now.moveX = before.moveX;
  now.moveZ = before.moveZ;
  now.fire = before.fire;
}

bool near(float a, float b, float tol) { return std::abs(a - b) <= tol; }
bool nearAngle(float a, float b, float tol) {
  float d = std::fmod(std::abs(a - b), 360.0f);
  return std::min(d, 360 - d) <= tol;
}

void expectVector(DriverContext& ctx, const std::vector<Word>& w, bool rotation) {
  GameObject& o = objectArg(ctx, w[1]);
  Vec3 want{float(numberArg(w[2], "X", -1e7, 1e7)), float(numberArg(w[3], "Y", -1e7, 1e7)),
            float(numberArg(w[4], "Z", -1e7, 1e7))};
  float tol = w.size() > 5 ? float(numberArg(w[5], "TOL", 0, 1e7)) : rotation ? 0.5f : 0.01f;
  Vec3 got = rotation ? o.transform().eulerAngles() : o.transform().position();
  auto same = [&](float a, float b) { return rotation ? nearAngle(a, b, tol) : near(a, b, tol); };
  if (!same(got.x, want.x) || !same(got.y, want.y) || !same(got.z, want.z))
    throw ExpectationFailed(w[1].text + (rotation ? " is turned to " : " stands at ") + triple(got) + ", expected " +
                            w[2].text + " " + w[3].text + " " + w[4].text + " within " + formatFloat(tol));
}

void show(DriverContext& ctx, const std::vector<Word>& w) {
  const std::string& what = w[1].text;
  std::string line;
  if (what == "position" || what == "rotation") {
    GameObject& o = objectArg(ctx, w[2]);
    line = triple(what == "position" ? o.transform().position() : o.transform().eulerAngles());
  } else if (what == "field") {
    FieldRef r = resolveFieldRef(w[2].text);
    if (r.index) {
      if (!r.field->printAt || *r.index >= r.field->size(r.component))
        throw ScriptError(w[2].text + ": no such array element");
      line = r.field->printAt(r.component, *r.index);
    } else {
      line = r.field->print(r.component);
    }
  } else {
    ctx.usageError();
  }
  std::cout << line << std::endl;
}

}  // namespace

std::vector<DriverCommandSpec> playerCommands() {
  return {{"hold", "hold KEY SECONDS",
           "the player holds an action (forward, back, left, right, jump, fire, pause, slowmo) or its key, frames "
           "running",
           2, 2, hold},
          {"expect position", "expect position PATH X Y Z [TOL]",
           "the object's world position is within TOL (default 0.01) of X Y Z on every axis", 4, 5,
           [](DriverContext& ctx, const std::vector<Word>& w) {
             expectVector(ctx, std::vector<Word>(w.begin() + 1, w.end()), false);
           }},
          {"expect rotation", "expect rotation PATH X Y Z [TOL]",
           "its Euler angles in degrees are within TOL (default 0.5), modulo 360", 4, 5,
           [](DriverContext& ctx, const std::vector<Word>& w) {
             expectVector(ctx, std::vector<Word>(w.begin() + 1, w.end()), true);
           }},
          {"show position", "show position PATH", "print the object's world position: X Y Z", 1, 1, show},
          {"show rotation", "show rotation PATH", "print the object's Euler angles in degrees: X Y Z", 1, 1, show},
          {"show field", "show field REF", "print the field's value as `expect field` reads it", 1, 1, show}};
}

}  // namespace vk
