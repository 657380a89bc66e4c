#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/eventsbase/audio/ZSoundPortalDoor.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

constexpr std::uint32_t kSoundGeomEventFlags = kEventFrameUpdate;

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundMove, ZSNDOBJ, SoundMoveAround, 0, kSoundGeomEventFlags, &ZSoundMove::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundReposition, ZSNDOBJ, SoundReposition, 0, kSoundGeomEventFlags,
                             &ZSoundReposition::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundNotify, ZSNDOBJ, SoundNotify, 0, kSoundGeomEventFlags, &ZSoundNotify::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundVolumetricRandom, ZSNDOBJ, SoundVolumetricRandom, 0, kSoundGeomEventFlags,
                             &ZSoundVolumetricRandom::s_SceneValues);

void LinkSoundGeomSpline();
void LinkSoundSpline();
void LinkSoundVolumetricSource();
void LinkSoundLimiters();
void LinkAudioEvents();

void LinkSoundGeomEvents() {
  LinkSoundGeom();
  LinkSoundGeomSpline();
  LinkSoundSpline();
  LinkSoundVolumetricSource();
  LinkSoundPortalDoor();
  LinkSoundLimiters();
  LinkAudioEvents();
}

namespace {

using eventsave::Field;

float NowSeconds() { return float(eventvalues::Now()) / 1024.0f; }

// A saved game starts its events before their saved values arrive: they set nothing up then.
bool IsRestoring() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

std::string OwnerPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

bool TakeGeoms(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
               const char* name, std::vector<ZGEOMREF>& out, const ZEventBase& event) {
  if (!sceneprop::Is(stream, key, name)) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, OwnerPath(event).c_str())) return false;
  out.assign(refs.begin(), refs.end());
  return true;
}

// The position of a geom in its parent's frame (world: in the world), or false when the
// reference no longer resolves.
bool GeomPosition(ZGEOMREF ref, bool world, ZVec3& out) {
  ZGEOM* geom = GetGeomFromRef(ref);
  if (!geom) return false;
  if (world) {
    geom->GetWorldPosition(out);
  } else {
    geom->GetBaseGeom()->GetPosition(out);
  }
  return true;
}

}  // namespace

// --- ZSoundMove

static constexpr ZSceneValue kZSoundMoveValueRows[] = {
    {"m_fSpeed", ZSceneValueType::kFloat},
    {"m_Path", ZSceneValueType::kGeoms},
};
const ZSceneValues ZSoundMove::s_SceneValues{kZSoundMoveValueRows, std::size(kZSoundMoveValueRows)};

const RTP::cDescriptor* ZSoundMove::GetPropertyDescriptor() const {
  using T = ZSoundMove;
  static const RTP::cProperty properties[] = {
      Field("m_vStart", &T::m_vStart),           Field("m_vTarget", &T::m_vTarget),
      Field("m_vDirection", &T::m_vDirection),   Field("m_fSpeed", &T::m_fSpeed),
      Field("m_fLastUpdate", &T::m_fLastUpdate), Field("m_Path", &T::m_Path),
      Field("m_nPoints", &T::m_nPoints),         Field("m_nIndex", &T::m_nIndex),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundMove::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return sceneprop::Is(stream, value.key, "m_fSpeed") && sceneprop::AsFloat(value, m_fSpeed);
}

bool ZSoundMove::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return TakeGeoms(stream, key, elements, "m_Path", m_Path, *this);
}

void ZSoundMove::Quit(const char* why) {
  Log("SoundMoveAround on \"%s\": %s; it stops", OwnerPath(*this).c_str(), why);
  Stop();
}

bool ZSoundMove::TakeNextPoint(ZVec3& out) {
  if (m_nPoints <= 0 || std::size_t(m_nPoints) > m_Path.size()) return false;
  if (m_nIndex < 0 || m_nIndex >= m_nPoints) m_nIndex = 0;
  if (!GeomPosition(m_Path[std::size_t(m_nIndex)], false, out)) return false;
  if (++m_nIndex >= m_nPoints) m_nIndex = 0;
  return true;
}

void ZSoundMove::UpdateDirection() {
  ZVec3 d;
  ZVec3::Sub(d, m_vTarget, m_vStart);
  const float length = ZVec3::Length(d);
  if (length > 0.0f) {
    ZVec3::ScaleTo(m_vDirection, d, 1.0f / length);
  } else {
    m_vDirection = ZVec3{0.0f, 0.0f, 0.0f};
  }
}

