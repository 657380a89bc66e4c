// What the sound engine asks of a geom that owns one of its instances (a sound geom). The
// engine finds it on the instance's owner reference; the geom class lives above the engine.
#pragma once

#include <cstdint>

#include "engine/audio/soundengine/ZSoundDefinitions.h"

namespace vq {

class ISoundOwnerGeom {
 public:
  virtual ~ISoundOwnerGeom() = default;
  // The handle of the instance the geom holds, 0 for none.
  virtual std::uint32_t GetOwnedInstance() const = 0;
  // The engine releases the instance the geom owns: the geom forgets its handle and leaves the
  // scene (a one-shot sound geom disappears with its sound). The geom is gone on return.
  virtual void OnOwnedInstanceReleased() = 0;
  // The sound a geom made for a one-shot plays (before its init stages run).
  virtual void SetOwnedSound(ZSoundDefinitionId sound) = 0;
  // The engine culls the geom's sound (false) or hears it again (true): the geom's events stop
  // their per-frame updates, and get back exactly those they had.
  virtual void SetSoundEventsUpdating(bool on) = 0;
};

}  // namespace vq
