// The player's stealth places: hiding in a closet and looking through a peek hole; and the
// security zone he stands in, with his outfit's permission for it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/background/hidingplace/ZHidingPlace.h"
#include "velmor3/background/zones/ZSecurityZone.h"
#include "velmor3/background/zones/ZZoneControl.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3hiding {

// Moves the player in and out of closets and peek holes, holds drag and crouch state over a
// full-screen menu, and works out which security zone he is in. Entering a closet or peek hole
// turns the camera, locks his controls and sets flags that the matching leave method reads to know
// what to undo. The closet is kept as a reference and looked up again on leaving, so he can still
// get out if it has gone. For zones, a custom zone outranks the room's, and UpdateSecurityZone
// turns the result into his outfit's permission, rechecked when the zone changes or the dirty flag
// is set.
static ZMessageId PeekHoleRequest("MSG_PEEKHOLEREQUEST");
static ZMessageId DoorForceClose("DoorForceClose");

// The footstep played as he slips in or out.
constexpr std::int32_t kHidingFootstep = 2;
// Multiplies the closet's smallest extent in GetHidingPlaceExit, so larger closets put him further
// out.
constexpr float kExitClearance = 1.5f;

// Game time counts 1024 to the second, so 1536 gives 1.5. Without a scene the time is 0.
float NowSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

void HideItem(ZItem* item, bool hidden) {
  if (item) item->SetHidden(hidden);
}

}  // namespace velmor3hiding

using namespace velmor3hiding;

// --- Hiding places

bool ZVelmor3::EnterHidingPlace(ZAction* operation) {
  // A null operation becomes a null closet, which the other overload logs and refuses.
  return EnterHidingPlace(operation ? operation->GetOwnerGeom() : nullptr);
}

// Both refusals come before anything is changed, so a false result leaves his drag, camera,
// controls and flags as they were.
bool ZVelmor3::EnterHidingPlace(ZGEOM* closet) {
  const ZGEOMREF self = GetRefFromGeom(this);
  if (!closet) {
    Log("Player: the hiding place is gone; he stays where he is\n");
    return false;
  }
  // A closet that has no ZHidingPlace record skips this test and can be entered.
  if (const ZHidingPlace* place = FindHidingPlace(closet); place && place->IsFullFor(self)) {
    std::string name;
    closet->GetPathName(name, false);
    Log("Player: the hiding place %s holds someone already; he stays where he is\n", name.c_str());
    return false;
  }
  m_fClosetEnterTime = NowSeconds();
  EndDrag(nullptr);
  if (m_pCamera) {
    ZMat3 rotation;
    ZVec3 origin;
    closet->GetWorldTransform(rotation, origin);
    // The centre is in the closet's own space: it must be rotated first and then moved by the
    // origin to become a world position.
    ZVec3 centre = closet->GetBaseGeom()->GetCenter();
    ZVec3::RotateByMat3(centre, rotation);
    ZVec3::AddTo(centre, origin);
    m_pCamera->SetObservationFrame(rotation, centre);
    m_pCamera->PushCameraMode(WQ3CAM_HIDINGPLACE);
  }
  // He can still look round and leave.
  LockControlsForView(true);
  m_bActive = true;
  m_bShown = false;
  // LeaveHidingPlace finds the closet again through this reference; a stored pointer could outlive
  // the closet.
  m_rHidingPlace = GetRefFromGeom(closet);
  // The camera inside sees out through it.
  closet->SetHidden(true);
  // This bit marks him as hidden; LeaveHidingPlace does nothing unless it is set.
  m_nStanceFlags |= kStanceHidden;
  if (ZOSD* hud = CurrentHud()) hud->m_bHiddenIndicator = true;
  if (ActionHideMessage()) SendMessageTo(closet, ActionHideMessage(), self);
  HideItem(GetRightHandItem(), true);
  HideItem(GetLeftHandItem(), true);
  // The flag must be set before the send, so that the state going out already says hidden.
  m_nSeenFlags1 |= seenstate::kHidden;
  SendSeenStateToSeers();
  // Taken out of the vision system for as long as he hides; LeaveHidingPlace adds him again as the
  // player kind.
  if (ICharacterVision* vision = FindCharacterVision()) vision->RemoveCharacter(*this);
  if (ZWQ3LevelControl* control = CurrentLevelControl()) control->OnPlayerPeek(closet);
  PlayFootstepSound(kHidingFootstep);
  std::string name;
  closet->GetPathName(name, false);
  Log("Player: hides in %s\n", name.c_str());
  return true;
}

