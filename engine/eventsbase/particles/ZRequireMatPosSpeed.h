// ZRequireMatPosSpeed ("ZGEOM_RequireMatPosSpeed", "RequireMatPosSpeed"): answers a geom
// particle's launch request (message 16388, a ZMatPosSpeedReply payload) with a randomised
// placement, velocity and spin. The placement is the geom's own, turned by random Euler angles
// within "m_vRotationVar" (degrees) and moved by a random offset within "m_vPositionVar"
// turned by the new rotation. Scene values also give "m_vSpin" (degrees per update),
// "m_vSpinDamping" (factor per update) and "m_vVelocity" (units per second, geom's frame).
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

// The data of message 16388, filled by the geom's answering event. Position and rotation are
// local to the geom's parent.
struct ZMatPosSpeedReply {
  mutable std::uint8_t answered = 0;
  mutable ZVec3 velocity{};
  mutable ZVec3 spin{};
  mutable ZVec3 spinDamping{};
  mutable ZVec3 position{};
  mutable ZMat3 rotation{};
};

constexpr std::uint16_t kMsgRequireMatPosSpeed = 16388;

class ZRequireMatPosSpeed final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  // The scene's values (in degrees again when the source's init turned them into radians).
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Fills the reply (see above).
  void Answer(const ZMatPosSpeedReply& reply) const;

  ZVec3 m_vRotationVar{};  // degrees in the scene, radians after init
  ZVec3 m_vPositionVar{};
  ZVec3 m_vSpin{};         // degrees per update in the scene, radians after init
  ZVec3 m_vSpinDamping{};
  ZVec3 m_vVelocity{};
};

void LinkRequireMatPosSpeed();

}  // namespace vq