void ZSoundMove::OnInit() {
  if (!GetOwnerGeom() || IsRestoring()) return;
  m_nIndex = 0;
  m_nPoints = std::int32_t(m_Path.size());
  if (m_nPoints == 0) return Quit("its path holds no geom");
  if (!TakeNextPoint(m_vStart) || !TakeNextPoint(m_vTarget)) return Quit("a geom of its path no longer exists");
  UpdateDirection();
  m_fLastUpdate = NowSeconds();
}

void ZSoundMove::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  if (!owner) return;
  const EngineTicks now = eventvalues::Now();
  const EngineTicks elapsed = now - EngineTicks(std::trunc(m_fLastUpdate * 1024.0f));
  const float step = m_fSpeed * (float(elapsed) * 10.0f / 1024.0f);
  ZVec3 move;
  ZVec3::ScaleTo(move, m_vDirection, step);
  ZVec3::Add(m_vStart, m_vStart, move);
  owner->SetPosition(m_vStart);
  ZVec3 past;
  ZVec3::Sub(past, m_vStart, m_vTarget);
  if (ZVec3::Dot(past, m_vDirection) > 0.0f) {
    m_vStart = m_vTarget;
    if (!TakeNextPoint(m_vTarget)) return Quit("a geom of its path no longer exists");
    UpdateDirection();
  }
  m_fLastUpdate = float(now) / 1024.0f;
}

// --- ZSoundReposition

static constexpr ZSceneValue kZSoundRepositionValueRows[] = {
    {"m_fMinInterval", ZSceneValueType::kFloat},
    {"m_fMaxInterval", ZSceneValueType::kFloat},
    {"m_Points", ZSceneValueType::kGeoms},
};
const ZSceneValues ZSoundReposition::s_SceneValues{kZSoundRepositionValueRows, std::size(kZSoundRepositionValueRows)};

const RTP::cDescriptor* ZSoundReposition::GetPropertyDescriptor() const {
  using T = ZSoundReposition;
  static const RTP::cProperty properties[] = {
      Field("m_fMinInterval", &T::m_fMinInterval), Field("m_fMaxInterval", &T::m_fMaxInterval),
      Field("m_Points", &T::m_Points),             Field("m_fInterval", &T::m_fInterval),
      Field("m_fLastJump", &T::m_fLastJump),       Field("m_nPoints", &T::m_nPoints),
      Field("m_nIndex", &T::m_nIndex),             Field("m_vPoint", &T::m_vPoint),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundReposition::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fMinInterval")) return sceneprop::AsFloat(value, m_fMinInterval);
  if (sceneprop::Is(stream, value.key, "m_fMaxInterval")) return sceneprop::AsFloat(value, m_fMaxInterval);
  return false;
}

bool ZSoundReposition::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  return TakeGeoms(stream, key, elements, "m_Points", m_Points, *this);
}

void ZSoundReposition::Quit(const char* why) {
  Log("SoundReposition on \"%s\": %s; it stops", OwnerPath(*this).c_str(), why);
  Stop();
}

bool ZSoundReposition::TakeNextPoint(ZVec3& out) {
  if (m_nPoints <= 0 || std::size_t(m_nPoints) > m_Points.size()) return false;
  if (m_nIndex < 0 || m_nIndex >= m_nPoints) m_nIndex = 0;
  if (!GeomPosition(m_Points[std::size_t(m_nIndex)], true, out)) return false;
  if (++m_nIndex >= m_nPoints) m_nIndex = 0;
  m_fInterval = m_fMinInterval + MathRandomUnit() * (m_fMaxInterval - m_fMinInterval);
  m_fLastJump = NowSeconds();
  return true;
}

void ZSoundReposition::OnInit() {
  if (IsRestoring()) return;
  m_nIndex = 0;
  m_fLastJump = 0.0f;
  m_nPoints = std::int32_t(m_Points.size());
  if (m_nPoints == 0) return Quit("its point list holds no geom");
  if (!TakeNextPoint(m_vPoint)) return Quit("a geom of its point list no longer exists");
}

