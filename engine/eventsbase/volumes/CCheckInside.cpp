/*
 * Runs an enter/leave trigger from timed updates. Scene values arrive through SetSceneProperty and
 * SetSceneArray; OnInit then fills in defaults and message ids, so it has to run after them. From
 * there OnTimedUpdate calls Check, which picks a geom with GetWatchedGeom, tests it with IsInside
 * and reports through SendToTarget. m_bInside holds the last reported state, and m_bFirstCheck
 * stays set throughout a first check because both Check and SendToTarget read it. A receiver can
 * delete this event, so after a send no member may be touched until the event's reference has been
 * resolved again.
 */
#include "engine/eventsbase/volumes/CCheckInside.h"

#include <iterator>

#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/kinds/ZCubeGrid.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CCheckInside, ZGEOM, CheckInside, 0, 0x8, &CCheckInside::s_SceneValues);

// Does nothing when called; a reference to it is enough to make a linker pull this object file,
// with its static data, out of a static library.
void LinkCheckInside() {}

namespace checkinside {
// The sphere test's radius: a negative radius asks whether the point lies inside the prim.
constexpr float kInsideRadius = -10.0f;

// Gives 0, the null reference, both when there are no scene services and when the level has no
// integer of that name, so callers need only one test.
ZGEOMREF LevelRef(const char* name) {
  std::int32_t value = 0;
  ZSceneServices* services = FindSceneServices();
  return services && services->FindLevelInt(name, value) ? ZGEOMREF(value) : 0;
}
}  // namespace checkinside

const RTP::cDescriptor* CCheckInside::GetPropertyDescriptor() const {
  using eventsave::Field;
  const auto timed = eventsave::TimedUpdateFields<CCheckInside>();
  // Static because the returned descriptor points at this array after the call ends. It is filled
  // on the first call only.
  static const RTP::cProperty kSaved[] = {
      Field("m_rWatched", &CCheckInside::m_rWatched),
      Field("m_rTarget", &CCheckInside::m_rTarget),
      Field("m_bInside", &CCheckInside::m_bInside),
      Field("m_bFirstCheck", &CCheckInside::m_bFirstCheck),
      timed[0],
      timed[1],
      timed[2],
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// Rows of kind kGeoms are taken by SetSceneArray, the others by SetSceneProperty. Both match by
// the literal name, so a renamed row needs the same change there.
static constexpr ZSceneValue kCCheckInsideValueRows[] = {
    {"m_rWatched", ZSceneValueType::kGeoms},
    {"m_rTarget", ZSceneValueType::kGeoms},
    {"m_EnterMessage", ZSceneValueType::kString},
    {"m_LeaveMessage", ZSceneValueType::kString},
    {"m_bHideVolume", ZSceneValueType::kBool},
    {"m_bFollowCameraTarget", ZSceneValueType::kBool},
    {"m_bTargetIsList", ZSceneValueType::kBool},
    {"m_bOneShot", ZSceneValueType::kBool},
    {"m_bReportOutsideAtStart", ZSceneValueType::kBool},
};
const ZSceneValues CCheckInside::s_SceneValues{kCCheckInsideValueRows, std::size(kCCheckInsideValueRows)};

bool CCheckInside::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_EnterMessage")) return eventvalues::AsMessage(value, m_EnterMessage);
  if (Is(stream, value.key, "m_LeaveMessage")) return eventvalues::AsMessage(value, m_LeaveMessage);
  // The two message values are handled above, so whatever is left has to be a bool; any other kind
  // is refused before its name is looked at.
  if (value.kind != ZPackedItem::kBool) return false;
  bool* flag = Is(stream, value.key, "m_bHideVolume")             ? &m_bHideVolume
               : Is(stream, value.key, "m_bFollowCameraTarget")   ? &m_bFollowCameraTarget
               : Is(stream, value.key, "m_bTargetIsList")         ? &m_bTargetIsList
               : Is(stream, value.key, "m_bOneShot")              ? &m_bOneShot
               : Is(stream, value.key, "m_bReportOutsideAtStart") ? &m_bReportOutsideAtStart
                                                                  : nullptr;
  if (!flag) return false;
  *flag = value.boolean;
  return true;
}

bool CCheckInside::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                 const std::vector<ZPackedItem>& elements) {
  const char* owner = GetOwnerGeom() ? GetOwnerGeom()->GetName() : "CheckInside";
  if (sceneprop::Is(stream, key, "m_rWatched")) return eventvalues::AsGeomRef(elements, m_rWatched, owner);
  if (sceneprop::Is(stream, key, "m_rTarget")) return eventvalues::AsGeomRef(elements, m_rTarget, owner);
  return false;
}

