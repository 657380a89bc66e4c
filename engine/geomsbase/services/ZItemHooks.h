// What the script natives ask of the items of the character framework: an item's holder and
// state. The framework installs one object with SetItemHooks when its first item is made;
// without one no geom is an item, and the natives answer their neutral results.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;

class ZItemHooks {
 public:
  virtual ~ZItemHooks() = default;

  // Gives the item to `holder` (null: free in the world, moved into its old holder's room at the
  // place it has); false when `item` is no item.
  virtual bool SetHolder(ZGEOM* /*holder*/, ZGEOM* /*item*/) { return false; }
  // The item's holder reference; 0 for none or a geom that is no item.
  virtual std::uint32_t GetHolder(ZGEOM* /*item*/) { return 0; }
  // Changes the item's state (an ITEMSTATE bit); nothing for a geom that is no item.
  virtual void SetState(ZGEOM* /*item*/, std::int32_t /*state*/) {}
  // The item's state; 0 for a geom that is no item.
  virtual std::int32_t GetState(ZGEOM* /*item*/) { return 0; }
};

// Installs (null removes) the hooks; returns the previous ones.
ZItemHooks* SetItemHooks(ZItemHooks* hooks);
// The installed hooks, or a shared object that answers every call with "no item".
ZItemHooks& GetItemHooks();

}  // namespace vq
