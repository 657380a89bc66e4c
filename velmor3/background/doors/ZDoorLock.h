// ZDoorLock ("ZGEOM_DoorLock", "DoorLock"): the lock of a level door, an event on the door's
// geom, as the player's lock picking, key cards and door questions meet it. This is the least
// of the level's doors those need: the door's state and lock as level data (and tests) set
// them, its keyhole, and the lock-picking progress.
//
// It answers:
// - "RequestDoorInfo" (a payload handle of a ZDoorInfo*): state, lock, keyhole, key need and
//   the world normal of the door's thinner horizontal axis.
// - "MSG_REQUESTKEYHOLEPOS" (a payload handle of a ZVec3*): the keyhole in the door's space.
// - "MSG_PICKLOCKSTART": the picking counts from now on; "MSG_PICKLOCKPROGESSRESET": the
//   progress is lost and the picking stops counting.
// - "MSG_PICKLOCKREQUEST" (a payload handle of a ZPickLockRequest*): see AnswerPickLock.
// - "CanWQUnlockDoor" (a payload handle of a bool*): whether the player carries the key.
// - "dooropen" (2095, the acting character's reference as data): an unlocked door opens
//   (state 0); a locked one stays shut, unless the player carries its key and the message
//   names a character (his unlock): then it is unlocked and opens.
//
// How long a lock takes: each beat of the picking adds a random amount in [0, 1] to the
// progress; the lock gives once the progress reaches the required amount, which is the
// difficulty's lock-pick time multiplier x 0.7 for a hard lock or x 0.3 for an easy one, and
// less with an upgraded lock pick selected for the mission (x 0.75 with upgrade bit 0x4, else
// x 0.5 with bit 0x100).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;

// The data of "MSG_PICKLOCKREQUEST": who asks, whether he is picking (1) or only asking (0),
// and the door's answer (1: the lock is no obstacle any more).
struct ZPickLockRequest {
  ZGEOMREF requester = 0;
  std::uint8_t attempt = 0;
  std::uint32_t unused[3] = {0, 0, 0};
  std::uint8_t answer = 0;
};

class ZDoorLock final : public CBaseEvent<ZGEOM> {
 public:
  // Door states (as ZDoorInfo reports them).
  static constexpr std::int32_t kOpen = 0;
  static constexpr std::int32_t kClosed = 1;
  // How a lock can be picked.
  static constexpr std::int32_t kImpossible = 0;
  static constexpr std::int32_t kHard = 1;
  static constexpr std::int32_t kEasy = 2;
  static constexpr float kHardFactor = 0.7f;
  static constexpr float kEasyFactor = 0.3f;
  // The lock pick's item type and the upgrade bits that speed it up.
  static constexpr std::int32_t kLockPickItemType = 1;
  static constexpr std::uint32_t kUpgradeFast = 0x4;      // x 0.75
  static constexpr std::uint32_t kUpgradeFaster = 0x100;  // x 0.5 (without kUpgradeFast)
  static constexpr std::uint16_t kMsgDoorOpen = 2095;

  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // The progress a lock of `pickable` needs: `base` (the difficulty's lock-pick time
  // multiplier) x the lock's factor, less with the lock pick's upgrades when it is selected for
  // the mission (`upgrades` its first upgrade word). 0 for a lock that cannot be picked.
  static float RequiredProgress(std::int32_t pickable, float base, bool lockPickSelected, std::uint32_t upgrades);
  // The answer to a lock-pick request; `random` (in [0, 1]) is what this beat adds. A
  // pickable locked door: a request while the door stands open unlocks it (answer 1); a plain
  // question leaves the answer; a beat while the picking counts adds to the progress and, once
  // the required progress is reached, unlocks and opens the door (answer 1), else answers 0.
  // Any other door answers 1.
  void AnswerPickLock(ZPickLockRequest& request, float random);
  // The difficulty's lock-pick time multiplier (1 without game data).
  static float CurrentLockPickBase();

  std::int32_t m_nState = kClosed;  // kOpen or kClosed (level data)
  bool m_bLocked = true;
  bool m_bHasKeyhole = true;
  bool m_bKeyRequired = false;
  bool m_bPlayerHasKey = false;  // the player carries this door's key (level data)
  std::int32_t m_eLockPickable = kEasy;
  ZVec3 m_vKeyhole{0.0f, 100.0f, 0.0f};  // in the door geom's space
  float m_fPickLockProgress = 0.0f;
  bool m_bBeingLockpicked = false;
};

// The geom's "DoorLock" event; null when it has none.
ZDoorLock* FindDoorLock(ZGEOM* geom);
// Keeps the class's registration linked into programs that use it.
void LinkDoorLock();

}  // namespace vq
