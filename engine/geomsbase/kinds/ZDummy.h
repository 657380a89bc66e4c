// Marker volumes that level designers place for other code to test positions, spheres and
// boxes against: ZDummy (a box of size S), ZDummyArrow (a fixed box, S = (10, 10, 10)) and
// ZDummyCylinder (radius and height, tested as the box (radius, height, radius)).
//
// A dummy is placed standing on the floor: its bounds put the box centre half its height
// above the placement point (the box dummy and the arrow move their world position up by that
// much), with half size S / 2. The sphere and box tests take S itself as the half extents,
// twice the bounds' half size. Moving the position up is done once: bounds updated again
// (or after a new size) keep the box centred half its height above where it was placed.
//
// Scene values: "m_lSettings" (each kind), "m_vSize" (the box dummy), "m_fHeight" and
// "m_fRadius" (the cylinder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZDummy : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZDummy)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  void UpdateBounds() override;
  // Whether |c| <= S - r on every axis (centre in the dummy's frame).
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  // Whether the box (rotation, centre, half size in the dummy's frame) overlaps the box of
  // half extents S at the origin.
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override;
  // The events, the size (through SetDimensions) and the settings word of another dummy;
  // control bit 0 set.
  void CopyFrom(ZGEOM* other) override;
  // Stores the size and updates the bounds.
  virtual void SetDimensions(const ZVec3& size);

  std::uint32_t m_lSettings = 0;
  ZVec3 m_vSize{0.0f, 0.0f, 0.0f};
  float m_fRaised = 0.0f;  // how far UpdateBounds has moved the world position up so far
};

class ZDummyArrow : public ZSTDOBJ, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZDummyArrow)

 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  static constexpr float kSize = 10.0f;

  void UpdateBounds() override;
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override;
  void CopyFrom(ZGEOM* other) override;

  std::uint32_t m_lSettings = 0;
  float m_fRaised = 0.0f;
};

class ZDummyCylinder : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZDummyCylinder)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // Half size (radius, height, radius), radius + 1; the position stays.
  void UpdateBounds() override;
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override;
  void CopyFrom(ZGEOM* other) override;

  std::uint32_t m_lSettings = 0;
  float m_fHeight = 0.0f;
  float m_fRadius = 0.0f;
};

}  // namespace vq
