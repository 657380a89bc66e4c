/*
 * Turns a wind vector into small random pushes on one physics body. Scene loading fills in the
 * wind, mode and probability. OnInit stops the event when the owner has no PhysicsBasedAnimated
 * event, and OnStage1 asks that event for the extension and the body index. OnFrameUpdate needs
 * both, so frame updates are switched on there only once an extension is found. Messages change
 * the same settings at run time, and the next frame update reads them.
 */
#include "engine/varev/physicseffect/ZPhysicsEffect.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"
#include "engine/varev/boneextend/ZBoneExtend.h"
#include "engine/varev/physicsbasedanimated/ZPhysicsBasedAnimated.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZPhysicsEffect, ZLNKOBJ, PhysicsEffect, 10, 0x30, &ZPhysicsEffect::s_SceneValues);

void LinkPhysicsEffect() {}

static constexpr ZSceneValue kEffectValueRows[] = {
    {"m_bActive", ZSceneValueType::kBool},
    {"m_vWind", ZSceneValueType::kVec3},
    {"m_StrengthMode", ZSceneValueType::kInt},
    {"m_fBlowProbability", ZSceneValueType::kFloat},
};
const ZSceneValues ZPhysicsEffect::s_SceneValues{kEffectValueRows, std::size(kEffectValueRows)};

bool ZPhysicsEffect::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_bActive") && value.kind == ZPackedItem::kBool) {
    m_bActive = value.boolean;
    return true;
  }
  if (Is(stream, value.key, "m_StrengthMode") && value.kind == ZPackedItem::kInt) {
    // A refused mode still returns true: the key was recognised, and the mode set before stays in
    // force.
    if (value.integer < std::int32_t(kFull) || value.integer > std::int32_t(kRandomSquared)) {
      Log("PhysicsEffect: strength mode %d is refused (0 to 2)", value.integer);
      return true;
    }
    m_StrengthMode = std::uint32_t(value.integer);
    return true;
  }
  float p = 0.0f;
  if (Is(stream, value.key, "m_fBlowProbability") && sceneprop::AsFloat(value, p)) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(p >= 0.0f && p <= 1.0f)) {
      Log("PhysicsEffect: blow probability %g is refused (0 to 1)", double(p));
      return true;
    }
    m_fBlowProbability = p;
    return true;
  }
  return false;
}

bool ZPhysicsEffect::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_vWind")) return false;
  ZVec3 wind;
  // False here means the elements do not form a vector. A vector with an infinite or NaN part
  // returns true below but is dropped, leaving the old wind.
  if (!sceneprop::AsVec3(elements, wind)) return false;
  if (!ZVec3::IsFinite(wind)) {
    Log("PhysicsEffect: a wind that is not finite is refused");
    return true;
  }
  m_vWind = wind;
  return true;
}

namespace {

constexpr const char* kBasedAnimatedName = "PhysicsBasedAnimated";

ZPhysicsBasedAnimated* EffectBasedAnimated(ZGEOM* owner) {
  ZEventBase* event = owner ? owner->GetEventByName(kBasedAnimatedName) : nullptr;
  return event ? dynamic_cast<ZPhysicsBasedAnimated*>(event) : nullptr;
}

float RandomUnit() { return MathRandomUnit(); }
float FrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 1.0f / 60.0f; }

}  // namespace

void ZPhysicsEffect::OnInit() {
  if (!EffectBasedAnimated(GetOwner())) Stop();
}

void ZPhysicsEffect::OnStage1() {
  // Cleared first, so that a pass which finds no event leaves null here instead of a stale
  // pointer.
  m_pExtension = nullptr;
  if (ZPhysicsBasedAnimated* based = EffectBasedAnimated(GetOwner())) {
    std::uint16_t body = 0;
    m_pExtension = based->GetExtension(body);
    m_nBody = body;
  }
  if (m_pExtension) EnableFrameUpdate(false);
}

void ZPhysicsEffect::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZPhysicsEffect*>(source);
  if (!other) return;
  m_pExtension = other->m_pExtension;
  m_nBody = other->m_nBody;
  m_bActive = other->m_bActive;
  m_vWind = other->m_vWind;
  m_StrengthMode = other->m_StrengthMode;
  m_fBlowProbability = other->m_fBlowProbability;
}

int ZPhysicsEffect::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (!m_pExtension) return 0;
  // Activation is handled ahead of the m_bActive test below; placed after it, "Activate" could not
  // wake an inactive effect.
  if (message == eventvalues::MessageId("Activate")) {
    m_bActive = true;
  } else if (message == eventvalues::MessageId("Deactivate")) {
    m_bActive = false;
  }
  if (!m_bActive) return 0;
  if (message == eventvalues::MessageId("ChangeWindSpeed")) {
    if (const auto* wind = ZMessagePayload<ZVec3>::Resolve(data); wind && ZVec3::IsFinite(*wind)) m_vWind = *wind;
  } else if (message == eventvalues::MessageId("ChangeBlowProbability")) {
    if (const auto* p = ZMessagePayload<float>::Resolve(data); p && std::isfinite(*p)) m_fBlowProbability = *p;
  } else if (message == eventvalues::MessageId("ChangeWindStrength")) {
    if (const auto* mode = ZMessagePayload<std::uint32_t>::Resolve(data)) m_StrengthMode = *mode;
  }
  return 0;
}

void ZPhysicsEffect::OnFrameUpdate() {
  if (!m_pExtension || !m_bActive) return;
  // The limit applies to the squared length: 1e-6 means a wind speed of 0.001. Weaker winds leave
  // before a random number is drawn.
  if (m_fBlowProbability <= 0.0f || ZVec3::LengthSq(m_vWind) < kMinWindSq) return;
  // With a probability of 0.25, a draw of 0.4 gives -0.15 and no gust, while a draw of 0.1 lets
  // the gust through.
  if (m_fBlowProbability - RandomUnit() < 0.0f) return;
  float g = 1.0f;
  if (m_StrengthMode == kRandom) {
    g = RandomUnit();
  } else if (m_StrengthMode == kRandomSquared) {
    const float u = RandomUnit();
    // Squaring favours weak gusts: a draw of 0.5 becomes 0.25.
    g = u * u;
  }
  ZVec3 offset = m_vWind;
  // Turns the speed into this frame's displacement: 120 units a second at g = 1 over 1/60 second
  // is 2 units.
  ZVec3::Scale(offset, g * FrameSeconds());
  m_pExtension->Blow(std::uint16_t(m_nBody), offset);
}

}  // namespace vq
