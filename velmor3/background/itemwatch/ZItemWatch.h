// ZItemWatch ("ZGEOM_ItemWatch", "ItemWatch"): an event on an item that tells the geoms
// watching it when a character takes it out of an inventory or puts it away. Each notice is
// the message kItemWatchMessage to every watcher, with the character's reference as its data.
//
// This is the least of the level objects' item watch the player needs: a list of watchers
// given by code (saved with the event), and the two notices. Watchers given by the level's
// data are not here. References that no longer resolve are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;

class ZItemWatch final : public CBaseEvent<ZGEOM> {
 public:
  // The message the watchers hear, by number (it has no name).
  static constexpr std::uint32_t kItemWatchMessage = 2083;
  // The most watchers one watch keeps; one more is refused with a log line.
  static constexpr int kMaxWatchers = 64;

  // False (logged) once kMaxWatchers are held; a watcher given twice is kept once.
  bool AddWatcher(ZGEOMREF watcher);
  // The owner (the character) took the item out, or put it away: every watcher hears it.
  // True when at least one watcher was told.
  bool NotifyTakenOut(ZGEOM* owner);
  bool NotifyPutAway(ZGEOM* owner);
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::vector<ZGEOMREF> m_Watchers;  // saved

 private:
  bool Notify(ZGEOM* owner);
};

// The item's "ItemWatch" event; null when it has none.
ZItemWatch* FindItemWatch(ZGEOM* item);
// The item's watch, attached under "ZGEOM_ItemWatch" when it has none; null when none can be
// made.
ZItemWatch* FindOrAddItemWatch(ZGEOM* item);

// Keeps the class's registration linked into programs that use it.
void LinkItemWatch();

}  // namespace vq
