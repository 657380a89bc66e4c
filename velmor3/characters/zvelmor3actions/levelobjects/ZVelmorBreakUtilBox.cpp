// The player breaks a utility box (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorBreakUtilBox.h"

#include <cctype>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace utilbox {
// Breaks a utility box in time with the player's animation. Begin locks the controls, registers
// three frame callbacks, finds the box's animated part and sets it moving. OnAnimationEvent then
// goes through its steps by m_nStep: first the swap to the broken look with the level told of it,
// then the closing movement, then the end. OnEnd restores the part's frame range and the player's
// controls and camera. The part found in Begin is kept as a reference and looked up again at each
// use.
ZMessageId Activate("Activate");
ZMessageId ActionHide("ActionHide");
ZMessageId ForceStopAnim("ForceStopAnim");

// Whether `name` contains `part`, letters compared without case.
bool NameHas(const char* name, const char* part) {
  if (!name || !part) return false;
  const std::size_t n = std::strlen(name), m = std::strlen(part);
  // Written as i + m <= n because the sizes are unsigned: n - m would wrap round for a part longer
  // than the name. The cast to unsigned char is needed since tolower is undefined for negative
  // char values.
  for (std::size_t i = 0; i + m <= n; ++i) {
    std::size_t j = 0;
    while (j < m && std::tolower(static_cast<unsigned char>(name[i + j])) ==
                        std::tolower(static_cast<unsigned char>(part[j])))
      ++j;
    if (j == m) return true;
  }
  return false;
}

ZGROUP* AsGroup(ZGEOM* geom) { return geom && geom->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(geom) : nullptr; }

// Either flag alone is enough to make the child count as not visible.
bool IsVisible(const ZBaseGeom* child) { return (child->GetFlags() & (kGeomHidden | kGeomDisabled)) == 0; }

void SetRange(ZVelmor3& player, ZGEOM* part, std::int32_t start, std::int32_t end) {
  player.SendMessageTo(part, ZMatPosAnim::kMsgSetStartFrame, std::uint32_t(start));
  player.SendMessageTo(part, ZMatPosAnim::kMsgSetEndFrame, std::uint32_t(end));
}
}  // namespace utilbox

ZLnkAction* MakeBreakUtilBoxAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorBreakUtilBox(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rBox = player.m_ActionStart.geoms[0];
  return action;
}

bool ZVelmorBreakUtilBox::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* box = m_rBox ? GetGeomFromRef(m_rBox) : nullptr;
  if (!box || !m_pPlayer) return false;
  ZMat3 boxRotation;
  ZVec3 origin;
  box->GetWorldTransform(boxRotation, origin);
  // The stand point is fixed in the box's own space, so it turns with the box; only the height is
  // taken from the player's feet.
  position = PointInWorld(boxRotation, origin, kStandPoint);
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  position.y = feet.y;
  ApproachRotation(rotation, origin, position);
  return true;
}

bool ZVelmorBreakUtilBox::Begin() {
  ZGEOM* box = m_rBox ? GetGeomFromRef(m_rBox) : nullptr;
  if (!m_pPlayer || !box || !m_pAnimation) {
    Log("Player: a utility box is broken without the box or its animation; nothing starts\n");
    return false;
  }
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;
  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  if (g_pActionManager) g_pActionManager->EnableInput();
  // Set once the controls are locked, so that OnEnd knows there is something to undo.
  m_bBegun = true;
  // The order of registration does not matter, but the order of the frames does: the handler is
  // not told which frame fired and only counts. The break frame must come before the close frame,
  // and that before the last one.
  AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  AddFrameCallback(kBreakFrame, 0);
  AddFrameCallback(kCloseFrame, 0);
  ZMat3 rotation;
  ZVec3 position;
  if (FindStandTransform(rotation, position)) player.AdvanceRootMotion(rotation, position, kArrivalFrames);

  m_rPart = 0;
  m_bAntenna = 0;
  ZGEOM* part = nullptr;
  if (ZGROUP* group = utilbox::AsGroup(box)) {
    // The search stops at the first child whose geom has a "MatPosAnim" event; later ones are not
    // used.
    for (ZBaseGeom* child = group->GetFirstChild(); child && !part; child = child->GetNextSibling())
      if (child->GetGeom() && child->GetGeom()->GetEventByName("MatPosAnim")) part = child->GetGeom();
  }
  if (part) {
    m_rPart = GetRefFromGeom(part);
    if (ZGROUP* partGroup = utilbox::AsGroup(part)) {
      for (ZBaseGeom* child = partGroup->GetFirstChild(); child; child = child->GetNextSibling()) {
        // The first visible child with a matching name decides the kind of box. If a visible
        // "Power_ON" comes before a visible "Antenna_ON", m_bAntenna stays 0; hidden children have
        // no say.
        if (!utilbox::IsVisible(child)) continue;
        const char* name = child->GetName();
        if (utilbox::NameHas(name, "Antenna")) {
          m_bAntenna = 1;
          break;
        }
        if (utilbox::NameHas(name, "Power")) break;
      }
    }
    if (utilbox::Activate.Id()) player.SendMessageTo(part, utilbox::Activate.Id(), 0);
  }
  player.m_bInjecting = true;
  player.m_fInjectingTime = 0.0f;
  player.BeginForcedConsoleCamera();
  return true;
}

