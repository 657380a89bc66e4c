/*
 * Draws a light's flare as sprites whose alpha follows the light's place on screen and what blocks
 * it. Scene values fill the members first, then OnInitStage0 prepares one sprite record per
 * element with a size. In each draw CustomDraw takes the light into camera space, gets an
 * intensity from ComputeIntensity, lets ComputeAlpha reduce it by segment tests, and queues the
 * elements that have a size, a material and a record. The cheap position test runs before the
 * segment tests, so a light outside the fade costs none.
 */
#include "engine/geomsbase/lights/ZLightOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

ZGeomClassEntry& ZLightOverlay::StaticClassEntry() { return geomclass::ZLightOverlay; }

void ZLightOverlay::UpdateBounds() {
  m_pBaseGeom->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  m_pBaseGeom->SetSize(ZVec3{m_fSize, m_fSize, m_fSize});
  m_pBaseGeom->SetRadius(m_fSize);
}

void ZLightOverlay::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  m_GlowRecord = ZSpriteBlock();
  m_GlowRecord.count = 1;
  m_GlowRecord.is3D = true;
  // m_fSize is a half size, so the sprite is twice as wide and high.
  m_GlowRecord.sprite3D.width = 2.0f * m_fSize;
  m_GlowRecord.sprite3D.height = 2.0f * m_fSize;
  for (int i = 0; i < kElements; ++i) {
    // The scene's sizes wait in m_ElementSizes until here; one set later does not reach the
    // element table before the next init.
    m_Elements[i].size = m_ElementSizes[i];
    m_ElementRecords[i] = ZSpriteBlock();
    // A zero size leaves the fresh record at count 0, which CustomDraw skips.
    if (m_Elements[i].size == 0.0f) continue;
    m_ElementRecords[i].count = 1;
    m_ElementRecords[i].sprite.SetColour(0xFFFFFFFFu);
  }
}

int ZLightOverlay::ComputeIntensity(const ZVec3& cameraSpace, const ZCameraView& view) const {
  // A screen corner is taken back to camera space at the light's own depth, which gives the view's
  // half extents there; the smaller one sets the fade scale.
  ZVec3 half{0.0f, 0.0f, cameraSpace.z};
  const float corner[2] = {0.5f, -0.5f};
  view.ScreenToCamera(half, corner);
  const float m = std::min(std::fabs(half.x), std::fabs(half.y));
  // Distance from the view axis as a share of that half extent plus the size. With m = 10, size 1
  // and the light 8.25 off the axis, r = 0.75; fade radii 0.5 and 1 then give 255 × 0.5, cut to
  // 127.
  const float r = std::sqrt(cameraSpace.x * cameraSpace.x + cameraSpace.y * cameraSpace.y) / (m + m_fSize);
  if (r < m_fInnerFadeRadius) return 255;
  if (r > m_fOuterFadeRadius) return 0;
  // Equal radii leave no band to fade across: the light is still at its edge.
  if (!(m_fOuterFadeRadius > m_fInnerFadeRadius)) return 255;
  // Scene values can make the fraction anything, NaN included: hold it to 0..255.
  const float v = 255.0f * (1.0f - (r - m_fInnerFadeRadius) / (m_fOuterFadeRadius - m_fInnerFadeRadius));
  // Written as a negated test so that NaN also ends here and never reaches the int conversion.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : int(v);
}

