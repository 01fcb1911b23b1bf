/*
 * Turns the engine's active objects into one queued frame for the renderer and returns the view
 * that pointer positions are later tested against. The entry point settles the camera and the list
 * of ducking bodies first, then walks the objects once, drawing shapes, colliders and models while
 * it gathers the canvases. Effects follow that walk because they look up muzzle nodes in the
 * models it drew. Debug shapes come next, then the canvases in sorting order and the caller's
 * overlay, and only then is the frame ended. Animation state is kept between frames in the
 * renderer's model library, while the lists built here last for one call.
 */
#include "host/window/scene_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "host/window/character_clips.h"
#include "host/window/effects_view.h"
#include "host/window/model_library.h"
#include "platform/fps_kit/weapon.h"
#include "platform/media/debug_draw.h"
#include "platform/media/model_renderer.h"
#include "platform/media/shape_renderer.h"
#include "platform/physics/physics.h"
#include "platform/tactical_ai/animator.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

constexpr float kDuckHeight = 0.6f;        // share of its height a ducking character keeps
constexpr double kHitFlashSeconds = 0.12;  // a character flashes this long when it is hit

Rgba rgba(Vec3 c, float a = 1) { return {c.x, c.y, c.z, a}; }

Shape shapeOf(PrimitiveShape k) {
  switch (k) {
    case PrimitiveShape::Box:
      return Shape::Box;
    case PrimitiveShape::Sphere:
      return Shape::Sphere;
    case PrimitiveShape::Capsule:
      return Shape::Capsule;
    case PrimitiveShape::Plane:
      return Shape::Plane;
  }
  // Reached only by a value outside the enum; it still gets a drawable shape.
  return Shape::Box;
}

// Returns the first enabled component that is a T or derives from it, in the object's component
// order. Disabled ones are passed over, so callers treat "switched off" and "not there" alike,
// both as null.
template <class T>
T* liveOn(Engine& e, const GameObject& obj) {
  for (ComponentId id : obj.components())
    if (auto* c = dynamic_cast<T*>(e.component(id)); c && c->enabled()) return c;
  return nullptr;
}

TextOptions textOptions(const Text& t, float scale) {
  TextOptions o;
  // Rounds to the nearest whole pixel and never goes below 1: a size of 14 at scale 1.25 gives
  // 17.5, plus 0.5, so 18.
  o.size = std::max(1, int(t.fontSize * scale + 0.5f));
  o.wrap = true;
  if (t.font == "title") o.face = 1;
  std::string a = t.alignment;  // "center", "left", "UpperRight", "middle-left"...: any case
  // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
  // accept.
  for (char& ch : a) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  // Each axis is searched for on its own and falls back to the centre, so "middle-left" gives
  // Start across and Center down, and an empty alignment is centred both ways.
  o.horizontal = a.find("left") != std::string::npos    ? Align::Start
                 : a.find("right") != std::string::npos ? Align::End
                                                        : Align::Center;
  o.vertical = a.find("upper") != std::string::npos || a.find("top") != std::string::npos      ? Align::Start
               : a.find("lower") != std::string::npos || a.find("bottom") != std::string::npos ? Align::End
                                                                                               : Align::Center;
  return o;
}

// Draws one canvas's tree into the renderer's current layer, so beginLayer must come first. It
// holds references only and appends the buttons it draws to the view.
struct CanvasDraw {
  Engine& engine;
  Renderer& r;
  const UiScale& ui;
  const SceneViewOptions& options;
  SceneView& view;

