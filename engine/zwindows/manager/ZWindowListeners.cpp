/*
 * Keeps listener entries in ascending priority from insertion on, so collecting them front to back
 * already gives the dispatch order without sorting.
 */
#include "engine/zwindows/manager/ZWindowListeners.h"

#include <algorithm>

#include "common/basic/ZLog.h"

namespace vq {

void ZWindowListeners::Add(std::uint32_t mask, std::int32_t key, ZGEOMREF geom, float priority,
                           bool keyFilter) {
  Remove(mask, key, geom);
  if (mask == 0 || geom == 0) return;
  // Equal priorities keep their order of registration: 1.0 added to 0.5, 1.0, 2.0 goes just before
  // 2.0.
  const auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), priority,
                                   [](float p, const Entry& e) { return p < e.priority; });
  m_Entries.insert(at, Entry{geom, mask, key, keyFilter, priority});
}

void ZWindowListeners::Remove(std::uint32_t mask, std::int32_t key, ZGEOMREF geom) {
  for (Entry& e : m_Entries) {
    // Only the given bits go: mask 0x14 less 4 leaves 0x10, and the entry stays in place.
    if (e.geom == geom && (!e.keyFilter || e.key == key)) e.mask &= ~mask;
  }
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return e.mask == 0; }),
                  m_Entries.end());
}

int ZWindowListeners::Collect(std::uint32_t kind, std::uint64_t data1, ZGEOMREF (&out)[kMaxPerEvent]) const {
  int count = 0;
  for (const Entry& e : m_Entries) {
    if (!(e.mask & kind)) continue;
    // The key is sign-extended to 64 bits, so -1 matches data1 0xFFFFFFFFFFFFFFFF but not
    // 0xFFFFFFFF.
    if (e.keyFilter && std::uint64_t(std::int64_t(e.key)) != data1) continue;
    if (count == kMaxPerEvent) {
      Log("Window manager: more than %d listeners want an event of kind 0x%X; the rest do not hear it",
          kMaxPerEvent, unsigned(kind));
      break;
    }
    out[count++] = e.geom;
  }
  return count;
}

}  // namespace vq
