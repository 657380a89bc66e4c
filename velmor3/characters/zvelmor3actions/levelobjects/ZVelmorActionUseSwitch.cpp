// The player uses a switch (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseSwitch.h"

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace useswitch {
// Lets the player work a switch through one animation. The factory fills the action from
// m_ActionStart, Begin plays the clip, moves him to the place FindStandTransform gives and
// registers key 5, and OnAnimationEvent passes the switch's linked message on.
constexpr float kArrivalFrames = 5.0f;
}  // namespace useswitch

ZLnkAction* MakeUseSwitchAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionUseSwitch(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_rSwitch = start.geoms[0];
  action->m_pAnimation = start.anims[0];
  action->m_fStandDistance = start.values[0];
  action->m_fSideOffset = start.values[1];
  // Any kind other than 0 makes the switch fire; with 0 he goes through the motion without sending
  // a message.
  action->m_bActivate = start.kind != 0 ? 1 : 0;
  return action;
}

bool ZVelmorActionUseSwitch::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* sw = m_rSwitch ? GetGeomFromRef(m_rSwitch) : nullptr;
  if (!sw || !m_pPlayer) return false;
  ZMat3 switchRotation;
  ZVec3 origin;
  sw->GetWorldTransform(switchRotation, origin);
  // Turned half round about the vertical: he faces the switch (against his forward row).
  rotation = switchRotation;
  rotation.row0 = ZVec3{-switchRotation.row0.x, -switchRotation.row0.y, -switchRotation.row0.z};
  rotation.row2 = ZVec3{-switchRotation.row2.x, -switchRotation.row2.y, -switchRotation.row2.z};
  // The offset is in the switch's space. With distance 100 and side offset 20 it is (20, 0, -100),
  // or (-20, 0, -100) for the left side; the height is replaced by his own below.
  ZVec3 local{m_bLeft ? -m_fSideOffset : m_fSideOffset, 0.0f, -m_fStandDistance};
  ZVec3::RotateByMat3(local, switchRotation);
  ZVec3::Add(position, origin, local);
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  position.y = feet.y;
  return true;
}

bool ZVelmorActionUseSwitch::Begin() {
  if (!m_pPlayer || !m_rSwitch || !GetGeomFromRef(m_rSwitch)) {
    Log("Player: a switch is used without the switch; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  m_pActiveAnimation = nullptr;
  if (m_pAnimation) {
    // The left side also mirrors the clip, to match the side offset that FindStandTransform flips.
    const std::uint32_t flags = playflags::kStopSameKind | (m_bLeft ? kMirrored : 0u);
    m_pActiveAnimation = player.ZLNKOBJ::PlayAnimation(m_pAnimation, flags, 0.0f, float(m_pAnimation->m_nFrames - 1), 1.0f);
  }
  // Without the animation nothing would ever reach its event: the switch is not used.
  if (!m_pActiveAnimation) {
    Log("Player: the switch's animation does not play; the switch is not used\n");
    return false;
  }
  ZMat3 rotation;
  ZVec3 position;
  if (FindStandTransform(rotation, position)) player.AdvanceRootMotion(rotation, position, useswitch::kArrivalFrames);
  AddEventCallbacksByKey(5, 0);
  return true;
}

bool ZVelmorActionUseSwitch::OnAnimationEvent() {
  ZGEOM* sw = m_rSwitch ? GetGeomFromRef(m_rSwitch) : nullptr;
  if (!m_bActivate || !sw || !m_pPlayer) return false;
  // dynamic_cast gives null both for a null pointer and for an event of another type, so the one
  // test below covers a switch with no usable operation.
  auto* operation = dynamic_cast<ZAction*>(sw->GetEventByName("Action"));
  if (!operation) return false;
  ZGEOM* target = operation->m_rTarget ? GetGeomFromRef(operation->m_rTarget) : nullptr;
  // A zero message counts as none. The method returns false on each path, whether or not something
  // was sent.
  if (target && operation->m_Message) m_pPlayer->SendMessageTo(target, operation->m_Message, 0);
  return false;
}

}  // namespace vq
