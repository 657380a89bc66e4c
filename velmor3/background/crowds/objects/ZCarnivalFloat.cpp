/*
 * Moves a parade float round a closed loop of points and keeps a path-finder obstacle with it.
 * Scene values must be in before the first init stage, which turns the route geoms into points,
 * registers the obstacle and places the float with a zero-length step. The frame update then
 * drives it while the level lets floats move. A travel point runs along the route and the float is
 * laid out around it; that point, the index it heads for and the last placement are what is saved.
 */
#include "velmor3/background/crowds/objects/ZCarnivalFloat.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/levelcontrol/ZWQ3LevelControlM06.h"

namespace vq {

namespace {

constexpr std::uint32_t kSavedChannel = 1u << 1;

// Measures from the ZSerializableBase part of the object, not from the start of the class, because
// the field functions receive a pointer to that base and the two can differ with several bases.
// The probe only lends addresses; no float is constructed in it.
template <class C, class M>
std::uint32_t FloatOffsetOf(M C::*member) {
  alignas(C) static unsigned char probe[sizeof(C)];
  auto* object = reinterpret_cast<C*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// Serves both slots of a table entry: the member is copied out, run through the stream and copied
// back. Nothing is written until all N values have proved finite, so a matrix is never half
// replaced.
template <int N>
void FloatsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  float* member = p.Member<float>(object);
  float v[N];
  for (int i = 0; i < N; ++i) v[i] = member[i];
  stream->SerializeFloatArray(stream->GetKeyId(p.name), v, N);
  for (int i = 0; i < N; ++i)
    if (!std::isfinite(v[i])) return;  // a saved value that is not a number keeps the member
  for (int i = 0; i < N; ++i) member[i] = v[i];
}

// A field that BeginField refuses leaves the member as it was, but EndField is still called. The
// index is not range-checked here; Drive takes it modulo the point count instead.
void UIntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  std::uint32_t* member = p.Member<std::uint32_t>(object);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldUInt)) stream->SerializeUInt(*member);
  stream->EndField(kFieldUInt);
}

const RTP::cProperty kFloatProperties[] = {
    {"TravelRotation", kSavedChannel, FloatOffsetOf(&ZCarnivalFloat::m_mTravelRotation), &FloatsField<9>,
     &FloatsField<9>},
    {"TravelPosition", kSavedChannel, FloatOffsetOf(&ZCarnivalFloat::m_vTravelPosition), &FloatsField<3>,
     &FloatsField<3>},
    {"NextPoint", kSavedChannel, FloatOffsetOf(&ZCarnivalFloat::m_nNextPoint), &UIntField, &UIntField},
    {"LastRotation", kSavedChannel, FloatOffsetOf(&ZCarnivalFloat::m_mLastRotation), &FloatsField<9>,
     &FloatsField<9>},
    {"LastPosition", kSavedChannel, FloatOffsetOf(&ZCarnivalFloat::m_vLastPosition), &FloatsField<3>,
     &FloatsField<3>},
};

}  // namespace

const RTP::cDescriptor* ZCarnivalFloat::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZGROUP::GetPropertyDescriptor(), kFloatProperties,
                                           int(std::size(kFloatProperties))};
  return &descriptor;
}

static constexpr ZSceneValue kCarnivalFloatValueRows[] = {
    {"m_fHalfLength", ZSceneValueType::kFloat},
    {"m_fHalfWidth", ZSceneValueType::kFloat},
    {"m_Route", ZSceneValueType::kGeoms},
    {"m_rObstacle", ZSceneValueType::kGeoms},
};
const ZSceneValues ZCarnivalFloat::s_SceneValues{kCarnivalFloatValueRows, std::size(kCarnivalFloatValueRows)};

ZCarnivalFloat::~ZCarnivalFloat() {
  if (m_Obstacle.IsRegistered())
    if (ZPathFinderAccess* access = GetPathFinderAccess())
      if (access->GetPathFinder()) access->GetPathFinder()->RemoveObstacle(m_Obstacle);
}