  void element(GameObject& obj) {
    // An inactive object ends the walk here, hiding its whole subtree. An active one without a
    // UiRect draws nothing itself but still has its children visited.
    if (!obj.activeInHierarchy()) return;
    if (UiRect* rect = liveOn<UiRect>(engine, obj)) {
      Rect box = ui.place(*rect);
      Button* button = liveOn<Button>(engine, obj);
      Image* image = liveOn<Image>(engine, obj);
      float tint = 1;
      if (button && button->id() == options.heldButton) tint = 0.78f;
      // Comes after the held test so that it wins: a button that is both held and not interactable
      // is dimmed to 0.6, not 0.78.
      if (button && !button->interactable) tint = 0.6f;
      // A negative handle means there is no picture to draw; the image then falls back to a plain
      // rectangle in its colour, and a button without an image gets a light grey one.
      int picture = image && !image->sprite.empty() ? r.models().picture(image->sprite) : -1;
      if (picture >= 0)
        r.drawPicture(box, picture, rgba(image->color * tint, image->alpha));
      else if (image)
        r.fillRect(box, rgba(image->color * tint, image->alpha));
      else if (button)
        r.fillRect(box, rgba(Vec3{0.85f, 0.85f, 0.85f} * tint));
      if (Text* text = liveOn<Text>(engine, obj); text && !text->text.empty())
        r.drawText(box, text->text, textOptions(*text, ui.scale), rgba(text->color));
      // Recorded in draw order, parents before children, so where boxes overlap the later entry is
      // the one on top.
      if (button) view.buttons.push_back({button->id(), box});
    }
    Transform& t = obj.transform();
    for (size_t i = 0; i < t.childCount(); ++i) {
      GameObject& child = t.child(i).gameObject();
      if (!liveOn<Canvas>(engine, child)) element(child);  // a nested canvas draws on its own
    }
  }
};

// An object without a ShapeRenderer shows its solid colliders, so a scene built for physics is
// visible as it stands: neutral grey on layer 0, a hue of its own on every other layer.
Vec3 layerColor(int layer) {
  if (layer == 0) return {0.62f, 0.6f, 0.56f};
  // Stepping by the golden ratio's fraction keeps neighbouring layers far apart on the six-part
  // hue circle. Layer 1 lands at 3.71, which gives about (0.35, 0.48, 0.8), a blue; channels stay
  // between 0.35 and 0.8.
  float h = std::fmod(float(layer) * 0.618034f, 1.0f) * 6;
  auto ch = [&](float k) { return 0.35f + 0.45f * std::clamp(std::fabs(std::fmod(h + k, 6.0f) - 3) - 1, 0.0f, 1.0f); };
  return {ch(0), ch(4), ch(2)};
}

void drawColliders(Engine& engine, Renderer& r, GameObject& obj, const Mat4* pose) {
  Transform& t = obj.transform();
  Mat4 world = trsMatrix(t.position(), t.rotation(), t.lossyScale());
  // The pose is a world-space change, so it goes on the left, after the object's own placement.
  if (pose) world = *pose * world;
  Rgba color = rgba(layerColor(obj.layer()));
  for (ComponentId id : obj.components()) {
    auto* c = dynamic_cast<Collider*>(engine.component(id));
    // Triggers are volumes without substance, so they show only in the debug outlines.
    if (!c || !c->enabled() || c->isTrigger) continue;
    if (auto* box = dynamic_cast<BoxCollider*>(c)) {
      r.drawShape(Shape::Box, world * trsMatrix(box->center, {}, box->size), color);
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
      float d = 2 * sphere->radius;
      r.drawShape(Shape::Sphere, world * trsMatrix(sphere->center, {}, {d, d, d}), color);
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
      // The mesh stands along Y; lay it along the collider's axis.
      Quat turn = cap->direction == 0 ? fromEuler({0, 0, 90}) : cap->direction == 2 ? fromEuler({90, 0, 0}) : Quat{};
      float d = 2 * cap->radius;
      // Half the height is the Y scale because the mesh is two units tall and one wide: height 2
      // and radius 0.5 give a scale of (1, 1, 1). A height below the diameter is raised to it,
      // which leaves a ball.
      r.drawShape(Shape::Capsule, world * trsMatrix(cap->center, turn, {d, std::max(cap->height, d) / 2, d}), color);
    }
  }
}

