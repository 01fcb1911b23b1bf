#include "host/window/effects_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/media/effects.h"

namespace vk {
namespace {

// Lifetimes, seconds of the game clock.
constexpr double kFlashSeconds = 0.06;
constexpr double kPuffSeconds = 0.45, kBodyPuffSeconds = 0.3, kMarkSeconds = 3.5;
constexpr double kMarkerSeconds = 0.3;
constexpr double kHurtSeconds = 0.9;
constexpr double kFallSeconds = 0.9;
constexpr float kPlayerTracerSpeed = 260, kFoeTracerSpeed = 150;  // metres a second
constexpr float kStreak = 3;                                      // metres of a tracer's streak

struct ViewState {
  ComponentId player;
  double diedAt = -1;
};

ViewState& viewState(Engine& e) {
  if (ViewState* s = e.service<ViewState>()) return *s;
  return e.installService(std::make_shared<ViewState>());
}

// World points to window pixels, with their depth before the camera.
struct Projector {
  ViewCamera cam;
  float w, h, focal;
  Projector(const ViewCamera& c, int width, int height)
      : cam(c),
        w(float(width)),
        h(float(height)),
        focal(float(height) / 2 / std::tan(std::clamp(c.fovY, 1.0f, 179.0f) * kDegToRad / 2)) {}
  std::optional<Vec3> operator()(Vec3 p) const {
    Vec3 d = cam.rotation.conjugate().rotate(p - cam.position);
    if (d.z < cam.nearZ) return std::nullopt;
    return Vec3{w / 2 + d.x / d.z * focal, h / 2 - d.y / d.z * focal, d.z};
  }
};

// A glow at a world point: a soft halo and a hot core, in a layer at its own depth so that
// nearer things hide it; `lead` points along the flame in the world.
void glow(Renderer& r, const Projector& p, Vec3 at, Vec3 lead, float radius, float minPixels, float alpha,
          float nearer) {
  auto s = p(at);
  if (!s) return;
  float px = std::max(minPixels, radius * p.focal / s->z);
  r.beginLayer(std::max(p.cam.nearZ + 0.001f, s->z - nearer));
  r.fillCircle(s->x, s->y, px, {1, 0.6f, 0.15f, 0.2f * alpha});
  if (auto tip = p(at + lead * radius * 2.4f)) {
    // The flame: blobs thinning out along the barrel, so it reads as a burst from the muzzle.
    float dx = tip->x - s->x, dy = tip->y - s->y;
    for (int i = 1; i <= 4; ++i)
      r.fillCircle(s->x + dx * float(i) / 4, s->y + dy * float(i) / 4, px * (0.55f - 0.1f * float(i)),
                   {1, 0.8f, 0.35f, 0.85f * alpha});
  }
  r.fillCircle(s->x, s->y, px * 0.42f, {1, 0.97f, 0.82f, alpha});
}

void tracer(Renderer& r, const Effect& e, Vec3 from, double age) {
  Vec3 path = e.to - from;
  float len = length(path);
  if (len < 1e-3f) return;
  Vec3 u = path / len;
  float head = float(age) * (e.player ? kPlayerTracerSpeed : kFoeTracerSpeed);
  if (head - kStreak > len) return;
  Vec3 a = from + u * std::max(0.0f, head - kStreak), b = from + u * std::min(len, head);
  if (distance(a, b) < 1e-3f) return;
  Vec3 side = normalize(cross(u, Vec3::up())) * 0.008f, up = Vec3::up() * 0.008f;
  Rgba hot{1, 0.92f, 0.6f, 1};
  r.drawLine(a, b, hot);
  r.drawLine(a + side, b + side, hot);
  r.drawLine(a + up, b + up, hot);
}

void impact(Renderer& r, const Effect& e, double age) {
  Vec3 n = length(e.dir) > 0 ? normalize(e.dir) : Vec3::up();
  if (e.body) {
    if (age > kBodyPuffSeconds) return;
    float t = float(age / kBodyPuffSeconds);
    float size = 0.06f + 0.26f * std::sqrt(t);
    r.drawShape(Shape::Sphere, trsMatrix(e.at + n * (0.08f * t), {}, {size, size, size}),
                {0.62f, 0.04f, 0.04f, 0.8f * (1 - t)});
    return;
  }
  if (age < kMarkSeconds) {
    float fade = std::clamp(float((kMarkSeconds - age) / 0.8), 0.0f, 1.0f);
    r.drawShape(Shape::Box, trsMatrix(e.at + n * 0.004f, lookRotation(n), {0.07f, 0.07f, 0.004f}),
                {0.09f, 0.085f, 0.08f, 0.9f * fade});
  }
  if (age < kPuffSeconds) {
    float t = float(age / kPuffSeconds);
    float size = 0.05f + 0.4f * std::sqrt(t);
    r.drawShape(Shape::Sphere, trsMatrix(e.at + n * (0.05f + 0.15f * t), {}, {size, size, size}),
                {0.78f, 0.74f, 0.66f, 0.6f * (1 - t)});
  }
}

// The screen's edge glows and an even tint under them. A glow lies along one edge of the screen
// (0 top, 1 right, 2 bottom, 3 left), `depth` pixels deep: 35 % of its colour's alpha at the
// edge, fading as the square of the way to go, followed in four even pieces (18 flat bands cost
// the software renderer a third more for their many edges, and showed as steps).
//
// Drawn one over another, a fire fight's glows and tint covered the screen nearly three times,
// blending every pixel each time at the end of the frame. Instead each edge's glows are
// composed, in the order given, into one set of gradients (exact at every piece's ends; in
// between the composition of even gradients is not quite even, by a small fraction of a display
// step), the tint composed into them where they lie over it, and the tint drawn by itself only
// in the middle, where no glow reaches: about one screen in all. Where two edges meet in a
// corner, one edge's glows all lie over the other's, where before they alternated glow by glow.
class EdgeGlows {
 public:
  void tint(Rgba c) { tint_ = c; }
  void add(int side, float depth, Rgba c) {
    if (depth > 0 && c.a > 0) sides_[side].push_back({depth, c});
  }
  void rim(float depth, Rgba c) {
    for (int s = 0; s < 4; ++s) add(s, depth, c);
  }

