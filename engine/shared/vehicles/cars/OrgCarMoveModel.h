// OrgCarMoveModel: makes a car look driven rather than slid along its path. The front axle goes
// to the mover's path point and the rear axle trails behind it, so the car turns as a real one
// does; four sprung wheels (CDamper) find the ground and tilt and roll the body; the front
// wheels steer and every wheel spins with the distance it covered.
//
// The suspension runs at a fixed step (m_fTimeStep, 0.005 s), at most 10 steps an update; time
// beyond that is dropped, so a long frame never starts a spiral of catch-up steps. A car the
// renderer does not draw (its record lacks flag 0x1000, or has 0x800) gets the reduced update:
// no springs, no ground probes, only the body put back on the path.
//
// Conventions: the car's local axes are the engine's (forward +z, up +y, right +x); angles in
// radians; heading angle atan2(z, x) of the horizontal direction. Dampers in the order front
// right, front left, back left, back right. Roll is positive with the right side up, tilt
// positive with the nose down. A car whose wheel bones give a track width or a wheelbase of 1
// or less neither tilts nor rolls (the angles would divide by them).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/shared/vehicles/base/BaseMoveModel.h"
#include "engine/shared/vehicles/cars/ZCarBoneTable.h"
#include "engine/shared/vehicles/suspension/CDamper.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZCarMoveModelIF {
 public:
  virtual ~ZCarMoveModelIF() = default;
};

class OrgCarMoveModel : public BaseMoveModel, public ZCarMoveModelIF {
 public:
  static constexpr int NUMBEROFWHEELS = 4;
  static constexpr int kMaxSteps = 10;
  static constexpr float kDamperLength = 2.0f;
  static constexpr float kMaxLoad = 20.0f;        // extra gravities from braking or speeding up
  static constexpr float kMaxTurnLoad = 3.0f;     // extra gravities on the outer side of a turn
  static constexpr float kMaxLean = 0.78539816f;  // tilt and roll targets, either way
  static constexpr float kLeanRate = 1.0471976f;  // radians per second the angles follow at
  static constexpr float kMaxSteer = 1.0471976f;
  static constexpr float kSteerStep = 0.02f;  // radians per front wheel per update
  static constexpr float kTiny = 1.0f / 8192.0f;
  // Render record flags: entry made, and the flag that makes the car count as not drawn.
  static constexpr std::uint32_t kDrawnFlag = 0x1000;
  static constexpr std::uint32_t kNotDrawnFlag = 0x800;

  explicit OrgCarMoveModel(ZVehicle* owner);

  void Init() override;
  // m_bMoveWithPath, the dampers, then the fields by name (of the arrays the first element).
  bool Serialize(ISerializerStream& stream) override;
  void Update() override;
  void UpdateAnimation(float* records, int bones) override;
  void SetTransform(const ZVec3& direction, const ZVec3& position) override;
  void OnPathFinished() override;
  // Every damper kicked by strength x min(1, 100 / its distance from `point`).
  virtual void Kick(float strength, const ZVec3& point);

  // --- Parts of the update, public for the tests and the tools
  void CreateDampers();
  void PlaceDampers();
  void UpdateMeanBodyHeight();
  // Moves the current tilt and roll towards their targets (by at most frame time x 60 deg/s).
  void UpdateTiltAndRoll();
  void UpdateOrientation();
  void UpdateTurnRate();
  void UpdateLoadFactors();
  // The dampers' x and z from the wheel bones where the car now stands.
  void UpdateDamperPositions();
  void FixedStepPhysics();
  // Puts m_mMat and m_vPos on the car geom.
  void ApplyTransform();
  // The world position of a damper's wheel bone at its rest place.
  ZVec3 WheelWorldPosition(int wheel) const;
  bool CanLean() const { return m_fLeftRightWheelDistX > 1.0f && m_fFrontBackWheelDistZ > 1.0f; }
  // The rotation of a wheel bone in the bone's own frame (spin, then steering).
  const ZMat3& GetWheelRotation(int wheel) const { return m_WheelRotation[wheel]; }

  ZCarBoneTable m_Bones;
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZMat3 m_mMat{};
  std::vector<CDamper> m_Dampers;
  ZVec3 m_vFrontAxelPosNew{0.0f, 0.0f, 0.0f};
  ZVec3 m_vRearAxelPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vFrontAxelPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vFrontAxelDistance{0.0f, 0.0f, 0.0f};
  ZVec3 m_vRearAxelDistance{0.0f, 0.0f, 0.0f};
  std::int32_t m_iFrontWheelDistance = 0;
  std::int32_t m_iRearWheelDistance = 0;
  float m_fAngle = 0.0f;
  ZVec3 m_vOldWheelPos[NUMBEROFWHEELS] = {};
  float m_fWheelRotAngle[NUMBEROFWHEELS] = {};
  bool m_bReversing = false;
  float m_fSteerAngle = 0.0f;
  float m_fTiltAngle[2] = {};  // current, target
  float m_fRollAngle[2] = {};  // current, target
  std::int32_t m_iFrontFindGroundCounter = 0;
  std::int32_t m_iBackFindGroundCounter = 1;
  float m_fPreUpdateTime = 0.0f;
  ZVec3 m_vHorDir{0.0f, 0.0f, 1.0f};
  ZVec3 m_vOldHorDir{0.0f, 0.0f, 1.0f};
  float m_fTurnAngle = 0.0f;
  float m_fTurnAngleSpd = 0.0f;
  float m_bDampersAtMinLen = 0.0f;  // 0 or 1
  float m_fGravityAccelParam = 400.0f;
  float m_fGravityTurnSpdParam = 1.0471976f;
  float m_fTimeStep = 0.005f;
  float m_fLeftRightWheelDistX = 0.0f;
  float m_fFrontBackWheelDistZ = 0.0f;

 private:
  // Facing m_vHorDir, rolled about its forward axis and tilted about its right axis.
  void Orient(float roll, float tilt);
  void ComputeLeanTargets();

  // From the skeleton at init (not saved): each damper's wheel bone at rest in the car's space,
  // its radius, and the wheel bones' current rotations.
  ZVec3 m_WheelRest[NUMBEROFWHEELS] = {};
  float m_WheelRadius[NUMBEROFWHEELS] = {};
  ZMat3 m_WheelRotation[NUMBEROFWHEELS] = {};
};

}  // namespace vq
