/*
 * Moves a sound geom along an editor spline, either steadily or by random jumps while its sound is
 * silent. OnStart measures the spline and puts the cursor at its start, OnStage4 gives the geom
 * its rotation and room, and OnFrameUpdate then picks Move or Jump by mode. All of them work on
 * one cursor, and PlaceOwner turns that cursor into the geom's world position. m_bNeedsJump links
 * the frames: playing sets it and a jump clears it, so each silence gets one jump. m_bSetUp is
 * saved and keeps a restored event from being measured and placed again.
 */
#include "engine/eventsbase/audio/soundspline/ZSoundSplineFollow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/eventsbase/audio/soundspline/ZSplineSteps.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundSplineFollow, ZSNDOBJ, SoundSplineFollow, 0, kEventFrameUpdate,
                             &ZSoundSplineFollow::s_SceneValues);

void LinkSoundGeomSpline() {}

namespace {

// The index of a name becomes the eType value, so the order must stay that of the enum.
constexpr const char* kTypeNames[] = {"LOOPING", "PINGPONG", "RANDOM", "RANDOM_AND_MOVE"};
// Both the length of a measuring step in units and the factor from metres to units in Move.
constexpr float kStep = 100.0f;

// The cursor's own fields, in line ("t", "fDone", "fLen", "iCurve", its segment).
void CursorHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZSplineCursor>(object)->Serialize(stream);
}

std::string SplineOwnerPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

}  // namespace

static constexpr ZSceneValue kZSoundSplineFollowValueRows[] = {
    {"m_rSpline", ZSceneValueType::kGeoms},   {"m_eType", ZSceneValueType::kString},
    {"m_fSpeed", ZSceneValueType::kFloat},    {"m_nSteps", ZSceneValueType::kInt},
    {"m_bStartWhenPlaying", ZSceneValueType::kBool},
};
const ZSceneValues ZSoundSplineFollow::s_SceneValues{kZSoundSplineFollowValueRows,
                                                     std::size(kZSoundSplineFollowValueRows)};

