// The audio controller types: the 31 numbered types a sound definition's controller records
// name (1 to 32; 20 is unused), each a class ZAudioControllerType<N> with its updater
// ZAudioControllerType<N>::ZUpdater, one header per type (audiocontrollertype_<name>.h) in a
// folder by what the type shapes: placement/, timing/, level/, game/ and exclude/. A record's
// layout is in engine/audio/soundengine/ZAudioControllerRecords.h; the block check has made
// sure a record holds it, so updaters read their fields without further checks.
//
// Updaters work on the instance they were made for through its operations. Times are seconds:
// "now" is the sound engine's clock, the frame time its last step; random numbers come from
// the math random source, uniform in [0, 1]. A hook that may release its instance (a stop or
// fade of a free-on-stop instance, a release) may delete the updater it runs in: nothing of the
// updater is touched after such a call.
#pragma once

#include <algorithm>

#include <cstdint>
#include <memory>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/IAudioControllerType.h"

namespace vq {

class ZAudioControllerManager;
class ZDllSound;
class ZSoundBlockView;

template <int N>
class ZAudioControllerType;

// Enters every type into the manager, in the order the program has always made them.
void RegisterAudioControllerTypes(ZAudioControllerManager& manager);
// Makes every ZAudioControllerManager created afterwards start with the types (the program
// calls it at start-up; a test that wants the types calls it too).
void LinkAudioControllerTypes();

// The event numbers a type declares for the hooks its updater uses.
enum EAudioControllerHook : int {
  kHookPlayBegin = 1,
  kHookPlay = 2,
  kHookUpdate = 3,
  kHookStop = 4,
};

namespace audioctl {

// The sound engine's clock in seconds (0 without an engine).
float Now();
// The sound engine's last frame step in seconds (0 without an engine).
float FrameTime();
float Random();
// The engine's definition block (empty without an engine).
ZSoundBlockView Block();
// The game statistics' current intensity, 0 to 255 (0 without game data).
std::int32_t GameIntensity();

// A value led from where it stands at the first due update to a target, at a steady rate over
// a window of the play (the segment controllers' pitch and volume).
class SegmentRamp {
 public:
  // The window runs from `from` to `to` seconds after now.
  void Begin(float now, float from, float to) {
    m_fStartTime = now + from;
    m_fEndTime = now + to;
    m_bStarted = false;
    m_bDone = false;
  }
  // Whether this update sets a value: the window has begun and the target is not yet set.
  bool Due(float now) const { return !m_bDone && now >= m_fStartTime; }
  // True once the window has ended: the target itself is to be set, and nothing after it.
  bool Ends(float now) {
    if (now < m_fEndTime) return false;
    m_bDone = true;
    return true;
  }
  // The value one frame further towards the target; `value` is where it stands, read at the
  // first step only, and `span` the window's length.
  float Step(float value, float target, float span, float frameTime) {
    if (!m_bStarted) {
      m_bStarted = true;
      m_fCurrent = value;
      m_fRate = (target - m_fCurrent) / span;
    }
    m_fCurrent += frameTime * m_fRate;
    m_fCurrent = m_fRate >= 0.0f ? std::min(m_fCurrent, target) : std::max(m_fCurrent, target);
    return m_fCurrent;
  }

 private:
  float m_fStartTime = 0.0f;
  float m_fEndTime = 0.0f;
  bool m_bStarted = false;
  bool m_bDone = false;
  float m_fCurrent = 0.0f;
  float m_fRate = 0.0f;
};

}  // namespace audioctl

// The base of every type's updater: the record's fields and the instance.
template <int N>
class TAudioUpdater : public IAudioControllerType::ZUpdater {
 protected:
  explicit TAudioUpdater(const IAudioControllerType& type) : IAudioControllerType::ZUpdater(type, N) {}

  ZSoundInstance& Sound() const { return *GetInstance(); }
  std::uint8_t U8(std::uint32_t at) const { return GetControllerRecord()[at]; }
  std::uint16_t U16(std::uint32_t at) const { return LoadLE16(GetControllerRecord() + at); }
  std::uint32_t U32(std::uint32_t at) const { return LoadLE32(GetControllerRecord() + at); }
  std::int32_t I32(std::uint32_t at) const { return std::int32_t(LoadLE32(GetControllerRecord() + at)); }
  float F32(std::uint32_t at) const { return LoadLEFloat(GetControllerRecord() + at); }
};

}  // namespace vq
