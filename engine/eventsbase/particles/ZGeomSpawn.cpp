/*
 * Makes copies of a template geom on a game-time clock. Updates are on only while a run is active
 * and the render condition holds; OnInit and OnMessage set those two flags and switch the updates
 * to match. Each update walks the next spawn time up to now, calling SpawnOne for each step, and
 * then lets CheckDuration end the run. Cloning runs events of other geoms, so the spawner and its
 * template are looked up again by reference after each clone.
 */
#include "engine/eventsbase/particles/ZGeomSpawn.h"

#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZGeomSpawn, ZGEOM, GeomSpawn, 0, 0x30, &ZGeomSpawn::s_SceneValues);

void LinkGeomSpawn() {}

namespace geomspawn {
constexpr float kDegToRad = 0.017453292f;
constexpr std::uint16_t kRenderEntryMade = 2054;
constexpr std::uint16_t kRenderEntryRemoved = 2053;
// A late update makes at most this many clones, so a tiny interval cannot stall a frame.
constexpr int kMaxClonesPerUpdate = 256;

// Converts seconds to engine ticks, 1024 to the second, dropping the fraction: 0.5 gives 512 and
// 0.0005 gives 0. NaN, infinity and negative values give 0, and anything too large stops at
// INT32_MAX. The product is formed in double, so the comparison comes before the narrowing cast.
EngineTicks Ticks(float seconds) {
  const double t = std::isfinite(seconds) ? std::trunc(double(seconds) * 1024.0) : 0.0;
  return t >= double(INT32_MAX) ? INT32_MAX : t <= 0.0 ? 0 : EngineTicks(t);
}

// Climbs from the geom's parent group upwards and returns the nearest ZROOM. Outside every room it
// returns the scene root instead, so the caller still gets a destination.
ZGROUP* EnclosingRoom(const ZGEOM* geom) {
  for (ZGROUP* g = geom->GetBaseGeom()->GetParentGroup(); g; g = g->GetBaseGeom()->GetParentGroup())
    if (g->IsKindOf<ZROOM>()) return g;
  return static_cast<ZGROUP*>(GetSceneServices().GetRootGeom());
}
}  // namespace geomspawn

// The geom and vector rows are read by SetSceneArray and the others by SetSceneProperty. A name
// here must match the string compared there, or its value is refused.
static constexpr ZSceneValue kZGeomSpawnValueRows[] = {
    {"m_rTemplate", ZSceneValueType::kGeoms},         {"m_iDestination", ZSceneValueType::kInt},
    {"m_StartMessage", ZSceneValueType::kString},     {"m_fInterval", ZSceneValueType::kFloat},
    {"m_fDuration", ZSceneValueType::kFloat},         {"m_bOnlyWhileRendered", ZSceneValueType::kBool},
    {"m_vRotationVar", ZSceneValueType::kVec3},       {"m_vPositionVar", ZSceneValueType::kVec3},
};
const ZSceneValues ZGeomSpawn::s_SceneValues{kZGeomSpawnValueRows, std::size(kZGeomSpawnValueRows)};

bool ZGeomSpawn::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_StartMessage")) return eventvalues::AsMessage(value, m_StartMessage);
  if (Is(stream, value.key, "m_fInterval")) return sceneprop::AsFloat(value, m_fInterval);
  if (Is(stream, value.key, "m_fDuration")) return sceneprop::AsFloat(value, m_fDuration);
  if (Is(stream, value.key, "m_iDestination")) {
    std::int32_t d = 0;
    // A number outside the three destinations is refused and the old value stays.
    if (!sceneprop::AsInt(value, d) || d < GD_PARENT || d > GD_ROOT) return false;
    m_iDestination = d;
    return true;
  }
  if (Is(stream, value.key, "m_bOnlyWhileRendered") && value.kind == ZPackedItem::kBool) {
    m_bOnlyWhileRendered = value.boolean;
    return true;
  }
  return false;
}

bool ZGeomSpawn::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_rTemplate")) return eventvalues::AsGeomRef(elements, m_rTemplate, "GeomSpawn");
  if (sceneprop::Is(stream, key, "m_vRotationVar")) return sceneprop::AsVec3(elements, m_vRotationVar);
  if (sceneprop::Is(stream, key, "m_vPositionVar")) return sceneprop::AsVec3(elements, m_vPositionVar);
  return false;
}

