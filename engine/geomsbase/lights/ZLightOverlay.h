// ZLightOverlay, a screen-space flare of a light: up to six sprite elements drawn along the
// line from the light's screen position through the screen centre (an element's axis offset
// 0 puts it on the light, 1 on the centre, 2 mirrored through it). The overlay is faded by how
// far the light lies from the view axis (full inside the inner fade radius, gone beyond the
// outer one, both measured against the smaller half extent of the view at the light's depth
// plus the light's size) and by how much of it the level hides: a segment from the camera to
// the light that hits anything hides it; otherwise `samples` points on a small circle around
// it (radius 0.1 × size, across the view) are tested and each one blocked by another geom
// takes its share of the alpha. Nothing is drawn closer than depth 6.
//
// Scene properties: "m_iLeadWord", "m_fSize", "m_fInnerFadeRadius", "m_fOuterFadeRadius",
// "m_iOcclusionSamples" and, six values each, "m_fElementSizes", "m_fElementOffsets",
// "m_iElementMaterials" (an element needs a size and a material to be drawn).
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/system/modules/ZSpriteBlock.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZLightOverlay : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZLightOverlay)

 public:
  static constexpr int kElements = 6;
  static constexpr float kMinDepth = 6.0f;  // the depth elements are placed at, and the nearest drawn
  static constexpr int kRenderKindSprites = 9;
  // Each sample is a segment test per frame; a scene value asking for more is cut to this.
  static constexpr int kMaxOcclusionSamples = 64;

  struct Element {
    std::uint32_t material = 0;  // render material handle, 0 = none
    float axisOffset = 0.0f;
    float size = 0.0f;  // 0 disables the element
  };

  // Centre 0, half size (size, size, size), radius size.
  void UpdateBounds() override;
  bool HasCustomDraw() const override { return true; }
  // Queues the visible elements; false when nothing was drawn.
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  // Makes the glow record and the element records; takes the element sizes.
  void OnInitStage0() override;
  // From another overlay: the lead word, the element table, the fade radii and the size.
  void CopyFrom(ZGEOM* other) override;
  // "size=S fade=INNER..OUTER samples=N elements=N".
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;

  // 0 to 255 by position on the screen, from the light's camera-space position and the view.
  int ComputeIntensity(const ZVec3& cameraSpace, const ZCameraView& view) const;
  // 0 to intensity, from the collision world's segment tests (see above).
  int ComputeAlpha(int intensity, const ZVec3& worldPosition, const ZCameraView& view) const;

  std::uint32_t m_nLeadWord = 0;
  Element m_Elements[kElements];
  ZSpriteBlock m_ElementRecords[kElements];  // count 0: the element has no record
  ZSpriteBlock m_GlowRecord;
  float m_fOuterFadeRadius = 1.0f;
  float m_ElementSizes[kElements] = {};  // copied into the element table at init stage 0
  float m_fInnerFadeRadius = 0.5f;
  float m_fSize = 1.0f;
  std::int32_t m_nOcclusionSamples = 0;
};

}  // namespace vq