  void draw(Renderer& r, float w, float h) const {
    float deep[4] = {};
    for (int s = 0; s < 4; ++s)
      for (const Glow& g : sides_[s]) deep[s] = std::max(deep[s], g.depth);
    bool tinted = tint_.a > 0;
    // Glows deep enough to meet across the screen: the tint by itself, under everything.
    if (tinted && (deep[0] + deep[2] > h || deep[1] + deep[3] > w)) {
      r.fillRect({0, 0, w, h}, tint_);
      tinted = false;
    }
    float top = deep[0], bottom = h - deep[2];
    for (int s = 0; s < 4; ++s) {
      if (sides_[s].empty()) continue;
      std::vector<float> at;  // distances from the edge where a glow's piece begins or ends
      for (const Glow& g : sides_[s])
        for (int i = 0; i <= kPieces; ++i) at.push_back(g.depth * float(i) / kPieces);
      std::sort(at.begin(), at.end());
      at.erase(std::unique(at.begin(), at.end()), at.end());
      // The left and right edges run the screen's height: over the tint where the top and
      // bottom edges do not lie, below them, where those already hold it.
      struct Span {
        float from, to;
        bool tint;
      };
      std::vector<Span> spans;
      if (s == 0 || s == 2)
        spans.push_back({0, w, tinted});
      else if (!tinted)
        spans.push_back({0, h, false});
      else
        spans = {{0, top, false}, {top, bottom, true}, {bottom, h, false}};
      for (const Span& span : spans) {
        if (span.to <= span.from) continue;
        for (size_t k = 0; k + 1 < at.size(); ++k) {
          Rgba outer = compose(s, at[k], span.tint, false), inner = compose(s, at[k + 1], span.tint, true);
          float d = at[k + 1] - at[k], len = span.to - span.from;
          switch (s) {
            case 0:
              r.fillGradient({span.from, at[k], len, d}, outer, inner, false);
              break;
            case 1:
              r.fillGradient({w - at[k + 1], span.from, d, len}, inner, outer, true);
              break;
            case 2:
              r.fillGradient({span.from, h - at[k + 1], len, d}, inner, outer, false);
              break;
            default:
              r.fillGradient({at[k], span.from, d, len}, outer, inner, true);
              break;
          }
        }
      }
    }
    if (tinted && deep[3] < w - deep[1] && top < bottom)
      r.fillRect({deep[3], top, w - deep[1] - deep[3], bottom - top}, tint_);
  }