bool ZCarnivalFloat::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fHalfLength")) return sceneprop::AsFloat(value, m_fHalfLength);
  if (sceneprop::Is(stream, value.key, "m_fHalfWidth")) return sceneprop::AsFloat(value, m_fHalfWidth);
  return false;
}

bool ZCarnivalFloat::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  const char* owner = GetBaseGeom()->GetDisplayName();
  std::vector<std::uint32_t> refs;
  if (sceneprop::Is(stream, key, "m_Route")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    // Limits references, not points: it is twice the point limit because TakeRoute drops
    // references that name no geom. Of 20 references 16 are kept, and the first 8 that resolve
    // become points.
    if (refs.size() > std::size_t(kMaxRouteGeoms)) {
      Log("Float \"%s\": %zu route geoms, at most %d are taken\n", owner, refs.size(), kMaxRouteGeoms);
      refs.resize(kMaxRouteGeoms);
    }
    m_RouteGeoms.assign(refs.begin(), refs.end());
    return true;
  }
  if (sceneprop::Is(stream, key, "m_rObstacle")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    m_rObstacle = refs.empty() ? 0 : refs[0];
    return true;
  }
  return false;
}

// Copies the transforms, so a route geom that moves later does not shift the route. A missing geom
// uses up no slot: 10 references with 3 missing give 7 points, in array order.
void ZCarnivalFloat::TakeRoute() {
  m_nPoints = 0;
  for (ZGEOMREF ref : m_RouteGeoms) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (m_nPoints == kMaxPoints) {
      Log("Float \"%s\": more than %d route points; the rest are left out\n", GetBaseGeom()->GetDisplayName(),
          kMaxPoints);
      break;
    }
    geom->GetWorldTransform(m_aRoute[m_nPoints].rot, m_aRoute[m_nPoints].pos);
    ++m_nPoints;
  }
}

void ZCarnivalFloat::OnInitStage0() {
  ZGROUP::OnInitStage0();
  TakeRoute();
  // The float starts on point 0 and so heads for point 1; with one point or none the index stays
  // 0.
  m_nNextPoint = m_nPoints > 1 ? 1 : 0;
  if (m_nPoints > 0) {
    m_mTravelRotation = m_aRoute[0].rot;
    m_vTravelPosition = m_aRoute[0].pos;
  } else {
    GetWorldTransform(m_mTravelRotation, m_vTravelPosition);
  }
  m_mLastRotation = m_mTravelRotation;
  m_vLastPosition = m_vTravelPosition;
  ZGEOM* center = FindChild("Center", 0);
  m_rCenter = center ? GetRefFromGeom(center) : 0;
  // An obstacle reference that names no geom gives no obstacle.
  if (ZGEOM* obstacle = GetGeomFromRef(m_rObstacle)) {
    const ZVec3 half = obstacle->GetBaseGeom()->GetSize();
    m_Obstacle.MakeBox(half.x + 30.0f, half.z + 30.0f, 1);
    ZPathFinderAccess* access = GetPathFinderAccess();
    if (access && access->GetPathFinder()) {
      ZVec3 at;
      obstacle->GetWorldPosition(at);
      access->GetPathFinder()->AddObstacleAt(m_Obstacle, at);
    }
  }
  Drive(0.0f);
  EnableGeomUpdate(0x10);
}

void ZCarnivalFloat::OnFrameUpdate() {
  if (!ZWQ3LevelControlM06::AreParadeFloatsMoving()) return;
  Drive(g_pSys ? g_pSys->FrameSeconds() : 0.0f);
}