// Every enabled collider as an outline: green for solid ones, yellow for triggers.
void colliderOutlines(Engine& engine, DebugDraw& d) {
  engine.forEachObject([&](GameObject& obj) {
    if (!obj.activeInHierarchy()) return;
    for (ComponentId id : obj.components()) {
      auto* c = dynamic_cast<Collider*>(engine.component(id));
      if (!c || !c->enabled()) continue;
      d.color = c->isTrigger ? Vec3{1, 0.85f, 0.1f} : Vec3{0.2f, 1, 0.3f};
      // Collider centres and sizes are local; the matrix carries them into the world. It must be
      // reset after the walk, since the caller goes on adding other shapes to the same DebugDraw.
      d.setMatrix(obj.transform());
      if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        d.wireBox(box->center, box->size);
      } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
        d.wireSphere(sphere->center, sphere->radius);
      } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        Vec3 axis = cap->direction == 0 ? Vec3{1, 0, 0} : cap->direction == 2 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        // Distance from the centre to each end sphere's centre: height 2 and radius 0.5 give 0.5.
        // A capsule shorter than its diameter gives 0, so both spheres coincide.
        float half = std::max(0.0f, cap->height / 2 - cap->radius);
        d.wireSphere(cap->center + axis * half, cap->radius);
        d.wireSphere(cap->center - axis * half, cap->radius);
        Vec3 side = cap->direction == 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        for (float sgn : {-1.0f, 1.0f})
          d.line(cap->center + axis * half + side * (sgn * cap->radius),
                 cap->center - axis * half + side * (sgn * cap->radius));
      }
    }
  });
  d.resetMatrix();
}

// A model drawn this frame, for the models hung on its joints.
struct DrawnModel {
  ObjectId object;
  Mat4 base;  // places the model's own frame in the world
  const std::vector<Mat4>* nodes = nullptr;
  const ModelData* data = nullptr;
};

// A gun model below a reloading Weapon: its "Magazine" node drops out, stays out of sight a
// moment and seats again as the reload runs.
void reloadMagazine(GameObject& obj, const ModelData& data, std::vector<Mat4>& nodes) {
  // The nearest Weapon on the object or above it decides; without one, or with a negative
  // progress, no reload is running and the pose stays untouched.
  Weapon* w = nullptr;
  for (Transform* t = &obj.transform(); t && !w; t = t->parent()) w = t->gameObject().findComponent<Weapon>();
  float progress = w ? w->reloadProgress() : -1;
  if (progress < 0) return;
  int mag = data.findNode("Magazine");
  if (mag < 0 || size_t(mag) >= nodes.size()) return;
  // How far out the magazine is, from 0 to 1: it leaves until 0.35 of the reload, stays out until
  // 0.6, returns until 0.95 and is seated for the rest.
  float out = progress < 0.35f   ? progress / 0.35f
              : progress < 0.6f  ? 1
              : progress < 0.95f ? 1 - (progress - 0.6f) / 0.35f
                                 : 0;
  // Smoothstep eases both ends of the movement. At progress 0.175 the value is 0.5 before and
  // after, a drop of 0.11.
  out = out * out * (3 - 2 * out);
  // Multiplying on the left moves the node along the model's own Y axis, whatever way the node
  // itself is turned. Only this one matrix changes; the others were worked out before.
  nodes[size_t(mag)] = trsMatrix({0, -0.22f * out, 0}, {}, Vec3::one()) * nodes[size_t(mag)];
}

