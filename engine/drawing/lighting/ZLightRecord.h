// ZLightRecord: one light as the vertex-lighting routines see it, in the lit geom's own frame.
//
// Every parameter the routines read per point is kept four times (lanes[k][0..3]) so that a
// group of four points needs no shuffling, and once more as a single number (single[k]) for
// the point-by-point code; the record also keeps the values only the single-number code reads.
// FillLightRecord writes both forms; records are plain data, copied freely.
//
// Frame: the geom's (x right, y up, z forward). Axis 1 is the light's right axis, axis 2 its
// up axis and the forward axis the direction it shines in. Colours are linear 0..1 per
// channel (0x00RRGGBB words scaled by 1/255 and the intensity). Ranges are world units: full
// light up to the inner range, none beyond the outer (far) range, linear between.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// Light types.
enum ZLightType : std::int32_t {
  kLightSpot = 0,
  kLightPoint = 1,
  kLightRectProjector = 2,
  kLightHemisphere = 3,
  kLightDirectional = 4,
};

// Record flags.
enum ZLightRecordFlags : std::uint32_t {
  kLightRecordOnRequest = 0x2u,  // lit only when the caller asks for all lights
  kLightRecordSecondary = 0x4u,  // adds to the secondary result instead of the diffuse one
};

// The parameters kept in four lanes and as single numbers, by index.
enum ZLightLane : int {
  kLanePosX, kLanePosY, kLanePosZ,              // light position relative to the geom
  kLaneAxis1X, kLaneAxis1Y, kLaneAxis1Z,        // light's right axis
  kLaneAxis2X, kLaneAxis2Y, kLaneAxis2Z,        // light's up axis
  kLaneForwardX, kLaneForwardY, kLaneForwardZ,  // light's forward axis
  kLaneRed, kLaneGreen, kLaneBlue,              // colour
  kLaneDiffRed, kLaneDiffGreen, kLaneDiffBlue,  // second colour minus colour (hemisphere)
  kLaneHorizontalScale, kLaneVerticalScale,     // rectangle projector
  kLaneEdgeStart, kLaneEdgeFactor,
  kLaneFarRange,                                // outer range
  kLaneRangeFactor,                             // 1 / (outer - inner); finite, see FillLightRecord
  kLaneCosOuter,                                // cosine of the outer cone (spot)
  kLaneConeFactor,                              // 1 / (cos inner - cos outer); finite
  kLightLaneCount
};

struct alignas(16) ZLightRecord {
  float lanes[kLightLaneCount][4];
  float single[kLightLaneCount];
  std::int32_t type = 0;        // ZLightType; other values light nothing
  std::uint32_t flags = 0;      // ZLightRecordFlags
  std::uint32_t dataWord = 0;   // the light's prim reference
  std::uint32_t geomWord = 0;   // the light's geom reference
  float thirdColour[3];         // the light's packed third colour, unpacked
  float innerRange, outerRange, innerRangeSq, outerRangeSq;
  float extraColour[3];         // added to the secondary result by directional lights
  float direction[3];           // directional light's direction (geom frame, unit)
  float outerAngle;             // spot: outer cone angle, radians
  float cosInner;               // spot: cosine of the inner cone
};
static_assert(sizeof(ZLightRecord) % 16 == 0, "records are stored back to back, lanes aligned");

// A light in world space, as the gatherer reads it from the scene.
struct ZLightSource {
  ZMat3 rotation;                 // rows forward, up, right
  ZVec3 position;
  std::int32_t type = kLightPoint;
  std::uint32_t flags = 0;        // ZLightRecordFlags
  std::uint32_t colour = 0;       // 0x00RRGGBB
  std::uint32_t secondColour = 0; // 0x00RRGGBB; hemisphere and directional lights
  std::uint32_t thirdColour = 0;  // 0x00RRGGBB
  float intensity = 1.0f;
  float innerRange = 0.0f;
  float outerRange = 0.0f;
  float cosOuter = 0.0f;          // spot cone
  float coneFactor = 0.0f;        // 1 / (cos inner - cos outer)
  float outerAngle = 0.0f;        // radians
  float cosInner = 1.0f;
  float horizontalAngle = 0.0f;   // rectangle projector half angle, radians
  float innerAngle = 0.0f;        // rectangle projector inner half angle, radians
  float aspect = 1.0f;            // rectangle projector height / width
  float extraColour[3] = {0, 0, 0};
  ZVec3 direction = {0, 0, 1};    // directional light, world space
  std::uint32_t dataWord = 0;
  std::uint32_t geomWord = 0;
};

// Each 8-bit channel of 0x00RRGGBB times 1/255.
void UnpackColour(float& red, float& green, float& blue, std::uint32_t packed);

// Fills `out` for the light seen from a geom at `geomPosition` with rotation `geomRotation`.
// False (record unusable) for a rectangle projector whose ranges are equal or whose
// horizontal angle is 0. A range or cone factor that would be infinite (equal ranges, equal
// cone angles) is stored as the largest float, which keeps the fall-off a hard edge and free
// of NaN.
bool FillLightRecord(ZLightRecord& out, const ZLightSource& light, const ZMat3& geomRotation,
                     const ZVec3& geomPosition);
// Copies the single numbers of the record into its four-lane form.
void SpreadLightLanes(ZLightRecord& record);

}  // namespace vq
