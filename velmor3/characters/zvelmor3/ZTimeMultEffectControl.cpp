/*
 * Bends the game clock's scale away from its present value and back again over two straight ramps.
 * Start notes the scale in use and turns the ramp lengths into three tick marks; each Update works
 * out the scale from the current game time and those marks and sets it on the system. Stop only
 * ends the effect and returns the old scale, so putting that on the clock is left to the caller.
 */
#include "velmor3/characters/zvelmor3/ZTimeMultEffectControl.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/frame/ZFrameTimer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"

namespace vq {

bool ZTimeMultEffectControl::s_bTimeMultEnabled = false;

namespace timemult {

using namespace wq3cameraprops;
using T = ZTimeMultEffectControl;

void ByteField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  SerializeKeyedUChar(*stream, p.name, *p.Member<std::uint8_t>(object));
}

const RTP::cProperty kProperties[] = {
    {"m_fRestoreScale", kSave, OffsetOf<T>(&T::m_fRestoreScale), FloatField, FloatField},
    {"m_fTargetScale", kSave, OffsetOf<T>(&T::m_fTargetScale), FloatField, FloatField},
    {"m_fCurrentScale", kSave, OffsetOf<T>(&T::m_fCurrentScale), FloatField, FloatField},
    {"m_tStart", kSave, OffsetOf<T>(&T::m_tStart), IntField, IntField},
    {"m_tRampEnd", kSave, OffsetOf<T>(&T::m_tRampEnd), IntField, IntField},
    {"m_tEnd", kSave, OffsetOf<T>(&T::m_tEnd), IntField, IntField},
    {"m_bActive", kSave, OffsetOf<T>(&T::m_bActive), ByteField, ByteField},
};

EngineTicks Now() {
  return SceneGameTime();
}

// A scale the game clock takes, else 1.0 (logged).
float CheckedScale(const char* field, float scale) {
  if (ZFrameTimer::IsValidTimeScale(scale)) return scale;
  Log("Slow motion: the saved %s %g is no time scale; it loads as 1\n", field, double(scale));
  return 1.0f;
}

}  // namespace timemult

ZTimeMultEffectControl::ZTimeMultEffectControl() {
  const EngineTicks now = timemult::Now();
  m_tStart = m_tRampEnd = m_tEnd = now;
}

const RTP::cDescriptor* ZTimeMultEffectControl::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{nullptr, timemult::kProperties,
                                           int(std::size(timemult::kProperties))};
  return &descriptor;
}

void ZTimeMultEffectControl::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  // The base reads whatever the save holds, so the scales can be checked only after it.
  m_fRestoreScale = timemult::CheckedScale("m_fRestoreScale", m_fRestoreScale);
  m_fTargetScale = timemult::CheckedScale("m_fTargetScale", m_fTargetScale);
  m_fCurrentScale = timemult::CheckedScale("m_fCurrentScale", m_fCurrentScale);
  m_bActive = m_bActive ? 1 : 0;
}

void ZTimeMultEffectControl::Start(float targetScale, float rampInSeconds, float rampOutSeconds) {
  if (!s_bTimeMultEnabled) return;
  // The form !(x >= 0) is true for a NaN as well as for a negative ramp; infinity passes it and
  // needs the isfinite tests.
  if (!ZFrameTimer::IsValidTimeScale(targetScale) || !(rampInSeconds >= 0.0f) || !(rampOutSeconds >= 0.0f) ||
      !std::isfinite(rampInSeconds) || !std::isfinite(rampOutSeconds)) {
    Log("Slow motion: a start to the scale %g over %g s and back over %g s is refused\n", double(targetScale),
        double(rampInSeconds), double(rampOutSeconds));
    return;
  }
  const EngineTicks now = timemult::Now();
  m_fRestoreScale = g_pSys ? g_pSys->GetTimeScale() : 1.0f;
  m_fCurrentScale = m_fRestoreScale;
  m_fTargetScale = targetScale;
  m_tStart = now;
  m_tRampEnd = now + SecondsToTicks(rampInSeconds);
  m_tEnd = m_tRampEnd + SecondsToTicks(rampOutSeconds);
  m_bActive = 1;
}

void ZTimeMultEffectControl::Update() {
  if (!m_bActive) return;
  const EngineTicks now = timemult::Now();
  // Tested first, so a ramp-out of no length ends here and the last branch never divides by zero.
  if (now >= m_tEnd) {
    m_bActive = 0;
    m_fCurrentScale = m_fRestoreScale;
  } else if (now < m_tRampEnd) {
    // With a restore scale of 1, a target of 0.25 and a ramp-in of 512 ticks, 256 ticks in give a
    // share of 0.5 and a scale of 0.625.
    const float share = now <= m_tStart ? 0.0f : float(now - m_tStart) / float(m_tRampEnd - m_tStart);
    m_fCurrentScale = m_fRestoreScale + (m_fTargetScale - m_fRestoreScale) * share;
  } else {
    // Going back to 1 from 0.25 over 1024 ticks, 256 ticks after m_tRampEnd give a share of 0.25
    // and a scale of 0.4375.
    const float share = float(now - m_tRampEnd) / float(m_tEnd - m_tRampEnd);
    m_fCurrentScale = m_fTargetScale + (m_fRestoreScale - m_fTargetScale) * share;
  }
  if (g_pSys) g_pSys->SetTimeScale(m_fCurrentScale);
}

float ZTimeMultEffectControl::Stop() {
  m_bActive = 0;
  return m_fRestoreScale;
}

}  // namespace vq
