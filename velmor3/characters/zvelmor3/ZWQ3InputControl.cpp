// The player's input flags from the named actions (see the header).
#include "velmor3/characters/zvelmor3/ZWQ3InputControl.h"

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace wq3input {
ZActionHandle s_CrouchSneak("CrouchSneak");
ZActionHandle s_LeanOutLeftShoot("LeanOutLeftShoot");
ZActionHandle s_LeanOutRightShoot("LeanOutRightShoot");
ZActionHandle s_LeanOutLeft("LeanOutLeft");
ZActionHandle s_LeanOutRight("LeanOutRight");
ZActionHandle s_MovementIncrease("MovementIncrease");
ZActionHandle s_MovementDecrease("MovementDecrease");
ZActionHandle s_Run("Run");
ZActionHandle s_FireWeapon("FireWeapon");
ZActionHandle s_FireWeapon2("FireWeapon2");
ZActionHandle s_FireWeapon2b("FireWeapon2b");
ZActionHandle s_ReloadWeapon("ReloadWeapon");
ZActionHandle s_DropBody("DropBody");
ZActionHandle s_CancelExit("CancelExit");
ZActionHandle s_DropItem("DropItem");
ZActionHandle s_ThrowItem("ThrowItem");
ZActionHandle s_PickupItem("PickupItem");
ZActionHandle s_UseAction("UseAction");
ZActionHandle s_ToggleCamera("ToggleCamera");
ZActionHandle s_CameraZoomIn("CameraZoomIn");
ZActionHandle s_CameraZoomOut("CameraZoomOut");
ZActionHandle s_CameraZoom("CameraZoom");
}  // namespace wq3input

// Before the system interface exists the answer is false, which means keyboard rules.
bool ZWQ3InputControl::IsGameControllerMode() { return g_pSys && g_pSys->Options().useGameController; }

ZWQ3InputControl::ZWQ3InputControl() {
  // The line is handed over once, at construction; without an action manager at that moment it is
  // skipped and not tried again here.
  if (IsGameControllerMode() && g_pActionManager) g_pActionManager->ParseScript("WQControl={UseGameController=true;};");
}

void ZWQ3InputControl::Load(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedBool(*stream, "m_bActive", m_bActive);
  SerializeKeyedFloat(*stream, "m_fCutSeqTime", m_fCutSeqTime);
}

// Writes the same keys in the same order as Load reads them; a field added to one has to be added
// to the other.
void ZWQ3InputControl::Save(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedBool(*stream, "m_bActive", m_bActive);
  SerializeKeyedFloat(*stream, "m_fCutSeqTime", m_fCutSeqTime);
}

void ZWQ3InputControl::ReadInput(std::int32_t nowTicks, bool interactionBlocked) {
  using namespace wq3input;
  const bool controller = IsGameControllerMode();

  m_bToggleCamera = s_ToggleCamera.IsActive();
  m_bCameraZoomIn = s_CameraZoomIn.IsActive();
  m_bCameraZoomOut = s_CameraZoomOut.IsActive();
  m_bCameraZoom = s_CameraZoom.IsActive();

  // The bits gather in a local that starts at 0, so an action that is off this frame loses its bit
  // without being cleared, and the two speed bits stay clear in controller mode.
  std::uint8_t lean = 0;
  if (s_LeanOutLeftShoot.IsActive()) lean |= kLeanLeftShoot;
  if (s_LeanOutRightShoot.IsActive()) lean |= kLeanRightShoot;
  if (s_LeanOutLeft.IsActive()) lean |= kLeanLeft;
  if (s_LeanOutRight.IsActive()) lean |= kLeanRight;
  if (s_CrouchSneak.IsActive()) lean |= kCrouchSneak;
  if (!controller) {
    m_nRunFlags = s_Run.IsActive() ? kRun : 0;
    if (s_MovementIncrease.IsActive()) lean |= kMovementIncrease;
    if (s_MovementDecrease.IsActive()) lean |= kMovementDecrease;
  }
  m_nLeanFlags = lean;

  std::uint8_t fire = 0;
  if (s_FireWeapon.IsActive()) fire |= kFire;
  if (s_FireWeapon2.IsActive() || s_FireWeapon2b.IsActive()) fire |= kFireSecondary;
  if (s_ReloadWeapon.IsActive()) fire |= kReload;
  m_nFireFlags = fire;

  // Taken before the new sample overwrites it. It is the flag as reported last frame, which is
  // false after the first frame of a hold although the key was down.
  const bool wasThrowing = m_bThrowItem;
  m_bDropBody = s_DropBody.IsActive();
  m_bCancelExit = s_CancelExit.IsActive();
  m_bDropItem = s_DropItem.IsActive();
  m_bThrowItem = s_ThrowItem.IsActive();
  m_bPickupItem = s_PickupItem.IsActive();
  m_bUseAction = s_UseAction.IsActive();

  if (controller) {
    // Stamped again on each blocked frame, so the grace time runs from the last one: blocked last
    // at tick 10240 gives 10.0, and drops are ignored until 10.5 seconds. Only the two drop flags
    // are suppressed; throw, pick-up and use pass through.
    if (interactionBlocked) m_fCutSeqTime = float(nowTicks) / 1024.0f;
    if (m_fCutSeqTime != 0.0f) {
      if (IsTimeBefore(nowTicks, m_fCutSeqTime + kDropGraceSeconds)) {
        m_bDropBody = false;
        m_bDropItem = false;
      } else {
        // Back to 0, the mark for none, so later frames skip the time test.
        m_fCutSeqTime = 0.0f;
      }
    }
  }

  if (!m_bThrowItem) {
    m_fThrowHoldStart = 0.0f;
  } else if (!wasThrowing && m_fThrowHoldStart == 0.0f) {
    // The first frame of a hold stores its time and hides the throw. At tick 5120 the start
    // becomes 5.0; on the next frame it is no longer 0, so the flag stays set until the key is let
    // go, which clears the start for the next hold.
    m_fThrowHoldStart = float(nowTicks) / 1024.0f;
    m_bThrowItem = false;
  }
}

}  // namespace vq
