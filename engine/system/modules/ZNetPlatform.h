// The online platform object: created last at engine start-up, updated before every frame,
// never deleted by the engine. The online code registers its factory; until then an offline
// stand-in does nothing.
// The object outlives the memory system (it is never deleted), so factories allocate it on
// the C heap with plain new.
#pragma once

namespace vq {

class ZNetPlatform {
 public:
  virtual ~ZNetPlatform() = default;
  virtual void Update() {}
  // Makes the network status monitor (a menu object) and installs it, replacing the previous
  // one; the world tick calls it once its start countdown has run out.
  virtual void InstallStatusMonitor() {}
};

using ZNetPlatformFactory = ZNetPlatform* (*)();

ZNetPlatformFactory SetNetPlatformFactory(ZNetPlatformFactory factory);
// A new online platform object from the registered factory (the offline stand-in when none).
ZNetPlatform* CreateNetPlatform();

// The online platform object, or null before start-up.
extern ZNetPlatform* g_pNetPlatform;

}  // namespace vq
