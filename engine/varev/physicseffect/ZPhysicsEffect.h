// ZPhysicsEffect ("ZLNKOBJ_PhysicsEffect"): blows wind gusts into the body a linked object's
// "PhysicsBasedAnimated" event is bound to. Each frame, with the blow probability, the body
// is blown by wind x g x frame time, where g is 1 (mode 0), a random unit u (1) or u² (2).
// Without such an event the effect stops at init; with one that is not bound it has no
// extension and does nothing.
// Messages: "Activate", "Deactivate", and while active "ChangeWindSpeed" (ZVec3),
// "ChangeBlowProbability" (float), "ChangeWindStrength" (u32 mode).
// Scene values: "m_bActive" (bool, default true), "m_vWind" (vec3), "m_StrengthMode" (int, 0 to
// 2), "m_fBlowProbability" (float, 0 to 1); a value outside its range is refused with a message.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBoneExtend;
class ZLNKOBJ;

class ZPhysicsEffect : public CBaseEvent<ZLNKOBJ>, public IScenePropertyTarget {
 public:
  enum StrengthMode : std::uint32_t { kFull = 0, kRandom = 1, kRandomSquared = 2 };
  static constexpr float kMinWindSq = 1e-6f;

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  void OnInit() override;
  void OnStage1() override;
  void CopyFrom(const ZEventBase* source) override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // Fields.
  ZBoneExtend* m_pExtension = nullptr;  // borrowed from the scene's pool; null = none
  std::uint32_t m_nBody = 0;
  bool m_bActive = true;
  ZVec3 m_vWind{0, 0, 0};  // world units per second
  std::uint32_t m_StrengthMode = kFull;
  float m_fBlowProbability = 0.0f;  // per frame, 0 to 1
};

void LinkPhysicsEffect();

}  // namespace vq
