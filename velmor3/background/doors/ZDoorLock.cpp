/*
 * Keeps one door's lock state and changes it in answer to messages. OnMessage compares the id,
 * resolves the payload handle and writes the answer through the pointer found there, into the
 * asker's own object. Picking needs an order: a start message raises the counting flag, then each
 * request with an attempt adds to the progress until AnswerPickLock finds it sufficient, while a
 * reset clears both.
 */
#include "velmor3/background/doors/ZDoorLock.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/doors/ZDoorInfo.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// FindDoorLock looks the event up by the name DoorLock registered here, so the two must stay the
// same.
VQ_ROUTINE_CLASS(ZDoorLock, ZGEOM, DoorLock, 0, kEventKindMessage);

void LinkDoorLock() {}

namespace doorlockmsg {
static ZMessageId RequestDoorInfo("RequestDoorInfo");
static ZMessageId RequestKeyholePos("MSG_REQUESTKEYHOLEPOS");
static ZMessageId PickLockRequest("MSG_PICKLOCKREQUEST");
static ZMessageId PickLockStart("MSG_PICKLOCKSTART");
static ZMessageId PickLockProgressReset("MSG_PICKLOCKPROGESSRESET");
static ZMessageId CanWQUnlockDoor("CanWQUnlockDoor");
}  // namespace doorlockmsg

// With base 10 a hard lock needs 7, or 5.25 with bit 0x4 and 3.5 with bit 0x100. When both bits
// are set, 0x4 is tested first and decides, giving 5.25.
float ZDoorLock::RequiredProgress(std::int32_t pickable, float base, bool lockPickSelected, std::uint32_t upgrades) {
  float required = 0.0f;
  if (pickable == kHard)
    required = base * kHardFactor;
  else if (pickable == kEasy)
    required = base * kEasyFactor;
  if (lockPickSelected) {
    if (upgrades & kUpgradeFast)
      required *= 0.75f;
    else if (upgrades & kUpgradeFaster)
      required *= 0.5f;
  }
  return required;
}

float ZDoorLock::CurrentLockPickBase() {
  ZDifficultySettings settings;
  // Without game data the settings keep their defaults, which pass through the same check below.
  // Zero is accepted and makes a lock give at the first counted beat.
  if (ZWQ3GameData* data = ZWQ3GameData::Get()) data->GetDifficultySettings(settings);
  const float base = settings.lockPickTimeMultiplier;
  // A value that is not a number would open every lock at the first beat.
  if (!std::isfinite(base) || base < 0.0f) {
    Log("Door lock: the lock-pick time multiplier %g is no time; 1 is used\n", double(base));
    return 1.0f;
  }
  return base;
}

void ZDoorLock::AnswerPickLock(ZPickLockRequest& request, float random) {
  const bool pickable = m_eLockPickable == kHard || m_eLockPickable == kEasy;
  // The stand-in's doors have no keys: nobody opens a locked door other than by picking it.
  if (!pickable || !m_bLocked) {
    request.answer = 1;
    return;
  }
  // Comes before the attempt test, so even a plain question unlocks a door that is not closed.
  if (m_nState != kClosed) {
    m_bLocked = false;
    request.answer = 1;
    return;
  }
  // The answer keeps whatever the asker put there, which is 0 in a fresh request.
  if (request.attempt == 0) return;
  request.answer = 0;
  // Beats before the start message add nothing and are answered with 0.
  if (!m_bBeingLockpicked) return;
  m_fPickLockProgress += random;
  std::uint32_t upgrades = 0;
  const bool selected = ZProfileData::GetSelectedItem(kLockPickItemType, &upgrades);
  // Reaching the amount exactly is enough. An easy lock with base 5 and no upgrade needs 1.5, so
  // beats of 0.6, 0.5 and 0.6 open it at the third.
  if (RequiredProgress(m_eLockPickable, CurrentLockPickBase(), selected, upgrades) > m_fPickLockProgress) return;
  m_bLocked = false;
  m_nState = kOpen;
  m_bBeingLockpicked = false;
  request.answer = 1;
}

int ZDoorLock::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Dropped first, so that a message id with the value 0 can never match.
  if (message == 0) return 0;
  ZGEOM* door = GetOwner();
  if (message == doorlockmsg::RequestDoorInfo.Id()) {
    ZDoorInfo* const* out = ZMessagePayload<ZDoorInfo*>::Resolve(data);
    // Both the handle and the pointer it holds are checked; on failure nothing is written and the
    // asker still sees `answered` as false.
    if (!out || !*out) return 0;
    ZDoorInfo& info = **out;
    info.answered = true;
    info.state = m_nState;
    info.locked = m_bLocked;
    info.keyhole = m_bHasKeyhole;
    info.keyRequired = m_bKeyRequired;
    if (door) {
      ZMat3 rotation;
      ZVec3 origin;
      door->GetWorldTransform(rotation, origin);
      const ZVec3& half = door->GetBaseGeom()->GetSize();
      info.normal = half.x < half.z ? rotation.row2 : rotation.row0;
    }
  } else if (message == doorlockmsg::RequestKeyholePos.Id()) {
    if (ZVec3* const* out = ZMessagePayload<ZVec3*>::Resolve(data); out && *out) **out = m_vKeyhole;
  } else if (message == doorlockmsg::PickLockStart.Id()) {
    // Raises the flag only; progress already gathered stays until a reset.
    m_bBeingLockpicked = true;
  } else if (message == doorlockmsg::PickLockProgressReset.Id()) {
    m_fPickLockProgress = 0.0f;
    m_bBeingLockpicked = false;
  } else if (message == doorlockmsg::PickLockRequest.Id()) {
    ZPickLockRequest* const* out = ZMessagePayload<ZPickLockRequest*>::Resolve(data);
    if (!out || !*out) return 0;
    // Without the system interface each beat adds a fixed 0.5.
    const float random = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f;
    AnswerPickLock(**out, random);
  } else if (message == doorlockmsg::CanWQUnlockDoor.Id()) {
    if (bool* const* out = ZMessagePayload<bool*>::Resolve(data); out && *out) **out = m_bPlayerHasKey;
  } else if (message == kMsgDoorOpen) {
    // Only the player's unlock sends a locked door its opening with a character named.
    if (m_bLocked && m_bPlayerHasKey && data != 0) m_bLocked = false;
    // Tested after the unlocking above, so one message both unlocks and opens. With data 0 a
    // locked door stays as it is, key or not.
    if (!m_bLocked) m_nState = kOpen;
  }
  return 0;
}

const RTP::cDescriptor* ZDoorLock::GetPropertyDescriptor() const { return ZEventBase::GetPropertyDescriptor(); }

ZDoorLock* FindDoorLock(ZGEOM* geom) {
  // The cast gives null if an event of that name has another type.
  return geom ? dynamic_cast<ZDoorLock*>(geom->GetEventByName("DoorLock")) : nullptr;
}

}  // namespace vq
