// What window objects need of the renderer, in one place: the scene's sprite-prim pool and
// the sprite prims' fields, the projection from screen pixels to a view's space, and handing
// sprite blocks to a drawer.
//
// Projection: a window object's position is in pixels (y down) relative to its camera; it is
// drawn kDepthOffset units in front of the camera at its z, scaled so that one sprite unit
// times the object's scale covers that many pixels at that depth. The view's centre is at
// (screen width / 2, screen height / 2), whole pixels, moved to the centre of the view's
// rectangle when the view covers part of the screen.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;
class ZDrawBufferSimple;
class ZSceneContext;
class ZPrimControlBase;
class ZWINOBJSPRITEHOLDER;
struct ZCameraView;

namespace winsprites {

constexpr float kDepthOffset = 6.0f;
// The screen size taken while no renderer is current.
constexpr int kDefaultScreenWidth = 640;
constexpr int kDefaultScreenHeight = 480;
// Texture ids a sprite prim may not have.
constexpr std::uint32_t kNoTexture = 0;
constexpr std::uint32_t kTextureLimit = 2048;

// The render module's prim control; null without one (headless).
ZPrimControlBase* FindPrimControl();
// The scene's sprite holder (level value "rWINOBJSPRITEHOLDER"), or null.
ZWINOBJSPRITEHOLDER* FindHolder();

// A sprite prim for the texture: the pool's first live one reinitialised (type 2, kind,
// flags, texture, in use), else a new one from the prim control. 0 (logged under `owner`)
// for texture 0 or 2048 and above, or when there is no prim control. Without a holder in
// the scene the prim is made without the pool (logged once).
std::uint32_t Acquire(std::uint32_t texture, std::uint32_t flags, std::uint32_t kind, const char* owner);
// Into the pool; nothing without a holder. A prim the pool holds already is a programming error.
void Release(std::uint32_t prim);

// The sprite prim's fields; false (and 0) when the prim is no sprite prim.
bool GetFlags(std::uint32_t prim, std::uint32_t& flags);
bool SetFlags(std::uint32_t prim, std::uint32_t flags);
std::uint32_t GetTexture(std::uint32_t prim);
bool IsSpritePrim(std::uint32_t prim);

// The texture a geom record's prim is drawn with: the first prim of its chain whose material
// name matches `pattern` (the renderer's material lookup; "*" takes any material), and that
// material's diffuse texture ("mapDiffuse"); with "*", when no prim of the chain has one, the
// first texture of a model's first sub prim's material. 0 when the record has no prim, no prim of the chain has such a
// material, the material has no diffuse texture or no renderer is there.
std::uint32_t RecordTexture(const ZBaseGeom& record, const char* pattern);

struct Projection {
  float centreX = 0.0f;  // pixels
  float centreY = 0.0f;
  float screenWidth = 0.0f;  // pixels of the view's rectangle
  float screenHeight = 0.0f;
  float tanHalfFov = 0.0f;   // perspective views; 0 for an orthographic one
  float orthoWidth = 0.0f;   // orthographic views: view units across the rectangle = 1 / this
  float verticalFactor = 1.0f;
  // Pixels one view unit covers across and down at `depth`; 1 when the view says nothing.
  void PixelsPerUnit(float depth, float& across, float& down) const;
};
// From the current renderer's screen size (640 x 480 without one) and the view's field of
// view and rectangle (a full-screen 90-degree view when there is no view).
Projection ProjectionOf(const ZDrawBufferSimple* draw, const ZCameraView* view);

// A placement in the view's space carried into the world (rows and point).
void ViewToWorld(const ZCameraView& view, ZMat3& rotation, ZVec3& position);

// While alive, the scene's update deferral is lowered by one level (when it defers), so that
// a change made meanwhile applies at once.
class DeferralPause {
 public:
  DeferralPause();
  ~DeferralPause();
  DeferralPause(const DeferralPause&) = delete;
  DeferralPause& operator=(const DeferralPause&) = delete;

 private:
  ZSceneContext* m_pScene;
};

// Every block with a prim and records to the drawer: a sprite block is a batch of its sprite
// prim whose render-kind slot carries the layer, flags 1 and 0. The number handed over.
int SubmitBlocks(ZDrawBufferSimple* draw, const std::uint32_t* prims, const primsprite::ZSpriteBlock* blocks,
                 int count, const ZMat3& rotation, const ZVec3& position, int layer);

}  // namespace winsprites
}  // namespace vq
