// The player reports in by phone (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorPhoning.h"

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZResourceCollection.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

const char* const ZVelmorPhoning::kLines[kLineCount] = {
    "/M04/Dialogue/WQReportsIn/M04_WQRI_01WQ",    "/M04/Dialogue/WQReportsIn/M04_WQRI_02Maren",
    "/M04/Dialogue/WQReportsIn/M04_WQRI_03Maren", "/M04/Dialogue/WQReportsIn/M04_WQRI_04Maren",
    "/M04/Dialogue/WQReportsIn/M04_WQRI_05WQ",
};

namespace phoning {
constexpr std::uint32_t kInstanceFlag4 = 0x4;

// Gives null for an empty reference, for a geom that is gone and for one that is not an item, so
// callers need a single test.
ZItem* ItemOf(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// Speaks `line` through the player when the sound engine runs and the scene names its sound.
void Speak(ZVelmor3& player, const char* line) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  if (!sound) return;
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  ZResourceEntry entry;
  // A line without a sound is logged and skipped. Update has no result to look at and counts it as
  // spoken, so the dialogue moves on instead of sticking here.
  if (!database || !database->Resources().FindResource(line, entry) || !entry.GetObject()) {
    Log("Player: the report line \"%s\" has no sound in the scene\n", line);
    return;
  }
  const ZSoundInstanceHandle instance = player.PlaySpeech(std::int32_t(entry.GetObject()), 0);
  // The subtitle comes before the instance test, so it shows even when no sound instance was
  // started.
  if (ZOSD* hud = CurrentHud()) hud->ShowSubtitle(entry.GetText());
  if (!instance) return;
  sound->AddStopNotify(instance, GetRefFromGeom(&player));
  sound->ChangeInstanceFlags(instance, 0, kInstanceFlag4);
}
}  // namespace phoning

ZLnkAction* MakePhoningAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorPhoning(&player);
  if (!action) return nullptr;
  action->m_rHandset = player.m_ActionStart.item;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

bool ZVelmorPhoning::Begin() {
  ZItem* handset = phoning::ItemOf(m_rHandset);
  if (!m_pPlayer || !handset) {
    Log("Player: a report by phone without the handset; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  // Set before the first change to the player, because OnEnd undoes nothing without it.
  m_bBegun = true;
  player.SetInCutSequence(true);
  ZItem* left = player.GetLeftHandItem();
  ZItem* right = player.GetRightHandItem();
  // Kept as references, not pointers: an item that goes away during the call resolves to null in
  // OnEnd and is left out. Both are taken before the hands are emptied.
  m_rSavedLeft = left ? GetRefFromGeom(left) : 0;
  m_rSavedRight = right ? GetRefFromGeom(right) : 0;
  if (left) {
    player.StoreSecondHandItem(left);
    left->SetState(IS_HIDE);
  }
  if (right) {
    player.StoreFirstHandItem(right);
    right->SetState(IS_HIDE);
  }
  // The handset goes into the hand that the left item has just left, so this has to follow the
  // storing above.
  player.TakeItemInSecondHand(handset);
  handset->SetState(IS_SHOW);
  player.LockControlsForView(false);
  // The result is not tested: the lines and the final wait in Update set the pace, not the
  // animation.
  PlayAnimation(m_pAnimation, 0.0f, -1.0f);
  // The dialog view beside him, looking at his head.
  if (player.m_pCamera) {
    ZMat3 rotation;
    ZVec3 origin;
    player.ZGEOM::GetWorldTransform(rotation, origin);
    // For an unrotated player at (10, 0, 20) the eye is at (90, 200, 100).
    const ZVec3 eye = PointInWorld(rotation, origin, kCameraPoint);
    const ZVec3 head = ZLNKWHANDS::GetAimPoint(&player, kLookAtBone, ZVec3{0.0f, 0.0f, 0.0f});
    player.m_pCamera->SetDialogCameraFrom(eye, head);
    player.m_pCamera->PushCameraMode(WQ3CAM_DIALOG);
    m_bCameraPushed = true;
  }
  m_nLine = 0;
  m_bWaiting = false;
  m_tWaitStart = 0;
  return true;
}

// Each call does one step at most: wait while he speaks, start a line, start the final wait, or
// test it. If he is never found speaking, five calls use up the lines and the sixth starts the
// wait.
bool ZVelmorPhoning::Update() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  if (player.IsSpeaking()) return true;
  if (m_nLine < kLineCount) {
    phoning::Speak(player, kLines[m_nLine]);
    ++m_nLine;
    return true;
  }
  const EngineTicks now = SceneGameTime();
  // The flag, not a zero m_tWaitStart, tells whether the wait has begun, since zero could be a
  // real scene time.
  if (!m_bWaiting) {
    m_bWaiting = true;
    m_tWaitStart = now;
    return true;
  }
  // Ticks are divided by 1024 to give seconds: 2047 ticks still wait, 2048 give exactly 2.0 and
  // end the action.
  if (float(now - m_tWaitStart) / 1024.0f < kHangUpSeconds) return true;
  player.StopAnimations(false);
  return false;
}

void ZVelmorPhoning::OnEnd() {
  if (!m_pPlayer || !m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  player.UnlockControls();
  // The handset leaves the second hand before the saved left item returns to that same hand.
  if (ZItem* handset = phoning::ItemOf(m_rHandset)) {
    player.StoreSecondHandItem(handset);
    handset->SetState(IS_HIDE);
  }
  if (ZItem* left = phoning::ItemOf(m_rSavedLeft)) {
    player.TakeItemInSecondHand(left);
    left->SetState(IS_SHOW);
  }
  if (ZItem* right = phoning::ItemOf(m_rSavedRight)) {
    player.TakeItemInFirstHand(right);
    right->SetState(IS_SHOW);
  }
  // Cuts off a line still being spoken when the action ends before the dialogue does.
  player.StopSpeech(false);
  // Popped only when Begin pushed it, which it does not do for a player without a camera.
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(WQ3CAM_DIALOG);
  m_bCameraPushed = false;
  player.SetInCutSequence(false);
  m_bBegun = false;
}

}  // namespace vq
