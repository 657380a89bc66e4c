/*
 * Turns a list of editor splines into a fixed cloud of world-space points and drives one sound
 * instance's volume and pan from the listener's distance to them. Scene values arrive raw through
 * the two setters, OnStart brings them into range, and OnStage4 samples the splines once through
 * Sample. From then on OnFrameUpdate reads only the stored points, so a spline that moves later
 * does not move its sound. m_bSetUp marks the sampling as done and is saved with the points, which
 * lets a restored event skip both set-up stages. The volume set last is kept as well, because the
 * next frame compares the instance against it.
 */
#include "engine/eventsbase/audio/soundspline/ZSoundSpline.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/eventsbase/audio/ZSoundSourceLevel.h"
#include "engine/eventsbase/audio/soundspline/ZSplineSteps.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundSpline, ZSNDOBJ, SoundSpline, 0, kEventFrameUpdate, &ZSoundSpline::s_SceneValues);

// Does nothing when run. A reference to it makes a linker take this object out of a static
// library, and the class registration above comes with it.
void LinkSoundSpline() {}

namespace {

static_assert(sizeof(ZVec3) == 3 * sizeof(float), "points are saved as three floats each");

std::string SpreadOwnerPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

bool IsRestoringSpread() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

const ZEditorSpline* SplineOf(ZGEOMREF ref) {
  const ZGEOM* geom = GetGeomFromRef(ref);
  return geom && geom->IsKindOf<ZEditorSpline>() ? static_cast<const ZEditorSpline*>(geom) : nullptr;
}

// The sample points: a count, then three floats a point. A saved count beyond the event's
// bound is damage: the list loads empty.
void PointsHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  std::vector<ZVec3>& points = *p.Member<std::vector<ZVec3>>(object);
  const std::int32_t key = stream->GetKeyId(p.name);
  std::int32_t count = std::int32_t(points.size());
  // When reading, the stream replaces count with the saved number; when writing, count stays the
  // size of the list.
  stream->SerializeCount(key, count);
  if (!stream->IsWriting()) {
    points.clear();
    if (stream->HasError() || count < 0 || count > ZSoundSpline::kMaxSamplePoints) {
      Log("Scene state: a saved list \"%s\" of %d points is refused", p.name, count);
      return;
    }
    points.resize(std::size_t(count));
  }
  // The points pass as one flat run of floats, so 4 points are 12 floats. An empty list is kept
  // away from here because points[0] would not exist.
  if (count > 0) stream->SerializeFloatArray(key, &points[0].x, count * 3);
}

}  // namespace

// The names must match the strings tested in SetSceneProperty and SetSceneArray: the geom list
// goes through the latter, the four floats through the former.
static constexpr ZSceneValue kZSoundSplineValueRows[] = {
    {"m_Splines", ZSceneValueType::kGeoms},          {"m_fWidth", ZSceneValueType::kFloat},
    {"m_fAttenuationFactor", ZSceneValueType::kFloat}, {"m_fPanFactor", ZSceneValueType::kFloat},
    {"m_fMaxDistance", ZSceneValueType::kFloat},
};
const ZSceneValues ZSoundSpline::s_SceneValues{kZSoundSplineValueRows, std::size(kZSoundSplineValueRows)};

ZSoundSpline::~ZSoundSpline() = default;

const RTP::cDescriptor* ZSoundSpline::GetPropertyDescriptor() const {
  using T = ZSoundSpline;
  using eventsave::Field;
  static const RTP::cProperty properties[] = {
      Field("m_Splines", &T::m_Splines),
      Field("m_fWidth", &T::m_fWidth),
      Field("m_fAttenuationFactor", &T::m_fAttenuationFactor),
      Field("m_fPanFactor", &T::m_fPanFactor),
      Field("m_fMaxDistance", &T::m_fMaxDistance),
      Field("m_fHalfWidth", &T::m_fHalfWidth),
      RTP::cProperty{"m_Points", eventsave::kSaved, eventsave::OffsetOf(&T::m_Points), &PointsHandler,
                     &PointsHandler},
      Field("m_fVolume", &T::m_fVolume),
      Field("m_fPan", &T::m_fPan),
      Field("m_bFollowVolume", &T::m_bFollowVolume),
      Field("m_bSetUp", &T::m_bSetUp),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

// Stores the numbers unchecked, since OnStart corrects their ranges. False means that the key is
// not one of these four or that the value could not be read as a float.
bool ZSoundSpline::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fWidth")) return sceneprop::AsFloat(value, m_fWidth);
  if (sceneprop::Is(stream, value.key, "m_fAttenuationFactor")) return sceneprop::AsFloat(value, m_fAttenuationFactor);
  if (sceneprop::Is(stream, value.key, "m_fPanFactor")) return sceneprop::AsFloat(value, m_fPanFactor);
  if (sceneprop::Is(stream, value.key, "m_fMaxDistance")) return sceneprop::AsFloat(value, m_fMaxDistance);
  return false;
}

bool ZSoundSpline::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_Splines")) return false;
  std::vector<std::uint32_t> refs;
  // The references are gathered in a local list first, so a refused array leaves m_Splines as it
  // was.
  if (!sceneprop::AsGeomRefs(elements, refs, SpreadOwnerPath(*this).c_str())) return false;
  m_Splines.assign(refs.begin(), refs.end());
  return true;
}

