// ZMovementPlayer: what a movement mode asks of the player it moves. The player character
// implements it; tests implement it alone, so the modes run without a scene's player.
//
// The player's box: its position is the box centre, the feet lie the collision half height
// below it. Times: the engine frame time and game time in seconds.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;
class ZGEOM;

class ZMovementPlayer {
 public:
  // Another player the mode keeps its distance from.
  struct OtherPlayer {
    ZVec3 position;    // box centre, world
    float halfWidth;   // collision half size x
    float halfHeight;  // collision half size y
  };

  virtual ~ZMovementPlayer() = default;

  // --- State and input (the state flag word, ZMovementFlags.h)
  virtual std::uint32_t GetStateFlags() const = 0;
  virtual void ChangeStateFlags(std::uint32_t set, std::uint32_t clear) = 0;
  virtual bool IsTalking() const = 0;
  // False while a movement block is in force: the player does not collide or move.
  virtual bool IsMovementFree() const = 0;

  // --- The body
  // Added to the vertical speed each tick (units per tick).
  virtual const ZVec3& GetGravity() const = 0;
  virtual const ZVec3& GetCollisionHalfSize() const = 0;
  // A new collision half size; the height offset follows its half height.
  virtual void SetCollisionHalfSize(const ZVec3& halfSize) = 0;
  // The player's collision box object: the ground its last move ended on.
  virtual ZCollisionObject& GetCollisionObject() = 0;
  // Gathers into the query what may stop a move from `start` to `target` (the box centres):
  // the query's box then holds the whole move with the player's box around it. A mode calls
  // it before sweeping, once the frame's move is known. By default the query keeps what it
  // holds.
  virtual void GatherAroundMove(ZCollisionQuery& /*query*/, const ZVec3& /*start*/, const ZVec3& /*target*/) {}
  virtual void SetOnGround(bool onGround) = 0;
  // The material id of the ground stood on (never 0: 1 stands for none).
  virtual void SetContactMaterial(std::uint32_t materialId) = 0;
  // The other players of the game data's four slots that are not disabled; the count written.
  virtual int GetOtherPlayers(OtherPlayer* out, int capacity) const = 0;
  // The running flag of the footprints.
  virtual void SetRunningFootprints(bool running) = 0;
  // A footprint of the foot (0 first, 1 second) at the game time, and the footstep event.
  virtual void PlaceFootstep(int foot) = 0;

  // --- Animation
  virtual const Animation::Header* GetAnimation(ZAnimSlotId id) = 0;
  // The id of an animation name, -1 when the player has none of that name.
  virtual ZAnimSlotId LookupAnimationId(const char* name) const = 0;
  // This frame's root-motion delta while a root-motion animation moves the player.
  virtual bool GetRootMotionTransform(ZMat3& rotation, ZVec3& position) = 0;
  // The root-track transform of an animation at a frame (the linked object's).
  virtual void GetAnimationRootTransform(ZMat3& rotation, ZVec3& position, const Animation::Header* animation,
                                         float frame);

  // --- The level and the clock
  virtual ZGEOMREF GetMovementGeomRef() const = 0;
  // The player's own record, whose boxes in the collision world do not stop its moves: by
  // default the record of GetMovementGeomRef's geom (null without a scene).
  virtual const ZBaseGeom* GetMovementRecord() const;
  // The scene root group's child of that name, null when absent.
  virtual ZGEOM* FindLevelGeom(const char* name) const;
  virtual float GetEngineFrameTime() const;
  // Game time in engine ticks (1/1024 s).
  virtual std::int32_t GetGameTicks() const;
  // A mode's saved state was refused: the player's load fails.
  virtual void RefuseMovementLoad() = 0;
};

}  // namespace vq
