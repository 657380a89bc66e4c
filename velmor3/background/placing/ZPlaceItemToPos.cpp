/*
 * Runs a spot that takes one item: the message PlaceItemToPos calls the installed s_Starter while
 * the spot is free, and TakeItem records what was set down. IsFull holds that record against the
 * item's present state, so an item that is lifted again frees the spot without a reset of
 * m_rPlaced. OnMessage asks IsFull but not Wants; the match of item and spot is a separate
 * question for its callers.
 */
#include "velmor3/background/placing/ZPlaceItemToPos.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS(ZPlaceItemToPos, ZGEOM, PlaceItemToPos, 0, kEventKindMessage);

namespace placeitemmsg {
static ZMessageId PlaceItemToPos("PlaceItemToPos");
}  // namespace placeitemmsg

std::uint16_t PlaceItemToPosMessage() { return placeitemmsg::PlaceItemToPos.Id(); }

int ZPlaceItemToPos::OnMessage(std::uint16_t message, std::uint32_t) {
  // Id 0 is turned away first, because an unresolved name also has id 0 and the two would compare
  // equal.
  if (message == 0 || message != PlaceItemToPosMessage()) return 0;
  ZGEOM* owner = GetOwner();
  const char* name = owner ? owner->GetBaseGeom()->GetDisplayName() : "(none)";
  if (IsFull()) {
    Log("Item spot \"%s\" holds an item already; nothing more is set down there\n", name);
    return 0;
  }
  if (!s_Starter) {
    Log("Item spot \"%s\": nobody sets items down in this program\n", name);
    return 0;
  }
  s_Starter(*this);
  return 0;
}

const RTP::cDescriptor* ZPlaceItemToPos::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_rPlaced", &ZPlaceItemToPos::m_rPlaced)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

bool ZPlaceItemToPos::Wants(const ZItem* item) const {
  // A spot whose m_rWanted is 0 takes nothing, rather than anything.
  if (!item || m_rWanted == 0) return false;
  if (GetRefFromGeom(item) == m_rWanted) return true;
  const ZItemTemplate* templ = item->GetTemplate();
  // The wanted reference may name a template: two items of template T both suit a spot that wants
  // T, while a spot that wants the first item itself refuses the second.
  return templ && GetRefFromGeom(templ) == m_rWanted;
}

bool ZPlaceItemToPos::IsFull() const {
  ZGEOM* item = m_rPlaced ? GetGeomFromRef(m_rPlaced) : nullptr;
  return item && item->IsKindOf<ZItem>() && static_cast<ZItem*>(item)->GetHolderRef() == 0;
}

ZPlaceItemToPos* FindPlaceItemToPos(ZGEOM* geom) {
  return geom ? dynamic_cast<ZPlaceItemToPos*>(geom->GetEventByName("PlaceItemToPos")) : nullptr;
}

}  // namespace vq
