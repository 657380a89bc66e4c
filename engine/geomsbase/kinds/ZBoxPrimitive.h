// ZBoxPrimitive: an invisible box of half size m_vHalfSize about the geom's origin, the geom
// that level controllers and many game objects attach to (and the base of the water box). Its
// bounds are the box; sphere and box queries test the box itself; it hands out random points
// in the box and clamps points into it. Scene value: "m_vHalfSize" (three floats).
//
// ZPathfinderDoorMarker: the path finder's door marker, the same box with the box's bounds,
// queries and copy, and no point operations.
#pragma once

#include <string>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZBoxPrimitive : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZBoxPrimitive)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  // Control bit 0 set.
  bool PostLoad(ISerializerStream* stream) override;
  // Half size m_vHalfSize, radius |half size| + 1; the centre stays.
  void UpdateBounds() override;
  // Whether the sphere (centre in the geom's frame) lies inside the box on every axis.
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  // Whether the box (rotation, centre, half size in the geom's frame) overlaps this one.
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override;
  // The events and another box's half size; the size is applied and control bit 0 set.
  void CopyFrom(ZGEOM* other) override;

  // A random point of the box, in world space.
  virtual void RandomPoint(ZVec3& out);
  // The local point clamped to the box shrunk by `margin` on every side, and the normal of
  // the sides it was clamped to (zero when inside), both in world space. Always true.
  virtual bool ClampToBox(const ZVec3& localPoint, float margin, ZVec3& outPoint, ZVec3& outNormal);
  virtual void SetHalfSize(const ZVec3& halfSize);
  virtual const ZVec3& GetHalfSize() const { return m_vHalfSize; }

  ZVec3 m_vHalfSize{10.0f, 10.0f, 10.0f};
};

class ZPathfinderDoorMarker : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZPathfinderDoorMarker)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  bool PostLoad(ISerializerStream* stream) override;
  void UpdateBounds() override;
  bool IntersectsSphere(const ZVec3& center, float radius) override;
  bool PrimQuery3(const ZMat3& rotation, const ZVec3& center, const ZVec3& halfSize) override;
  // As the box primitive's CopyFrom, from another door marker.
  virtual void CopyBoxFrom(ZGEOM* other);

  ZVec3 m_vHalfSize{10.0f, 10.0f, 10.0f};
};

}  // namespace vq
