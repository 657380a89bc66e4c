// What the scene graph asks of the scene's light-list manager (the object that keeps, for
// every lit record, the lights that reach it, and for every light the records it reaches):
// whether two records are linked, that a light changed, that a light withdraws its pending
// change, and, for recomputing a record's list, its members, the input buffer and the new
// links. The manager (CListUser) installs itself with SetLightListLink while a scene has one;
// without it a light asks nobody and a record's list is never recomputed.
#pragma once

#include <cstdint>

namespace vq {

class ZBaseGeom;

class ZLightListLink {
 public:
  virtual ~ZLightListLink() = default;
  // True when the two records are linked; a consistency check whose answer lights ignore.
  virtual bool AreLinked(ZBaseGeom* light, ZBaseGeom* record) = 0;
  // The light's enabled state or parameters changed: it and every record of its list are
  // marked changed (0x01000000).
  virtual void OnLightChanged(ZBaseGeom* light) = 0;
  // The light's pending change is withdrawn (its potential change counter returns to 0).
  virtual void ClearPotentialChange(ZBaseGeom* light) = 0;

  // The members of list id in the manager's members buffer, valid until the next query.
  virtual ZBaseGeom** GetMembers(int& count, std::uint32_t /*id*/) {
    count = 0;
    return nullptr;
  }
  // The buffer a caller fills before SetLinks, and its capacity.
  virtual ZBaseGeom** GetInputBuffer(int& capacity) {
    capacity = 0;
    return nullptr;
  }
  // The record's list becomes the first `count` records of the input buffer.
  virtual void SetLinks(int /*count*/, ZBaseGeom* /*record*/) {}

  // A new, empty list for the record (whose id must be 0): the id, also written into its
  // light word; 0 when none is left.
  virtual std::uint32_t AllocId(ZBaseGeom* /*record*/) { return 0; }
  // The record leaves every list and its own list goes; its id becomes 0.
  virtual void FreeId(ZBaseGeom* /*record*/) {}
  // Ids below this name lists of the scene data, the same in every load; a higher one was
  // made at run time.
  virtual std::uint32_t GetIdCapacity() const { return 0; }
};

// Installs (null removes) the scene's light-list manager; returns the previous one.
ZLightListLink* SetLightListLink(ZLightListLink* link);
// The installed one, or null.
ZLightListLink* FindLightListLink();

}  // namespace vq