 private:
  static constexpr int kPieces = 4;
  struct Glow {
    float depth;
    Rgba color;
  };

  // A glow's alpha `t` pixels from its edge, even along each piece; `inside` takes a piece's
  // inner end at the glow's own depth (the glow stops there).
  static float alphaOf(const Glow& g, float t, bool inside) {
    if (t > g.depth || (t == g.depth && !inside)) return 0;
    auto curve = [&](float f) {  // f: 0 at the edge, 1 at `depth`
      float k = std::max(0.0f, 1 - f + 1.0f / 36);
      return std::min(1.0f, std::min(1.0f, k * k) * 0.35f * g.color.a);
    };
    float f = t / g.depth * kPieces;
    float i = std::min(std::floor(f), float(kPieces - 1));
    float a0 = curve(i / kPieces), a1 = curve((i + 1) / kPieces);
    return a0 + (a1 - a0) * (f - i);
  }

  // What the tint (if `tint`) and the side's glows, laid over one another in order, come to
  // `t` pixels from the edge: one colour and alpha that blended once leave the same pixel.
  Rgba compose(int side, float t, bool tint, bool inside) const {
    float a = 0, r = 0, g = 0, b = 0;  // alpha and premultiplied colour so far
    auto over = [&](Rgba c, float alpha) {
      r = c.r * alpha + r * (1 - alpha);
      g = c.g * alpha + g * (1 - alpha);
      b = c.b * alpha + b * (1 - alpha);
      a = alpha + a * (1 - alpha);
    };
    if (tint) over(tint_, tint_.a);
    for (const Glow& glow : sides_[side]) over(glow.color, alphaOf(glow, t, inside));
    if (a <= 0) return {0, 0, 0, 0};
    return {r / a, g / a, b / a, a};
  }

  Rgba tint_{0, 0, 0, 0};
  std::vector<Glow> sides_[4];
};

void hitMarker(Renderer& r, float cx, float cy, float scale, const Effect& e, double age) {
  float t = float(age / kMarkerSeconds);
  bool big = e.strong || e.kill;
  Rgba c = big ? Rgba{1, 0.22f, 0.15f, 1 - t * t} : Rgba{1, 1, 1, 1 - t * t};
  float inner = (big ? 9 : 8) * scale, outer = (big ? 22 : 16) * scale, dot = (big ? 3.5f : 2.5f) * scale;
  for (int arm = 0; arm < 4; ++arm) {
    float sx = arm % 2 ? 1.0f : -1.0f, sy = arm / 2 ? 1.0f : -1.0f;
    for (float d = inner; d <= outer; d += dot * 0.6f)
      r.fillRect({cx + sx * d * 0.7071f - dot / 2, cy + sy * d * 0.7071f - dot / 2, dot, dot}, c);
  }
}

}  // namespace

DeathView deathView(Engine& engine, const Transform& camera) {
  DeathView v{camera.position(), camera.rotation(), false};
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!p || !isPartOf(&camera.gameObject(), p->gameObject())) return v;
  ViewState& s = viewState(engine);
  if (!p->dead) {
    s.diedAt = -1;
    return v;
  }
  double now = engine.gameTime();
  if (s.diedAt < 0 || s.player != p->id()) {
    s.diedAt = now;
    s.player = p->id();
  }
  float t = std::clamp(float((now - s.diedAt) / kFallSeconds), 0.0f, 1.0f);
  float fall = t * t;                            // the knees give, then the body drops
  float roll = 1 - (1 - t) * (1 - t) * (1 - t);  // and rolls on to its side
  float eye = camera.position().y - p->transform().position().y;
  v.position = camera.position() - Vec3{0, std::max(0.0f, eye - 0.25f) * fall, 0};
  v.rotation = camera.rotation() * fromEuler({-15 * roll, 0, 65 * roll});
  v.hideViewModel = true;
  return v;
}

