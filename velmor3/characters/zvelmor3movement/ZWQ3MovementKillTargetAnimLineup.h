// ZWQ3MovementKillTargetAnimLineup (movement id 20): the player's half of a two-character
// animation (a lined-up kill, a strangle, a push) while the victim plays the other half. An
// action fills in the set-up (target offset, flags, kill type, second parameter, approach
// direction) and calls StartLineup; the mode then wants to be current until the line-up ends.
//
// During the line-up window (the player's animation up to its first key-14 event, 5 frames
// when it has none) the player is drawn to the transform relative to the victim the animation
// needs: the victim's transform moved by the target offset along its z axis; in the first half
// of the window the victim turns to face the player's way (when aligning). At the voice frame
// (key 9, frame 1 when absent) the victim says its death sound; at the blood frame, when the
// starting action asked for blood, the victim is splattered or the weapon stained. Kill types: 0 plain (the
// victim must have room around him; StartLineup refuses otherwise), 1 continued after the room
// test failed, 2 and 3 pin the victim's ragdoll particles 1, 2 and 3 to 20 units below three of
// the player's bones between 204 and 409 ticks after the start, 4 a victim in a special pose;
// any other type plays out without room test or pins. At the end the victim is knocked out
// (message 2349) or killed ("MSG_DAMAGE" of kind 4, then 2350) and the level control counts it.
//
// The victim is held by reference: a victim that is gone, down or dead ends the line-up.
// Saved (save-game channel): the base's fields, "m_eKillType", "m_iActiveAnimSequenceId".
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"

namespace vq {

class ZGEOM;
class ZActor;

class ZWQ3MovementKillTargetAnimLineup : public ZWQ3MovementBaseMove {
 public:
  static constexpr int kMovementId = 20;
  enum : std::int32_t { kKillPlain = 0, kKillContinued = 1, kKillPinned2 = 2, kKillPinned3 = 3, kKillSpecialPose = 4 };
  // Raw messages the victim hears.
  static constexpr std::uint32_t kMsgHeld = 2344;           // the line-up takes him
  static constexpr std::uint32_t kMsgInterruptible = 2346;  // the line-up can still be broken
  static constexpr std::uint32_t kMsgKnockedOut = 2349;
  static constexpr std::uint32_t kMsgKilled = 2350;
  static constexpr std::uint32_t kMsgReleased = 2353;       // the line-up let him go
  // The ragdoll pin window of kill types 2 and 3, ticks after the start.
  static constexpr EngineTicks kPinFrom = 204;
  static constexpr EngineTicks kPinUntil = 409;
  // Particles pinned, 20 units below the player's bones.
  static constexpr float kPinDrop = 20.0f;
  // The line-up may abort once the player is this far from his target and not closing in.
  static constexpr float kAbortDistance = 30.0f;
  // Item types the level control counts apart: the fibre wire and the syringes.
  static constexpr std::int32_t kItemFibreWire = 38;

  explicit ZWQ3MovementKillTargetAnimLineup(ZVelmor3* player);

  // --- Set-up by the starting action (before StartLineup)
  void SetReferenceRotationIdentity();
  // The player's target: the victim's transform moved by `offset` (victim space); sets the
  // target-set flag.
  void SetTargetOffset(const ZVec3& offset);
  ZVec3 m_vTargetOffset{0.0f, 0.0f, 0.0f};
  bool m_bTargetSet = false;
  bool m_bAlign = false;       // turn the victim toward the player in the first half window
  bool m_bRun = false;
  bool m_bStun = false;        // a stun-gun line-up
  bool m_bLethal = true;       // the victim dies (else he is knocked out)
  bool m_bMayAbort = false;    // ends when the player cannot reach his target
  bool m_bForcedCamera = false;
  bool m_bInterruptible = true;
  std::int32_t m_eKillType = kKillPlain;
  std::int32_t m_nSecondParam = 0;  // the second line-up parameter, kept for the kill's owner
  ZVec3 m_vApproach{0.0f, 1.0f, 0.0f};
  // A line the victim speaks when the animation reaches `frame`.
  void AddTimedLine(float frame, std::int32_t sound, std::int32_t variant);
  // Blood when the animation reaches its blood frame (key 15, else 5): a weapon held in the
  // knife's style (hold class kSplatterHoldClass) splatters the victim's `bone` with
  // `strength` — strength 3 again every kBloodRepeatFrames up to kBloodRepeatSpan frames after
  // the first —, any other weapon turns into its blood-stained variant. Set before StartLineup;
  // the line-up's end clears it.
  void SetBloodPending(std::int32_t bone, std::int32_t strength);
  static constexpr std::int32_t kSplatterHoldClass = 3;
  static constexpr float kBloodRepeatFrames = 25.0f;
  static constexpr float kBloodRepeatSpan = 50.0f;

  // Stores the line-up and makes it active; false, with nothing started, for a missing victim
  // or player animation and for a type-0 line-up without room around the victim.
  bool StartLineup(ZGEOM* item, ZGEOM* victim, const Animation::Header* playerAnim,
                   const Animation::Header* victimAnim, std::int32_t killType);
  // The room test: free segments from the victim's head to 45 units from his pelvis along his
  // z, from the pelvis of the previous test to the current one (`first` leaves it out), and 50
  // units along the pelvis bone's forward axis.
  bool VictimHasRoom(bool first);
  bool IsLineupActive() const { return m_bActive; }
  ZGEOMREF GetVictim() const { return m_rVictim; }
  std::int32_t GetVictimPlayId() const { return m_iActiveAnimSequenceId; }

  // --- The mode
  // The line-up walks through no gait table: it binds none of the walking state's animations.
  void ResolveAnimationIds() override {}
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void Enter() override;
  void Leave() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  void Serialize(ISerializerStream* stream) override;

 private:
  ZActor* Victim() const;
  float CurrentFrame() const;
  void RunReaction();
  void PinVictim(bool pin);
  void RunBlood(ZActor& victim);

  struct TimedLine {
    float frame = 0.0f;
    std::int32_t sound = 0;
    std::int32_t variant = 0;
    bool spoken = false;
  };
  static constexpr int kMaxTimedLines = 4;

  bool m_bActive = false;
  ZGEOMREF m_rVictim = 0;
  ZGEOMREF m_rItem = 0;
  const Animation::Header* m_pPlayerAnim = nullptr;
  const Animation::Header* m_pVictimAnim = nullptr;
  std::int32_t m_iActiveAnimSequenceId = 0;  // the victim's started animation; 0 none
  float m_fWindowFrames = 5.0f;              // key 14
  float m_fVoiceFrame = 1.0f;                // key 9
  float m_fBloodFrame = 5.0f;                // key 15, else 5
  float m_fClosest = 1e38f;
  EngineTicks m_tStart = 0;
  bool m_bVoiceDone = false;
  bool m_bBloodPending = false;
  std::int32_t m_nBloodBone = 0;
  std::int32_t m_nBloodStrength = 0;
  float m_fNextBloodFrame = 5.0f;
  bool m_bReactionTriggered = false;
  bool m_bReactionPending = false;
  bool m_bPinned = false;
  bool m_bCameraBegun = false;
  bool m_bPelvisKnown = false;
  ZVec3 m_vLastPelvis{0.0f, 0.0f, 0.0f};
  TimedLine m_aLines[kMaxTimedLines];
  int m_nLines = 0;
};

}  // namespace vq