bool ZVelmorBreakUtilBox::OnAnimationEvent() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* box = m_rBox ? GetGeomFromRef(m_rBox) : nullptr;
  ZGEOM* part = m_rPart ? GetGeomFromRef(m_rPart) : nullptr;
  if (m_nStep == 0) {
    if (part && box) {
      const char* off = m_bAntenna ? "Antenna_OFF" : "Power_OFF";
      const char* on = m_bAntenna ? "Antenna_ON" : "Power_ON";
      if (ZGROUP* partGroup = utilbox::AsGroup(part)) {
        for (ZBaseGeom* child = partGroup->GetFirstChild(); child; child = child->GetNextSibling()) {
          ZGEOM* geom = child->GetGeom();
          if (!geom) continue;
          // For an antenna box this shows "Antenna_OFF" and hides "Antenna_ON". The longer names
          // keep the two apart and leave the power children untouched.
          if (utilbox::NameHas(child->GetName(), off)) geom->Enable();
          if (utilbox::NameHas(child->GetName(), on)) geom->Disable();
        }
      }
      if (utilbox::ActionHide.Id()) player.SendMessageTo(box, utilbox::ActionHide.Id(), 0);
      if (ZWQ3LevelControl* control = CurrentLevelControl()) control->OnUtilityBoxBroken(box);
      if (ZGROUP* group = utilbox::AsGroup(box)) {
        for (ZBaseGeom* child = group->GetFirstChild(); child; child = child->GetNextSibling()) {
          ZGEOM* geom = child->GetGeom();
          // Emitters and children with a "ParamAnim" event are started here, at the moment of the
          // break.
          if (geom && (geom->IsKindOf<ZParticleEmitter>() || geom->GetEventByName("ParamAnim")) &&
              utilbox::Activate.Id())
            player.SendMessageTo(geom, utilbox::Activate.Id(), 0);
        }
      }
    }
    // The step advances even when the box or part is gone, so the next event is still taken as the
    // closing one.
    m_nStep = 1;
    return true;
  }
  if (m_nStep == 1) {
    if (part) {
      // The running movement is stopped before the new range is set, and the part is started again
      // last, so that it plays the closing frames.
      if (utilbox::ForceStopAnim.Id()) player.SendMessageTo(part, utilbox::ForceStopAnim.Id(), 0);
      utilbox::SetRange(player, part, kCloseStart, kCloseEnd);
      if (utilbox::Activate.Id()) player.SendMessageTo(part, utilbox::Activate.Id(), 0);
    }
    m_nStep = 2;
    return true;
  }
  // The third event, at the clip's last frame, has no work left and returns false.
  return false;
}

void ZVelmorBreakUtilBox::OnEnd() {
  if (!m_pPlayer || !m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  // The closing step narrowed the part's range; the full one is put back so that a later start is
  // not limited to the closing frames.
  if (ZGEOM* part = m_rPart ? GetGeomFromRef(m_rPart) : nullptr) utilbox::SetRange(player, part, kFullStart, kFullEnd);
  player.m_bInjecting = false;
  player.UnlockControls();
  player.EndForcedConsoleCamera();
  // Cleared so that a second call neither unlocks the controls nor ends the camera again.
  m_bBegun = false;
}

}  // namespace vq