void drawEffects(Engine& engine, Renderer& r, const ViewCamera& camera, int width, int height,
                 const MuzzleLookup& muzzleOf) {
  Projector project(camera, width, height);
  double now = engine.gameTime();
  const Effect* marker = nullptr;
  std::vector<const Effect*> hurts;
  if (EffectLog* log = engine.service<EffectLog>()) {
    log->prune(now);
    for (const Effect& e : log->events()) {
      double age = now - e.time;
      switch (e.kind) {
        case EffectKind::MuzzleFlash:
          if (age < kFlashSeconds) {
            Vec3 at = muzzleOf(e.source).value_or(e.at);
            float fade = 1 - float(age / kFlashSeconds);
            if (e.player)
              glow(r, project, at, e.dir, 0.045f, 8, fade, 0.15f);
            else
              glow(r, project, at, e.dir, 0.16f, 5, fade, 0.1f);
          }
          break;
        case EffectKind::Tracer:
          tracer(r, e, muzzleOf(e.source).value_or(e.at), age);
          break;
        case EffectKind::Impact:
          impact(r, e, age);
          if (!e.body && age < kFlashSeconds)
            glow(r, project, e.at, e.dir, 0.05f, 3, 1 - float(age / kFlashSeconds), 0.05f);
          break;
        case EffectKind::HitMarker:
          if (age < kMarkerSeconds) marker = &e;
          break;
        case EffectKind::PlayerHit:
          if (age < kHurtSeconds) hurts.push_back(&e);
          break;
      }
    }
  }

  r.beginLayer();
  float w = float(width), h = float(height);
  UiScale ui = UiScale::forWindow(width, height);
  float depth = 150 * ui.scale;

  // Slow motion: a cool tint at the edges for as long as it lasts.
  EdgeGlows glows;
  float scale = engine.timeScale();
  if (scale > 0 && scale < 1) {
    glows.tint({0.35f, 0.5f, 0.75f, 0.07f});
    glows.rim(depth * 1.3f, {0.25f, 0.45f, 0.85f, 1});
  }

  FpsPlayer* p = FpsPlayer::instance.get();
  bool alive = p && !p->dead && p->gameObject().activeInHierarchy();
  // Low health: a red rim that beats with the heartbeat, deeper the lower the health.
  if (alive && p->maxHitPoints > 0 && p->hitPoints < p->maxHitPoints * 0.3f) {
    float low = 1 - std::clamp(p->hitPoints / (p->maxHitPoints * 0.3f), 0.0f, 1.0f);
    float beat = 0.5f + 0.5f * std::sin(float(now) * 2 * kPi * 1.1f);
    glows.rim(depth * (0.8f + 0.4f * low), {0.75f, 0.02f, 0.02f, 0.55f + 0.3f * low + 0.25f * beat});
  }

  // Each hit on the player: a red edge on the side the shot came from.
  if (p) {
    Vec3 fwd = camera.rotation.rotate(Vec3::forward()), right = camera.rotation.rotate(Vec3::right());
    for (const Effect* e : hurts) {
      Vec3 d = e->at - camera.position;
      float a = std::atan2(dot(d, right), dot(d, fwd));
      float fade = 1 - float((now - e->time) / kHurtSeconds);
      float weights[4] = {std::max(0.0f, std::cos(a)), std::max(0.0f, std::sin(a)), std::max(0.0f, -std::cos(a)),
                          std::max(0.0f, -std::sin(a))};
      for (int s = 0; s < 4; ++s)
        if (weights[s] > 0.05f) glows.add(s, depth * 1.2f, {0.9f, 0.05f, 0.03f, 2.2f * fade * weights[s]});
    }
  }
  glows.draw(r, w, h);

  if (marker && alive) hitMarker(r, w / 2, h / 2, ui.scale, *marker, now - marker->time);
}

}  // namespace vk