void ZGeomSpawn::CopyFrom(const ZEventBase* source) {
  const auto* o = dynamic_cast<const ZGeomSpawn*>(source);
  if (!o) return;
  m_rTemplate = o->m_rTemplate;
  m_iDestination = o->m_iDestination;
  m_StartMessage = o->m_StartMessage;
  m_fInterval = o->m_fInterval;
  m_fDuration = o->m_fDuration;
  m_bOnlyWhileRendered = o->m_bOnlyWhileRendered;
  m_vRotationVar = o->m_vRotationVar;
  m_vPositionVar = o->m_vPositionVar;
  m_NextSpawnTime = o->m_NextSpawnTime;
  m_StartTime = o->m_StartTime;
  m_bRunning = o->m_bRunning;
  m_bRendered = o->m_bRendered;
  m_bHasRotationVar = o->m_bHasRotationVar;
  m_bHasPositionVar = o->m_bHasPositionVar;
}

// The names are the keys in saved games. The update request is saved next to the two flags because
// nothing in this class turns updates back on from restored flags.
const RTP::cDescriptor* ZGeomSpawn::GetPropertyDescriptor() const {
  using eventsave::Field;
  using S = ZGeomSpawn;
  static const RTP::cProperty kSaved[] = {
      Field("m_rTemplate", &S::m_rTemplate),
      Field("m_iDestination", &S::m_iDestination),
      Field("m_StartMessage", &S::m_StartMessage),
      Field("m_fInterval", &S::m_fInterval),
      Field("m_fDuration", &S::m_fDuration),
      Field("m_bOnlyWhileRendered", &S::m_bOnlyWhileRendered),
      Field("m_vRotationVar", &S::m_vRotationVar),
      Field("m_vPositionVar", &S::m_vPositionVar),
      Field("m_NextSpawnTime", &S::m_NextSpawnTime),
      Field("m_StartTime", &S::m_StartTime),
      Field("m_bRunning", &S::m_bRunning),
      Field("m_bRendered", &S::m_bRendered),
      Field("m_bHasRotationVar", &S::m_bHasRotationVar),
      Field("m_bHasPositionVar", &S::m_bHasPositionVar),
      eventsave::FrameUpdateField<S>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// Converts the rotation variation from degrees to radians in place, so the member must hold
// degrees on entry: 90 becomes about 1.5708.
void ZGeomSpawn::OnInit() {
  // The first clone is due at once, but the update loop compares with "<", so it appears at the
  // first update later than this tick.
  m_StartTime = m_NextSpawnTime = eventvalues::Now();
  m_bRunning = m_bRendered = m_bHasRotationVar = m_bHasPositionVar = false;
  if (!ZVec3::IsZero(m_vRotationVar)) {
    m_bHasRotationVar = true;
    ZVec3::Scale(m_vRotationVar, geomspawn::kDegToRad);
  }
  m_bHasPositionVar = !ZVec3::IsZero(m_vPositionVar);
  // Without the render condition this flag stays true for good, since OnMessage changes it only
  // when the condition is set.
  if (!m_bOnlyWhileRendered) m_bRendered = true;
  DisableFrameUpdate();
  if (m_StartMessage == 0) m_bRunning = true;
  GetOwnerGeom()->SetRenderNotify(true);
  // A spawner that runs from init and does not wait for a render entry has nothing else that
  // would start its updates.
  if (m_bRunning && m_bRendered) EnableFrameUpdate(false);
}

int ZGeomSpawn::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (message == geomspawn::kRenderEntryRemoved && m_bOnlyWhileRendered) {
    m_bRendered = false;
    if (m_bRunning) DisableFrameUpdate();
  } else if (message == geomspawn::kRenderEntryMade && m_bOnlyWhileRendered) {
    m_bRendered = true;
    // The duration keeps counting while updates are off. Testing it first means a run that expired
    // meanwhile ends here instead of catching up. Otherwise the unchanged next spawn time makes
    // the following update produce the missed clones.
    if (m_bRunning && !CheckDuration()) EnableFrameUpdate(false);
  } else if (m_StartMessage != 0 && message == m_StartMessage) {
    const ZEVENTREF self = GetRef();
    // Closes a run whose time is over, so that this same message can begin a new one. During a run
    // still in progress the message is ignored and does not extend it; with a duration of 0, that
    // holds from the first start message on.
    CheckDuration();
    if (GetEventFromRef(self) != this || m_bRunning) return 0;
    m_bRunning = true;
    m_StartTime = m_NextSpawnTime = eventvalues::Now();
    if (m_bRendered) EnableFrameUpdate(false);
  }
  return 0;
}

bool ZGeomSpawn::CheckDuration() {
  if (m_fDuration == 0.0f) return false;
  const EngineTicks now = eventvalues::Now();
  // The run ends on the first tick past its length: started at 1000 with 2 seconds (2048 ticks) it
  // still runs at 3048 and is over at 3049. Adding in double keeps a long duration from wrapping
  // round.
  if (double(now) <= double(m_StartTime) + double(geomspawn::Ticks(m_fDuration))) return false;
  if (m_StartMessage == 0) {
    Stop();
  } else {
    m_bRunning = false;
    DisableFrameUpdate();
  }
  return true;
}

// Needs a template that resolves, because the pattern is used without a test; OnFrameUpdate checks
// that before each call. The placement starts out local to the spawner's parent and is converted
// to the frame of the group that receives the clone.
void ZGeomSpawn::SpawnOne() {
  ZGEOM* owner = GetOwnerGeom();
  ZGEOM* pattern = GetGeomFromRef(m_rTemplate);
  ZMat3 matrix;
  ZVec3 position;
  owner->GetBaseGeom()->GetTransform(matrix, position);
  if (m_bHasRotationVar) {
    ZVec3 angles;
    ZVec3::SetRandomUnit(angles);
    // Each axis is scaled by its own variation, so an axis set to 0 is not turned.
    ZVec3::Mul(angles, m_vRotationVar);
    ZMat3::RotateEuler(matrix, angles);
  }
  if (m_bHasPositionVar) {
    ZVec3 offset;
    ZVec3::SetRandomUnit(offset);
    ZVec3::Mul(offset, m_vPositionVar);
    // The matrix already holds the random rotation, so the offset runs along the clone's own axes,
    // not the spawner's.
    ZMat3::RotateVec(offset, offset, matrix);
    ZVec3::AddTo(position, offset);
  }
  ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
  ZGROUP* group = nullptr;
  if (m_iDestination == GD_PARENT) {
    group = parent;
    if (group && group->IsKindOf<ZAllocMany>()) {
      // A pool's elements come and go: the clone goes beside the pool, placed as it would be inside.
      ZMat3 poolMatrix;
      ZVec3 poolPosition;
      group->GetBaseGeom()->GetTransform(poolMatrix, poolPosition);
      // The position is turned by the pool's matrix before the pool's position is added; the other
      // order would turn the pool's position as well. With an unrotated pool at (10, 0, 0), a
      // spawner at (1, 0, 0) gives (11, 0, 0).
      ZMat3::RotateVec(position, position, poolMatrix);
      ZVec3::AddTo(position, poolPosition);
      ZMat3::RotateRowsByMat3(matrix, poolMatrix);
      group = group->GetBaseGeom()->GetParentGroup();
    }
  } else {
    // The other two destinations go through world space. For the scene root the world placement is
    // used as it is; for a room it is made local again below.
    if (parent) parent->GetBaseGeom()->TransformToWorld(matrix, position);
    group = m_iDestination == GD_OWNER ? geomspawn::EnclosingRoom(owner)
                                       : static_cast<ZGROUP*>(GetSceneServices().GetRootGeom());
    if (group && m_iDestination == GD_OWNER) group->GetBaseGeom()->TransformToLocal(matrix, position);
  }
  if (!group) return;
  // A clone is the template's record alone: it takes the template's events too (a particle's
  // flight, its launch request), placed first so that they start where the clone is.
  ZGEOM* clone = pattern->Clone(group, nullptr, 1);
  if (!clone) return;
  // The reference is taken before the template's events are copied, so a clone that is gone
  // afterwards is neither initialised nor enabled.
  const ZGEOMREF made = GetRefFromGeom(clone);
  clone->SetMatrixAndPosition(matrix, position);
  clone->CopyFrom(pattern);
  if (GetGeomFromRef(made) == clone && clone->RunInitStages()) clone->Enable();
}

void ZGeomSpawn::OnFrameUpdate() {
  if (!GetGeomFromRef(m_rTemplate)) {
    Stop();
    return;
  }
  // Kept so that the loop can tell, without touching a member, whether a clone's start has removed
  // this spawner.
  const ZEVENTREF self = GetRef();
  const EngineTicks now = eventvalues::Now();
  const EngineTicks step = geomspawn::Ticks(m_fInterval);
  int made = 0;
  // With a step of 1024, a next time of 1000 and now at 3100, clones are made for 1000, 2024 and
  // 3048, and the next is due at 4072.
  while (m_NextSpawnTime < now) {
    // An interval below one tick makes one clone per update.
    m_NextSpawnTime = step > 0 && made < geomspawn::kMaxClonesPerUpdate ? m_NextSpawnTime + step : now;
    SpawnOne();
    ++made;
    if (GetEventFromRef(self) != this || !GetGeomFromRef(m_rTemplate)) return;
  }
  // Comes last because it may stop the event, after which no member is used.
  CheckDuration();
}

}  // namespace vq
