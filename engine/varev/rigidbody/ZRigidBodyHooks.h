// What rigid bodies ask of the game around them: the elevator house nearest a point and the
// "SoundMaterial" value of a surface. The default answers from the scene database's material
// table and knows no elevators; game data installs its own with SetRigidBodyHooks.
//
// An elevator house answers three messages: "GETELEVBOUND" (ZRigidBodyElevatorBound: the geom
// whose box bounds the cabin, 0 for none), "GetHatchGeom" (ZRigidBodyElevatorBound: a hatch,
// 0 for none) and "RequestDeltaY" (ZRigidBodyDeltaY: how far the cabin rose this frame).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;
struct ZVec3;

struct ZRigidBodyElevatorBound {
  mutable ZGEOMREF geom = 0;
};
struct ZRigidBodyDeltaY {
  mutable float dy = 0.0f;
};

class IRigidBodyHooks {
 public:
  virtual ~IRigidBodyHooks() = default;
  // The elevator house within `maxDistance` of the point, nearest first; null for none.
  virtual ZGEOM* FindNearestElevator(const ZVec3& point, float maxDistance) = 0;
  // The "SoundMaterial" value of a surface id; false when the scene has no such column.
  virtual bool GetSurfaceSoundMaterial(std::int32_t surface, std::int32_t& value) = 0;
  // The id of a named material (1-based), 0 when the scene has none of that name.
  virtual std::int32_t FindMaterial(const char* name) = 0;
};

// Installs hooks (null puts the default back); returns the previous ones.
IRigidBodyHooks* SetRigidBodyHooks(IRigidBodyHooks* hooks);
IRigidBodyHooks& GetRigidBodyHooks();

}  // namespace vq
