// The sound engine's own operations: conversions, listening points and notification lists.
#include "engine/audio/soundengine/ZDllSound.h"

#include <cmath>
#include <limits>

namespace vq {

namespace {

std::int32_t TruncateToInt(double value) {
  if (!(value > double(std::numeric_limits<std::int32_t>::min()))) return std::numeric_limits<std::int32_t>::min();
  if (value >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(value);
}

}  // namespace

float ZDllSound::PitchToRate(std::int32_t cents) {
  if (cents > 0) return 1.0f + float(cents) * sound_engine::kPitchFactor;
  if (cents < 0) return 1.0f / (1.0f + float(-std::int64_t(cents)) * sound_engine::kPitchFactor);
  return 1.0f;
}

std::int32_t ZDllSound::VolumeToAttenuation(float percent) {
  constexpr std::int32_t kSilent = -10000;
  // Anything at or below 0 (and NaN) is silence; quieter than -100 dB is silence too.
  if (!(percent > 0.0f)) return kSilent;
  const std::int32_t millibels = TruncateToInt(3000.0 * std::log10(double(percent) * 0.01));
  return millibels < kSilent ? kSilent : millibels;
}

std::int32_t ZDllSound::DistanceScore(float a, float b, float c) {
  double d = a == 0.0f ? 1.0 : double(a);
  // A zero or negative base divides by 1: the score then grows with the plain distance.
  const double base = b > 0.0f ? double(b) : 1.0;
  d = d > base ? d / base : 0.0;
  return TruncateToInt(-100.0 * (100.0 - double(c)) - 10.0 * d * d);
}

float ZDllSound::TravelDelay(float distance) { return distance < 1000.0f ? 0.0f : distance * 0.002915452f; }

bool ZDllSound::SetListeningPoint(int index, std::int32_t value, ZGEOMREF geom) {
  if (index < 0 || index >= sound_engine::kListeningPoints) return false;
  ZListeningPoint& point = m_aListeningPoints[index];
  point.value = value;
  point.geom = geom;
  point.active = true;
  return true;
}

bool ZDllSound::ClearListeningPoint(int index) {
  if (index < 0 || index >= sound_engine::kListeningPoints) return false;
  m_aListeningPoints[index].active = false;
  return true;
}

std::uint32_t ZDllSound::ListInsert(std::uint32_t list, std::uint32_t data) { return m_NodePool.Insert(list, data); }

void ZDllSound::ListFree(std::uint32_t list) { m_NodePool.Free(list); }

}  // namespace vq