int ZLightOverlay::ComputeAlpha(int intensity, const ZVec3& worldPosition, const ZCameraView& view) const {
  // With no samples the central segment test is skipped too, so the level never hides the overlay.
  // It also keeps n above 0 for the divisions below.
  if (m_nOcclusionSamples <= 0) return intensity;
  ZCollisionBase& world = GetCollisionWorld();
  ZVec3 delta;
  ZVec3::Sub(delta, worldPosition, view.position);
  ZCollisionHit central;
  // One hit on the way to the centre hides the whole flare and saves the sample tests.
  if (world.LineTest(0, view.position, delta, 1, 2, 0, 1, central)) return 0;
  const ZGEOMREF self = GetRefFromGeom(this);
  int blocked = 0;
  const int n = m_nOcclusionSamples;
  const float radius = 0.1f * m_fSize;
  for (int i = 0; i < n; ++i) {
    const float angle = 6.2831853f * float(i) / float(n);
    // The circle lies in the camera's x-y plane and is turned into world space by the view
    // rotation, so it always faces the viewer.
    const ZVec3 local{-radius * std::sin(angle), radius * std::cos(angle), 0.0f};
    ZVec3 offset;
    ZMat3::RotateVec(offset, local, view.rotation);
    ZVec3 sample;
    ZVec3::Add(sample, delta, offset);
    ZCollisionHit hit;
    if (world.LineTest(0, view.position, sample, 1, 1, 1, 0, hit)) {
      const ZGEOMREF hitRef = hit.record ? hit.record->GetRef() : 0;
      // A hit on the overlay itself does not count. A hit without a record compares as 0, so it
      // counts as blocked for an overlay whose own reference is not 0.
      if (hitRef != self) ++blocked;
    }
  }
  // With 4 samples, 1 blocked and intensity 200, the result is 0.75 × 200 = 150; all blocked gives
  // 0 and nothing is drawn.
  return int((1.0f - float(blocked) / float(n)) * float(intensity));
}

bool ZLightOverlay::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  if (!draw || !view) return false;
  ZVec3 world;
  GetWorldPosition(world);
  ZVec3 relative, local;
  ZVec3::Sub(relative, world, view->position);
  ZMat3::InvRotateVec(local, relative, view->rotation);
  // Also rejects a light behind the camera, before any projection uses its depth.
  if (local.z < kMinDepth) return false;
  const int intensity = ComputeIntensity(local, *view);
  if (intensity <= 0) return false;
  const int alpha = ComputeAlpha(intensity, world, *view);
  if (alpha < 1) return false;
  float screen[2];
  view->CameraToScreen(screen, local);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  bool drew = false;
  for (int i = 0; i < kElements; ++i) {
    const Element& e = m_Elements[i];
    if (e.size == 0.0f || e.material == 0 || m_ElementRecords[i].count == 0) continue;
    // Scales the light's screen position about the centre at 0: with x = 0.4, offset 0 stays at
    // 0.4, 1 gives 0 and 2 gives -0.4.
    const float at[2] = {screen[0] * (1.0f - e.axisOffset), screen[1] * (1.0f - e.axisOffset)};
    ZVec3 position{0.0f, 0.0f, kMinDepth};
    // All elements are placed at kMinDepth, not at the light's depth, so an element's size on
    // screen does not shrink as the light moves away.
    view->ScreenToCamera(position, at);
    ZVec3 extent{0.0f, 0.0f, kMinDepth};
    const float size[2] = {e.size, -e.size};
    view->ScreenToCamera(extent, size);
    ZSpriteRecord& record = m_ElementRecords[i].sprite;
    record.SetExtent(extent.x);
    // Alpha goes in the top byte over white: 127 gives 0x7FFFFFFF. It is at most 255 here, so the
    // shift loses nothing.
    record.SetColour((std::uint32_t(alpha) << 24) | 0xFFFFFFu);
    draw->AddBatch(e.material, &m_ElementRecords[i], identity, position, kRenderKindSprites, 0, 0);
    drew = true;
  }
  return drew;
}

void ZLightOverlay::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  // The base part is copied from any geom; the fields below only from another overlay.
  if (!other || !other->IsKindOf<ZLightOverlay>()) return;
  const auto* o = static_cast<const ZLightOverlay*>(other);
  m_nLeadWord = o->m_nLeadWord;
  std::copy(std::begin(o->m_Elements), std::end(o->m_Elements), std::begin(m_Elements));
  m_fOuterFadeRadius = o->m_fOuterFadeRadius;
  m_fInnerFadeRadius = o->m_fInnerFadeRadius;
  m_fSize = o->m_fSize;
}

