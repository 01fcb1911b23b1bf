// Draws a frame: lit shapes and models seen from a camera under a sky, debug lines, then 2D layers
// (rectangles, circles, text and pictures) on top.
//
// Everything is queued during the frame and goes to the GPU in endFrame(): first the sun's
// shadow map (opaque shapes and the models that cast shadows, seen from the sun; it starts from
// a cached map of the casters that have stood still, redrawn only when one of them moves or goes,
// another settles or the sun's box steps, and what moves is drawn on top), then shapes as
// one instanced draw per shape kind, each model part as one draw (skinned ones with their joint
// matrices), the sky where nothing was drawn, lines as one draw, and each 2D layer as one draw
// (rectangles and text sample a single glyph atlas; each picture adds a draw of its own). Lighting is worked out in
// linear light: the sun with soft-edged shadows, a hemisphere light (sky above, ground below) and distance fog that
// takes the horizon's colour; scene colours and textures are display (sRGB) colours and are
// turned linear first, and the result is turned back for the screen, so 2D colours land on the
// screen exactly as given. The frame is drawn with 4x multisampling when the driver offers it
// into an off-screen buffer, resolved into a second one and then copied to the window; that
// second buffer keeps the last finished frame, so a screenshot can be read at any moment
// between frames. A 2D layer either lies over everything (overlay) or sits at a distance in
// front of the camera (a canvas in camera mode), where nearer shapes hide it.
// Needs a current OpenGL context (a Window) for its whole life.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/mat4.h"
#include "host/window/shapes.h"
#include "host/window/text_layout.h"
#include "platform/engine/math.h"

namespace vk {

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, origin top left
};

struct ViewCamera {
  Vec3 position;
  Quat rotation;
  float fovY = 60;  // vertical, degrees
  float nearZ = 0.3f, farZ = 1000;
};

struct Light {
  Vec3 direction = normalize(Vec3{-0.35f, -1.0f, 0.55f});  // the way the sunlight travels
  Rgba color{1, 0.95f, 0.86f, 1};                          // the sun (linear)
  Rgba sky{0.34f, 0.37f, 0.42f, 1};                        // the hemisphere light from straight above (linear)
  Rgba ground{0.2f, 0.17f, 0.14f, 1};                      // and from straight below
  float fogStart = 14;                                     // metres before the fog begins
  float fogDensity = 0.012f;                               // per metre beyond that
  bool shadows = true;
};

struct FrameStats {
  int drawCalls = 0;
  int shapes = 0;
  int triangles = 0;
  int lines = 0;
  int quads2d = 0;
  int models = 0;          // model parts drawn
  int shadowCasters = 0;   // copies and parts drawn into the shadow map (or its cache) this frame
  int cachedCasters = 0;   // and those whose shadow came from the cache without drawing them
  int restoredTexels = 0;  // shadow-map texels put back from the cache under last frame's movers
};

struct ModelData;
class ModelLibrary;

class Renderer {
 public:
  // `gles` picks the shader header for an OpenGL ES 3.0 context. The font may be null: text
  // then draws nothing, everything else still works.
  static std::unique_ptr<Renderer> create(bool gles, std::unique_ptr<class Font> font, std::string& error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void beginFrame(int width, int height, Rgba clear);
  void setCamera(const ViewCamera& camera);
  void setLight(const Light& light);
  void drawShape(Shape shape, const Mat4& model, Rgba color);
  void drawLine(Vec3 a, Vec3 b, Rgba color);
  void drawWireBox(const Mat4& model, Rgba color);  // the unit box's edges under `model`

  // Models go to the GPU once (meshes, textures with their mipmaps) and are drawn by handle.
  // A handle stays valid for the renderer's life.
  int addModel(const ModelData& model);
  // `world` places the model's own frame (it includes the mirror into the world's handedness);
  // `nodes` are its node matrices (nodeMatrices()) in this pose. The tint multiplies its colours.
  void drawModel(int handle, const Mat4& world, const std::vector<Mat4>& nodes, Rgba tint, bool castShadows);
  // The models loaded for scenes, by asset path (see model_library.h).
  ModelLibrary& models();
  // The colour the sky shows at pixel (x, y) of this frame's camera (the camera's background
  // overhead, paler towards the horizon and below it).
  Rgba skyAt(float x, float y) const;
  int samples() const;  // 4 with multisampling, 1 without

  // Starts a 2D layer. planeDistance <= 0: overlay; else at that distance before the camera.
  void beginLayer(float planeDistance = 0);
  void fillRect(const Rect& r, Rgba color);
  // A rectangle whose colour runs evenly from `from` at its left (`across`) or top edge to `to`
  // at the opposite one.
  void fillGradient(const Rect& r, Rgba from, Rgba to, bool across);
  void strokeRect(const Rect& r, Rgba color, float thickness = 2);
  void fillCircle(float cx, float cy, float radius, Rgba color);
  void strokeCircle(float cx, float cy, float radius, Rgba color, float thickness = 2);
  void drawText(const Rect& box, std::string_view utf8, const TextOptions& options, Rgba color);
  float textWidth(std::string_view utf8, int size);
  bool hasFont() const;
  // A second face for text drawn with TextOptions::face = 1 (titles); without it, or without
  // a body font, such text uses the body face.
  void setTitleFont(std::unique_ptr<class Font> font);
  // Pictures (UI images) go to the GPU once, as given (RGBA, rows top to bottom, straight
  // alpha), and are drawn by handle over a rectangle, tinted; -1 for an empty picture.
  int addPicture(int width, int height, const uint8_t* rgba);
  void drawPicture(const Rect& r, int handle, Rgba tint);

  // Draws the queued frame into the window's back buffer (the caller swaps).
  void endFrame();
  void finish();                    // waits until the GPU has drawn everything (for timing)
  const FrameStats& stats() const;  // of the last finished frame
  int frameWidth() const;
  int frameHeight() const;
  // The last finished frame as RGBA, rows top to bottom. False before the first frame. It is
  // read from the window's back buffer, so only until the window swaps, unless keepFrames.
  bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;
  // Each frame drawn into a frame of the renderer's own and copied to the window, so that it
  // can be read after the swap too (a script reads what it was shown). Off by default: the
  // copy costs a software renderer about a tenth of the frame.
  void keepFrames(bool keep);
  // The window's drawable size in pixels. Only a frame of that size goes straight into the
  // window's back buffer; any other, and every frame until this is told, is drawn off screen
  // and copied to the window's corner.
  void setWindowSize(int width, int height);

  struct Impl;

 private:
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