// Logs the reason and stops the event. Sample returns false right after calling it, which leaves
// m_bSetUp false.
void ZSoundSpline::Quit(const char* why) {
  Log("SoundSpline on \"%s\": %s; it stops", SpreadOwnerPath(*this).c_str(), why);
  Stop();
}

void ZSoundSpline::OnStart() {
  // A restored event starts once its saved state is in: it is set up already.
  if (m_bSetUp || IsRestoringSpread()) return;
  // A width that is not finite would spread the sound over everything and sample nothing.
  if (!(m_fWidth > 0.0f) || !std::isfinite(m_fWidth)) m_fWidth = 1.0f;
  // The negated comparisons also catch a value that is not a number, which a plain "<= 0" test
  // would let through.
  if (!(m_fAttenuationFactor > 0.0f)) m_fAttenuationFactor = 1.0f;
  if (!(m_fPanFactor > 0.0f)) m_fPanFactor = 0.0f;
  if (!(m_fMaxDistance > 0.0f)) m_fMaxDistance = 0.0f;
  // Metres become units at 100 to 1, then halve: a width of 2 m gives 100 units.
  m_fHalfWidth = m_fWidth * 100.0f / 2.0f;
  ZSNDOBJ* owner = GetOwnerGeom();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  // Only a positional instance changes category; one that already has another category keeps it.
  if (instance && instance->m_iCategory == kPositional) instance->m_iCategory = kSpreadCategory;
}

// Resolves the whole list before it touches anything, so a bad entry leaves the geom unmoved and
// the old points in place. The caller must have checked that there is an owner.
bool ZSoundSpline::Sample() {
  if (m_Splines.empty()) {
    Quit("its spline list is empty");
    return false;
  }
  std::vector<const ZEditorSpline*> splines;
  for (ZGEOMREF ref : m_Splines) {
    const ZEditorSpline* spline = SplineOf(ref);
    if (!spline) {
      Quit("a geom of its spline list is gone or is no editor spline");
      return false;
    }
    splines.push_back(spline);
  }
  ZSNDOBJ* owner = GetOwnerGeom();
  {
    ZMat3 rotation;
    ZVec3 origin, start;
    ZSplineCursor cursor;
    splines[0]->InitCursorAtStart(cursor);
    splines[0]->GetCursorPosition(cursor, start);
    splines[0]->GetBaseGeom()->GetWorldTransform(rotation, origin);
    // The cursor gives positions in the space of the spline's base geom, so the start has to be
    // converted before it serves as a world position. The origin read above is not used.
    splines[0]->GetBaseGeom()->LocalToWorldPoint(start);
    owner->SetWorldTransform(rotation, start);
    owner->MoveIntoRoom(false);
  }

  // Counted in a first walk (one past the bound tells a width too small), stored in a second.
  const float width = m_fWidth * 100.0f;
  const float lead = width / 2.0f;
  ZSplineCursor cursor;
  std::int32_t count = 0;
  for (const ZEditorSpline* spline : splines) {
    // The limit is what remains up to one past the bound. If the first spline gave 4000 points,
    // the second may give 97 at most, so count never passes 4097 and a tiny width cannot make this
    // walk run on.
    const std::int32_t n =
        WalkSplineSteps(*spline, cursor, lead, width, kMaxSamplePoints + 1 - count, [](const ZSplineCursor&) {});
    // A negative answer means the lead of half a width did not move the cursor. It ends the
    // sampling for the splines that follow too, and the second walk breaks at the same place.
    if (n < 0) break;
    count += n;
    if (count > kMaxSamplePoints) break;
  }
  if (count > kMaxSamplePoints) {
    Log("SoundSpline on \"%s\": a width of %g m would take more than %d sample points; it keeps the first %d",
        SpreadOwnerPath(*this).c_str(), double(m_fWidth), kMaxSamplePoints, kMaxSamplePoints);
    count = kMaxSamplePoints;
  }
  m_Points.clear();
  m_Points.reserve(std::size_t(count));
  for (const ZEditorSpline* spline : splines) {
    const ZBaseGeom* frame = spline->GetBaseGeom();
    // Lead and width must equal those of the first walk, or the points would not match the count.
    // With a width of 2 m the lead is 100 units and the points lie 300, 500, 700 units along the
    // spline. The limit is the room left, so the list never outgrows what was reserved.
    const std::int32_t n = WalkSplineSteps(*spline, cursor, lead, width, count - std::int32_t(m_Points.size()),
                                           [&](const ZSplineCursor& at) {
                                             ZVec3 p;
                                             spline->GetCursorPosition(at, p);
                                             // Each spline is converted through its own base geom,
                                             // so splines with different transforms end up in one
                                             // common world space.
                                             frame->LocalToWorldPoint(p);
                                             m_Points.push_back(p);
                                           });
    if (n < 0 || std::int32_t(m_Points.size()) >= count) break;
  }
  return true;
}