void ZLightOverlay::DescribeSelf(std::string& out) const {
  int elements = 0;
  for (const Element& e : m_Elements) elements += e.size != 0.0f && e.material != 0;
  char text[96];
  std::snprintf(text, sizeof(text), "size=%g fade=%g..%g samples=%d elements=%d", double(m_fSize),
                double(m_fInnerFadeRadius), double(m_fOuterFadeRadius), int(m_nOcclusionSamples), elements);
  out += text;
}

static constexpr ZSceneValue kZLightOverlayValueRows[] = {
    {"m_iLeadWord", ZSceneValueType::kInt},
    {"m_fSize", ZSceneValueType::kFloat},
    {"m_fInnerFadeRadius", ZSceneValueType::kFloat},
    {"m_fOuterFadeRadius", ZSceneValueType::kFloat},
    {"m_iOcclusionSamples", ZSceneValueType::kInt},
    {"m_fElementSizes", ZSceneValueType::kFloats},
    {"m_fElementOffsets", ZSceneValueType::kFloats},
    {"m_iElementMaterials", ZSceneValueType::kInts},
};
const ZSceneValues ZLightOverlay::s_SceneValues{kZLightOverlayValueRows, std::size(kZLightOverlayValueRows)};

bool ZLightOverlay::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  // Kinds must match exactly: an int given for a float value is not converted but refused with
  // false.
  const bool isFloat = value.kind == ZPackedItem::kFloat;
  const bool isInt = value.kind == ZPackedItem::kInt;
  if (value.key == stream.GetKeyId("m_iLeadWord") && isInt) {
    m_nLeadWord = std::uint32_t(value.integer);
  } else if (value.key == stream.GetKeyId("m_fSize") && isFloat) {
    m_fSize = value.real;
  } else if (value.key == stream.GetKeyId("m_fInnerFadeRadius") && isFloat) {
    m_fInnerFadeRadius = value.real;
  } else if (value.key == stream.GetKeyId("m_fOuterFadeRadius") && isFloat) {
    m_fOuterFadeRadius = value.real;
  } else if (value.key == stream.GetKeyId("m_iOcclusionSamples") && isInt) {
    // The lower limit turns a negative count into 0, which means no occlusion tests; 100 becomes
    // 64 and is logged.
    m_nOcclusionSamples = std::clamp(value.integer, 0, kMaxOcclusionSamples);
    if (m_nOcclusionSamples != value.integer)
      Log("ZLightOverlay \"%s\": %d occlusion samples taken as %d", m_pBaseGeom->GetDisplayName(),
          value.integer, m_nOcclusionSamples);
  } else {
    return false;
  }
  return true;
}

bool ZLightOverlay::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  const bool sizes = key == stream.GetKeyId("m_fElementSizes");
  const bool offsets = key == stream.GetKeyId("m_fElementOffsets");
  const bool materials = key == stream.GetKeyId("m_iElementMaterials");
  if (!sizes && !offsets && !materials) return false;
  const ZPackedItem::Kind want = materials ? ZPackedItem::kInt : ZPackedItem::kFloat;
  const std::size_t n = std::min(elements.size(), std::size_t(kElements));
  if (elements.size() > std::size_t(kElements))
    Log("ZLightOverlay \"%s\": more than %d element values; the rest are ignored",
        m_pBaseGeom->GetDisplayName(), kElements);
  for (std::size_t i = 0; i < n; ++i) {
    // An item of the wrong kind is skipped but keeps its place, so later items still reach their
    // own elements. Skipped or absent items leave the old values, and the array still counts as
    // taken.
    if (elements[i].kind != want) continue;
    if (sizes) m_ElementSizes[i] = elements[i].real;
    if (offsets) m_Elements[i].axisOffset = elements[i].real;
    if (materials) m_Elements[i].material = std::uint32_t(elements[i].integer);
  }
  return true;
}

}  // namespace vq