void ZCarnivalFloat::Drive(float seconds) {
  // 1. The "Center" child's offset.
  ZMatPos center;
  ZMat3::SetIdentity(center.rot);
  center.pos = ZVec3{0.0f, 0.0f, 0.0f};
  if (ZGEOM* c = GetGeomFromRef(m_rCenter)) c->GetBaseGeom()->GetTransform(center.rot, center.pos);
  // 2. The step and the way to the next point.
  float step = seconds * 30.0f;
  // Leaves the unit direction to the next point in d and returns the distance. d is zero when the
  // travel point is already there, as it is on a route without points, where the target is the
  // travel point itself.
  const auto toward = [&](ZVec3& d) {
    const ZVec3& next = m_nPoints > 0 ? m_aRoute[m_nNextPoint % std::uint32_t(m_nPoints)].pos : m_vTravelPosition;
    ZVec3::Sub(d, next, m_vTravelPosition);
    const float length = ZVec3::Length(d);
    if (length > 0.0f) ZVec3::Scale(d, 1.0f / length);
    return length;
  };
  ZVec3 d;
  float D = toward(d);
  // The pace is 30 units a second, halved within 200 of the next point: a tenth of a second gives
  // 3, or 1.5 close by.
  if (D < kLookAhead) step *= 0.5f;
  // 3. Past the next point: it becomes the travel point and the one after it the next.
  if (m_nPoints > 1 && D < step) {
    // The distance to the point comes off the step: with D = 1 and a step of 1.5, 0.5 is left for
    // the new leg. One call passes at most one point.
    step -= D;
    const ZMatPos& reached = m_aRoute[m_nNextPoint % std::uint32_t(m_nPoints)];
    m_vTravelPosition = reached.pos;
    m_mTravelRotation = reached.rot;
    m_nNextPoint = (m_nNextPoint + 1) % std::uint32_t(m_nPoints);
    D = toward(d);
  }
  // 4. The aim: 200 ahead, or into the next leg when the point is nearer.
  ZVec3 aim;
  ZVec3::AddScaled(aim, m_vTravelPosition, d, kLookAhead);
  if (m_nPoints > 1 && D < kLookAhead) {
    // With D = 150 the aim lies 50 along the leg beyond the next point, so the turn begins before
    // the point is reached. On a two-point loop that leg leads straight back.
    const ZVec3& next = m_aRoute[m_nNextPoint % std::uint32_t(m_nPoints)].pos;
    const ZVec3& after = m_aRoute[(m_nNextPoint + 1) % std::uint32_t(m_nPoints)].pos;
    ZVec3 leg;
    ZVec3::Sub(leg, after, next);
    const float length = ZVec3::Length(leg);
    if (length > 0.0f) ZVec3::Scale(leg, 1.0f / length);
    ZVec3::AddScaled(aim, next, leg, kLookAhead - D);
  }
  // 5. Facing the aim; the float placed so that its "Center" follows the travel point.
  ZVec3 facing;
  ZVec3::Sub(facing, aim, m_vTravelPosition);
  ZMat3 rotation = m_mTravelRotation;
  // The rotation of the last point reached stands in when the aim falls on the travel point. That
  // happens without route points, and on a two-point loop with D = 100, where going 100 back from
  // the next point ends at the travel point.
  if (ZVec3::Length(facing) > 1e-3f) ZMat3::SetFromDirection(rotation, &facing, nullptr);
  m_mPreviousRotation = m_mLastRotation;
  m_vPreviousPosition = m_vLastPosition;
  ZMatPos inverseCenter;
  ZMat3::Transpose(inverseCenter.rot, center.rot);
  ZMatPos placed;
  // The transpose is the inverse of a pure rotation, so this takes out the child's own turn. The
  // offset has to be turned by the finished rotation before it is subtracted, or the child would
  // miss the travel point on a turned float.
  ZMat3::MulRotateVec(placed.rot, inverseCenter.rot, rotation);
  ZVec3 offset;
  ZMat3::RotateVec(offset, center.pos, placed.rot);
  ZVec3::Sub(placed.pos, m_vTravelPosition, offset);
  m_mLastRotation = placed.rot;
  m_vLastPosition = placed.pos;
  SetWorldTransform(placed.rot, placed.pos);
  // 6. On along the way.
  if (m_nPoints > 1) ZVec3::AddScaledTo(m_vTravelPosition, d, step);
  // 7. The obstacle follows.
  if (m_Obstacle.IsRegistered()) {
    ZPathFinderAccess* access = GetPathFinderAccess();
    if (ZGEOM* obstacle = GetGeomFromRef(m_rObstacle); access && access->GetPathFinder() && obstacle) {
      ZVec3 at;
      obstacle->GetWorldPosition(at);
      access->GetPathFinder()->MoveObstacleTo(m_Obstacle, at);
    }
  }
}

}  // namespace vq
