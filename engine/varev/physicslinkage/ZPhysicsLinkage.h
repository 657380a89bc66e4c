// ZPhysicsLinkage ("ZGEOM_PhysicsLinkage"): hangs its geom on a named bone of another linked
// object (the target), at the offset the geom had from the bone when the link started. The
// target's bone state carries the geom when it accepts it (FollowSkeleton each time it poses
// the bones); otherwise the event follows every frame. When the link is released ("Release
// Linkage", or a "Fracture" of the target at the link's bone) the geom's rigid body is thawed
// and takes the bone's last motion as its velocity; a fracture at another bone only detaches.
// Release and detach happen once: the event then stops following.
//
// Scene values: "m_rTarget" (geoms: the one linked object the geom hangs on), "m_sBoneName"
// (string: the target's bone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/varev/ragdoll/IRagdoll.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZLNKOBJ;

// The bone's motion in the target's space: the last two distinct rotations and positions.
struct ZPhysicsLinkageMotion {
  ZMat3 previousRotation, currentRotation;
  ZVec3 previousPosition, currentPosition;
};

class ZPhysicsLinkage : public CBaseEvent<ZGEOM>, public IPhysicsLinkageEvent, public IScenePropertyTarget {
 public:
  enum Flags : std::uint8_t {
    kTargetBasedAnimated = 0x01,
    kLinkedThroughBodies = 0x02,
    kOwnerRigidBody = 0x04,
    kCarried = 0x10,
    kTargetValid = 0x80,
  };
  static constexpr float kRotationChangeSq = 0.01f;
  static constexpr float kPositionChangeSq = 1.0f;

  ZPhysicsLinkage();
  ~ZPhysicsLinkage() override;

  // A saved game keeps the offsets ("m_mOffsetRotation", "m_vOffsetPosition"): a link restored
  // from one keeps the place its geom had on the bone instead of measuring it again.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // A target list of other than one geom is refused with a message.
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Whether the target is a linked object.
  void PostLoad();
  void OnStart() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnStop() override;

  // Places the owner from the target's bone records (object space of the target) with the
  // target's world transform; nothing unless the target is valid and alive.
  void Follow(const float* records, const ZMat3& targetRotation, const ZVec3& targetPosition);
  // The target's bone state hands its new world position.
  void FollowSkeleton(const ZVec3& position) override;

  // Fields.
  std::uint16_t m_nBone = 0;  // resolved at start; 0 = none
  ZMat3 m_mOffsetRotation{};  // owner relative to the bone
  ZVec3 m_vOffsetPosition{0, 0, 0};
  std::unique_ptr<ZPhysicsLinkageMotion> m_pMotion;  // made when the owner has a rigid body
  std::uint8_t m_LinkFlags = 0;
  ZGEOMREF m_Target = 0;  // must be a ZLNKOBJ
  std::string m_BoneName;

 private:
  ZLNKOBJ* GetTarget() const;
  void Detach();
  void Release();
  void SendToRigidBody(const char* message, std::uint32_t data = 0);
};

void LinkPhysicsLinkage();

}  // namespace vq
