// The scalar lighting path, the process-wide batch and the accumulators.
//
// The scalar path is the reference the four-lane path (ZLightingBatchSSE.cpp) follows step for
// step; both keep the same guards, so they differ only by the rounding of the estimates.
#include "engine/drawing/lighting/ZLightingBatch.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/drawing/lighting/ZLightingSteps.h"

namespace vq {

// Built on the first call and shared by all callers. Static storage starts zeroed, so padding
// entries nobody has written yet are finite.
ZLightingBatch& GetLightingBatch() {
  static ZLightingBatch batch;
  return batch;
}

// Only adds, so the results must have been zeroed before the first light. The colour factor is not
// applied here; ComputeLightingBatch multiplies it in once, after the last light.
void AccumulateDiffuse(ZLightingBatch& batch, int point, const float colour[3], float weight) {
  VQ_ASSERT(point >= 0 && point < ZLightingBatch::kMaxPoints);
  batch.diffuseR[point] += colour[0] * weight;
  batch.diffuseG[point] += colour[1] * weight;
  batch.diffuseB[point] += colour[2] * weight;
}

// `vector` need not be unit length, since the sum is normalised at the end; its length simply
// counts as extra weight unless the caller divides it out.
void AccumulateDirection(ZLightingBatch& batch, int point, const float vector[3], float weight) {
  VQ_ASSERT(point >= 0 && point < ZLightingBatch::kMaxPoints);
  batch.directionX[point] += vector[0] * weight;
  batch.directionY[point] += vector[1] * weight;
  batch.directionZ[point] += vector[2] * weight;
}

namespace lighting_scalar {

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
// Expects 0..1 and flattens both ends of the ramp: 0.25 becomes 0.15625, while 0, 0.5 and 1 stay
// as they are.
float Smooth(float s) { return s * s * (3.0f - 2.0f * s); }

// What one point sees of a light of type 0, 1 or 2.
struct PointLight {
  float d[3];  // point to light
  float q;     // 1 / |d|
  float w;     // weight of the light's colour
  float nd;    // N · d
  float atten; // unclamped range attenuation
  float cone;  // unclamped spot cone term
};

PointLight LightAtPoint(const ZLightingBatch& b, int i, const ZLightRecord& l) {
  const float* s = l.single;
  PointLight p;
  p.d[0] = s[kLanePosX] - b.posX[i];
  p.d[1] = s[kLanePosY] - b.posY[i];
  p.d[2] = s[kLanePosZ] - b.posZ[i];
  // The floor on the squared distance keeps 1 / r finite for a point lying on the light itself.
  const float dd = std::max(p.d[0] * p.d[0] + p.d[1] * p.d[1] + p.d[2] * p.d[2], lighting::kMinDistanceSq);
  const float r = std::sqrt(dd);
  p.q = 1.0f / r;
  // `d` is not unit length, so this is the cosine times the distance; the factor q below turns it
  // into the cosine.
  p.nd = b.normalX[i] * p.d[0] + b.normalY[i] * p.d[1] + b.normalZ[i] * p.d[2];
  p.atten = (s[kLaneFarRange] - r) * s[kLaneRangeFactor];
  float w = std::max(p.nd, 0.0f) * p.q * Clamp01(p.atten);
  p.cone = 1.0f;
  const float dFwd = p.d[0] * s[kLaneForwardX] + p.d[1] * s[kLaneForwardY] + p.d[2] * s[kLaneForwardZ];
  if (l.type == kLightSpot) {
    // `d` points towards the light, so dFwd is negative ahead of it and the minus sign gives the
    // cosine off the light's axis. With cosOuter 0.5 and factor 4, a cosine of 0.625 gives 0.5.
    p.cone = (-p.q * dFwd - s[kLaneCosOuter]) * s[kLaneConeFactor];
    w *= Smooth(Clamp01(p.cone));
  } else if (l.type == kLightRectProjector) {
    const float x = p.d[0] * s[kLaneAxis1X] + p.d[1] * s[kLaneAxis1Y] + p.d[2] * s[kLaneAxis1Z];
    const float y = p.d[0] * s[kLaneAxis2X] + p.d[1] * s[kLaneAxis2Y] + p.d[2] * s[kLaneAxis2Z];
    const float iz = 1.0f / lighting::SafeDepth(dFwd);
    // u and v are 0 up to the inner edge and 1 from the outer edge on, so either one reaching 1
    // blacks the point out. Where both are 0.5, the product 0.25 is smoothed to 0.15625.
    const float u = Clamp01((std::fabs(x * s[kLaneHorizontalScale] * iz) - s[kLaneEdgeStart]) * s[kLaneEdgeFactor]);
    const float v = Clamp01((std::fabs(y * s[kLaneVerticalScale] * iz) - s[kLaneEdgeStart]) * s[kLaneEdgeFactor]);
    w *= Smooth((1.0f - u) * (1.0f - v));
  }
  p.w = w;
  return p;
}


}  // namespace lighting_scalar

void LightPoints(ZLightingBatch& b, int count, const ZLightRecord* lights, int lightCount, bool all) {
  using namespace lighting_scalar;
  // Work is rounded up to whole groups of four: 5 points compute 8 entries, so the inputs of the 3
  // extra ones are read and their results overwritten.
  const int n = lighting::PaddedPointCount(count, lightCount);
  for (int i = 0; i < n; ++i) b.diffuseR[i] = b.diffuseG[i] = b.diffuseB[i] = 0.0f;
  for (int li = 0; li < lightCount; ++li) {
    const ZLightRecord& l = lights[li];
    if (!lighting::Takes(l, all)) continue;
    const float* s = l.single;
    for (int i = 0; i < n; ++i) {
      if (lighting::IsLocal(l)) {
        const float w = LightAtPoint(b, i, l).w;
        // The colour factor goes in with each light here, unlike in ComputeLightingBatch, so the
        // final pass only has to clamp.
        b.diffuseR[i] += w * b.factorR[i] * s[kLaneRed];
        b.diffuseG[i] += w * b.factorG[i] * s[kLaneGreen];
        b.diffuseB[i] += w * b.factorB[i] * s[kLaneBlue];
      } else if (l.type == kLightHemisphere || l.type == kLightDirectional) {
        const float nf = b.normalX[i] * s[kLaneForwardX] + b.normalY[i] * s[kLaneForwardY] +
                         b.normalZ[i] * s[kLaneForwardZ];
        // Maps the cosine to 0..1: a normal facing against the forward axis gives 1 and the
        // source's first colour, one along it gives 0 and the second. Directional lights take this
        // branch too, so no normal is cut off to black.
        const float h = (1.0f - nf) * 0.5f;
        b.diffuseR[i] += (s[kLaneRed] + s[kLaneDiffRed] * h) * b.factorR[i];
        b.diffuseG[i] += (s[kLaneGreen] + s[kLaneDiffGreen] * h) * b.factorG[i];
        b.diffuseB[i] += (s[kLaneBlue] + s[kLaneDiffBlue] * h) * b.factorB[i];
      }
    }
  }
  // Clamping waits until every light is in, so the result does not depend on a bright light being
  // cut before the others are added.
  for (int i = 0; i < n; ++i) {
    b.diffuseR[i] = Clamp01(b.diffuseR[i]);
    b.diffuseG[i] = Clamp01(b.diffuseG[i]);
    b.diffuseB[i] = Clamp01(b.diffuseB[i]);
  }
}

void ComputeLightingBatch(ZLightingBatch& b, int count, const ZLightRecord* lights, int lightCount,
                          std::uint32_t options, bool all) {
  using namespace lighting_scalar;
  const int n = lighting::PaddedPointCount(count, lightCount);
  // This branch writes every result itself and returns before the final pass, so no colour factor
  // is applied. A summed extra colour of 0.4 leaves (1 - 0.4) × 0.5 = 0.3; a sum of 1 or more
  // leaves 0.
  if (options & kLightingOptionNoLight) {
    float sum[3];
    lighting::SumSkyExtraColours(lights, lightCount, sum);
    for (int i = 0; i < n; ++i) {
      b.diffuseR[i] = b.diffuseG[i] = b.diffuseB[i] = 0.0f;
      b.directionX[i] = b.directionY[i] = 0.0f;
      b.directionZ[i] = 1.0f;
      b.secondaryR[i] = (1.0f - std::min(sum[0], 1.0f)) * 0.5f;
      b.secondaryG[i] = (1.0f - std::min(sum[1], 1.0f)) * 0.5f;
      b.secondaryB[i] = (1.0f - std::min(sum[2], 1.0f)) * 0.5f;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    b.diffuseR[i] = b.diffuseG[i] = b.diffuseB[i] = 0.0f;
    b.directionX[i] = b.directionY[i] = b.directionZ[i] = 0.0f;
    b.secondaryR[i] = b.secondaryG[i] = b.secondaryB[i] = 0.0f;
  }
  for (int li = 0; li < lightCount; ++li) {
    const ZLightRecord& l = lights[li];
    if (!lighting::Takes(l, all)) continue;
    const float* s = l.single;
    const float* colour = &s[kLaneRed];
    const float lum = lighting::Luminance(colour);
    const bool secondary = (l.flags & kLightRecordSecondary) != 0;
    for (int i = 0; i < n; ++i) {
      const float normal[3] = {b.normalX[i], b.normalY[i], b.normalZ[i]};
      if (lighting::IsLocal(l)) {
        const PointLight p = LightAtPoint(b, i, l);
        // A secondary light leaves the dominant direction alone, and so has no effect on the scale
        // the final pass derives from it.
        if (secondary) {
          b.secondaryR[i] += colour[0] * p.w;
          b.secondaryG[i] += colour[1] * p.w;
          b.secondaryB[i] += colour[2] * p.w;
        } else {
          AccumulateDiffuse(b, i, colour, p.w);
          // q makes `d` unit length, so each light pulls the direction by its luminance times its
          // weight, not by its distance.
          AccumulateDirection(b, i, p.d, p.q * lum * p.w);
        }
      } else if (l.type == kLightHemisphere) {
        const float back[3] = {-s[kLaneForwardX], -s[kLaneForwardY], -s[kLaneForwardZ]};
        const float nb = normal[0] * back[0] + normal[1] * back[1] + normal[2] * back[2];
        const float k = std::max(0.0f, nb);
        float bent[3];
        // Leans the normal towards the light by the cosine between them. At 0 or below the normal
        // stays as it is; at 1 the two already coincide.
        for (int c = 0; c < 3; ++c) bent[c] = normal[c] + (back[c] - normal[c]) * k;
        const float len2 = bent[0] * bent[0] + bent[1] * bent[1] + bent[2] * bent[2];
        // A zero normal, as a padding entry may hold, gives a zero vector here instead of NaN.
        const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
        for (float& c : bent) c *= inv;
        float at[3];
        // The same blend as in LightPoints, since nb is the negated cosine used there.
        for (int c = 0; c < 3; ++c) at[c] = s[kLaneDiffRed + c] * (0.5f + 0.5f * nb) + colour[c];
        if (secondary) {
          b.secondaryR[i] += at[0];
          b.secondaryG[i] += at[1];
          b.secondaryB[i] += at[2];
        } else {
          AccumulateDirection(b, i, bent, lighting::Luminance(at));
          AccumulateDiffuse(b, i, at, bent[0] * normal[0] + bent[1] * normal[1] + bent[2] * normal[2]);
        }
      } else if (l.type == kLightDirectional) {
        const float t = -(normal[0] * l.direction[0] + normal[1] * l.direction[1] + normal[2] * l.direction[2]);
        if (!secondary) {
          // A surface turned away still records a faint pull towards the light, so with no other
          // light the direction sum is not zero and can be normalised.
          float weight = -0.001f;
          if (t > 0.0f) {
            AccumulateDiffuse(b, i, colour, t);
            weight = -t * lum;
          }
          AccumulateDirection(b, i, l.direction, weight);
          // Added whatever way the surface faces, whereas the secondary branch scales it by the
          // cosine and leaves the light's main colour out.
          b.secondaryR[i] += l.extraColour[0];
          b.secondaryG[i] += l.extraColour[1];
          b.secondaryB[i] += l.extraColour[2];
        } else {
          const float tt = std::max(t, 0.0f);
          b.secondaryR[i] += l.extraColour[0] * tt;
          b.secondaryG[i] += l.extraColour[1] * tt;
          b.secondaryB[i] += l.extraColour[2] * tt;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    float m = 1.0f;
    const float len2 = b.directionX[i] * b.directionX[i] + b.directionY[i] * b.directionY[i] +
                       b.directionZ[i] * b.directionZ[i];
    // With no lights, or with pulls that cancel out, there is nothing to normalise: the direction
    // stays zero and the diffuse sum unscaled.
    if (len2 != 0.0f) {
      const float inv = 1.0f / std::sqrt(len2);
      b.directionX[i] *= inv;
      b.directionY[i] *= inv;
      b.directionZ[i] *= inv;
      const float k = b.directionX[i] * b.normalX[i] + b.directionY[i] * b.normalY[i] +
                      b.directionZ[i] * b.normalZ[i];
      m = lighting::DirectionScale(k);
    }
    // The scale goes in before the clamp, so results stay within 0..1. At a cosine of 0.8 a sum of
    // 0.4 is stored as 0.5, but 0.9 would need 1.125 and is cut to 1.
    b.diffuseR[i] = Clamp01(b.diffuseR[i] * b.factorR[i] * m);
    b.diffuseG[i] = Clamp01(b.diffuseG[i] * b.factorG[i] * m);
    b.diffuseB[i] = Clamp01(b.diffuseB[i] * b.factorB[i] * m);
    b.secondaryR[i] = Clamp01(b.secondaryR[i] * b.factorR[i]);
    b.secondaryG[i] = Clamp01(b.secondaryG[i] * b.factorG[i]);
    b.secondaryB[i] = Clamp01(b.secondaryB[i] * b.factorB[i]);
  }
}

}  // namespace vq
