/*
 * Holds the references of geoms that want to hear about an item and sends them one message when a
 * character takes the item out or puts it away. Both notices run through the same loop, which
 * looks up each watcher just before telling it.
 */
#include "velmor3/background/itemwatch/ZItemWatch.h"

#include <algorithm>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

VQ_ROUTINE_CLASS(ZItemWatch, ZGEOM, ItemWatch, 0, kEventKindMessage);

void LinkItemWatch() {}

bool ZItemWatch::AddWatcher(ZGEOMREF watcher) {
  // A null reference or a known watcher counts as success, and this comes before the limit, so
  // giving a known watcher again succeeds even with 64 held.
  if (!watcher || std::find(m_Watchers.begin(), m_Watchers.end(), watcher) != m_Watchers.end()) return true;
  if (int(m_Watchers.size()) >= kMaxWatchers) {
    ZGEOM* owner = GetOwner();
    Log("Item watch: \"%s\" has %d watchers already; one more is refused\n",
        owner ? owner->GetBaseGeom()->GetDisplayName() : "", kMaxWatchers);
    return false;
  }
  m_Watchers.push_back(watcher);
  return true;
}

bool ZItemWatch::Notify(ZGEOM* owner) {
  // Here the owner is the character passed in, not the item this event sits on; without one the
  // data is 0.
  const std::uint32_t data = owner ? std::uint32_t(GetRefFromGeom(owner)) : 0;
  // A watcher may delete this event's item while it hears the notice: walk a copy.
  const std::vector<ZGEOMREF> watchers = m_Watchers;
  bool told = false;
  for (ZGEOMREF ref : watchers) {
    // Resolving inside the loop skips a watcher that an earlier one deleted. From here on only
    // locals are used, so the loop can finish even if this event is gone.
    ZGEOM* watcher = GetGeomFromRef(ref);
    if (!watcher) continue;
    watcher->HandleMessage(kItemWatchMessage, data, owner);
    told = true;
  }
  return told;
}

// Both notices send the same message with the same data, so a watcher cannot tell from them which
// of the two happened.
bool ZItemWatch::NotifyTakenOut(ZGEOM* owner) { return Notify(owner); }
bool ZItemWatch::NotifyPutAway(ZGEOM* owner) { return Notify(owner); }

const RTP::cDescriptor* ZItemWatch::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_Watchers", &ZItemWatch::m_Watchers)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved,
                                            int(std::size(kSaved))};
  return &kDescriptor;
}

ZItemWatch* FindItemWatch(ZGEOM* item) {
  return item ? dynamic_cast<ZItemWatch*>(item->GetEventByName("ItemWatch")) : nullptr;
}

ZItemWatch* FindOrAddItemWatch(ZGEOM* item) {
  if (!item) return nullptr;
  if (ZItemWatch* watch = FindItemWatch(item)) return watch;
  return dynamic_cast<ZItemWatch*>(item->AddEvent("ZGEOM_ItemWatch"));
}

}  // namespace vq
