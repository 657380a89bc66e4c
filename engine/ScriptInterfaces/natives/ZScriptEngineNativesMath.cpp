// Script natives over numbers, the system clock and random numbers, the level's named values,
// vectors and texts.
#include <cmath>
#include <cstdint>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq::scriptnatives {

namespace nativesmath {

// The type id the level's named-value store gives values that scripts set ("r": an integer).
constexpr std::int32_t kScriptLevelValueType = 4;

// The store is looked up at each call, as it belongs to the scene. With no scene, or a scene
// without a store, the result is null: reads then answer 0 and writes answer false.
CSharedCom* LevelValues() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetLevelValues() : nullptr;
}

}  // namespace nativesmath

using namespace nativesmath;

float RandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f; }

std::int32_t RandomRange(std::int32_t low, std::int32_t high) {
  // Both ends become floats before the subtraction, so a wide range cannot overflow an integer.
  // With low 2 and high 6, a draw of 0.5 gives 4.
  const float value = RandomUnit() * (static_cast<float>(high) - static_cast<float>(low)) + static_cast<float>(low);
  // Scripts pass small ranges; a value beyond the integers saturates instead of being undefined.
  if (!(value > -2147483648.0f)) return INT32_MIN;
  // The largest 32-bit integer has no exact float and would round up to this value, so the test is
  // "at or above" it.
  if (value >= 2147483648.0f) return INT32_MAX;
  // The cast drops the fraction towards zero: 5.6 becomes 5, and -2.5 becomes -2. High itself
  // comes out only if the draw reaches 1.
  return static_cast<std::int32_t>(value);
}

// The clock runs at 1024 ticks a second, so 1536 ticks give 1.5.
float GetTimeSeconds() { return g_pSys ? static_cast<float>(g_pSys->GameTicks()) * (1.0f / 1024.0f) : 0.0f; }

std::int32_t GetLevelValue(const char* name) {
  CSharedCom* values = LevelValues();
  std::int32_t value = 0;
  // A missing value answers 0, which a script cannot tell from a stored 0.
  if (!values || !name || !values->GetIntKind(name, &value)) return 0;
  return value;
}

bool SetLevelValue(const char* name, std::int32_t value) {
  CSharedCom* values = LevelValues();
  return values && name && values->SetIntTyped(name, value, kScriptLevelValueType);
}

bool IsFiniteVector(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

void VecMake(ZVec3* out, float x, float y, float z) {
  if (out) *out = ZVec3{x, y, z};
}

void VecScale(ZVec3* out, float x, float y, float z, float factor) {
  // The coordinates arrive by value, so `out` may point to the vector they were read from. The
  // same holds for the sums and differences below.
  if (out) ZVec3::ScaleTo(*out, ZVec3{x, y, z}, factor);
}

void VecAddScaled(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz, float s) {
  if (out) ZVec3::AddScaled(*out, ZVec3{ax, ay, az}, ZVec3{bx, by, bz}, s);
}

float VecDistance(float ax, float ay, float az, float bx, float by, float bz) {
  return ZVec3::Distance(ZVec3{ax, ay, az}, ZVec3{bx, by, bz});
}

void VecSub(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz) {
  if (out) ZVec3::Sub(*out, ZVec3{ax, ay, az}, ZVec3{bx, by, bz});
}

void VecAdd(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz) {
  if (out) ZVec3::Add(*out, ZVec3{ax, ay, az}, ZVec3{bx, by, bz});
}

void VecNegate(ZVec3* v) {
  if (v) ZVec3::Negate(*v);
}

void VecZero(ZVec3* out) {
  if (out) *out = ZVec3{0.0f, 0.0f, 0.0f};
}

float VecDot(float ax, float ay, float az, float bx, float by, float bz) {
  return ZVec3::Dot(ZVec3{ax, ay, az}, ZVec3{bx, by, bz});
}

float VecLength(float x, float y, float z) { return ZVec3::Length(ZVec3{x, y, z}); }

float VecNormalize(ZVec3* v) { return v ? ZVec3::Normalize(*v) : 0.0f; }

void VecLerp(ZVec3* out, float ax, float ay, float az, float bx, float by, float bz, float t) {
  // The factor is not clamped: from 2 to 10, a t of 0.25 gives 4 and a t of 1.5 runs past the end
  // to 14.
  if (out) *out = ZVec3{ax + (bx - ax) * t, ay + (by - ay) * t, az + (bz - az) * t};
}

// A negative value gives NaN, which IsFiniteVector would reject.
float Sqrt(float value) { return std::sqrt(value); }

void VecRotateEulerDegrees(ZVec3* v, float ax, float ay, float az) {
  if (!v) return;
  // Scripts give angles in degrees, so each is converted to radians first. The vector is turned in
  // place.
  ZVec3::RotateEuler(*v, ZVec3{ax * kNativeDegreesToRadians, ay * kNativeDegreesToRadians, az * kNativeDegreesToRadians});
}

// Null counts as empty as well as "", but a text of one space does not.
bool IsEmptyText(const char* text) { return !text || !*text; }

}  // namespace vq::scriptnatives