// Works out where he stands after leaving, without moving him: the closet's world centre, pushed
// out along its row0 axis.
void ZVelmor3::GetHidingPlaceExit(ZGEOM* closet, ZMat3& rotation, ZVec3& feet) const {
  ZMat3 frame;
  ZVec3 origin;
  closet->GetWorldTransform(frame, origin);
  ZVec3 centre = closet->GetBaseGeom()->GetCenter();
  ZVec3::RotateByMat3(centre, frame);
  ZVec3::AddTo(centre, origin);
  const ZVec3 half = closet->GetBaseGeom()->GetSize();
  // The smallest extent sets the distance: extents of 50, 30 and 100 give 1.5 * 30 = 45, plus
  // m_fExitOffset.
  const float smallest = std::min({half.x, half.y, half.z});
  // Out of its front (its -z side), facing the way it faces.
  const float out = kExitClearance * smallest + m_fExitOffset;
  feet = ZVec3{centre.x - frame.row0.x * out, centre.y - frame.row0.y * out, centre.z - frame.row0.z * out};
  // The height part is dropped so that a tilted closet does not leave him leaning.
  ZVec3 facing{frame.row0.x, 0.0f, frame.row0.z};
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3::SetFromDirection(rotation, &facing, &up);
}

// Undoes EnterHidingPlace, and returns at once when he is not hidden, so a second call is
// harmless. If the closet has gone he is not moved, but his items, controls, flags and vision
// entry are still restored.
void ZVelmor3::LeaveHidingPlace() {
  if (!(m_nStanceFlags & kStanceHidden)) return;
  ZGEOM* closet = GetGeomFromRef(m_rHidingPlace);
  if (closet) {
    ZMat3 rotation;
    ZVec3 feet;
    GetHidingPlaceExit(closet, rotation, feet);
    // The forced transform is raised by this offset, while the world transform below takes the
    // feet position itself.
    const float height = GetHeightOffset();
    SetForcedTransform(rotation, ZVec3{feet.x, feet.y + height, feet.z});
    // When he hangs under a parent, the parent is the one placed at the exit; only without one is
    // he placed directly.
    ZBaseGeom* parentRecord = m_pBaseGeom->GetParent();
    ZGEOM* parent = parentRecord ? parentRecord->GetGeom() : nullptr;
    (parent ? parent : static_cast<ZGEOM*>(this))->SetWorldTransform(rotation, feet);
    if (ActionShowMessage()) SendMessageTo(closet, ActionShowMessage(), GetRefFromGeom(this));
    closet->SetHidden(false);
    std::string name;
    closet->GetPathName(name, false);
    Log("Player: leaves %s at (%.0f, %.0f, %.0f)\n", name.c_str(), double(feet.x), double(feet.y), double(feet.z));
  }
  HideItem(GetRightHandItem(), false);
  HideItem(GetLeftHandItem(), false);
  UnlockControls();
  m_rHidingPlace = 0;
  m_bShown = true;
  m_nStanceFlags &= ~kStanceHidden;
  if (ZOSD* hud = CurrentHud()) hud->m_bHiddenIndicator = false;
  if (ICharacterVision* vision = FindCharacterVision()) vision->AddCharacter(*this, ICharacterVision::kKindPlayer);
  m_fClosetLeaveTime = NowSeconds();
  PlayFootstepSound(kHidingFootstep);
}

