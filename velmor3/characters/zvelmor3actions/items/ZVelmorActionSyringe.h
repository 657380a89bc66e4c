// ZVelmorActionSyringe (id 0x10000007): the player uses the syringe in his hand on a person or
// on an object (food, a drink).
//
// Modes:
// - 0, a standing or seated person: the kill goes to the kill line-up movement (the player's
//   and the victim's halves); the action lasts while the line-up runs. The anaesthetic (item
//   type 51) knocks the victim out, the other syringes kill.
// - 1, an object: the player reaches it at its height (controls locked, the follow view
//   forced) and, 5 frames before his animation ends, the dose goes in: one poison bit by the
//   syringe (the anaesthetic 2, the laxative 4, the poison 1), the others cleared.
// - 2, a person who is down already: only the poison syringe (item type 54); he bends down to
//   the body and, 5 frames before the end, the body is poisoned (damage of kind 4, killed).
//
// While it runs the player's m_bInjecting is set. Victims and objects are held by reference: one
// that is gone when the dose would go in is logged and nothing is delivered.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZGEOM;
class ZItem;
class ZVelmor3;
class ZWQ3Actor;

namespace Animation {
struct Header;
}

class ZVelmorActionSyringe final : public ZLnkAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000007;
  enum Mode : std::int32_t { kOnPerson = 0, kOnObject = 1, kOnBody = 2 };
  // Item types of the syringes.
  static constexpr std::int32_t kAnaesthetic = 51;
  static constexpr std::int32_t kHeartAttack = 52;
  static constexpr std::int32_t kLaxative = 53;
  static constexpr std::int32_t kPoison = 54;
  // The poison bits of an item and the bit each syringe sets.
  static constexpr std::uint32_t kPoisonBits = 0x1u | 0x2u | 0x4u | 0x8u;
  static std::uint32_t PoisonBitOf(std::int32_t itemType);
  // Where the player stands (along the victim's z) and the frames before the end at which the
  // dose goes in.
  static constexpr float kQuickSideOffset = -40.0f;
  static constexpr float kOffset = -68.0f;
  static constexpr float kSeatedOffset = -85.0f;
  static constexpr float kLyingOffsetY = 40.0f;
  static constexpr float kEventBeforeEnd = 5.0f;
  // He stands this far from an object or a body he reaches down to, and is brought there over
  // this many frames of his reach animation.
  static constexpr float kReachDistance = 40.0f;
  static constexpr float kReachTurnFrames = 20.0f;
  static constexpr float kFrameSeconds = 0.04f;
  // Raw messages a person down hears when the player bends over him, and at the poisoning.
  static constexpr std::uint32_t kMsgHeld = 2344;
  static constexpr std::uint32_t kMsgInterruptible = 2346;
  static constexpr std::uint32_t kMsgKilled = 2350;

  // On a person (mode 0; mode 2 when Begin finds him down): he becomes the player's
  // close-combat victim. On an object (mode 1) whose spot lies `height` above the player.
  // Both set the player's m_bInjecting, clear m_fInjectingTime and hide the crosshair.
  ZVelmorActionSyringe(ZVelmor3* player, ZItem* syringe, ZGEOM* victim);
  ZVelmorActionSyringe(ZVelmor3* player, ZItem* syringe, ZGEOM* object, float height);

  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override;
  void OnEnd() override;
  // Cleared from the queue before it began: the marks the constructor set come off (else he
  // would count as injecting for good, and the crosshair would stay hidden).
  void OnDropped() override;
  const char* GetName() const override { return "ZVelmorActionSyringe"; }

  std::int32_t GetMode() const { return m_eMode; }
  const Animation::Header* GetAnimation() const { return m_pAnim; }
  std::int32_t GetItemType() const;

 private:
  bool BeginOnObject();
  bool BeginOnPerson();
  bool BeginOnBody(ZWQ3Actor& victim);
  // Starts the line-up on the victim; whether it started.
  bool StartKill(ZWQ3Actor& victim, const Animation::Header* playerAnim, const Animation::Header* victimAnim,
                 std::int32_t killKind);
  // Plays his reach animation with the callback kEventBeforeEnd frames before its end; its root
  // motion turns him towards `target` and brings him kReachDistance from it over
  // kReachTurnFrames frames (at once when the animation has no root motion). False when the
  // animation is missing.
  bool PlayReach(const char* name, const ZVec3& target);
  void DoseObject();
  void PoisonBody();

  std::int32_t m_eMode = kOnPerson;
  ZVelmor3* m_pPlayer;
  ZGEOMREF m_rSyringe = 0;
  const Animation::Header* m_pAnim = nullptr;
  ZGEOMREF m_rVictim = 0;
  EngineTicks m_tStart = 0;
  ZGEOMREF m_rObject = 0;
  ZMat3 m_ObjectRotation;
  ZVec3 m_vObjectPosition{0.0f, 0.0f, 0.0f};
  float m_fHeight = 0.0f;
  bool m_bLocked = false;  // Begin locked the controls and forced the follow view
};

static_assert(sizeof(ZVelmorActionSyringe) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
