// Gameplay noises as characters hear them: the noise-type table the game hands the sound
// engine, the record of a noise heard, and what the hearing controller asks of a character
// that listens (the character classes implement ISoundHearer; any other listening geom gets
// the message "Msg_SoundEvent" with a ZHeardNoiseList payload instead).
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;

// One noise type. Types are indices into the game's table; type 0 is no noise.
struct ZSoundEventType {
  std::uint32_t word = 0;  // carried for the game
  const char* name = "";   // static text; types named "HelpRequest..." carry into quiet rooms
  float loudness = 0.0f;   // metres
  std::uint32_t hearingFlags = 0;  // ZSoundGraph::kHearTolerant, kHearClosed
  std::uint32_t fieldB = 0;        // carried for the game
};

// How far noises carry in a room, indexed by the room's noise level.
struct ZSoundRoomFactor {
  std::uint32_t word = 0;  // carried for the game
  float factor = 1.0f;
};

// A noise as a listener heard it.
struct ZHeardNoise {
  ZVec3 position{0, 0, 0};
  std::int32_t type = 0;
  float distance = 0.0f;  // from the listener's ear
  ZGEOMREF maker = 0;
  std::uint32_t zero = 0;
  ZGEOMREF other = 0;
};

// The data of "Msg_SoundEvent" (a ZMessagePayload): the noises heard, alive for the call.
struct ZHeardNoiseList {
  const ZHeardNoise* noises = nullptr;
  int count = 0;
};

class ISoundHearer {
 public:
  // A character out of hearing is neither examined nor waited for.
  virtual bool IsOutOfHearing() const = 0;
  // Where the character hears from, in world space.
  virtual ZVec3 GetEarPosition() = 0;
  // The geoms the character hears through, at most `capacity` of them; with none (0) it
  // hears what the sound graph lets through.
  virtual int GetEarGeoms(ZGEOM** out, int capacity) = 0;
  // What the character heard this time (never empty).
  virtual void HearNoises(const ZHeardNoise* noises, int count) = 0;

 protected:
  ~ISoundHearer() = default;
};

}  // namespace vq