void CCheckInside::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  m_GetFollowGeom = eventvalues::MessageId("MainCameraControl_GetFollowGeom");
  m_rMainCamera = checkinside::LevelRef("MainCamera");
  // A level without a usable "MainCamera" falls back to the render camera, so the test below and
  // GetWatchedGeom work from the same reference.
  if (!GetGeomFromRef(m_rMainCamera)) m_rMainCamera = GetRenderCameraRef();
  if (m_rWatched == 0) m_rWatched = GetPlayerGeomRef(0);
  if (m_rTarget == 0 && m_bTargetIsList) m_rTarget = checkinside::LevelRef("TrackLinkObjects");
  if (m_bHideVolume) owner->SetHidden(true);
  // Only the source this volume will use is tested: in camera mode an unresolved m_rWatched does
  // not matter. The defaults above must be in place first, or a volume relying on player 0 would
  // be stopped.
  const bool watchable = m_bFollowCameraTarget ? GetGeomFromRef(m_rMainCamera) != nullptr
                                               : GetGeomFromRef(m_rWatched) != nullptr;
  // Leaving here keeps m_Activate and m_DeActivate at 0, and OnMessage drops message 0, so a later
  // "Activate" cannot start the checks.
  if (!watchable) {
    Stop();
    return;
  }
  owner->SetControlBit2(true);
  m_Activate = eventvalues::MessageId("Activate");
  m_DeActivate = eventvalues::MessageId("DeActivate");
}

int CCheckInside::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // The ids compared below are 0 until OnInit sets them; without this test message 0 would match
  // m_Activate.
  if (message == 0) return 0;
  if (message == m_Activate) {
    EnableTimedUpdate(m_fInterval);
    m_bFirstCheck = true;
  } else if (message == m_DeActivate) {
    // m_bInside is kept. If the geom walks out during the pause, the first check after the next
    // "Activate" still sends the leave message.
    DisableTimedUpdate();
  }
  return 0;
}

ZGEOM* CCheckInside::GetWatchedGeom() const {
  if (!m_bFollowCameraTarget) return GetGeomFromRef(m_rWatched);
  ZFollowGeomQuery query;
  ZGEOM* camera = GetGeomFromRef(m_rMainCamera);
  if (camera && m_GetFollowGeom != 0) {
    ZMessagePayload<ZFollowGeomQuery> payload(query);
    camera->HandleMessage(m_GetFollowGeom, payload.Handle(), GetOwnerGeom());
    // The camera answers by writing into the payload, so the result is read back through the
    // handle.
    query.geom = ZMessagePayload<ZFollowGeomQuery>::Resolve(payload.Handle())->geom;
  }
  // With no camera, no message id or an answer that does not resolve, player 0 is watched instead.
  if (ZGEOM* followed = GetGeomFromRef(query.geom)) return followed;
  return GetGeomFromRef(GetPlayerGeomRef(0));
}