// Runs after OnStart, whose corrected width Sample depends on. Without an owner nothing is set up.
void ZSoundSpline::OnStage4() {
  if (m_bSetUp || IsRestoringSpread()) return;
  ZSNDOBJ* owner = GetOwnerGeom();
  if (!owner) return;
  if (ZSoundInstance* instance = owner->GetSoundInstance()) {
    soundlevel::SetVolumeAndPan(*instance, m_bFollowVolume, 0.0f, 0.0f);
    // Read back from the instance rather than assumed to be 0, so the first frame compares against
    // what the instance really holds.
    m_fVolume = instance->m_afVolume[0];
  }
  m_fPan = 0.0f;
  // Stays false when Sample has stopped the event.
  m_bSetUp = Sample();
}

void ZSoundSpline::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  const ZDllSound* engine = GetSoundEngine();
  if (!owner || !engine) return;
  const ZGEOM* listener = soundlevel::FindListener(*engine);
  ZSoundInstance* instance = owner->GetSoundInstance();
  if (!listener || !instance) return;
  // If the last volume set was 0.8 and the started instance stands at 0.3, something else is still
  // raising it, so this frame leaves its volume alone. Once it reaches the stored volume, the
  // event sets it again.
  m_bFollowVolume = !((instance->m_uFlags & ZSoundInstance::kStarted) && instance->m_afVolume[0] < m_fVolume);

  ZMat3 rotation;
  ZVec3 ear;
  listener->GetWorldTransform(rotation, ear);
  soundlevel::ZSplineSpread spread;
  spread.width = m_fWidth * 100.0f;
  spread.halfWidth = m_fHalfWidth;
  spread.attenuationFactor = m_fAttenuationFactor;
  spread.panFactor = m_fPanFactor;
  // With a maximum distance of 30 m points are heard up to 3000 units; with 0 the instance's own
  // far distance, already in units, takes over and sumDistances is off.
  spread.hearingDistance = m_fMaxDistance > 0.0f ? m_fMaxDistance * 100.0f : instance->m_fFar;
  spread.sumDistances = m_fMaxDistance > 0.0f;
  const soundlevel::ZSplineSides sides = soundlevel::HearSplinePoints(
      m_Points.data(), m_Points.size(), ear, rotation.row2, spread, soundlevel::ZDecibelSumTable{});
  const soundlevel::ZVolumeAndPan out =
      soundlevel::SplineVolumeAndPan(sides, m_Points.size(), m_fMaxDistance * 100.0f);
  // Stored even in a frame that leaves the instance's volume alone, so the next comparison uses
  // the newest target.
  m_fVolume = out.volume;
  m_fPan = out.pan;
  soundlevel::SetVolumeAndPan(*instance, m_bFollowVolume, out.volume, out.pan);
}

}  // namespace vq