// --- Peek holes

bool ZVelmor3::EnterPeekHole(ZGEOM* door) {
  // Unlike the closet, which can be entered without a camera, a peek hole is refused without one.
  if (!door || !m_pCamera) return false;
  PeekHoleRequest request;
  request.player = GetRefFromGeom(this);
  request.door = GetRefFromGeom(door);
  GetWorldPosition(request.position);
  // The name is qualified because PeekHoleRequest is also the type of the request built above.
  if (const std::uint16_t message = velmor3hiding::PeekHoleRequest.Id()) {
    // The payload carries a pointer to the local request, valid only until this method returns.
    // The position is read again below for the camera, so whatever the door writes there during
    // the call moves the view.
    ZMessagePayload<PeekHoleRequest*> payload(&request);
    door->HandleMessage(message, payload.Handle(), this);
  }
  // The view starts from a fixed half turn about the y axis (pi radians), not from the door's own
  // rotation.
  ZMat3 halfTurn;
  ZMat3::SetIdentity(halfTurn);
  ZMat3::RotateEuler(halfTurn, ZVec3{0.0f, 3.14159265f, 0.0f});
  m_pCamera->SetObservationFrame(halfTurn, request.position);
  m_pCamera->PushCameraMode(WQ3CAM_PEEKHOLE);
  LockControlsForView(true);
  m_bPeekHoleLocked = true;
  m_bActive = true;
  if (ZOSD* hud = CurrentHud()) hud->m_bPeekIndicator = true;
  // LeavePeekHole clears this again. The full-screen menu uses the same flag.
  if (m_nStanceFlags & kStanceCrouchSneak) m_bForceCrouch = true;
  return true;
}

void ZVelmor3::LeavePeekHole() {
  // Only the lock he took: a peek-hole view the camera was put in otherwise holds none.
  if (m_bPeekHoleLocked) UnlockControls();
  m_bPeekHoleLocked = false;
  if (ZOSD* hud = CurrentHud()) hud->m_bPeekIndicator = false;
  m_bForceCrouch = false;
}

// --- Full-screen menus

bool ZVelmor3::OnGuiMenuOpened() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  if (data && data->m_pPipCamera) data->m_pPipCamera->Hide();
  if (m_nStanceFlags & kStanceCrouchSneak) m_bForceCrouch = true;
  ZGEOM* body = GetGeomFromRef(GetDraggedBody());
  // True means no body is being dragged; with one, its position is held and the result is false.
  if (!body) return true;
  // The body stays where the menu found it: held at the bone he drags it by.
  m_bDragPosForced = true;
  // The test also fills m_vForcedDragPos. Only when the body is of another class, or gives no head
  // position, is its world position used instead.
  if (!body->IsKindOf<ZCTRLIKLNKOBJ>() || !static_cast<ZCTRLIKLNKOBJ*>(body)->GetHeadPosition(m_vForcedDragPos))
    body->GetWorldPosition(m_vForcedDragPos);
  if (body->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(body)->m_nDragFlags |= ZWQ3Actor::kDragPoseHeld;
  return false;
}

void ZVelmor3::OnGuiMenuClosed() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  if (data && data->m_pPipCamera) data->m_pPipCamera->Unhide();
  m_bForceCrouch = false;
  // The input that closed the menu is not taken as a drop (UpdateDropAndThrowInput), and the
  // held drag position lets go shortly (UpdateForcedDragPosition).
  m_fDragPosForcedTime = NowSeconds();
  // The body is looked up afresh, since the drag may have ended while the menu was open; then
  // there is no flag to clear.
  ZGEOM* body = GetGeomFromRef(GetDraggedBody());
  if (body && body->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(body)->m_nDragFlags &= ~ZWQ3Actor::kDragPoseHeld;
}

// --- Security zones

