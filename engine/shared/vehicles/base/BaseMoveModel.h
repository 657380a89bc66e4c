// BaseMoveModel: turns a vehicle's place on its path (the mover's point and direction) into the
// vehicle's transform and animation. The vehicle owns its model and calls it from its frame
// update, its messages and its pose hooks; the model follows the mover only while
// m_bMoveWithPath is set (the mover sets it when a path starts, "PATHFINISHED" clears it).
// Every operation a kind does not need does nothing.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZVehicle;

class BaseMoveModel {
 public:
  // Borrows the vehicle that owns the model.
  explicit BaseMoveModel(ZVehicle* owner) : m_pOwner(owner) {}
  virtual ~BaseMoveModel() = default;
  BaseMoveModel(const BaseMoveModel&) = delete;
  BaseMoveModel& operator=(const BaseMoveModel&) = delete;

  virtual void Init() {}
  // m_bMoveWithPath; a kind adds its own fields after it. False when a load does not fit.
  virtual bool Serialize(ISerializerStream& stream);
  virtual void SetTransformFromMover(const ZVec3& direction, const ZVec3& position) {
    SetTransform(direction, position);
  }
  // Each frame, after the mover's step.
  virtual void Update() {}
  virtual void SyncToMover() {}
  virtual void ModelHook() {}
  // "ProjectileHit": `data` is the message's data word.
  virtual void OnProjectileHit(std::uint32_t data) { (void)data; }
  // The drawn pose in model space (12 floats a bone: rows, then the position): the model's
  // animated bones are written into it.
  virtual void UpdateAnimation(float* records, int bones) { (void)records, (void)bones; }
  virtual void LateUpdate() {}
  // Puts the vehicle at `position` facing `direction`.
  virtual void SetTransform(const ZVec3& direction, const ZVec3& position) {
    (void)direction, (void)position;
  }
  virtual void OnPathFinished() {}

  ZVehicle* GetOwner() const { return m_pOwner; }

  bool m_bMoveWithPath = false;

 protected:
  // The turn from `oldDir` to `dir` on the ground: the angle between them in radians (0 when
  // either has no length), positive when oldDir x dir points up; and that angle over the
  // frame's seconds, 0 for a frame without time.
  struct Turn {
    float angle;
    float rate;
  };
  static Turn MeasureTurn(const ZVec3& oldDir, const ZVec3& dir, float frameSeconds);

  ZVehicle* m_pOwner;  // borrowed; null for a model not (yet) on a vehicle
};

}  // namespace vq