void ZSoundReposition::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  if (!owner || !(NowSeconds() - m_fLastJump > m_fInterval)) return;
  if (!TakeNextPoint(m_vPoint)) return Quit("a geom of its point list no longer exists");
  owner->SetWorldPosition(m_vPoint);
}

// --- ZSoundNotify

static constexpr ZSceneValue kZSoundNotifyValueRows[] = {
    {"m_rTarget", ZSceneValueType::kGeoms},
    {"m_Message", ZSceneValueType::kString},
};
const ZSceneValues ZSoundNotify::s_SceneValues{kZSoundNotifyValueRows, std::size(kZSoundNotifyValueRows)};

const RTP::cDescriptor* ZSoundNotify::GetPropertyDescriptor() const {
  using T = ZSoundNotify;
  static const RTP::cProperty properties[] = {
      Field("m_rTarget", &T::m_rTarget),
      Field("m_Message", &T::m_Message),
      Field("m_fRemaining", &T::m_fRemaining),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundNotify::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return sceneprop::Is(stream, value.key, "m_Message") && eventvalues::AsMessage(value, m_Message);
}

bool ZSoundNotify::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rTarget") &&
         eventvalues::AsGeomRef(elements, m_rTarget, OwnerPath(*this).c_str());
}

void ZSoundNotify::OnInit() {
  if (IsRestoring()) return;
  ZSNDOBJ* owner = GetOwnerGeom();
  const ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  if (instance) m_fRemaining = instance->m_fRemaining;
}

void ZSoundNotify::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  const ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  if (!instance || instance->m_fStartLatency == 0.0f) return;
  DisableFrameUpdate();
  // A target that is gone gets nothing; the message goes once either way.
  if (ZGEOM* target = GetGeomFromRef(m_rTarget); target && m_Message != 0)
    target->HandleMessage(m_Message, 0, owner);
}

// --- ZSoundVolumetricRandom

static constexpr ZSceneValue kZSoundVolumetricRandomValueRows[] = {
    {"m_fExtentX", ZSceneValueType::kFloat},
    {"m_fExtentY", ZSceneValueType::kFloat},
    {"m_fExtentZ", ZSceneValueType::kFloat},
};
const ZSceneValues ZSoundVolumetricRandom::s_SceneValues{kZSoundVolumetricRandomValueRows,
                                                         std::size(kZSoundVolumetricRandomValueRows)};

const RTP::cDescriptor* ZSoundVolumetricRandom::GetPropertyDescriptor() const {
  using T = ZSoundVolumetricRandom;
  static const RTP::cProperty properties[] = {
      Field("m_fExtentX", &T::m_fExtentX),   Field("m_fExtentY", &T::m_fExtentY),
      Field("m_fExtentZ", &T::m_fExtentZ),   Field("m_mRotation", &T::m_mRotation),
      Field("m_vPosition", &T::m_vPosition), Field("m_bPending", &T::m_bPending),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundVolumetricRandom::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fExtentX")) return sceneprop::AsFloat(value, m_fExtentX);
  if (sceneprop::Is(stream, value.key, "m_fExtentY")) return sceneprop::AsFloat(value, m_fExtentY);
  if (sceneprop::Is(stream, value.key, "m_fExtentZ")) return sceneprop::AsFloat(value, m_fExtentZ);
  return false;
}

void ZSoundVolumetricRandom::OnInit() {
  if (IsRestoring()) return;
  if (ZSNDOBJ* owner = GetOwnerGeom()) owner->GetWorldTransform(m_mRotation, m_vPosition);
  m_bPending = true;
}

void ZSoundVolumetricRandom::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  if (!owner || !GetSoundEngine()) return;
  const ZSoundInstance* instance = owner->GetSoundInstance();
  if (instance && instance->IsPlaying()) {
    m_bPending = true;
    return;
  }
  if (!m_bPending) return;
  const float extent[3] = {m_fExtentX, m_fExtentY, m_fExtentZ};
  float offset[3];
  for (int axis = 0; axis < 3; ++axis) offset[axis] = MathRandomUnit() * extent[axis] - extent[axis] * 0.5f;
  const ZVec3 position{m_vPosition.x + offset[0], m_vPosition.y + offset[1], m_vPosition.z + offset[2]};
  owner->SetWorldTransform(m_mRotation, position);
  m_bPending = false;
}

}  // namespace vq
