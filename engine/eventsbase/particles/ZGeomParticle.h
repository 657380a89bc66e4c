// ZGeomParticle ("ZGEOM_GeomParticle", "GeomParticle"): flies its geom along a ballistic path
// (start velocity, gravity, linear drag) with an optional spin, turns it with its motion when
// asked, and with "collide" bounces it off the scene: at a hit the velocity across the surface
// is reflected and scaled by the bounce factor, the velocity along it scaled by the tangential
// factor (at most 1); a particle whose step along its last contact surface falls below
// sqrt(0.001) comes to rest for good (until "Activate").
//
// Launch (stage 1): the geom is asked for a placement, velocity and spin (message 16388, which
// a ZRequireMatPosSpeed answers); without an answer it flies from where it stands with its own
// velocity and no spin. "Activate" relaunches it: with data 0 from its placement at load, with
// data from where it stands. A lifetime other than 0 deletes the geom (or disables it with
// "disable instead") that long after the last start.
//
// Scene values: "m_fLifetime" (seconds), "m_bCollide", "m_bAlignToMotion", "m_vVelocity"
// (units per second, geom's frame), "m_vGravity" (units per second², world), "m_fDrag",
// "m_fTangentialFactor", "m_fBounceFactor", "m_iBounceLimit" (hits handled per update, at
// least 1), "m_bDisableInstead". The scene's velocity and gravity are the values every launch
// starts from.
//
// Saved games keep every member but the message id and the previous update time (the
// restored flight measures from the time of the save), so that a clone made at run time,
// which a restore makes afresh, flies on as the saved one did.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZBallisticCurve.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZGeomParticle final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnStage1() override;
  void OnFrameUpdate() override;
  // The scene's values: a copy (a spawned clone's) launches as the source's first launch did.
  void CopyFrom(const ZEventBase* source) override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;

  ZBallisticCurve m_Path;
  ZVec3 m_vInitialPosition{};
  ZMat3 m_mInitialRotation{};
  float m_fLifetime = 0.0f;
  bool m_bCollide = false;
  bool m_bAlignToMotion = false;
  ZVec3 m_vSpin{};
  ZVec3 m_vSpinDamping{};
  ZVec3 m_vVelocity{};
  ZVec3 m_vGravity{};
  float m_fDrag = 0.0f;
  float m_fTangentialFactor = 1.0f;
  float m_fBounceFactor = 0.5f;
  EngineTicks m_StartTime = 0;
  std::int32_t m_iBounceLimit = 4;
  ZGEOMREF m_rLastContact = 0;
  ZVec3 m_vContactNormal{};
  bool m_bAtRest = false;
  bool m_bDisableInstead = false;
  ZVec3 m_vStartVelocity{};
  ZVec3 m_vStartGravity{};

 private:
  // The path position at `t` seconds, with the forward row of `m` turned with the motion when
  // aligning.
  void PathPoint(float t, ZMat3& m, ZVec3& p) const;
  void Launch(const ZVec3& position, const ZVec3& worldVelocity, float time);
  std::uint16_t m_Activate = 0;
  EngineTicks m_PreviousTime = 0;  // the game time of the previous update
};

void LinkGeomParticle();

}  // namespace vq