bool CCheckInside::IsInside(const ZGEOM* geom) const {
  ZGEOM* owner = GetOwnerGeom();
  // The centre starts in the geom's own frame and goes through world space into the volume's
  // frame, the one both tests below expect. Only this point counts: a large geom half inside the
  // volume is outside while its centre is.
  ZVec3 point = geom->GetBaseGeom()->GetCenter();
  geom->GetBaseGeom()->LocalToWorldPoint(point);
  owner->GetBaseGeom()->WorldToLocalPoint(point);
  if (owner->IsKindOf<ZCubeGrid>()) return static_cast<const ZCubeGrid*>(owner)->ContainsPoint(point);
  return owner->IntersectsSphere(point, checkinside::kInsideRadius);
}

void CCheckInside::OnTimedUpdate() {
  // A receiver may delete the volume (and this event with it) while it handles the message.
  const ZEVENTREF self = GetRef();
  Check();
  // If the event is gone, `this` may only be compared as a pointer; clearing the flag would write
  // to freed memory.
  if (GetEventFromRef(self) != this) return;
  m_bFirstCheck = false;
}

void CCheckInside::Check() {
  ZGEOM* watched = GetWatchedGeom();
  if (!watched) return;
  if (!watched->IsKindOf<ZLIST>()) {
    if (IsInside(watched)) {
      if (!m_bFirstCheck && m_bInside) return;
      // The new state is stored before the send, since the event may no longer exist when
      // SendToTarget returns.
      m_bInside = true;
      SendToTarget(m_EnterMessage);
    } else if (m_bInside) {
      m_bInside = false;
      SendToTarget(m_LeaveMessage);
    } else if (m_bFirstCheck && m_bReportOutsideAtStart) {
      SendToTarget(m_LeaveMessage);
    }
    return;
  }
  const auto* list = static_cast<const ZLIST*>(watched);
  // A list counts as inside while at least one member is. If A is inside and B joins, nothing is
  // sent; if A then leaves, B still holds the state; the leave message goes out once B is out too.
  // An empty list counts as outside.
  std::vector<ZGEOMREF> members;
  for (int i = 0; i < list->GetCount(); ++i) members.push_back(list->GetRefAt(i));
  for (ZGEOMREF ref : members) {
    const ZGEOM* member = GetGeomFromRef(ref);
    // References that no longer resolve are skipped, as if that member were outside.
    if (!member || !IsInside(member)) continue;
    if (!m_bFirstCheck && m_bInside) return;
    m_bInside = true;
    SendToTarget(m_EnterMessage);
    return;
  }
  if (m_bInside) {
    m_bInside = false;
    SendToTarget(m_LeaveMessage);
  }
}

void CCheckInside::SendToTarget(std::uint16_t message) {
  ZGEOM* owner = GetOwnerGeom();
  const ZGEOMREF volume = GetRefFromGeom(owner);
  // Taken before the first send, because asking a deleted event for its reference would read freed
  // memory.
  const ZEVENTREF self = GetRef();
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  // Returns ahead of the one-shot step, so a one-shot volume without a resolvable target keeps
  // checking.
  if (!target) return;
  if (m_bTargetIsList && target->IsKindOf<ZLIST>()) {
    const auto* list = static_cast<const ZLIST*>(target);
    // A copy of the references, because a receiver may change or delete the list while the
    // messages go out.
    std::vector<ZGEOMREF> members;
    for (int i = 0; i < list->GetCount(); ++i) members.push_back(list->GetRefAt(i));
    for (ZGEOMREF ref : members) {
      owner->SendMessageToRef(ref, message, volume);
      if (GetEventFromRef(self) != this) return;
    }
  } else {
    owner->SendMessageToRef(m_rTarget, message, volume);
    if (GetEventFromRef(self) != this) return;
  }
  // A one-shot volume whose geom starts inside sends enter on check 1 and goes on; if the geom
  // leaves at check 5, that leave message ends the updates.
  if (m_bOneShot && !m_bFirstCheck) DisableTimedUpdate();
}

}  // namespace vq
