/*
 * Turns the message PlaceBomb, sent to a geom that is a bomb place, into a call of the installed
 * s_Starter, provided the place is switched on and free. Whether it is free is worked out afresh
 * from m_rBomb at each question, so a bomb that somebody picks up frees the place though the
 * reference still names it. OnMessage does not write m_rBomb itself.
 */
#include "velmor3/background/placing/ZPlaceBomb.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(ZPlaceBomb, ZGEOM, PlaceBomb, 0, kEventKindMessage);

namespace placebombmsg {
static ZMessageId PlaceBomb("PlaceBomb");
}  // namespace placebombmsg

std::uint16_t PlaceBombMessage() { return placebombmsg::PlaceBomb.Id(); }

int ZPlaceBomb::OnMessage(std::uint16_t message, std::uint32_t) {
  // The name's own id is 0 until it is resolved, so without the first test a message 0 would match
  // it and start a planting.
  if (message == 0 || message != PlaceBombMessage()) return 0;
  ZGEOM* owner = GetOwner();
  const char* name = owner ? owner->GetBaseGeom()->GetDisplayName() : "(none)";
  if (!CanPlaceBomb()) {
    Log("Bomb place \"%s\": it is switched off or holds a bomb already; no bomb is planted\n", name);
    return 0;
  }
  if (!s_Starter) {
    Log("Bomb place \"%s\": nobody plants bombs in this program\n", name);
    return 0;
  }
  // The starter's answer is dropped: the sender gets 0 whether or not the planting began.
  s_Starter(*this);
  return 0;
}

const RTP::cDescriptor* ZPlaceBomb::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_bEnabled", &ZPlaceBomb::m_bEnabled),
                                          eventsave::Field("m_rBomb", &ZPlaceBomb::m_rBomb)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

bool ZPlaceBomb::HoldsBomb() const {
  ZGEOM* bomb = m_rBomb ? GetGeomFromRef(m_rBomb) : nullptr;
  // The kind is tested before the cast, as the reference alone does not prove that the geom is a
  // ZItem.
  return bomb && bomb->IsKindOf<ZItem>() && static_cast<ZItem*>(bomb)->GetHolderRef() == 0;
}

bool ZPlaceBomb::CanPlaceBomb() const { return m_bEnabled && !HoldsBomb(); }

ZPlaceBomb* FindPlaceBomb(ZGEOM* geom) {
  return geom ? dynamic_cast<ZPlaceBomb*>(geom->GetEventByName("PlaceBomb")) : nullptr;
}

}  // namespace vq
