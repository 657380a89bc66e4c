// ZProjectileBallistic ("ZGEOM_ProjectileBallistic", "ProjectileBallistic"): flies its geom
// along a closed-form ballistic path (gravity 982 units/s² down, no drag) aimed at the launch
// target, with at most three segment tests a frame (records flagged 0x200000 left out). On a
// hit it explodes when launched to explode on impact; otherwise it bounces: reflected about
// the surface, at most 1500 units/s, times 0.35, and comes to rest below 32.733334 units/s
// once its fuse ran out or on a static surface. A hit on a record without flag 2 also stops
// its "ParticleEmitter" event and hides it. Impact sounds at most every 0.2 s. With a fuse,
// it sends "Explode_Warning" 1.5 s before the end (at once without a fuse) and explodes when
// the fuse runs out: hit effects, "EXPLODE_Explode_Impact" to itself, and with "hide on
// explode" the geom is disabled.
//
// A launch without target starts the path where the geom stands, at rest.
//
// Scene values: "m_fFuse" (seconds, 0 = none; a negative or non-finite fuse is refused with
// a log line), "m_bHideOnExplode". Saved games add the last contact, fuse, hide on explode,
// launch time, last impact sound time, contact normal and the path ("m_Path"); a saved fuse
// or time that is no finite number is refused with a log line and the projectile is finished.
#pragma once

#include "engine/eventsbase/projectiles/ZProjectileBase.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZBallisticCurve.h"

namespace vq {

class ZProjectileBallistic final : public ZProjectileBase, public IScenePropertyTarget {
 public:
  static constexpr float kGravity = 982.0f;
  static constexpr float kMaxBounceSpeed = 1500.0f;
  static constexpr float kBounceFactor = 0.35f;
  static constexpr float kRestSpeed = 32.733334f;
  static constexpr float kWarningTime = 1.5f;
  static constexpr float kImpactSoundInterval = 0.2f;
  static constexpr int kMaxSubSteps = 3;

  ZProjectileBallistic();
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  void SetTarget(const ZVec3& point) override;
  void Launch(const ZProjectileLaunch& params) override;
  void OnInit() override;
  void Reset() override;
  void OnFrameUpdate() override;
  // Hit effects of the last contact, "EXPLODE_Explode_Impact" to itself, at rest and exploded.
  void Explode(const ZVec3& velocity);

  ZLineTest m_LastContact;
  float m_fFuse = 0.0f;
  bool m_bHideOnExplode = false;
  float m_fLaunchTime = 0.0f;       // game seconds
  float m_fLastImpactSound = 0.0f;  // game seconds
  ZVec3 m_vContactNormal{};
  ZBallisticCurve m_Path;
  float m_fLastUpdate = 0.0f;  // game seconds (not saved: restarts at a load)

 private:
  void Bounce(const ZVec3& point, ZVec3 velocity, float time, float fuseLeft, std::uint32_t recordFlags,
              ZGEOMREF hitGeom);
};

void LinkProjectileBallistic();

}  // namespace vq
