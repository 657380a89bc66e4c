#include "engine/eventsbase/audio/ZSoundSourceLevel.h"

#include <algorithm>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/_wintel/ZSoundBufferWintel.h"

namespace vq::soundlevel {

const float kDecibelSum[kDecibelSumEntries] = {
    3.0103f, 2.9115f, 2.8149f, 2.7207f, 2.6287f, 2.5390f, 2.4516f, 2.3665f, 2.2836f, 2.2029f, 2.1244f, 2.0481f,
    1.9740f, 1.9020f, 1.8322f, 1.7643f, 1.6986f, 1.6349f, 1.5731f, 1.5133f, 1.4554f, 1.3994f, 1.3452f, 1.2928f,
    1.2422f, 1.1933f, 1.1461f, 1.1005f, 1.0565f, 1.0141f, 0.9732f, 0.9338f, 0.8958f, 0.8592f, 0.8240f, 0.7901f,
    0.7575f, 0.7261f, 0.6959f, 0.6668f, 0.6389f, 0.6121f, 0.5863f, 0.5616f, 0.5378f, 0.5150f, 0.4931f, 0.4720f,
    0.4519f, 0.4325f, 0.4139f, 0.3961f, 0.3790f, 0.3627f, 0.3470f, 0.3320f, 0.3175f, 0.3037f, 0.2905f, 0.2779f,
    0.2657f, 0.2541f, 0.2430f, 0.2323f, 0.2221f, 0.2124f, 0.2030f, 0.1941f, 0.1856f, 0.1774f, 0.1695f, 0.1621f,
    0.1549f, 0.1480f, 0.1415f, 0.1352f,
};

float AngleValue(const ZVec3& toSource, const ZVec3& right) {
  const float lengths = std::sqrt(ZVec3::Dot(toSource, toSource) * ZVec3::Dot(right, right));
  if (!(lengths > 0.0f)) return 0.0f;
  const float c = std::clamp(ZVec3::Dot(toSource, right) / lengths, -1.0f, 1.0f);
  return ZSoundBufferWintel::AnglePanFactor(std::acos(c));
}

ZGEOM* FindListener(const ZDllSound& engine) {
  ZGEOM* first = engine.GetCamera1();
  ZGEOM* second = engine.GetCamera2();
  return !first || ZDllSound::IsRoomFollowingCamera(second) ? second : first;
}

void SetVolumeAndPan(ZSoundInstance& instance, bool followVolume, float volume, float pan) {
  if (followVolume) instance.SetVolume(volume, 0);
  instance.m_iPan = pan == pan ? std::int32_t(std::clamp(pan, -kMaxPan, kMaxPan)) : 0;
}

ZVolumeAndPan SplineVolumeAndPan(const ZSplineSides& sides, std::size_t count, float fadeDistance) {
  const float overall = std::max(std::min(sides.left, sides.right), 0.0f);
  if (count == 0 || !(overall < kSilence)) return {};
  ZVolumeAndPan out;
  out.volume = std::pow(10.0f, -overall / 20.0f);
  // The side with the smaller level is the louder one: a source on the right leaves the left
  // side more attenuated and is heard on the right.
  out.pan = (sides.left - sides.right) * 100.0f;
  if (fadeDistance > 0.0f) {
    const float average = sides.distanceSum / float(count);
    out.volume *= average < fadeDistance ? std::cos(average * 1.5707963f / fadeDistance) : 0.0f;
  }
  return out;
}

}  // namespace vq::soundlevel
