// ZMovementBase: a player's movement mode. The player moves through exactly one mode at a
// time; each frame the mode turns the input flags into a turn and a velocity, integrates
// them, resolves collisions with the level (swept through the collision query the player
// lends it) and with the other players, chooses the animation and phase the body shows and
// keeps the walk cycle in step with the distance covered, placing footsteps.
//
// Protocol with the player: created with (player, movement id) and registered at that id;
// OnInit at the player's init stage 1 (ids upward); ResolveAnimationIds when the player binds
// its animations (ids downward); Move from the player's root-motion step with its transform;
// SelectAnimation when the player poses; Reset(true) when its movement is reset; the mode of
// the highest id whose IsActive answers true becomes current when the current one agrees to
// be left (Reset(false)), with Leave and Enter around the switch.
//
// Units: world units, radians, seconds; movement steps and speeds per tick of 1/60 s.
// Saved state (save games): reference rotation and position, reference frame, the player (as
// a geom reference), phase, movement id, start time, time step, enabled. A save whose values
// are missing, not numbers or out of range is refused whole, with a message.
#pragma once

#include <cstdint>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZCollisionQuery;
struct ZCollisionObject;
class ZMovementPlayer;

class ZMovementBase : public ZSerializable {
 public:
  // A move is swept in ceil(largest axis move x this) steps: at most 10 units each, so that
  // thin walls are not skipped.
  static constexpr float kSweepStepsPerUnit = 0.1f;
  // A move larger than this on an axis counts as one unit: a guard against corrupt positions.
  static constexpr float kMaxAxisMove = 100000.0f;

  ZMovementBase(ZMovementPlayer* player, int movementId);
  ~ZMovementBase() override = default;
  ZMovementBase(const ZMovementBase&) = delete;
  ZMovementBase& operator=(const ZMovementBase&) = delete;

  // --- The protocol (defaults as the base mode answers)
  virtual void OnInit() {}
  // Whether the mode agrees to be left (`force` false) or is reset by the player (true).
  virtual bool Reset(bool /*force*/) { return true; }
  // Whether the mode wants to be current, given the player's transform and desired direction.
  virtual bool IsActive(const ZMat3& /*rotation*/, const ZVec3& /*position*/, const ZVec3& /*desired*/) {
    return true;
  }
  virtual void Enter() {}
  virtual void Leave() {}
  // The frame's move from (rotation, position) to (newRotation, newPosition); `velocity` is
  // carried from frame to frame (per tick). Returns the collision hit bits.
  virtual std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                             ZVec3& newPosition, ZVec3& velocity);
  virtual void ReservedA() {}
  virtual void OnAnimationEnded(int /*channel*/) {}
  virtual void ResolveAnimationIds() {}
  // The animation (null: none) and phase the body shows after the move, and its play flags.
  virtual float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation,
                                const ZVec3& position, const ZMat3& newRotation, const ZVec3& newPosition,
                                std::uint32_t& flags);
  virtual bool SuppressesUpperBody() const { return false; }
  // The animation blended with SelectAnimation's at the same phase (weighted by the stick
  // magnitude); null for a mode that shows one animation at a time, as the base's.
  virtual const Animation::Header* GetBlendPartner() const { return nullptr; }
  virtual bool ReservedB() const { return false; }
  // The animation's blend-in frames x 0.04.
  virtual float GetBlendSeconds(const Animation::Header* animation) const;
  virtual int GetUpperBodyOverride(int /*value*/) { return 0; }
  // The step (per tick) and the turn (Euler angles per tick) the input asks for.
  virtual void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn);
  virtual ZVec3* ComputeMovement(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                 ZVec3& newPosition, ZVec3& velocity);
  // Horizontal velocity cleared, gravity for `ticks` added (vertical speed accumulates).
  virtual void GetScaledVelocity(ZVec3& velocity, float ticks);
  // Footsteps for the walk cycle going from phase `from` to `to`.
  virtual void UpdateFootsteps(float from, float to);
  virtual std::uint32_t ResolveCollisions(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                          ZVec3& newPosition, ZVec3& velocity);
  virtual std::uint32_t CollideWithWorld(ZCollisionObject& object, const ZMat3& rotation,
                                         const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                                         ZVec3& velocity);
  virtual void ApplyRootMotion(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                               ZVec3& newPosition);
  virtual const Animation::Header* GetAnimation(ZAnimSlotId id);
  virtual void SetReferenceAnimation(const Animation::Header* animation, float frame);
  virtual void FollowReferenceAnimation(const Animation::Header* animation, float frame,
                                        const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                        ZVec3& newPosition, ZVec3& displacement, std::uint32_t flags);
  // A game mode's own collision box: true with the position and half size to use instead.
  virtual bool AdjustCollisionSize(ZVec3& /*newPosition*/, ZVec3& /*newHalfSize*/, const ZVec3& /*position*/,
                                   const ZVec3& /*halfSize*/) {
    return false;
  }

  // --- Saved state
  void Serialize(ISerializerStream* stream) override;

  // --- Helpers
  // The own time step when set, else the engine's frame time (seconds).
  float GetFrameTime() const;
  // The start time when set, else the game time (seconds).
  float GetModeTime() const;
  ZAnimSlotId LookupAnimationId(const char* name) const;

  int GetMovementId() const { return m_lMovementId; }
  ZMovementPlayer* GetPlayer() const { return m_pPlayer; }
  // The collision query lent while the mode collides; null otherwise.
  void SetCollisionQuery(ZCollisionQuery* query) { m_pCollisionQuery = query; }
  ZCollisionQuery* GetCollisionQuery() const { return m_pCollisionQuery; }
  void SetStartTime(float seconds) { m_fStartTime = seconds; }
  void SetTimeStep(float seconds) { m_fTimeStep = seconds; }
  float GetPhase() const { return m_fPhase; }
  void SetPhase(float phase) { m_fPhase = phase; }
  bool IsModeEnabled() const { return m_bEnabled; }
  const ZMat3& GetReferenceRotation() const { return m_ReferenceRotation; }
  const ZVec3& GetReferencePosition() const { return m_vReferencePosition; }

 protected:
  ZMat3 m_ReferenceRotation;  // root rotation of the reference animation (identity: none)
  ZVec3 m_vReferencePosition{0.0f, 0.0f, 0.0f};
  float m_fReferenceFrame = 0.0f;
  ZMovementPlayer* m_pPlayer;                    // the owner
  ZCollisionQuery* m_pCollisionQuery = nullptr;  // lent while colliding
  float m_fPhase = 0.0f;                         // 0 <= phase < 1
  std::int32_t m_lMovementId;
  float m_fStartTime = 0.0f;  // 0: the game time
  float m_fTimeStep = 0.0f;   // 0: the engine's frame time
  bool m_bEnabled = true;
  // Set by the last read of Serialize when it refused the save (derived modes read on).
  bool m_bLoadRefused = false;
};

}  // namespace vq