const RTP::cDescriptor* ZSoundSplineFollow::GetPropertyDescriptor() const {
  using T = ZSoundSplineFollow;
  using eventsave::Field;
  static const RTP::cProperty properties[] = {
      Field("m_rSpline", &T::m_rSpline),
      Field("m_eType", &T::m_eType),
      Field("m_fSpeed", &T::m_fSpeed),
      Field("m_nSteps", &T::m_nSteps),
      Field("m_bStartWhenPlaying", &T::m_bStartWhenPlaying),
      RTP::cProperty{"m_Cursor", eventsave::kSaved, eventsave::OffsetOf(&T::m_Cursor), &CursorHandler,
                     &CursorHandler},
      Field("m_nSplineSteps", &T::m_nSplineSteps),
      Field("m_fStepLength", &T::m_fStepLength),
      Field("m_bNeedsJump", &T::m_bNeedsJump),
      Field("m_bSetUp", &T::m_bSetUp),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

// Corrects each value as it arrives. The mode may come as a name or a number; an unknown name is
// logged and a number outside 0 to 3 is dropped, yet both return true, because the key was
// recognised and the old mode stays.
bool ZSoundSplineFollow::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_eType")) {
    if (value.kind == ZPackedItem::kString) {
      for (std::size_t i = 0; i < std::size(kTypeNames); ++i) {
        if (value.text == kTypeNames[i]) {
          m_eType = eType(i);
          return true;
        }
      }
      Log("SoundSplineFollow on \"%s\": no mode \"%s\"; it stays %s", SplineOwnerPath(*this).c_str(), value.text.c_str(),
          kTypeNames[m_eType]);
      return true;
    }
    if (!sceneprop::AsInt(value, v)) return false;
    if (v >= LOOPING && v <= RANDOM_AND_MOVE) m_eType = eType(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_fSpeed")) {
    float speed = 0.0f;
    if (!sceneprop::AsFloat(value, speed)) return false;
    // The sign is dropped, so -2 becomes 2. Zero becomes 0.001, as does a value that is not
    // finite.
    m_fSpeed = std::isfinite(speed) ? std::max(std::fabs(speed), 0.001f) : 0.001f;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_nSteps")) {
    if (!sceneprop::AsInt(value, v)) return false;
    // Tested while still signed: a negative number cast directly would turn into a huge count.
    m_nSteps = v <= 0 ? 1u : std::uint32_t(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bStartWhenPlaying")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_bStartWhenPlaying = v != 0;
    return true;
  }
  return false;
}

bool ZSoundSplineFollow::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                       const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rSpline") &&
         eventvalues::AsGeomRef(elements, m_rSpline, SplineOwnerPath(*this).c_str());
}

ZEditorSpline* ZSoundSplineFollow::GetSpline() const {
  ZGEOM* geom = GetGeomFromRef(m_rSpline);
  return geom && geom->IsKindOf<ZEditorSpline>() ? static_cast<ZEditorSpline*>(geom) : nullptr;
}

// Needs an owner and a cursor that lies on a segment. It sets the position only and leaves the
// rotation from OnStage4 alone.
void ZSoundSplineFollow::PlaceOwner(const ZEditorSpline& spline) {
  ZVec3 position;
  spline.GetCursorPosition(m_Cursor, position);
  spline.GetBaseGeom()->LocalToWorldPoint(position);
  GetOwnerGeom()->SetWorldPosition(position);
}

void ZSoundSplineFollow::OnStart() {
  // A restored event comes set up: its saved values bring the cursor, whether they arrive
  // before its start or after.
  const ZSceneServices* scene = FindSceneServices();
  if (m_bSetUp || (scene && scene->IsRestoringSavedGame())) return;
  const ZEditorSpline* spline = GetSpline();
  if (!spline || !GetOwnerGeom()) {
    Log("SoundSplineFollow on \"%s\": its spline is no editor spline; it stops", SplineOwnerPath(*this).c_str());
    Stop();
    return;
  }
  // m_nSteps divides below, so it must not be 0 even if a value got in without passing
  // SetSceneProperty.
  if (m_nSteps == 0) m_nSteps = 1;
  m_fSpeed = std::isfinite(m_fSpeed) ? std::max(m_fSpeed, 0.001f) : 0.001f;
  // The measuring walk uses m_Cursor itself and leaves it at the far end, which is why it is put
  // back at the start before the geom is placed.
  const std::int32_t n = WalkSplineSteps(*spline, m_Cursor, 0.0f, kStep, kMaxSplineSteps, [](const ZSplineCursor&) {});
  m_nSplineSteps = n;
  // A spline of 2450 units counts 25 steps, the last one short. With m_nSteps at 5 the step length
  // is 25 / 5 * 100 = 500 units, so jumps land 0, 500, 1000, 1500 or 2000 units along.
  m_fStepLength = float(n) / float(m_nSteps) * kStep;
  spline->InitCursorAtStart(m_Cursor);
  PlaceOwner(*spline);
  // Lets the random modes jump in their first silent frame, before the sound has ever played.
  m_bNeedsJump = true;
  m_Clock.Start(eventvalues::Now());
}

// Relies on OnStart having put the cursor at the start. If OnStart found no editor spline, the
// same test fails here and nothing is placed.
void ZSoundSplineFollow::OnStage4() {
  const ZSceneServices* scene = FindSceneServices();
  if (m_bSetUp || (scene && scene->IsRestoringSavedGame())) return;
  const ZEditorSpline* spline = GetSpline();
  ZSNDOBJ* owner = GetOwnerGeom();
  if (!spline || !owner) return;
  ZMat3 rotation;
  ZVec3 splinePosition;
  spline->GetBaseGeom()->GetWorldTransform(rotation, splinePosition);
  ZVec3 position;
  spline->GetCursorPosition(m_Cursor, position);
  spline->GetBaseGeom()->LocalToWorldPoint(position);
  owner->SetWorldTransform(rotation, position);
  owner->MoveIntoRoom(false);
  m_bSetUp = true;
}

// Uses the owner unchecked, as OnFrameUpdate has already tested it.
bool ZSoundSplineFollow::IsPlaying() const {
  const ZSoundInstance* instance = GetOwnerGeom()->GetSoundInstance();
  if (!instance) return false;
  if (instance->IsPlaying()) return true;
  // With the flag set, a sound that was started but is not yet playing counts too, so the geom
  // does not jump in between.
  return m_bStartWhenPlaying && (instance->m_uFlags & ZSoundInstance::kStarted) != 0;
}

void ZSoundSplineFollow::Move(const ZEditorSpline& spline, float seconds) {
  // At 1.5 m/s a frame of 0.02 s advances 3 units.
  const float advance = seconds * m_fSpeed * kStep;
  if (advance == 0.0f) return;
  spline.Advance(m_Cursor, advance);
  // An iCurve outside the segments means the cursor has run off the spline, where there is no
  // position to place the geom at.
  if (m_Cursor.iCurve >= 0 && m_Cursor.iCurve < spline.GetSegmentCount()) {
    PlaceOwner(spline);
  } else if (float(m_nSplineSteps) * 0.01f < advance) {
    // Only the cursor goes back. The geom keeps its last place until the next Move advances from
    // the start and places it.
    spline.InitCursorAtStart(m_Cursor);
  }
}

void ZSoundSplineFollow::Jump(const ZEditorSpline& spline) {
  spline.InitCursorAtStart(m_Cursor);
  // Truncation gives a whole step from 0 to m_nSteps - 1: with 5 steps a draw of 0.7 gives 3.5,
  // hence 3, and at a step length of 500 the jump goes 1500 units along.
  const float steps = std::trunc(MathRandomUnit() * float(m_nSteps));
  const float distance = steps * m_fStepLength;
  if (distance > 0.0f) spline.Advance(m_Cursor, distance);
  // The measured length is rounded up to whole 100-unit steps, so a far jump can overshoot. A
  // spline of 2410 units counts as 2500; with 50 places the last one is at 2450. The geom then
  // stays where it was.
  if (m_Cursor.iCurve >= 0 && m_Cursor.iCurve < spline.GetSegmentCount()) PlaceOwner(spline);
  // Cleared whether or not the geom was placed, so a failed jump is not tried again in the same
  // silence.
  m_bNeedsJump = false;
}

void ZSoundSplineFollow::OnFrameUpdate() {
  const ZEditorSpline* spline = GetSpline();
  if (!spline || !GetOwnerGeom()) return;
  // Stepped in every mode, even when nothing moves. Otherwise the first Move after a silence in
  // RANDOM_AND_MOVE would cover the whole silent time at once.
  const float seconds = m_Clock.Step(eventvalues::Now());
  switch (m_eType) {
    case LOOPING:
      Move(*spline, seconds);
      break;
    case RANDOM:
      if (IsPlaying()) {
        // Playing only arms the jump; it happens in the first frame in which the sound is no
        // longer playing, so the geom does not leap while it is heard.
        m_bNeedsJump = true;
      } else if (m_bNeedsJump) {
        Jump(*spline);
      }
      break;
    case RANDOM_AND_MOVE:
      if (IsPlaying()) {
        Move(*spline, seconds);
        m_bNeedsJump = true;
      } else if (m_bNeedsJump) {
        Jump(*spline);
      }
      break;
    case PINGPONG:
      break;
  }
}

}  // namespace vq