std::int32_t ZVelmor3::GetCurrentZone() const {
  // Zero means unset at both levels, so the order is custom zone, room zone, then public.
  if (m_eCustomZone != 0) return m_eCustomZone;
  if (m_eRoomZone != 0) return m_eRoomZone;
  return kPublicZone;
}

// The highest zone raised wins until ClearCustomZone: raising 3 and then 2 leaves 3.
void ZVelmor3::RaiseCustomZone(std::int32_t zone) {
  if (zone > m_eCustomZone) m_eCustomZone = zone;
  m_bSeenStateDirty = true;
}

void ZVelmor3::ClearCustomZone() {
  m_eCustomZone = 0;
  // Needed because UpdateSecurityZone reads its starting zone after this change and would see no
  // difference by itself.
  m_bSeenStateDirty = true;
}

// A security volume on the room comes first, then the level's zone control; with neither, the room
// has no zone.
void ZVelmor3::EvaluateRoomZone(ZROOM* room) {
  if (const ZSecurityZone* zone = FindSecurityZone(room)) {
    m_eRoomZone = zone->m_nZone;
  } else if (ZGEOM* control = GetGeomFromRef(m_rZoneControl)) {
    // A room no volume holds keeps the zone he had.
    FindZoneOfRoom(control, room, m_eRoomZone);
  } else {
    m_eRoomZone = 0;
  }
}

// Checks his room only after he has moved far enough, but compares zones and looks at the dirty
// flag on each call, so custom zones take effect while he stands still.
void ZVelmor3::UpdateSecurityZone() {
  const std::int32_t before = m_eCustomZone != 0 ? m_eCustomZone : m_eRoomZone;
  ZVec3 at;
  GetWorldPosition(at);
  ZVec3 moved;
  ZVec3::Sub(moved, at, m_vLastZoneCheckPos);
  if (ZVec3::LengthSq(moved) > kZoneCheckDistance * kZoneCheckDistance) {
    // The position is stored only when a check is made, so many small steps add up until they pass
    // the distance.
    m_vLastZoneCheckPos = at;
    ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms] = {};
    const int count = ZROOM::GetRoomsOf(GetRoomListHolder(), rooms, ZBaseGeomRoomList::kMaxRooms);
    // The first room that is not the backdrop (the walk ends at it).
    ZROOM* room = nullptr;
    for (int i = 0; i < count && !room; ++i)
      if (rooms[i] != m_pBackdropRoom) room = rooms[i];
    // If no other room than the backdrop is found, the last room and its zone stay in force.
    if (room && room != m_pCurrentRoom) {
      m_pCurrentRoom = room;
      EvaluateRoomZone(room);
    }
  }
  const std::int32_t zone = m_eCustomZone != 0 ? m_eCustomZone : m_eRoomZone;
  if (zone != before || m_bSeenStateDirty) {
    m_bSeenStateDirty = false;
    ZWQ3LevelControl* control = CurrentLevelControl();
    ZGEOM* outfit = GetGeomFromRef(m_rCurrentOutfit);
    if (control && outfit && outfit->IsKindOf<ZWQ3WqAs>()) {
      // The outfit must pass two tests: its own flags must cover the zone's bits, and the level
      // control must accept it together with the items in both hands.
      m_bAllowZoneChange = static_cast<ZWQ3WqAs*>(outfit)->HasAllFlags(std::uint32_t(zone)) &&
                           control->AllowOutfitInZone(GetCurrentZone(), outfit, nullptr, GetLeftHandItem(),
                                                      GetRightHandItem());
    }
  }
  // With no zone set he is always permitted, whatever the outfit test said.
  if (zone == 0) m_bAllowZoneChange = true;
}

// True means the message was sent, not that the door has closed.
bool ZVelmor3::ForceCloseDoor() {
  ZGEOM* door = GetGeomFromRef(m_pCurrentDoor);
  if (!door || !DoorForceClose.Id()) return false;
  SendMessageTo(door, DoorForceClose.Id(), GetRefFromGeom(this));
  return true;
}

}  // namespace vq
