/*
 * Joins window objects to the renderer: sprite prim records are edited in place as little-endian
 * fields, prims are recycled through the scene's holder, and sprite blocks are handed to a drawer
 * as batches. SpriteRecord guards the field accessors, checking a record before they touch it.
 * Acquire and Release work as a pair around the pool, while ProjectionOf fills the Projection
 * whose PixelsPerUnit gives the scale at a depth. The prim control and the holder are looked up
 * afresh on every call.
 */
#include "engine/zwindows/objects/ZWinSprites.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"

namespace vq {
namespace winsprites {

namespace {

// The sprite prim's record, writable; null when the prim is no sprite prim.
std::uint8_t* SpriteRecord(std::uint32_t prim) {
  ZPrimControlBase* prims = FindPrimControl();
  if (!prims || prim == 0) return nullptr;
  std::uint32_t size = 0;
  std::uint8_t* record = prims->GetPrimData(prim, size);
  // The size test comes first, so a record too short for the sprite fields is turned away before
  // its type or any later field is read.
  if (!record || size < primdata::sprite::kRecordSize) return nullptr;
  if (LoadLE16(record + primdata::kType) != primdata::kTypeSprite) return nullptr;
  return record;
}

}  // namespace

ZPrimControlBase* FindPrimControl() { return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr; }

ZWINOBJSPRITEHOLDER* FindHolder() {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  // The level value is a plain integer, so the geom it names must be found and be of the holder's
  // class before the cast below.
  if (!scene || !scene->FindLevelInt(ZWINOBJSPRITEHOLDER::kLevelName, ref) || ref == 0) return nullptr;
  ZGEOM* geom = GetGeomFromRef(ZGEOMREF(ref));
  return geom && geom->IsKindOf<ZWINOBJSPRITEHOLDER>() ? static_cast<ZWINOBJSPRITEHOLDER*>(geom) : nullptr;
}

bool IsSpritePrim(std::uint32_t prim) { return SpriteRecord(prim) != nullptr; }

bool GetFlags(std::uint32_t prim, std::uint32_t& flags) {
  const std::uint8_t* record = SpriteRecord(prim);
  flags = record ? LoadLE32(record + primdata::sprite::kFlags) : 0;
  return record != nullptr;
}

bool SetFlags(std::uint32_t prim, std::uint32_t flags) {
  std::uint8_t* record = SpriteRecord(prim);
  if (!record) return false;
  StoreLE32(record + primdata::sprite::kFlags, flags);
  return true;
}

std::uint32_t GetTexture(std::uint32_t prim) {
  const std::uint8_t* record = SpriteRecord(prim);
  return record ? LoadLE16(record + primdata::sprite::kTextureId) : 0;
}

std::uint32_t RecordTexture(const ZBaseGeom& record, const char* pattern) {
  auto* prims = dynamic_cast<ZPrimControlWintel*>(FindPrimControl());
  const ZRenderMaterialBuffer* materials = D3DState().materials;
  if (!prims || !materials || record.m_RenderPrim == 0) return 0;
  const std::uint16_t material = prims->FindLegacyMaterialIndex(record.m_RenderPrim, pattern);
  // Once a material matches, its diffuse value is the answer, even when that is 0; the model
  // fallback below runs only when nothing matched.
  if (material) return materials->FindTextureBinderValue(material, "mapDiffuse");
  // A model of the prim data's meshes keeps its materials on its sub prims: with any material
  // taken, the first texture of the first one's.
  const bool any = !pattern || (pattern[0] == '*' && pattern[1] == 0);
  if (!any || prims->GetPrimTypeOf(record.m_RenderPrim) != primdata::kTypeModel) return 0;
  const std::uint16_t sub = prims->GetSubPrimMaterialId(record.m_RenderPrim, 0);
  std::int32_t texture = 0;
  return sub && materials->GetTextureIds(sub, &texture, 1) == 1 && texture > 0 ? std::uint32_t(texture) : 0;
}

std::uint32_t Acquire(std::uint32_t texture, std::uint32_t flags, std::uint32_t kind, const char* owner) {
  // Checked before the pool is touched, so a refused texture uses up no pooled prim. Ids 1 to 2047
  // pass, which also keeps the later casts to 16 bits lossless.
  if (texture == kNoTexture || texture >= kTextureLimit) {
    Log("Window object %s: texture %u cannot have a sprite prim", owner ? owner : "<NONAME>", texture);
    return 0;
  }
  ZPrimControlBase* prims = FindPrimControl();
  if (!prims) return 0;
  if (ZWINOBJSPRITEHOLDER* holder = FindHolder()) {
    if (const std::uint32_t prim = holder->TakeFreePrim()) {
      // TakeFreePrim has just verified this record, but it still holds the values of its previous
      // user, since entering the pool changes nothing in it. Kind, flags and texture are therefore
      // all written again.
      std::uint8_t* record = SpriteRecord(prim);
      VQ_ASSERT_MSG(record, "a pooled prim that is not a sprite prim");
      StoreLE16(record + primdata::kType, primdata::kTypeSprite);
      StoreLE32(record + primdata::sprite::kKind, kind);
      StoreLE32(record + primdata::sprite::kFlags, flags);
      StoreLE16(record + primdata::sprite::kTextureId, std::uint16_t(texture));
      record[primdata::kFlagByte1] = 1;
      return prim;
    }
  } else {
    // The static outlives any one scene, so the message appears once per run and not once per
    // scene.
    static bool s_Reported = false;
    if (!s_Reported) Log("Window objects: the scene has no sprite holder; sprite prims are not reused");
    s_Reported = true;
  }
  // Reached without a holder and also when the pool has no live prim left. A prim control of
  // another class cannot create sprite prims here and gives 0.
  auto* wintel = dynamic_cast<ZPrimControlWintel*>(prims);
  return wintel ? wintel->CreateSpritePrim(std::uint16_t(texture), flags, kind, false) : 0;
}

void Release(std::uint32_t prim) {
  ZWINOBJSPRITEHOLDER* holder = FindHolder();
  if (!holder || prim == 0) return;
  const bool added = holder->AddFreePrim(prim);
  VQ_ASSERT_MSG(added, "a sprite prim released twice into the pool");
}

DeferralPause::DeferralPause() {
  // m_pScene also records whether a level was taken. It is cleared when the scene was not
  // deferring, so the destructor calls BeginDeferUpdates only to balance an EndDeferUpdates made
  // here.
  m_pScene = dynamic_cast<ZSceneContext*>(FindSceneServices());
  if (m_pScene && m_pScene->IsDeferringUpdates())
    m_pScene->EndDeferUpdates();
  else
    m_pScene = nullptr;
}

DeferralPause::~DeferralPause() {
  if (m_pScene) m_pScene->BeginDeferUpdates();
}

void Projection::PixelsPerUnit(float depth, float& across, float& down) const {
  // In perspective the scale falls with depth: 640 pixels, a half-angle tangent of 1 and depth 10
  // give 640 / 20 = 32 pixels per unit. An orthographic scale ignores depth: 640 * 0.01 = 6.4. A
  // perspective view at depth 0 or less matches neither branch and keeps 1.
  across = 1.0f;
  if (tanHalfFov > 0.0f && depth > 0.0f)
    across = screenWidth / (2.0f * depth * tanHalfFov);
  else if (orthoWidth > 0.0f)
    across = screenWidth * orthoWidth;
  // Zero, negative, infinite and NaN scales all become 1, so a caller may divide by the result.
  if (!(across > 0.0f) || !std::isfinite(across)) across = 1.0f;
  down = across / verticalFactor;
}

Projection ProjectionOf(const ZDrawBufferSimple* draw, const ZCameraView* view) {
  (void)draw;
  const ZRender* render = GetCurrentRender();
  const int width = render ? render->GetScreenWidth() : kDefaultScreenWidth;
  const int height = render ? render->GetScreenHeight() : kDefaultScreenHeight;
  Projection p;
  float left = 0.0f, top = 0.0f, w = float(width), h = float(height);
  if (view) {
    const float* rect = view->GetViewport();
    // The rectangle holds fractions of the screen: left, top, width, height. On 640 x 480, {0.5,
    // 0, 0.5, 1} gives left 320 and width 320, so the centre is at (480, 240). An empty rectangle
    // leaves the whole screen in force.
    if (rect[2] > 0.0f && rect[3] > 0.0f) {
      left = float(width) * rect[0];
      top = float(height) * rect[1];
      w = float(width) * rect[2];
      h = float(height) * rect[3];
    }
    // Just one of the two fields is set and the other stays 0, which is how PixelsPerUnit tells
    // the kinds of view apart. The field of view is a full angle in radians, hence the half.
    if (view->IsOrthographic())
      p.orthoWidth = view->GetOrthoWidthValue();
    else
      p.tanHalfFov = std::tan(view->fov * 0.5f);
  } else {
    // The tangent of 45 degrees, half of the default 90.
    p.tanHalfFov = 1.0f;
  }
  p.centreX = std::floor(left + w * 0.5f);
  p.centreY = std::floor(top + h * 0.5f);
  if (left == 0.0f && w == float(width)) p.centreX = float(width / 2);
  if (top == 0.0f && h == float(height)) p.centreY = float(height / 2);
  p.screenWidth = w;
  p.screenHeight = h;
  return p;
}

void ViewToWorld(const ZCameraView& view, ZMat3& rotation, ZVec3& position) {
  // The product goes into a temporary because rotation is both an input and the result. The point
  // is turned before the view's position is added; the other order would rotate the camera's own
  // position as well.
  ZMat3 world;
  ZMat3::MulRotateVec(world, rotation, view.rotation);
  rotation = world;
  ZMat3::RotateVec(position, position, view.rotation);
  ZVec3::AddTo(position, view.position);
}

int SubmitBlocks(ZDrawBufferSimple* draw, const std::uint32_t* prims, const primsprite::ZSpriteBlock* blocks,
                 int count, const ZMat3& rotation, const ZVec3& position, int layer) {
  if (!draw || !prims || !blocks) return 0;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    // Prims and blocks are parallel arrays, so an unusable entry is skipped in place and the later
    // pairs still match. With prims 5, 0, 8 and three filled blocks, two batches go out and 2 is
    // returned.
    if (prims[i] == 0 || blocks[i].count == 0 || !blocks[i].records) continue;
    draw->AddBatch(prims[i], &blocks[i], rotation, position, layer, 1, 0);
    ++taken;
  }
  return taken;
}

}  // namespace winsprites
}  // namespace vq
