// Light records from world-space lights.
#include "engine/drawing/lighting/ZLightRecord.h"

#include <cfloat>
#include <cmath>

namespace vq {

// A factor 1 / x that may be infinite: the largest float of the same sign instead, so that the
// fall-off it scales stays a hard edge and (edge distance × factor) is never 0 × inf.
static float FiniteFactor(float factor) {
  if (std::isinf(factor)) return std::copysign(FLT_MAX, factor);
  return factor;
}

// The top byte is ignored: 0xFFFF8000 gives red 1, green about 0.502 and blue 0.
void UnpackColour(float& red, float& green, float& blue, std::uint32_t packed) {
  red = float((packed >> 16) & 0xFFu) * 0.003921569f;
  green = float((packed >> 8) & 0xFFu) * 0.003921569f;
  blue = float(packed & 0xFFu) * 0.003921569f;
}

// `scale` carries 1/255 and the intensity together and nothing is clamped here, so an intensity of
// 2 turns a full channel into 2.
static void SetColour(float* out, std::uint32_t packed, float scale) {
  out[0] = float((packed >> 16) & 0xFFu) * scale;
  out[1] = float((packed >> 8) & 0xFFu) * scale;
  out[2] = float(packed & 0xFFu) * scale;
}

static void SetVec(float* out, const ZVec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The lanes are plain copies, so they go stale as soon as `single` changes; this has to run after
// the last write to it.
void SpreadLightLanes(ZLightRecord& record) {
  for (int k = 0; k < kLightLaneCount; ++k)
    for (int lane = 0; lane < 4; ++lane) record.lanes[k][lane] = record.single[k];
}

// An infinite range is taken as the largest float: (range - distance) × factor stays finite.
static float FiniteRange(float range) { return std::isinf(range) ? std::copysign(FLT_MAX, range) : range; }

static void SetRanges(ZLightRecord& out, const ZLightSource& light) {
  // Both ends are capped before the subtraction, because inf - inf would be NaN. With inner 2 and
  // outer 10 the factor is 0.125, so a point 6 units away gets (10 - 6) × 0.125 = 0.5.
  const float inner = FiniteRange(light.innerRange), outer = FiniteRange(light.outerRange);
  out.innerRange = inner;
  out.outerRange = outer;
  out.innerRangeSq = inner * inner;
  out.outerRangeSq = outer * outer;
  out.single[kLaneFarRange] = outer;
  out.single[kLaneRangeFactor] = FiniteFactor(1.0f / (outer - inner));
}

static void SetCone(ZLightRecord& out, const ZLightSource& light) {
  out.single[kLaneCosOuter] = light.cosOuter;
  out.single[kLaneConeFactor] = FiniteFactor(light.coneFactor);
  out.outerAngle = light.outerAngle;
  out.cosInner = light.cosInner;
}

bool FillLightRecord(ZLightRecord& out, const ZLightSource& light, const ZMat3& geomRotation,
                     const ZVec3& geomPosition) {
  // Clearing first leaves zeros in the entries the light's type does not fill, such as the ranges
  // of a directional light.
  out = ZLightRecord{};
  ZVec3 relative, local;
  // The position is made relative to the geom before the inverse rotation; the axes are directions
  // and are only rotated.
  ZVec3::Sub(relative, light.position, geomPosition);
  ZMat3::InvRotateVec(local, relative, geomRotation);
  SetVec(&out.single[kLanePosX], local);
  ZMat3::InvRotateVec(local, light.rotation.row2, geomRotation);
  SetVec(&out.single[kLaneAxis1X], local);
  ZMat3::InvRotateVec(local, light.rotation.row1, geomRotation);
  SetVec(&out.single[kLaneAxis2X], local);
  ZMat3::InvRotateVec(local, light.rotation.row0, geomRotation);
  SetVec(&out.single[kLaneForwardX], local);
  out.type = light.type;
  out.flags = light.flags;
  out.dataWord = light.dataWord;
  out.geomWord = light.geomWord;
  UnpackColour(out.thirdColour[0], out.thirdColour[1], out.thirdColour[2], light.thirdColour);

  const float c = light.intensity * 0.003921569f;
  float* colour = &out.single[kLaneRed];
  switch (light.type) {
    case kLightSpot:
    case kLightPoint:
      SetColour(colour, light.colour, c);
      SetRanges(out, light);
      if (light.type == kLightSpot) SetCone(out, light);
      break;
    case kLightRectProjector: {
      const float a = light.horizontalAngle;
      // Either case would divide by zero below. The record stays half filled with its lanes not
      // spread; GatherGeomLights reuses the slot for its next light.
      if (light.outerRange - light.innerRange == 0.0f || a == 0.0f) return false;
      SetColour(colour, light.colour, c);
      SetRanges(out, light);
      SetCone(out, light);
      const float t = std::tan(a), r = light.aspect;
      // tan undoes atan2, so h is 1 / (t × sqrt(r)) and the vertical scale is sqrt(r) / t. At
      // aspect 1 both are 1 / t, which puts the outer edge at a scaled offset of 1.
      const float h = FiniteFactor(1.0f / std::tan(std::atan2(t * std::sqrt(r), 1.0f)));
      // The inner edge on that same scale: tangents 0.5 and 1 give start 0.5 and factor 2, fading
      // from offset 0.5 to 1.
      const float e = std::tan(light.innerAngle) / t;
      out.single[kLaneHorizontalScale] = h;
      out.single[kLaneVerticalScale] = h * r;
      out.single[kLaneEdgeStart] = e;
      out.single[kLaneEdgeFactor] = FiniteFactor(1.0f / (1.0f - e));
      break;
    }
    case kLightHemisphere:
    case kLightDirectional: {
      // The base colour is the source's second colour, and the difference leads from it to the
      // first; equal colours give a difference of 0 and even light.
      SetColour(colour, light.secondColour, c);
      float first[3];
      SetColour(first, light.colour, c);
      for (int i = 0; i < 3; ++i) out.single[kLaneDiffRed + i] = first[i] - colour[i];
      for (int i = 0; i < 3; ++i) out.extraColour[i] = light.extraColour[i];
      ZMat3::InvRotateVec(local, light.direction, geomRotation);
      SetVec(out.direction, local);
      break;
    }
    default:
      break;
  }
  SpreadLightLanes(out);
  return true;
}

}  // namespace vq
