/*
 * Computes how far an IK target has blended in or out from two stored times and the scene clock,
 * so no per-frame step is needed. StartBlend rewrites those times so that GetWeight carries on
 * from its present value. CheckCompletion has to be called by the owner: it notices a finished
 * blend, disables a target that has blended out and runs the stored callback. BlendOut combines
 * these steps, and Serialize saves the same fields, refusing loaded values that would spoil the
 * weight.
 */
#include "engine/geomsextend/ik/ZTARGET.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

static float TargetNowSeconds() { return float(GetSceneServices().GetGameTime()) / 1024.0f; }

// The none pattern is a NaN, which compares unequal even to itself, so the bits are compared
// instead of the float.
static bool IsNoneWord(const float* first) {
  std::uint32_t bits;
  std::memcpy(&bits, first, sizeof bits);
  return bits == ZTARGET::kNoneBits;
}

namespace ztarget {
// A saved rotation or position is "none" (its first word) or every float a number.
bool IsNoneOrFinite(const float* values, int count) {
  // Only the first word marks none; the floats behind it may hold leftovers and are not looked at.
  if (IsNoneWord(values)) return true;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}
}  // namespace ztarget

static void SetNoneWord(float* first) {
  const std::uint32_t bits = ZTARGET::kNoneBits;
  std::memcpy(first, &bits, sizeof bits);
}

void ZTARGET::Reset() {
  m_bEnabled = false;
  ZMat3::SetIdentity(m_mTarget);
  m_vTarget = {0.0f, 0.0f, 0.0f};
  m_fTime = 0.0f;
  m_fStartTime = 0.0f;
  m_rGeom = 0;
  m_lBoneId = 0;
  m_Callback = nullptr;
}

bool ZTARGET::SetEnabled(bool on) {
  const bool old = m_bEnabled;
  m_bEnabled = on;
  return old;
}

void ZTARGET::SetTarget(const ZMat3* rotation, const ZVec3* position, ZGEOMREF geom) {
  if (rotation) {
    m_mTarget = *rotation;
  } else {
    SetNoneWord(m_mTarget.Floats());
  }
  if (position) {
    m_vTarget = *position;
  } else {
    SetNoneWord(&m_vTarget.x);
  }
  m_rGeom = geom;
}

bool ZTARGET::GetTargetPosition(ZVec3& out) const {
  if (IsNoneWord(&m_vTarget.x)) return false;
  out = m_vTarget;
  return true;
}

const ZVec3* ZTARGET::GetTargetPositionOrNull() const {
  return IsNoneWord(&m_vTarget.x) ? nullptr : &m_vTarget;
}

const ZMat3* ZTARGET::GetTargetRotationOrNull() const {
  return IsNoneWord(m_mTarget.Floats()) ? nullptr : &m_mTarget;
}

// The sign bit is tested because a blend out begun at game time 0 stores -0.0, which is not less
// than zero.
bool ZTARGET::IsBlendingOut() const { return std::signbit(m_fStartTime); }

float ZTARGET::GetWeight() const {
  // In ticks, so that a start time and the clock it came from cancel exactly.
  const EngineTicks start = SecondsToTicks(std::fabs(m_fStartTime));
  const float elapsed = float(GetSceneServices().GetGameTime() - start) / 1024.0f;
  // With a blend time of 0 the comparison fails and the weight is 1 at once, without a division by
  // zero.
  if (!IsBlendingOut()) return elapsed < m_fTime ? elapsed / m_fTime : 1.0f;
  // Blending out over 2 seconds from 10, the weight at 10.5 is 1 - 0.5 / 2 = 0.75.
  if (elapsed > m_fTime || m_fTime == 0.0f) return 0.0f;
  return 1.0f - elapsed / m_fTime;
}

