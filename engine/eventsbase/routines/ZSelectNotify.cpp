/*
 * Passes the chosen geom of a list on to the camera. OnInit reads the camera's references from the
 * level values, OnMessage only records an index, and OnFrameUpdate compares the geom at that index
 * with m_rCurrent and sends it on when they differ. The index counts resolving references, so it
 * can mean another geom once one of the list's geoms is gone.
 */
#include "engine/eventsbase/routines/ZSelectNotify.h"

#include <iterator>
#include <vector>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS(ZSelectNotify, ZLIST, SelectNotify, 10, 0x30);

void LinkSelectNotify() {}

namespace selectnotify {
std::int32_t LevelInt(const char* name) {
  std::int32_t value = 0;
  ZSceneServices* services = FindSceneServices();
  // A missing service or level value gives 0, the same as no reference.
  return services && services->FindLevelInt(name, value) ? value : 0;
}

// The list's references that resolve, in order.
std::vector<ZGEOMREF> Resolving(const ZLIST* list) {
  std::vector<ZGEOMREF> out;
  for (int i = 0; i < list->GetCount(); ++i)
    if (GetGeomFromRef(list->GetRefAt(i))) out.push_back(list->GetRefAt(i));
  return out;
}
}  // namespace selectnotify

const RTP::cDescriptor* ZSelectNotify::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_iSelected", &ZSelectNotify::m_iSelected),
      eventsave::Field("m_rCurrent", &ZSelectNotify::m_rCurrent),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZSelectNotify::OnInit() {
  m_rControlList = ZGEOMREF(selectnotify::LevelInt("CameraControlList"));
  m_rControl = ZEVENTREF(selectnotify::LevelInt("CameraControl"));
  m_CamFollowGeom = eventvalues::MessageId("CamFollowGeom");
  m_ChoiceMade = eventvalues::MessageId("MSG_CHOICEMADE");
  m_iSelected = kNothingSelected;
  m_rCurrent = 0;
}

int ZSelectNotify::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message != 0 && message == m_ChoiceMade) m_iSelected = data;
  return 0;
}

void ZSelectNotify::OnFrameUpdate() {
  const ZLIST* list = GetOwnerGeom();
  if (!list) return;
  const std::vector<ZGEOMREF> refs = selectnotify::Resolving(list);
  if (m_rCurrent == 0) {
    const ZGeomClassEntry* player = FindGeomClassByName(GetGeomClassRegistry(), "ZPlayer");
    for (std::size_t i = 0; player && i < refs.size(); ++i) {
      if (GetGeomFromRef(refs[i])->IsKindOf(player)) {
        m_rCurrent = refs[i];
        // The player becomes both selection and current geom, so the comparison below ends this
        // frame without a request to the camera.
        m_iSelected = std::uint32_t(i);
        break;
      }
    }
  }
  // Also covers kNothingSelected, which lies past the end of a list with fewer than 100000
  // resolving geoms.
  if (m_iSelected >= refs.size()) return;
  const ZGEOMREF chosen = refs[m_iSelected];
  if (chosen == m_rCurrent) return;
  if (const auto* controls = dynamic_cast<const ZLIST*>(GetGeomFromRef(m_rControlList))) {
    const ZEVENTREF self = GetRef();
    // Works on a copy of the references, so a handler that changes the list does not disturb the
    // loop; each one is resolved again because an earlier message may have removed its geom.
    for (ZGEOMREF ref : selectnotify::Resolving(controls)) {
      if (ZGEOM* geom = GetGeomFromRef(ref)) geom->SendToEvents(kEventKindMessage, chosen, m_CamFollowGeom, nullptr);
      // A handler may have destroyed this event, so its members must not be read again until the
      // reference is known to lead back here.
      if (GetEventFromRef(self) != this) return;
    }
    return;
  }
  if (auto* control = dynamic_cast<ICameraControl*>(GetEventFromRef(m_rControl))) {
    control->FollowGeom(chosen);
    // Set only once a control has taken the geom; until then the request is tried again each
    // frame.
    m_rCurrent = chosen;
  }
}

}  // namespace vq
