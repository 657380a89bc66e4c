// Events that limit where a sound geom's sound is heard, by the room the listener stands in:
//   ZSoundLimiter ("ZSNDOBJ_SoundLimiter", "SoundLimiter"): hands its room lists to the sound
//     instance once, at start, and goes; the sound engine then culls the sound wherever the
//     listener's room is not included (or is excluded).
//   ZSoundLimiterFade ("ZSNDOBJ_SoundLimiterFade", "SoundLimiterFade"): every frame tests the
//     listener against its lists (rooms, or other geoms taken as volumes) and fades the sound
//     in while the test passes and out while it fails, starting and stopping it as the level
//     leaves and reaches 0. It is also the sound geom's start gate: the geom does not start its
//     sound while the test fails.
//
// Scene values of both: "m_IncludeList" and "m_ExcludeList" (geoms; a list given in the data
// is present even when it is empty, and an empty include list lets the sound be heard
// nowhere), "m_bClearAutoCull" (the sound graph no longer culls the sound). The fade adds
// "m_fFadeInTime" and "m_fFadeOutTime" (seconds; 0 or less becomes 0.00001, not a number is
// refused) and "m_bRestart". A path of a list that names no geom is left out with a message.
//
// A listener is inside a volume geom (one that is not a room) when the volume's sphere test
// accepts a sphere of radius -10 at the listener's centre: a shape that tests by touch wants
// the centre 10 units deep, as the music locations and trigger volumes ask of it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSoundInstance;

// What both limiters share: their include and exclude lists, and the room test over them.
// Presence is the scene's: a saved game restores the entries only.
namespace soundlimit {

// Whether the listener is inside the entry: it is the listener's room, or a geom that is no
// room whose sphere test takes the listener's centre with radius -10.
bool Holds(ZGEOMREF entry, const ZGEOM* listenerRoom, const ZGEOM* listener);
// The test without memory: no list passes; no listener room fails; otherwise included (when
// an include list is present) and not excluded.
bool Admits(const std::vector<ZGEOMREF>* include, const std::vector<ZGEOMREF>* exclude, const ZGEOM* listenerRoom,
            const ZGEOM* listener);

}  // namespace soundlimit

// Saved: the include list, the exclude list, the clear-auto-cull flag.
class ZSoundLimiter final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  ~ZSoundLimiter() override = default;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // The lists go to the owner's instance (room-bound from then on), auto-cull is cleared when
  // asked, and the event stops. Without an instance it only stops.
  void OnStart() override;

  std::vector<ZGEOMREF> m_IncludeList;
  std::vector<ZGEOMREF> m_ExcludeList;
  bool m_bClearAutoCull = false;
  bool m_bHasIncludeList = false;  // given in the scene data
  bool m_bHasExcludeList = false;
};

// Saved, in this order: the include and exclude lists, the fade-in and fade-out times, the
// restart flag, the level, inside, started, rooms-only, the clear-auto-cull flag, the
// listener's room and the last tested room (after a load the rooms are tested anew).
class ZSoundLimiterFade final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget, public ISoundStartGate {
 public:
  static constexpr float kMinFadeTime = 0.00001f;

  ~ZSoundLimiterFade() override = default;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Zero fade times become kMinFadeTime.
  void OnInit() override;
  // The one-shot start callback goes to the instance; rooms-only is cleared when a list holds
  // a geom that is no room.
  void OnStart() override;
  void OnFrameUpdate() override;
  // --- ISoundStartGate: the room test without memory.
  bool AllowsSoundStart(ZSNDOBJ& geom, bool& restart) override;

  // The room test without memory (the sound geom's start asks it).
  bool AdmitsListener() const;
  // The room test of the frame: it remembers the listener's room, and with rooms only a room
  // tested last time answers as then (inside).
  bool TestRooms();
  // The next room test tests the rooms, whatever room it tested last.
  void ForgetTestedRoom() { m_bRoomTested = false; }
  // Called by the instance's start: volume 0, auto-cull cleared when asked, a loop stopped at
  // once, any other sound stopped when the room test fails.
  void OnSoundStarted(ZSoundInstance& instance);

  std::vector<ZGEOMREF> m_IncludeList;
  std::vector<ZGEOMREF> m_ExcludeList;
  float m_fFadeIn = 0.0f;   // seconds
  float m_fFadeOut = 0.0f;  // seconds
  bool m_bRestart = false;
  float m_fLevel = 0.0f;  // 0..1, the volume the fade has reached
  bool m_bInside = false;
  bool m_bStarted = true;
  bool m_bRoomsOnly = true;
  bool m_bClearAutoCull = false;
  ZGEOMREF m_rListenerRoom = 0;
  ZGEOMREF m_rLastTestedRoom = 0;
  bool m_bHasIncludeList = false;  // given in the scene data
  bool m_bHasExcludeList = false;

 private:
  bool StartOwnerSound();
  void StopOwnerSound();
  eventvalues::ZFrameClock m_Clock;
  bool m_bRoomTested = false;  // m_rLastTestedRoom holds a room this event tested
};

// The limiters join the routine class registry of a program that calls this.
void LinkSoundLimiters();

}  // namespace vq
