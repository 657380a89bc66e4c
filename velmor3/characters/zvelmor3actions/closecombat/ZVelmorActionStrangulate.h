// ZVelmorActionStrangulate (id 0x10000007): the player strangles with the fibre wire in his
// right hand. While the fire input is held he tightens the wire (the tighten pose, crouched
// when he crouches); when he lets go, the character his close-combat aim holds becomes the
// victim and the kill goes to the kill line-up movement, which plays the player's and the
// victim's halves. The action then ends at once: the line-up carries the kill on. A victim
// that is no fit (none, gone, dead, facing him, already being killed, refused by the level)
// ends it: the wire is put away and nothing happens to anyone.
//
// States: 0 tightening -> on release 1 the lined-up garrote kill, 3 a quick kill (no room, or
// the victim stands on ground his level flags), 4 a seated victim's kill, or 2 given up.
//
// The player's m_bStrangleTightening is set every frame he tightens and cleared when the
// action ends. The victim is held by reference only.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZGEOM;
class ZItem;
class ZVelmor3;
class ZWQ3Actor;

namespace Animation {
struct Header;
}

class ZVelmorActionStrangulate final : public ZLnkAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000007;
  enum State : std::int32_t { kTightening = 0, kGarroteKill = 1, kGivenUp = 2, kQuickKill = 3, kSeatedKill = 4 };
  // The victim's head higher than this over the player's origin (his space) takes the high
  // quick kill.
  static constexpr float kHighHeadHeight = 180.0f;
  // Where the player stands for each kill, along the victim's z.
  static constexpr float kGarroteOffset = -50.0f;
  static constexpr float kQuickOffset = -40.0f;
  static constexpr float kSeatedOffsetY = -85.0f;
  // The player must stand behind the victim: the victim's bearing to him at least this, and
  // the victim's facing within kFacingDegrees of the line from the player to him.
  static constexpr float kBehindDegrees = 120.0f;
  static constexpr float kFacingDegrees = 45.0f;
  // Frame seconds of the animations.
  static constexpr float kFrameSeconds = 0.04f;
  // The player's state bits of riding a moving geom.
  static constexpr std::uint32_t kStateRiding = 0x70000000;

  // Looks his garrote animations up ("/Die/Garotte_01" preset as the kill) and clears his
  // m_bStrangleTightening.
  ZVelmorActionStrangulate(ZVelmor3* player, ZItem* wire);

  // The tighten, kill and release animations must be there (false, with a log line,
  // otherwise); the wire is activated.
  bool Begin() override;
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionStrangulate"; }

  // Whether the victim may be strangled from where the player stands: the level allows it, the
  // player is behind him and the victim faces away along the line from the player.
  bool GarroteTest(ZWQ3Actor& victim) const;

  std::int32_t GetState() const { return m_eState; }
  ZGEOMREF GetVictim() const { return m_rVictim; }
  const Animation::Header* GetKillAnimation() const { return m_pKillAnim; }
  const char* GetVictimAnimationName() const { return m_pVictimAnimName; }

 private:
  // The tighten pose while the input is held.
  void Tighten();
  // The release: the victim and the kill; false (the action ends) in every case.
  bool Release();
  // Starts the line-up with the player's animation and the victim's (null: none); false when
  // it does not start.
  bool StartKill(ZWQ3Actor& victim, const Animation::Header* playerAnim, const Animation::Header* victimAnim,
                 std::int32_t killKind);
  // The quick kill: the high one when his head is high over the player.
  bool StartQuickKill(ZWQ3Actor& victim);
  bool GiveUp(const char* why);

  ZVelmor3* m_pPlayer;
  ZGEOMREF m_rWire = 0;
  ZGEOMREF m_rVictim = 0;
  const Animation::Header* m_pKillAnim = nullptr;
  const Animation::Header* m_pTightenAnim = nullptr;
  const Animation::Header* m_pTightenCrouchAnim = nullptr;
  const Animation::Header* m_pReleaseAnim = nullptr;
  // The kill record.
  const char* m_pVictimAnimName = nullptr;
  EngineTicks m_tStart = 0;
  EngineTicks m_tRelease = 0;
  std::int32_t m_eState = kTightening;
  float m_fTightenLength = 0.0f;  // frames
};

// What the wire and the syringes share: the player is riding a moving geom or the victim stands
// on ground his level flags (no drawn-out kill there); and the wire's or the syringe's
// message to the item in the player's right hand.
bool IsSilentKillBlocked(ZVelmor3& player, const ZWQ3Actor& victim);
void SendToRightHandItem(ZVelmor3& player, std::uint16_t message);

static_assert(sizeof(ZVelmorActionStrangulate) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