// Draws one ModelRenderer: places it (on its own, or on a joint of the model above it), picks
// its clip (its character's state, else its own clip), poses it on the game clock.
void drawModel(Engine& engine, Renderer& r, GameObject& obj, ModelRenderer& mr,
               std::unordered_map<uint32_t, DrawnModel>& drawn) {
  ModelLibrary& lib = r.models();
  const ModelLibrary::Loaded* model = mr.model.empty() ? nullptr : lib.get(mr.model);
  if (!model) return;
  Transform& t = obj.transform();
  Mat4 world = trsMatrix(t.position(), t.rotation(), t.lossyScale());
  if (!mr.bone.empty()) {
    // Looks for the nearest ancestor already drawn this frame, so a carrier must be visited before
    // what hangs on it. If none is found, or it lacks the named joint, the object's own world
    // placement stands.
    for (Transform* p = t.parent(); p; p = p->parent()) {
      auto it = drawn.find(p->gameObject().id().index);
      if (it == drawn.end()) continue;
      int joint = it->second.data->findNode(mr.bone);
      if (joint >= 0) {
        // The joint's frame is the file's; mirror it back into the world's handedness.
        world = it->second.base * (*it->second.nodes)[size_t(joint)] * mirrorX() *
                trsMatrix(t.localPosition, t.localRotation, t.localScale);
      }
      break;
    }
  }
  Mat4 base = world * mirrorX();
  bool fresh = false;
  // Keyed by the component, so two objects sharing one model file keep separate clips, poses and
  // memories.
  ModelLibrary::Instance& in = lib.instance(mr.id().packed(), fresh);
  double now = engine.gameTime();
  // A new instance starts with an empty memory and its clip reset at the current time; an existing
  // one goes through play(), which knows what was running before.
  if (fresh) in.memory = CharacterMemory{};
  std::string name = characterClip(obj, in.memory, now);
  if (name.empty()) name = mr.clip;
  int clip = name.empty() ? -1 : model->data.findClip(name);
  if (fresh)
    in.player.reset(clip, now);
  else
    in.player.play(clip, now);
  in.player.pose(model->data, now, in.pose, in.scratch);
  // The order matters from here: the pose gives the node matrices, the reload then shifts one of
  // them, and drawing uses the result.
  nodeMatrices(model->data, in.pose, in.nodes);
  reloadMagazine(obj, model->data, in.nodes);
  Rgba tint = rgba(mr.tint);
  // A negative hitAt means no hit is remembered. The strength falls from 1 to 0 over the flash:
  // after 0.06 s it is 0.5, so red is multiplied by 1.8, green by 0.85 and blue by 0.825.
  if (double since = now - in.memory.hitAt; in.memory.hitAt >= 0 && since < kHitFlashSeconds) {
    // Hit: the body flashes hot and settles back to its colours.
    float k = 1 - float(since / kHitFlashSeconds);
    tint = {tint.r * (1 + 1.6f * k), tint.g * (1 - 0.3f * k), tint.b * (1 - 0.35f * k), tint.a};
  }
  r.drawModel(model->handle, base, in.nodes, tint, mr.castShadows);
  // Recorded after posing, so models hung on a joint and effects at a muzzle follow this frame's
  // pose.
  drawn[obj.id().index] = {obj.id(), base, &in.nodes, &model->data};
}

// A model stands for its object and everything below it: their colliders (hit boxes) are not
// drawn as well.
bool underModel(Engine& engine, GameObject& obj) {
  // Starts at the object itself, so the colliders beside a ModelRenderer are left out too. A
  // disabled ModelRenderer does not count.
  for (Transform* t = &obj.transform(); t; t = t->parent())
    if (liveOn<ModelRenderer>(engine, t->gameObject())) return true;
  return false;
}

}  // namespace

Rect UiScale::place(const UiRect& r) const {
  UiBox b = layoutRect(r, width, height);
  return {b.x, b.y, b.width, b.height};
}

// The window size is kept beside the fit because place() lays rectangles out from it, while scale
// is what text sizes are multiplied by.
UiScale UiScale::forWindow(int width, int height) {
  ScreenFit f = ScreenFit::of(float(width), float(height));
  UiScale u;
  u.scale = f.scale;
  u.offsetX = f.offsetX;
  u.offsetY = f.offsetY;
  u.width = width;
  u.height = height;
  return u;
}

