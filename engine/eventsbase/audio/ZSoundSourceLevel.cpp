#include "engine/eventsbase/audio/ZSoundSourceLevel.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// acos(c) for -1 <= c <= 1 within 3e-7 rad of the true angle (the library's own within 2e-7),
// from the series of asin about 0 and, past |c| = 1/2, about 1: a spread source takes one for
// each point it hears, and the library's function, with its checks, was most of a point's cost.
static float ArcCos(float c) {
  const float a = std::fabs(c);
  const bool nearOne = a > 0.5f;
  const float z = nearOne ? 0.5f * (1.0f - a) : a * a;
  const float s = nearOne ? std::sqrt(z) : a;
  const float poly =
      (((4.2163199048e-2f * z + 2.4181311049e-2f) * z + 4.5470025998e-2f) * z + 7.4953002686e-2f) * z +
      1.6666752422e-1f;
  const float asinS = s + s * z * poly;  // asin(s), 0 <= s <= 1/2
  if (nearOne) return c > 0.0f ? 2.0f * asinS : 3.14159265f - 2.0f * asinS;
  return 1.57079633f - (c < 0.0f ? -asinS : asinS);
}

std::uint64_t PointsWithin(const ZVec3* points, std::size_t count, const ZVec3& at, float limit2) {
  std::uint64_t within = 0;
  std::size_t m = 0;
#if defined(__SSE2__)
  // Four points a step, their coordinates sorted into x, y and z lanes; the same products and
  // sums in the same order as the scalar tail, so a point's test does not depend on its lane.
  const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
  const __m128 limit = _mm_set1_ps(limit2);
  for (; m + 4 <= count; m += 4) {
    const float* f = &points[m].x;
    const __m128 a = _mm_loadu_ps(f);      // x0 y0 z0 x1
    const __m128 b = _mm_loadu_ps(f + 4);  // y1 z1 x2 y2
    const __m128 c = _mm_loadu_ps(f + 8);  // z2 x3 y3 z3
    const __m128 xs = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 ys = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                     _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 zs = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
    const __m128 dx = _mm_sub_ps(xs, ax), dy = _mm_sub_ps(ys, ay), dz = _mm_sub_ps(zs, az);
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    within |= std::uint64_t(_mm_movemask_ps(_mm_cmplt_ps(d2, limit))) << m;
  }
#endif
  for (; m < count; ++m)
    if (ZVec3::DistanceSq(points[m], at) < limit2) within |= std::uint64_t(1) << m;
  return within;
}

float AngleValue(const ZVec3& toSource, const ZVec3& right) {
  return AngleValue(toSource, ZVec3::Dot(toSource, toSource), right, ZVec3::Dot(right, right));
}

float AngleValue(const ZVec3& toSource, float toSourceLength2, const ZVec3& right, float rightLength2) {
  const float lengths = std::sqrt(toSourceLength2 * rightLength2);
  if (!(lengths > 0.0f)) return 0.0f;
  const float c = std::clamp(ZVec3::Dot(toSource, right) / lengths, -1.0f, 1.0f);
  return ZSoundBufferWintel::AnglePanFactor(ArcCos(c));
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
