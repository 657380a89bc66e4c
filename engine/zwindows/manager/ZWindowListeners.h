// The window manager's listeners: geoms that want window events of some kinds, kept in
// ascending order of their priority values (a smaller value hears an event first; equal values
// in the order they were added).
//
// An entry is {geom reference, event mask, key, key filter}. With the key filter set the entry
// hears only events whose data 1 is its key (key events of that key code). Entries of deleted
// geoms stay until removed; they are skipped when an event is delivered because their
// reference no longer resolves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZWindowListeners {
 public:
  // At most this many listeners hear one event; further matching entries are not collected.
  static constexpr int kMaxPerEvent = 64;

  struct Entry {
    ZGEOMREF geom = 0;
    std::uint32_t mask = 0;
    std::int32_t key = 0;
    bool keyFilter = false;
    float priority = 0.0f;
  };

  // Removes the geom's entries for (mask, key) first, then inserts the new entry behind every
  // entry of the same or a smaller priority value. A zero mask or geom adds nothing.
  void Add(std::uint32_t mask, std::int32_t key, ZGEOMREF geom, float priority, bool keyFilter);
  // Clears the mask bits from each entry of the geom whose key is `key` or which has no key
  // filter; an entry left with no bits goes.
  void Remove(std::uint32_t mask, std::int32_t key, ZGEOMREF geom);
  // The geoms of the entries that hear an event of `kind` with `data1`, in priority order, at
  // most kMaxPerEvent; returns their count.
  int Collect(std::uint32_t kind, std::uint64_t data1, ZGEOMREF (&out)[kMaxPerEvent]) const;

  bool IsEmpty() const { return m_Entries.empty(); }
  const std::vector<Entry>& Entries() const { return m_Entries; }
  void Clear() { m_Entries.clear(); }

 private:
  std::vector<Entry> m_Entries;
};

}  // namespace vq
