// A sound trigger: a small player of one sound list (a kind-2 definition) that the HUD, menus,
// items, characters and crowds keep. With its guard on it does not play again before the sound
// it last played has had its time (at least 0.3 s), so a held button or a burst of events makes
// one sound, not a pile of them.
//
// A null result from Play or PlayAt means "not played now": the guard, no sound engine, no
// list or no such variation.
#pragma once

#include <cstdint>

#include "engine/audio/soundengine/ZSoundDefinitions.h"

namespace vq {

class ZGEOM;
class ZSoundInstance;

class ZSoundTrigger {
 public:
  explicit ZSoundTrigger(ZSoundDefinitionId list = 0);

  // With the guard on and its time not come, the last sound is released and freed; the next
  // start is allowed from now.
  void Reset();
  // The next start is allowed from now; nothing is stopped.
  void ResetTime();
  // The id of variation n (its low byte) of the list; 0 when out of range.
  ZSoundDefinitionId GetSound(int n) const;
  int GetCount() const;

  // Starts variation n as a non-positional sound.
  ZSoundInstance* Play(int n);
  // Starts variation n at the geom: in `reusable` when given, else in a new positioned
  // instance. Returns `reusable` when the list or the variation is missing.
  ZSoundInstance* PlayAt(int n, ZGEOM* geom, ZSoundInstance* reusable);

  void SetList(ZSoundDefinitionId list) { m_uList = list; }
  ZSoundDefinitionId GetList() const { return m_uList; }
  void SetGuard(bool on) { m_bGuard = on ? 1 : 0; }
  bool HasGuard() const { return m_bGuard != 0; }
  float GetNextAllowedTime() const { return m_fNextAllowed; }
  std::uint32_t GetLastHandle() const { return m_uLast; }
  // A saved game's state comes back.
  void SetNextAllowedTime(float seconds) { m_fNextAllowed = seconds; }
  void SetLastHandle(std::uint32_t handle) { m_uLast = handle; }

 private:
  bool Refuses() const;

  ZSoundDefinitionId m_uList = 0;  // a kind-2 list
  std::uint8_t m_bGuard = 0;
  float m_fNextAllowed = 0;        // game time (s) of the next allowed start
  std::uint32_t m_uLast = 0;       // the last instance started with the guard on
};

// Resolve the handle, clear the variable (whether or not the instance still lived), then stop
// (or release and free) the instance.
void StopSoundHandle(std::uint32_t& handle);
void ReleaseSoundHandle(std::uint32_t& handle);

}  // namespace vq