void ZTARGET::StartBlend(float seconds, bool out) {
  // Read before m_fTime and m_fStartTime change, as it is computed from both.
  const float weight = GetWeight();
  const float now = TargetNowSeconds();
  m_fTime = seconds;
  if (out) {
    m_rGeom = 0;
    // The start is put back by the part already done: weight 0.25, 2 seconds and now 10 give a
    // start of 8.5, hence 1 - 1.5 / 2 = 0.25 again.
    m_fStartTime = weight == 1.0f ? -now : -(now - seconds * (1.0f - weight));
  } else {
    m_fStartTime = weight == 1.0f ? now : now - weight * seconds;
  }
}

// Exact comparison works because GetWeight returns the plain constants 1 and 0 once the time has
// passed.
void ZTARGET::CheckCompletion(ZIKTargetOwner& owner) {
  const float weight = GetWeight();
  const bool out = IsBlendingOut();
  if (!out && weight == 1.0f) {
    // complete: the callback below
  } else if (out && weight == 0.0f) {
    m_bEnabled = false;
  } else {
    return;
  }
  const ZIKTargetOwner::Callback callback = m_Callback;
  // Cleared before the call, so a callback that stores a new one does not have it wiped
  // afterwards.
  m_Callback = nullptr;
  if (callback) (owner.*callback)();
}

void ZTARGET::RunPendingCallback(ZIKTargetOwner& owner) {
  while (m_Callback) {
    const ZIKTargetOwner::Callback callback = m_Callback;
    m_Callback = nullptr;
    (owner.*callback)();
  }
}

void ZTARGET::BlendOut(ZIKTargetOwner& owner, float seconds, ZIKTargetOwner::Callback callback) {
  // The older callback runs now, as the next line would overwrite it. If the target is already
  // blending out, that blend keeps its time and only the callback changes.
  RunPendingCallback(owner);
  m_Callback = callback;
  if (seconds == 0.0f) {
    m_fTime = 0.0f;
    m_fStartTime = -TargetNowSeconds();
    m_rGeom = 0;
    CheckCompletion(owner);
  } else if (!IsBlendingOut()) {
    StartBlend(seconds, true);
  }
}

bool ZTARGET::Serialize(ISerializerStream& stream, ZIKTargetOwner& owner, bool saving) {
  bool ok = SerializeKeyedBool(stream, "m_bEnabled", m_bEnabled);
  stream.SerializeFloatArray(stream.GetKeyId("m_mTarget"), m_mTarget.Floats(), 9);
  stream.SerializeFloatArray(stream.GetKeyId("m_vTarget"), &m_vTarget.x, 3);
  ok = SerializeKeyedFloat(stream, "m_fTime", m_fTime) && ok;
  ok = SerializeKeyedFloat(stream, "m_fStartTime", m_fStartTime) && ok;
  ok = SerializeKeyedUInt(stream, "m_rGeom", m_rGeom) && ok;
  ok = SerializeKeyedInt(stream, "m_lBoneId", m_lBoneId) && ok;
  std::int32_t callbackId = 0;
  if (saving && m_Callback) {
    callbackId = owner.GetIKCallbackId(m_Callback);
    if (callbackId < 0) {
      // A function the owner cannot name cannot come back after a load: it is dropped.
      Log("IK target: a completion callback without an id is not saved");
      callbackId = 0;
    }
  }
  ok = SerializeKeyedInt(stream, "lCallBackId", callbackId) && ok;
  if (!saving) {
    // A load that fails below leaves no callback behind, though the other fields already hold what
    // was read.
    m_Callback = nullptr;
    if (!ok || callbackId < 0) return false;
    // A blend time or start that is not a number, or a target that is neither none nor a
    // number, would make every weight and aim point after it not a number: refused.
    if (!std::isfinite(m_fTime) || m_fTime < 0.0f || !std::isfinite(m_fStartTime) ||
        !ztarget::IsNoneOrFinite(m_mTarget.Floats(), 9) || !ztarget::IsNoneOrFinite(&m_vTarget.x, 3))
      return false;
    if (callbackId > 0) {
      m_Callback = owner.GetIKCallbackById(callbackId);
      if (!m_Callback) return false;
    }
  }
  return ok && !stream.HasError();
}

}  // namespace vq
