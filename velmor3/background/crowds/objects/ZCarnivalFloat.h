// ZCarnivalFloat: a parade float of the street festival, a group that drives along a loop of up
// to 8 route points (the world transforms of its route geoms) while the festival's mission lets
// the floats move, turning into the next leg 200 units early. Its "Center" child marks the point
// of the float that follows the route. A path-finder obstacle of its obstacle geom's box (widened
// by 30) moves with it, and the festival crowd pushes people out of its footprint.
//
// Scene values: "m_fHalfLength", "m_fHalfWidth" (the footprint, along the float's x and z),
// "m_Route" (geoms; the first 8 are taken), "m_rObstacle" (a geom). Saved games keep the travel
// rotation and position, the next point and the last rotation and position.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/navigation/agents/ZNavAgent.h"

namespace vq {

class ZCarnivalFloat : public ZGROUP, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZCarnivalFloat)

 public:
  static constexpr std::int32_t kClassConstant = 0x100501;
  static constexpr int kMaxPoints = 8;
  static constexpr int kMaxRouteGeoms = 16;
  static constexpr float kLookAhead = 200.0f;

  ~ZCarnivalFloat() override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Route, "Center", obstacle, one update, per-frame updates.
  void OnInitStage0() override;
  // Drives only while the festival's floats move.
  void OnFrameUpdate() override;
  // One step of `seconds` along the route (the float, its obstacle).
  void Drive(float seconds);
  // The route from the route geoms' world transforms (at most 8 points).
  void TakeRoute();

  float m_fHalfLength = 0.0f;
  float m_fHalfWidth = 0.0f;
  std::vector<ZGEOMREF> m_RouteGeoms;
  ZGEOMREF m_rObstacle = 0;
  ZMatPos m_aRoute[kMaxPoints] = {};
  int m_nPoints = 0;
  // Saved state.
  ZMat3 m_mTravelRotation{};
  ZVec3 m_vTravelPosition{0.0f, 0.0f, 0.0f};
  std::uint32_t m_nNextPoint = 0;
  ZMat3 m_mLastRotation{};
  ZVec3 m_vLastPosition{0.0f, 0.0f, 0.0f};
  // Memory only.
  ZMat3 m_mPreviousRotation{};
  ZVec3 m_vPreviousPosition{0.0f, 0.0f, 0.0f};
  ZGEOMREF m_rCenter = 0;
  ZNavObstacle m_Obstacle;
};

}  // namespace vq