// Without a main camera the frame is cleared to black and only canvases and the overlay are drawn.
SceneView drawScene(Engine& engine, Renderer& r, int width, int height, const SceneViewOptions& options) {
  SceneView view;
  view.width = width;
  view.height = height;
  vk::Camera* cam = mainCamera();
  r.beginFrame(width, height, cam ? rgba(cam->background) : Rgba{0, 0, 0, 1});
  ViewCamera viewCamera;
  DeathView death;
  if (cam) {
    Transform& t = cam->transform();
    view.cameraObject = cam->gameObject().id();
    float fov = options.fieldOfView > 0 ? options.fieldOfView : cam->fieldOfView;
    death = deathView(engine, t);
    // The clip planes are kept apart and in front of the eye: a nearClip of 0 becomes 0.01, and
    // the far plane is at least 0.1 beyond nearClip. Position and rotation come from the death
    // view, while cameraObject still names the real camera.
    viewCamera = {death.position, death.rotation, fov, std::max(0.01f, cam->nearClip),
                  std::max(cam->nearClip + 0.1f, cam->farClip)};
    r.setCamera(viewCamera);
  }

  // The camera's own object and its parents (the player's body) are not drawn from colliders:
  // the view would be from inside them.
  std::vector<ObjectId> viewer;
  if (cam)
    for (Transform* t = &cam->transform(); t; t = t->parent()) viewer.push_back(t->gameObject().id());

  // A character whose animator says "Cover" ducks: its body is drawn squashed towards its feet.
  std::vector<std::pair<ObjectId, Mat4>> ducking;
  // A pass of its own, because a body's children may be visited before the animator that makes
  // them duck. It also completes the list before poseOf hands out pointers into it.
  engine.forEachObject([&](GameObject& obj) {
    if (!obj.activeInHierarchy()) return;
    if (auto* a = liveOn<Animator>(engine, obj); a && a->getBool("Cover")) {
      Transform& body = a->bodyTransform();
      Vec3 base = body.position();
      // Moves the feet to the origin, squashes, and moves back, so the feet stay put: a point 1.8
      // above them ends up at 1.08.
      Mat4 squash = trsMatrix(base, {}, {1, kDuckHeight, 1}) * trsMatrix(-base, {}, Vec3::one());
      ducking.push_back({body.gameObject().id(), squash});
    }
  });
  auto poseOf = [&](GameObject& obj) -> const Mat4* {
    if (ducking.empty()) return nullptr;
    // Walks upwards from the object, so everything below a ducking body is squashed with it and
    // the nearest ducking body wins.
    for (Transform* t = &obj.transform(); t; t = t->parent())
      for (auto& [id, m] : ducking)
        if (id == t->gameObject().id()) return &m;
    return nullptr;
  };

  ModelLibrary& models = r.models();
  models.preload(engine);
  models.beginDraw();
  std::unordered_map<uint32_t, DrawnModel> drawnModels;

  std::vector<std::pair<Canvas*, GameObject*>> canvases;
  // A dead player has dropped the gun in view: what hangs below the camera is not drawn.
  auto dropped = [&](GameObject& obj) {
    if (!death.hideViewModel) return false;
    // Begins at the parent, so the camera's own object is not counted. It reads cam, so callers
    // must check for a camera first, as the loop below does.
    for (Transform* t = obj.transform().parent(); t; t = t->parent())
      if (t == &cam->transform()) return true;
    return false;
  };
  engine.forEachObject([&](GameObject& obj) {
    if (!obj.activeInHierarchy()) return;
    if (cam && !dropped(obj)) {
      Transform& t = obj.transform();
      const Mat4* pose = poseOf(obj);
      if (auto* s = liveOn<ShapeRenderer>(engine, obj)) {
        Mat4 m = trsMatrix(t.position(), t.rotation(), t.lossyScale());
        r.drawShape(shapeOf(s->shape), pose ? *pose * m : m, rgba(s->color, s->alpha));
      } else if (std::find(viewer.begin(), viewer.end(), obj.id()) == viewer.end() && !underModel(engine, obj)) {
        drawColliders(engine, r, obj, pose);
      }
      if (auto* mr = liveOn<ModelRenderer>(engine, obj)) drawModel(engine, r, obj, *mr, drawnModels);
    }
    // Gathered even without a camera. Nested canvases get entries of their own here, which is why
    // the element walk skips them.
    if (auto* c = liveOn<Canvas>(engine, obj)) canvases.push_back({c, &obj});
  });

  if (cam) {
    // Effects start at the muzzle of the gun model drawn for their source, when there is one.
    auto muzzleOf = [&](ObjectId source) -> std::optional<Vec3> {
      for (auto& [index, m] : drawnModels) {
        GameObject* o = engine.object(m.object);
        if (!o || o->id().index != index) continue;
        bool under = false;
        // A model belongs to the source when it is the source or sits anywhere below it.
        for (Transform* t = &o->transform(); t && !under; t = t->parent()) under = t->gameObject().id() == source;
        if (!under) continue;
        int muzzle = m.data->findNode("Muzzle");
        // The node's origin carried into the world. A model without a "Muzzle" node is passed over
        // and the search goes on.
        if (muzzle >= 0) return transformPoint(m.base * (*m.nodes)[size_t(muzzle)], {});
      }
      return std::nullopt;
    };
    drawEffects(engine, r, viewCamera, width, height, muzzleOf);
  }

  if (cam && options.debugDraw) {
    DebugDraw gizmos;
    colliderOutlines(engine, gizmos);
    collectDebugDraw(engine, gizmos);
    for (const DebugDraw::Box& b : gizmos.boxes()) {
      Mat4 m;
      // Half extents are doubled because the unit box reaches 0.5 each way: a half extent of 1
      // becomes a column of length 2. The three axes fill the first columns and the centre the
      // fourth, so turned boxes work too.
      Vec3 axes[3] = {b.halfX * 2, b.halfY * 2, b.halfZ * 2};
      for (int c = 0; c < 3; ++c) {
        m.at(0, c) = axes[c].x;
        m.at(1, c) = axes[c].y;
        m.at(2, c) = axes[c].z;
      }
      m.at(0, 3) = b.center.x;
      m.at(1, 3) = b.center.y;
      m.at(2, 3) = b.center.z;
      // Solid boxes are capped at 0.35 opacity so that they do not hide the scene; the outline is
      // drawn either way.
      if (b.solid) r.drawShape(Shape::Box, m, rgba(b.color, std::min(b.alpha, 0.35f)));
      r.drawWireBox(m, rgba(b.color));
    }
    for (const DebugDraw::Line& l : gizmos.lines()) r.drawLine(l.a, l.b, rgba(l.color));
  }

  // Stable, so canvases with equal sortingOrder keep the order they were visited in and do not
  // swap places between frames.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](auto& a, auto& b) { return a.first->sortingOrder < b.first->sortingOrder; });
  UiScale ui = UiScale::forWindow(width, height);
  for (auto& [canvas, obj] : canvases) {
    bool inCamera = canvas->renderMode == RenderMode::ScreenSpaceCamera && canvas->worldCamera && cam;
    // beginLayer takes 0 or less as an overlay, so a camera canvas is held to at least 0.01 to
    // remain a layer with depth.
    r.beginLayer(inCamera ? std::max(0.01f, canvas->planeDistance) : 0);
    CanvasDraw{engine, r, ui, options, view}.element(*obj);
    // No new layer is begun, so what the callback draws lands on top of this canvas but below
    // later ones.
    if (options.afterCanvas) options.afterCanvas(r, ui, *obj);
  }
  if (options.overlay) {
    r.beginLayer();
    options.overlay(r, ui);
  }
  r.endFrame();
  return view;
}

// Coordinates are pixels of the drawn view, whose size is passed along so that the test uses the
// same dimensions as the drawing.
UiHit uiAt(const SceneView& view, float x, float y) { return uiHitTest(x, y, view.width, view.height); }

// Gives a default ComponentId when no button is hit.
ComponentId buttonAt(Engine&, const SceneView& view, float x, float y) {
  Button* b = uiAt(view, x, y).button;
  return b ? b->id() : ComponentId{};
}

}  // namespace vk
