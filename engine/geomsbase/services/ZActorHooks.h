// What the script natives ask of the actors of the character framework (ZActor): their flag
// words, states, paths, walkers, move sets, placement and group riding, and of the few other
// geoms the actor natives reach (the action arbiter's user value, the main camera's clip
// planes). The framework installs one object with SetActorHooks when its first character is
// made; without one no geom is an actor, and the natives answer their neutral results.
//
// Every operation takes the resolved geom and does the class test itself: a geom of another
// class gets the neutral answer written beside it. Values that come from a level's script
// (move-set numbers, indices, floats) are checked here, so no script argument reaches an
// assertion.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;
struct ZMat3;
struct ZVec3;

class ZActorHooks {
 public:
  // The floats a script sets on an actor.
  enum class Setting : std::uint8_t {
    kEndDistance,          // m_fEndDist
    kPathNotifyNext,       // m_fPathNotifyNext
    kBoidWeight,           // the walker's m_Weight
    kMoveSpeedMultiplier,  // m_fMoveSpeedMultiplier (a value that is not finite is ignored)
    kPauseMovementAtDistance,  // m_Mask2 bit 1, and the walker's stop point unless it has one
  };

  virtual ~ZActorHooks() = default;

  virtual bool IsActor(ZGEOM* /*geom*/) { return false; }
  // Bit `bit` of m_Mask1 (word 1) or m_Mask2 (word 2).
  virtual void SetMaskBit(ZGEOM* /*actor*/, int /*word*/, int /*bit*/, bool /*on*/) {}
  // The bit; -1 for a geom that is no actor.
  virtual int GetMaskBit(ZGEOM* /*actor*/, int /*word*/, int /*bit*/) { return -1; }
  virtual void SetFloat(ZGEOM* /*actor*/, Setting /*which*/, float /*value*/) {}
  // m_ActorState; -1 for a geom that is no actor.
  virtual int GetState(ZGEOM* /*actor*/) { return -1; }
  virtual void SetState(ZGEOM* /*actor*/, int /*state*/) {}
  // A character (ZCTRLIKLNKOBJ) that is down; false for other geoms.
  virtual bool IsDown(ZGEOM* /*geom*/) { return false; }
  virtual bool IsRagdollActive(ZGEOM* /*actor*/) { return false; }
  virtual bool IsOnFlaggedContactGeom(ZGEOM* /*actor*/) { return false; }
  // The walker's current speed; 0 without a walker or for a geom that is no actor.
  virtual float GetWalkerSpeed(ZGEOM* /*actor*/) { return 0.0f; }
  // The walker's avoidance offset (x, z) while it moves (its speed neither 0 nor 2); false
  // when the actor has none to take off, or the geom is no actor.
  virtual bool GetMovingWalkerOffset(ZGEOM* /*geom*/, float& /*x*/, float& /*z*/) { return false; }
  virtual void SetWalkerPosition(ZGEOM* /*actor*/, const ZVec3& /*position*/) {}
  virtual void SetWalkerMode(ZGEOM* /*actor*/, int /*mode*/) {}

  // --- Paths and move sets
  // Asks for a route to `target` (facing `endDirection` there, or none); when the request
  // answers 2 the multiplier and the move set apply, a preferred cycle 2 becoming 1 when the
  // walker has less than 65 units to go. The request's answer; 1 for a geom that is no actor.
  virtual int WalkTo(ZGEOM* /*actor*/, const ZVec3& /*target*/, const ZVec3* /*endDirection*/,
                     float /*multiplier*/, int /*moveSet*/, int /*preferredCycle*/) {
    return 1;
  }
  virtual void StopPath(ZGEOM* /*actor*/) {}
  virtual void EnablePathMovement(ZGEOM* /*actor*/, bool /*on*/) {}
  virtual void LeavePathFinder(ZGEOM* /*actor*/) {}
  // A move-set number outside the table changes nothing.
  virtual void ApplyMoveSet(ZGEOM* /*actor*/, int /*number*/, int /*preferredCycle*/) {}
  // The default cycle of move set `index` of the table; -1 for an index outside it or a geom
  // that is no actor.
  virtual int GetMoveSetValue(ZGEOM* /*actor*/, int /*index*/) { return -1; }
  virtual void SetMoveSetValue(ZGEOM* /*actor*/, int /*index*/, int /*value*/) {}
  // The destination of the actor's last path request; false for a geom that is no actor.
  virtual bool GetPathTarget(ZGEOM* /*actor*/, ZVec3& /*out*/) { return false; }
  // The point the walkable areas let the actor reach on the straight way to `target`; false
  // for a geom that is no actor.
  virtual bool ReachableToward(ZGEOM* /*actor*/, const ZVec3& /*target*/, ZVec3& /*out*/) { return false; }

  // --- Looks, animations, placement
  virtual void SetHeadTarget(ZGEOM* /*actor*/, std::uint32_t /*target*/) {}
  // The head target's ref; 0 for a geom that is no actor.
  virtual std::uint32_t GetHeadTarget(ZGEOM* /*actor*/) { return 0; }
  // The animation of the actor's short animation id (none for an id it does not know).
  virtual void SetHoldRifleAnimation(ZGEOM* /*actor*/, std::int32_t /*id*/) {}
  virtual void SetVisionCone(ZGEOM* /*actor*/, float /*degrees*/) {}
  virtual void SetMaterial(ZGEOM* /*actor*/, std::uint32_t /*material*/) {}
  virtual void SetPoseLayer(ZGEOM* /*actor*/, int /*layer*/, const ZVec3& /*point*/, float /*weight*/) {}
  virtual void PlaceAtFacing(ZGEOM* /*actor*/, const ZVec3& /*position*/, const ZVec3& /*direction*/) {}
  // Places the actor (ZLNKOBJ::PlaceAt); false for a geom that is no actor.
  virtual bool PlaceAt(ZGEOM* /*actor*/, const ZMat3& /*rotation*/, const ZVec3& /*position*/) { return false; }
  // Turns the actor about the up axis by `radians`.
  virtual void RotateYaw(ZGEOM* /*actor*/, float /*radians*/) {}
  // The actor's parent group rides `group` (a ZGROUP) at `place`'s local transform, or leaves
  // it for the group's parent.
  virtual void AttachToGroup(ZGEOM* /*actor*/, ZGEOM* /*group*/, ZGEOM* /*place*/) {}
  virtual void DetachFromGroup(ZGEOM* /*actor*/, ZGEOM* /*group*/) {}

  // --- Other geoms
  // The user value of a geom that carries one (the action arbiter); -1 for others.
  virtual std::int32_t GetUserValue(ZGEOM* /*geom*/) { return -1; }
  virtual void SetUserValue(ZGEOM* /*geom*/, std::int32_t /*value*/) {}
  // The main camera's extra clip plane of a linked object (ZLNKOBJ): its slot, 0 when there
  // is no camera or the geom is no linked object.
  virtual int ActivateClipPlane(ZGEOM* /*object*/) { return 0; }
  virtual void DeactivateClipPlane(ZGEOM* /*object*/) {}

  // --- The game's own actor class (installed by the game over the framework's hooks)
  // Bit 30 of the game actor's flag word; nothing for other geoms.
  virtual void SetGameFlag30(ZGEOM* /*actor*/, bool /*on*/) {}
};

// Installs (null removes) the hooks; returns the previous ones.
ZActorHooks* SetActorHooks(ZActorHooks* hooks);
// The installed hooks, or a shared object that answers every call with "no actor".
ZActorHooks& GetActorHooks();

}  // namespace vq
