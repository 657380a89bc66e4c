/*
 * Records which geom occupies a closet from a pair of messages, and resolves the stored reference
 * afresh each time the closet is asked whether it is full.
 */
#include "velmor3/background/hidingplace/ZHidingPlace.h"

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(ZHidingPlace, ZGEOM, HidingPlace, 0, kEventKindMessage);

void LinkHidingPlace() {}

namespace hidingplacemsg {
static ZMessageId ActionHide("actionhide");
static ZMessageId ActionShow("actionshow");
}  // namespace hidingplacemsg

std::uint16_t ActionHideMessage() { return hidingplacemsg::ActionHide.Id(); }
std::uint16_t ActionShowMessage() { return hidingplacemsg::ActionShow.Id(); }

int ZHidingPlace::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Id 0 leaves early, so it cannot match a message name whose own id is 0.
  if (message == 0) return 0;
  if (message == ActionHideMessage())
    m_rOccupant = ZGEOMREF(data);
  else if (message == ActionShowMessage())
    m_rOccupant = 0;
  return 0;
}

bool ZHidingPlace::IsFullFor(ZGEOMREF who) const {
  // An occupant whose geom has been deleted no longer resolves, which frees the closet without an
  // "actionshow".
  return m_rOccupant != 0 && m_rOccupant != who && GetGeomFromRef(m_rOccupant) != nullptr;
}

const RTP::cDescriptor* ZHidingPlace::GetPropertyDescriptor() const { return ZEventBase::GetPropertyDescriptor(); }

ZHidingPlace* FindHidingPlace(ZGEOM* geom) {
  return geom ? dynamic_cast<ZHidingPlace*>(geom->GetEventByName("HidingPlace")) : nullptr;
}

}  // namespace vq
