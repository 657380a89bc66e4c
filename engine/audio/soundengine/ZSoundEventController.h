// The hearing controller: the gameplay noises posted to the sound engine and the geoms that
// listen for them. The engine makes one when a sound scene starts and drops it when the scene
// ends; characters register as they come into the scene.
//
// Listeners stand in a ring. Each frame (UpdateFrame) at most two of them listen: the next
// one, round the ring, that is in view (record flag 0x1000 set, 0x800 clear) and the next that
// is not; characters out of hearing are passed over. A listener hears every noise posted since
// it last listened that was neither made by it nor aimed at it, lies within the noise's range
// of its ear and reaches it: through one of its ear geoms (the noise's sphere of radius 10
// meets the geom) when it has any, else through the sound graph from the noise's room to its
// own. A listener in no room, or in a room that mutes sound, hears nothing. Of the noises of
// one type by one maker only the nearest is heard. A character gets what it heard through
// ISoundHearer::HearNoises, any other geom as "Msg_SoundEvent" with a ZHeardNoiseList.
//
// Noises are kept until every listener in hearing has listened since they were posted.
// Frames are the controller's own: each UpdateFrame begins one, and a noise posted after the
// frame's listening belongs to that frame, so no listener hears a noise twice or misses one.
//
// Listeners are held by geom reference: a deleted geom leaves the ring at the next frame.
// The save is "ActorCount" then one "Actor" reference per listener.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZGEOM;
class ZSoundGraph;

// A noise posted for the listeners.
struct ZSoundNoise {
  std::int32_t type = 0;
  ZGEOMREF maker = 0;
  ZGEOMREF other = 0;
  ZVec3 position{0, 0, 0};
  ZGEOMREF source = 0;
  float range = 0.0f;  // units
  float distance = 0.0f;
  std::uint32_t frame = 0;
  std::uint32_t fieldB = 0;
  std::uint32_t hearingFlags = 0;
};

class ZSoundEventController {
 public:
  static constexpr int kMaxSavedListeners = 4096;  // a saved count above this is damaged
  static constexpr float kEarRadius = 10.0f;
  static constexpr int kMaxEarGeoms = 16;

  // Kind of a listener: a character (ISoundHearer) or another geom.
  enum class Kind : std::uint8_t { kCharacter = 1, kGeom = 2 };

  struct Listener {
    Kind kind = Kind::kGeom;
    ZGEOMREF geom = 0;
    std::uint32_t lastFrame = 0;
  };

  // A fresh noise of this frame, to be filled in.
  ZSoundNoise& NewNoise();
  // Ignored for a geom already listening; the new listener hears from now on.
  void AddListener(ZGEOM* geom);
  void RemoveListener(ZGEOM* geom);
  // Without a sound graph listeners hear nothing (their noises still go).
  void UpdateFrame(const ZSoundGraph* graph);
  // The listener examines the noises posted since it last listened (see the file comment).
  void Listen(Listener& listener, const ZSoundGraph* graph);
  // Loading replaces the listeners (references that no longer resolve are dropped) and forgets
  // the noises; false on a damaged stream or count.
  bool Serialize(ISerializerStream& stream);

  int GetListenerCount() const { return int(m_Listeners.size()); }
  const std::vector<Listener>& GetListeners() const { return m_Listeners; }
  const std::vector<ZSoundNoise>& GetNoises() const { return m_Noises; }
  std::uint32_t GetFrame() const { return m_nFrame; }

 private:
  void RemoveAt(int index);
  static bool IsAwake(const ZGEOM* geom);
  static bool IsOutOfHearing(const Listener& listener, ZGEOM* geom);
  // The next listener after `cursor` round the ring (the cursor itself last) that is in hearing
  // and in view (`awake`) or not; -1 when none.
  int NextListener(int cursor, bool awake) const;

  std::vector<ZSoundNoise> m_Noises;
  std::vector<Listener> m_Listeners;  // the ring, from its head
  int m_iAwakeCursor = -1;
  int m_iOtherCursor = -1;
  std::uint32_t m_nFrame = 0;
  // Scratch of Listen, kept to avoid allocating every frame.
  std::vector<ZHeardNoise> m_Heard;
};

}  // namespace vq
