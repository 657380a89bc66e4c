// What music locations ask of the sound engine: where the listener stands, and telling the
// music controller that a location was entered or left. The audio code installs one host with
// SetMusicLocationHost while a sound engine runs; without one, music locations stop at start.
#pragma once

#include <cstdint>

namespace vq {

struct ZVec3;

class ZMusicLocationHost {
 public:
  virtual ~ZMusicLocationHost() = default;
  // The listener geom's centre in world space; false when there is no listener.
  virtual bool GetListenerCentre(ZVec3& world) = 0;
  virtual void SetLocationMusic(std::int32_t location, bool entered) = 0;
};

// Installs (null removes) the host; returns the previous one.
ZMusicLocationHost* SetMusicLocationHost(ZMusicLocationHost* host);
ZMusicLocationHost* GetMusicLocationHost();

}  // namespace vq
