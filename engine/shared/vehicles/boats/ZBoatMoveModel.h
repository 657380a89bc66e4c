// ZBoatMoveModel: the simple move model of a boat. The hull sits on the mover's path point and
// faces the path's direction; there is no suspension and no animation. The model keeps a turn
// rate and its time accounting up to date at the end of each pose, though neither changes the
// boat's placement. Saved: m_bMoveWithPath only.
#pragma once

#include "engine/shared/vehicles/base/BaseMoveModel.h"
#include "engine/shared/vehicles/boats/ZBoatBoneTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBoatMoveModelIF {
 public:
  virtual ~ZBoatMoveModelIF() = default;
};

class ZBoatMoveModel : public BaseMoveModel, public ZBoatMoveModelIF {
 public:
  static constexpr float kTiny = 1.0f / 8192.0f;
  static constexpr int kMaxSteps = 10;

  explicit ZBoatMoveModel(ZVehicle* owner);

  void Init() override;
  void Update() override;
  void SyncToMover() override;
  void LateUpdate() override;
  void SetTransform(const ZVec3& direction, const ZVec3& position) override;

  ZBoatBoneTable m_Bones;
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZMat3 m_mMat{};
  float m_fUnused[3] = {0.0f, 0.0f, 1.0f};
  float m_fPreUpdateTime = 0.0f;  // game seconds accounted for
  ZVec3 m_vHorDir{0.0f, 0.0f, 1.0f};
  ZVec3 m_vOldHorDir{0.0f, 0.0f, 1.0f};
  float m_fTurnAngle = 0.0f;
  float m_fTurnAngleSpd = 0.0f;
  float m_fGravityAccelParam = 400.0f;
  float m_fGravityTurnSpdParam = 1.0471976f;
  float m_fTimeStep = 0.005f;

 private:
  // Facing `direction` (its horizontal part; a null one keeps the orientation).
  void Face(const ZVec3& direction);
  void ApplyTransform();
};

}  // namespace vq
