// ZWaterBox, a box primitive of water (centre at the origin, half size m_vHalfSize): it keeps
// the references of the geoms floating in it, tells each one "WaterBoxEnter" when it joins
// and "WaterBoxLeave" when it leaves, and carries a water current whose three words belong to
// its users (the rigid bodies). A box runs per-frame updates only while it holds objects;
// each frame drops the references that no longer resolve.
//
// Messages it receives: "SetCurrent" with a payload handle of a ZWaterCurrent
// (ZMessagePayload) and "RemoveGeom" with the reference of the geom to remove as the data
// word; a message whose data does not resolve is ignored.
//
// A box with a zero (or negative) half size, or one in a scene without a water-box manager,
// stays inert: it is not listed with the manager and takes no objects (logged once at init).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/kinds/ZBoxPrimitive.h"

namespace vq {

struct ZWaterCurrent {
  std::uint32_t word = 0;
  float a = 0.0f;
  float b = 0.0f;
};

class ZWaterBox : public ZBoxPrimitive {
  VQ_GEOM_CLASS(ZWaterBox)

 public:
  // Leaves the manager's list.
  ~ZWaterBox() override;

  // Joins the manager's list (or turns inert, see above).
  void OnInitStage0() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // The box primitive's copy; from another water box also its objects and current.
  void CopyFrom(ZGEOM* other) override;
  // The box's half size, then "objects=N", and "inert" for an inert box.
  void DescribeSelf(std::string& out) const override;

  // False when the reference is 0 or listed already, or the box is inert; otherwise the geom
  // hears "WaterBoxEnter", is listed and the box's per-frame updates start.
  bool AddObject(ZGEOMREF ref);
  // The geom hears "WaterBoxLeave" and leaves the list.
  void RemoveObject(ZGEOMREF ref);
  bool HoldsObject(ZGEOMREF ref) const;
  const std::vector<ZGEOMREF>& GetObjects() const { return m_Objects; }
  const ZWaterCurrent& GetCurrent() const { return m_Current; }
  bool IsInert() const { return m_bInert; }

 private:
  std::vector<ZGEOMREF> m_Objects;
  ZWaterCurrent m_Current;
  bool m_bInert = false;
};

}  // namespace vq
