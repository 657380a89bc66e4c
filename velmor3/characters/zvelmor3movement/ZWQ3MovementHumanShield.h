// ZWQ3MovementHumanShield (movement id 9): the player walks while he holds a hostage in front of
// him as a human shield. He walks slowly forward, backward and to either side and turns on the
// spot; the hostage stays locked to his transform (his feet at the player's feet) and plays the
// animation of the same direction at the same phase. Reloading plays a three-part reload: the
// weapon lowered, the reload itself (the weapons control's) looping until the reload action
// ends, the weapon raised.
//
// Wanted while the stance word's hostage bit (0x2000) is set and the hostage lives (actor state
// 1). Off the ground, a line test 180 units down from the eye stands in for the ground; with
// none within reach the hostage is pushed away and the state is left. Leaving clears the
// hostage bit and lets the hostage go; he hears 2353 once.
//
// Statuses (m_eStatus, saved as "m_eStatus"): 0 walking, 2 to 5 turning toward the camera, 6
// knocking the hostage out, 7 lowering the weapon, 8 reloading, 9 raising it. Only the reload
// enters 7; statuses 2 to 6 come back only from a saved game: a turning pose ends (status 0)
// once the player faces within 5 degrees of the camera, the knock-out at its animation's end.
// The hostage is held by reference: once he is gone the state lets go.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/player/ZMovementAnim.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"

namespace vq {

class ZWQ3Actor;

class ZWQ3MovementHumanShield : public ZWQ3MovementBaseMove {
 public:
  static constexpr int kMovementId = 9;
  enum Status : std::int32_t {
    kWalking = 0,
    kTurnFirst = 2,
    kTurnLast = 5,
    kKnockingOut = 6,
    kReloadDown = 7,
    kReloading = 8,
    kReloadUp = 9,
  };
  // The walking entries.
  enum Entry : int {
    kForward,
    kForwardAiming,
    kBackward,
    kLeft,
    kRight,
    kTurnLeft,
    kTurnRight,
    kAmbient,
    kKnockOut,
    kEntryCount
  };
  static const char* const kEntryNames[kEntryCount];
  // The plain animations: the aim start, the reload's three parts.
  enum Plain : int { kAimStart, kReloadDownAnim, kReloadUpAnim, kReloadLoopAnim, kPlainCount };
  static const char* const kPlainNames[kPlainCount];
  static constexpr std::int32_t kStanceHostage = 0x2000;
  // The player's prompt byte bit the state clears while the player may not be offered actions.
  static constexpr std::uint8_t kPromptBit = 0x10;
  // Ground probe below the eye.
  static constexpr float kGroundProbe = 180.0f;
  // Steps are the entry's speed times this (this alone without an entry animation).
  static constexpr float kStepScale = 1.2f;
  static constexpr float kFollowDistance = 100.0f;
  static constexpr float kReloadFollowDistance = 150.0f;
  static constexpr float kBoidWeight = 2.0f;
  // Turning poses: radians a second (x 25 x 20 degrees), start beyond 90 degrees, stop within 5.
  static constexpr float kPoseTurnRate = 25.0f * 0.34906587f;
  static constexpr float kPoseTurnStart = 1.5707964f;
  static constexpr float kPoseTurnDone = 0.08726646f;
  // A status animation stops its phase here.
  static constexpr float kPhaseEnd = 0.9998779f;
  static constexpr std::uint32_t kMsgKnockedOut = 2349;
  static constexpr std::uint32_t kMsgReleased = 2353;
  static constexpr std::int32_t kReloadActionType = 13;

  explicit ZWQ3MovementHumanShield(ZVelmor3* player);

  // --- The state protocol
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // Leaving: the hostage bit cleared, the hostage released, the prompt bit and the HUD's
  // traversal flag cleared; always agrees.
  bool Reset(bool force) override;
  void Enter() override;
  void Leave() override;
  void ResolveAnimationIds() override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  void Serialize(ISerializerStream* stream) override;

  // The weapons control's reload while the state is current: from walking or a turning pose
  // the weapon is lowered (status 7) and the camera steps back; true then.
  bool BeginReload();
  std::int32_t GetStatus() const { return m_eStatus; }
  void SetStatus(std::int32_t status) { m_eStatus = status; }
  ZGEOMREF GetHostage() const { return m_rHostage; }
  const ZMovementAnim& GetEntry(int entry) const { return m_aEntries[entry]; }
  // The entry the last input chose; null before any.
  const ZMovementAnim* GetChosenEntry() const { return m_pChosen; }
  // The hostage animation the last frame showed (ZWQ3Actor::HostageAnim); -1 none.
  int GetHostageShown() const { return m_nHostageShown; }

 private:
  ZWQ3Actor* Hostage() const;
  // The status animation's phase, advanced by a frame; true once it reached its end.
  bool AdvanceStatusPhase(const Animation::Header* animation, bool loop);
  void ShowOnHostage(int which, float phase, bool ownPhase);
  void SetTraversal(bool on);
  void PlaceHostage(const ZMat3& rotation, const ZVec3& position);

  ZMovementAnim m_aEntries[kEntryCount];
  const Animation::Header* m_aPlain[kPlainCount] = {};
  ZMovementAnim* m_pChosen = nullptr;  // this frame's entry
  int m_nChosen = -1;
  float m_fTurnInput = 0.0f;            // this frame's turn (radians)
  ZGEOMREF m_rHostage = 0;
  std::int32_t m_eStatus = kWalking;
  float m_fHostagePhase = 0.0f;
  std::uint8_t m_bTurning = 0;
  std::uint8_t m_bReleaseOnLeave = 0;
  std::uint8_t m_bReloadCameraPushed = 0;
  std::uint8_t m_nDistancePushes = 0;   // follow distances this state pushed and not yet popped
  int m_nHostageShown = -1;
};

}  // namespace vq
