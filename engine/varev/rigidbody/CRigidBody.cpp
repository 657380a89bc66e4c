/*
 * Moves a geom as four particles joined by six edges and reads the geom's rotation and position
 * back from them after each step. InitBody gathers shape points, builds that tetrahedron and
 * expresses each point as weights of its corners; kReady is set only at its end, and Wake,
 * stepping and impulses need it. Messages push and wake the body, then OnFrameUpdate steps it,
 * collides it, reports the contact and puts it to sleep. Velocity is largely the gap between ok_x
 * and oldx, so moving one without the other changes speed. Save and Load carry the particles so
 * that flight can continue.
 */
#include "engine/varev/rigidbody/CRigidBody.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/varev/meshes/ZPhysicsMeshSource.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/varev/particle/ZPhysicsVec.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

using namespace physvec;

VQ_ROUTINE_CLASS_WITH_VALUES(CRigidBody, ZGEOM, QRigidBody, 0, 0, &CRigidBody::s_SceneValues);

static constexpr ZSceneValue kRigidBodyValueRows[] = {
    {"m_bRemoveWhenAsleep", ZSceneValueType::kBool},
    {"m_SoundMaterial", ZSceneValueType::kInt},
    {"m_bFrozen", ZSceneValueType::kBool},
};
const ZSceneValues CRigidBody::s_SceneValues{kRigidBodyValueRows, std::size(kRigidBodyValueRows)};

// Key and kind must both match: a known key with a value of the wrong kind changes nothing and
// returns false, just as an unknown key does.
bool CRigidBody::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  auto flag = [this](std::uint8_t bit, bool on) { m_Flags = std::uint8_t(on ? (m_Flags | bit) : (m_Flags & ~bit)); };
  if (value.key == stream.GetKeyId("m_bRemoveWhenAsleep") && value.kind == ZPackedItem::kBool) {
    flag(kRemoveWhenAsleep, value.boolean);
  } else if (value.key == stream.GetKeyId("m_SoundMaterial") && value.kind == ZPackedItem::kInt) {
    m_SoundMaterial = value.integer;
  } else if (value.key == stream.GetKeyId("m_bFrozen") && value.kind == ZPackedItem::kBool) {
    flag(kFrozen, value.boolean);
  } else {
    return false;
  }
  return true;
}

void LinkRigidBody() {}

namespace {

constexpr int kQueryBytes = 64 * 1024;
constexpr float kFallLimit = -10000.0f;
// Longest time one frame may simulate: OnFrameUpdate cuts a 0.2 s hitch to 0.05 s, so the body
// lags behind the clock instead of taking one huge step.
constexpr float kMaxStep = 0.05f;
// Collision category bits the body leaves while it moves and takes back when it is removed.
constexpr std::uint32_t kMovingCategories = 0x01 | 0x20;
constexpr std::uint32_t kCoinCollect = 2, kBodyCollect = 32;
constexpr std::uint32_t kCoinDescendantFlag = 0x02;
constexpr std::uint32_t kImpactEventFlag = 17;

std::uint16_t Msg(const char* name) { return eventvalues::MessageId(name); }

bool IsFinite(const ZMat3& m) { return ZVec3::IsFinite(m.row0) && ZVec3::IsFinite(m.row1) && ZVec3::IsFinite(m.row2); }

// Finds the text anywhere in the name whatever its case, so "Gold_Item_Coin" matches. The bound i
// + k <= n also ends the search at once for names shorter than the text, without an unsigned
// subtraction that could wrap.
bool NameContainsCoin(const char* name) {
  static const char kCoin[] = "item_coin";
  if (!name) name = "<NONAME>";
  const std::size_t n = std::strlen(name), k = std::strlen(kCoin);
  for (std::size_t i = 0; i + k <= n; ++i) {
    std::size_t j = 0;
    while (j < k && std::tolower(static_cast<unsigned char>(name[i + j])) == kCoin[j]) ++j;
    if (j == k) return true;
  }
  return false;
}

// Points of the body's shape, de-duplicated; more than the limit offered spoils the set.
class PointSet {
 public:
  // False once more than kMaxPoints points were offered.
  bool Add(const ZVec3& p, float minDistanceSq) {
    // Offers are counted before duplicates are dropped, so a mesh whose many vertices would merge
    // into few points still spoils the set.
    if (++m_nOffered > CRigidBody::kMaxPoints) return false;
    for (const ZVec3& q : points)
      if (ZVec3::DistanceSq(p, q) <= minDistanceSq) return true;
    points.push_back(p);
    return true;
  }
  // The eight corners of a box in the order + + +, + + −, + − +, … − − −.
  bool AddBox(const ZVec3& centre, const ZVec3& half) {
    // Bits 4, 2 and 1 of k flip x, y and z. For a flat box with half.z = 0 the corners coincide in
    // pairs, and Add keeps four points.
    for (int k = 0; k < 8; ++k) {
      const ZVec3 c{centre.x + ((k & 4) ? -half.x : half.x), centre.y + ((k & 2) ? -half.y : half.y),
                    centre.z + ((k & 1) ? -half.z : half.z)};
      if (!Add(c, 0.001f)) return false;
    }
    return true;
  }
  bool Spoiled() const { return m_nOffered > CRigidBody::kMaxPoints; }
  std::vector<ZVec3> points;

 private:
  int m_nOffered = 0;
};

// A point of a record's space in the space of the body geom (the record itself or one of its
// ancestors). The way through the world is taken by the records' transforms relative to their
// parents, which is the same way without the rounding of the body's pose in the world: a body
// rebuilt in flight (a loaded game) gets the very points it had when it was built at rest.
void RecordToBody(const ZBaseGeom& record, const ZBaseGeom& body, ZVec3& p) {
  // Works outward from the innermost record, turning and then shifting at each level. When the
  // record is the body itself the loop does not run and p stays as it is.
  for (const ZBaseGeom* r = &record; r && r != &body; r = r->m_pParent) {
    ZMat3 m;
    ZVec3 position, turned;
    r->GetMatrix(m);
    r->GetPosition(position);
    ZMat3::RotateVec(turned, p, m);
    ZVec3::Add(p, turned, position);
  }
}

// The vertices of the meshes of a record's prim (hidden meshes skipped), taken from the
// record's space into the body geom's, each offered with the squared distance 0.25 x the
// record's largest half size. Reading ends once the set is spoiled.
void CollectMeshPoints(IPhysicsMeshSource& source, const ZBaseGeom& record, const ZBaseGeom& body, PointSet& set) {
  const ZVec3& half = record.GetSize();
  // This is a squared distance: with a largest half size of 16 it is 4, so vertices within 2 units
  // of a kept point are dropped.
  const float minDistanceSq = 0.25f * std::max(half.x, std::max(half.y, half.z));
  const std::uint32_t prim = record.m_RenderPrim;
  const int meshes = source.GetMeshCount(prim);
  std::vector<ZVec3> positions;
  for (int i = 0; i < meshes && !set.Spoiled(); ++i) {
    if (source.GetMeshFlags(prim, i) & kMeshFlagHidden) continue;
    ZPrimAccessMesh* mesh = source.OpenMesh(prim, i);
    if (!mesh) continue;
    // More than the limit spoils the set: no mesh needs reading past it.
    const int n = std::min(mesh->GetVertexCount(), CRigidBody::kMaxPoints + 1);
    positions.resize(std::size_t(n));
    // An empty mesh must skip this, since positions[0] does not exist then.
    if (n > 0) {
      mesh->Lock(ZPrimAccess::kLockRead);
      mesh->GetPositions(0, n, &positions[0].x);
      mesh->Unlock();
    }
    mesh->Release();
    for (ZVec3 p : positions) {
      RecordToBody(record, body, p);
      if (!set.Add(p, minDistanceSq)) break;
    }
  }
}

// A record that counts as a standard object: one of that class, or a record without a geom.
bool IsStandardRecord(const ZBaseGeom* record) {
  const ZGEOM* geom = record->GetGeom();
  return !geom || geom->IsKindOf<ZSTDOBJ>();
}

bool HasActorChild(ZGEOM* geom) {
  // The game's actor class; a program without it has no actors.
  const ZGeomClassEntry* actor = FindGeomClassByName(GetGeomClassRegistry(), "ZWQ3Actor");
  if (!actor || !geom->IsKindOf<ZGROUP>()) return false;
  for (ZBaseGeom* c = static_cast<ZGROUP*>(geom)->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->GetGeom() && c->GetGeom()->IsKindOf(actor)) return true;
  return false;
}

// A child's box (centre, half size) taken into its group's space.
void ChildBoxInGroup(const ZBaseGeom* child, const ZVec3& centre, const ZVec3& half, ZVec3& outCentre,
                     ZVec3& outHalf) {
  ZMat3 r;
  ZVec3 p;
  child->GetMatrix(r);
  child->GetPosition(p);
  ZMat3::RotateExtents(outHalf, r, half);
  ZMat3::RotateVec(outCentre, centre, r);
  ZVec3::AddTo(outCentre, p);
}

void SetCoinFlagOnDescendants(ZGEOM* geom, bool on) {
  ZBaseGeom* record = nullptr;
  if (!geom->IsKindOf<ZGROUP>()) return;
  const auto* group = static_cast<const ZGROUP*>(geom);
  group->FirstDescendant(record);
  while (record) {
    // The first argument of ChangeFlags names the bits to set, the second the bits to clear.
    on ? record->ChangeFlags(kCoinDescendantFlag, 0) : record->ChangeFlags(0, kCoinDescendantFlag);
    group->NextDescendant(record);
  }
}

// The scene database's material table, null without a running system or a scene.
const ZMaterialDescriptionDB* SceneMaterials() {
  if (!g_pSys) return nullptr;
  auto* db = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase());
  return db ? db->GetMaterialDescriptions() : nullptr;
}

class DefaultRigidBodyHooks final : public IRigidBodyHooks {
 public:
  ZGEOM* FindNearestElevator(const ZVec3&, float) override { return nullptr; }
  bool GetSurfaceSoundMaterial(std::int32_t surface, std::int32_t& value) override {
    const ZMaterialDescriptionDB* materials = SceneMaterials();
    const int column = materials ? materials->FindProperty("SoundMaterial") : -1;
    if (column < 0) return false;
    value = std::int32_t(materials->GetFieldValue(surface, column));
    return true;
  }
  std::int32_t FindMaterial(const char* name) override {
    const ZMaterialDescriptionDB* materials = SceneMaterials();
    // A negative search result becomes 0, the value InitBody and PassesThrough take as "no such
    // material".
    return materials ? std::max(materials->FindMaterial(name), 0) : 0;
  }
};

DefaultRigidBodyHooks g_DefaultHooks;
IRigidBodyHooks* g_pHooks = nullptr;

// The frame's step in seconds; without a running system (tools, tests) a 60th.
float EngineFrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 1.0f / 60.0f; }

// Game time of the current frame and the frame's seconds, measured by each body.
EngineTicks Now() { return eventvalues::Now(); }

}  // namespace

IRigidBodyHooks* SetRigidBodyHooks(IRigidBodyHooks* hooks) {
  // The previous hooks go back to the caller so they can be restored. Null is allowed and makes
  // GetRigidBodyHooks fall back to the defaults.
  IRigidBodyHooks* previous = g_pHooks;
  g_pHooks = hooks;
  return previous;
}

IRigidBodyHooks& GetRigidBodyHooks() { return g_pHooks ? *g_pHooks : g_DefaultHooks; }

// --- Properties

const RTP::cDescriptor* CRigidBody::GetPropertyDescriptor() const {
  using eventsave::Field;
  using B = CRigidBody;
  // Flags, motion and pool data pass through separate m_Saved fields that Save fills and Load
  // examines before the live ones change. The other fields are read straight into the live
  // members, which is why Load has to reset them when the data does not fit.
  static const RTP::cProperty kSaved[] = {
      Field("m_mRotation", &B::m_mRotation),
      Field("m_vPosition", &B::m_vPosition),
      Field("m_vPreviousPosition", &B::m_vPreviousPosition),
      {"m_nCountdown", eventsave::kSaved, eventsave::OffsetOf(&B::m_nCountdown), &eventsave::ShortHandler,
       &eventsave::ShortHandler},
      Field("m_fSleepThreshold", &B::m_fSleepThreshold),
      Field("m_fLastEnergy", &B::m_fLastEnergy),
      Field("m_LastSoundTime", &B::m_LastSoundTime),
      {"m_nSoundsLeft", eventsave::kSaved, eventsave::OffsetOf(&B::m_nSoundsLeft), &eventsave::ShortHandler,
       &eventsave::ShortHandler},
      Field("m_SoundMaterial", &B::m_SoundMaterial),
      {"m_Flags", eventsave::kSaved, eventsave::OffsetOf(&B::m_SavedFlags), &eventsave::IntHandler,
       &eventsave::IntHandler},
      Field("m_Elevator", &B::m_Elevator),
      Field("m_bNoEventFlag", &B::m_bNoEventFlag),
      Field("m_fMotion", &B::m_SavedMotion),
      Field("m_PoolHandle", &B::m_SavedPoolHandle),
      Field("m_PoolCapacity", &B::m_SavedPoolCapacity),
      Field("m_PoolCursor", &B::m_SavedPoolCursor),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void CRigidBody::Save(ISerializerStream* stream) {
  m_SavedFlags = m_Flags;
  KeepMotionForSave();
  m_SavedPoolHandle = m_PoolHandle;
  m_SavedPoolCapacity = m_SavedPoolCursor = 0;
  // Capacity and cursor are stored beside the handle because RestoreSlot is given all three on
  // load.
  if (m_PoolHandle != kNotPooled)
    if (ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance())
      if (const ZRigidBodyPool* pool = pools->GetPool(m_PoolHandle >> 12)) {
        m_SavedPoolCapacity = pool->GetCapacity();
        m_SavedPoolCursor = pool->GetCursor();
      }
  RTP::cBase::Save(stream);
}

// Writes a fixed layout that RestoreSavedMotion reads in the same order: 3 floats for the tracked
// centre, 12 for ok_x, 12 for oldx, then motion average, previous step time, still count and last
// energy, then the edge lengths. A change in one method must be made in the other too.
void CRigidBody::KeepMotionForSave() {
  float* out = m_SavedMotion;
  const auto put = [&out](const ZVec3& v) {
    *out++ = v.x;
    *out++ = v.y;
    *out++ = v.z;
  };
  put(m_vTrackedCentre);
  for (int i = 1; i <= 4; ++i) put(m_Particles.GetOkX(i));
  for (int i = 1; i <= 4; ++i) put(m_Particles.GetOldX(i));
  *out++ = m_fMotionAverage;
  *out++ = m_Particles.GetPreviousStepTime();
  *out++ = float(m_nStillCount);
  *out++ = m_fLastEnergy;
  for (int i = 0; i < kEdges; ++i) *out++ = m_Particles.GetDistanceConstraint(i).value;
}

// Puts the saved motion back into the body built at its geom; false (and nothing changed)
// when the saved game held none or a value that does not fit.
bool CRigidBody::RestoreSavedMotion() {
  // All checks come before the first write, so a refused record leaves the freshly built body
  // untouched. One NaN, which Load puts in every float beforehand, is enough to refuse.
  for (float f : m_SavedMotion)
    if (!std::isfinite(f)) return false;
  const float* in = m_SavedMotion;
  const auto get = [&in]() {
    const ZVec3 v{in[0], in[1], in[2]};
    in += 3;
    return v;
  };
  // Index 29 follows 3 centre floats, 24 particle floats, the average and the step time. The range
  // check matters because the value is narrowed to 16 bits below.
  const float stillCount = m_SavedMotion[3 + 24 + 2];
  if (stillCount < 0.0f || stillCount > 65535.0f || m_Particles.GetConstraintCount() != kEdges) return false;
  for (int i = 0; i < kEdges; ++i)
    if (!(m_SavedMotion[kSavedMotionFloats - kEdges + i] > 0.0f)) return false;
  m_vTrackedCentre = get();
  for (int i = 1; i <= 4; ++i) {
    const ZVec3 p = get();
    // x and ok_x both take the saved position; oldx comes from its own block, so the gap between
    // them brings the velocity back.
    m_Particles.SetOkX(i, p);
    m_Particles.SetX(i, p);
  }
  for (int i = 1; i <= 4; ++i) m_Particles.SetOldX(i, get());
  m_fMotionAverage = *in++;
  m_Particles.SetPreviousStepTime(*in++);
  m_nStillCount = std::uint16_t(*in++);
  m_fLastEnergy = *in++;
  for (int i = 0; i < kEdges; ++i) m_Particles.SetDistanceConstraintLength(i, *in++);
  UpdateTransform();
  return true;
}

void CRigidBody::Load(ISerializerStream* stream) {
  // A saved game without the motion leaves these not a number.
  for (float& f : m_SavedMotion) f = std::numeric_limits<float>::quiet_NaN();
  // ... and these a body in no pool.
  m_SavedPoolHandle = kNotPooled;
  m_SavedPoolCapacity = m_SavedPoolCursor = 0;
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // A slot is wanted only if the saved body had one and this body holds none yet.
  m_bSlotToRestore = m_SavedPoolHandle != kNotPooled && m_PoolHandle == kNotPooled;
  TakeSavedSlot(false);
  // Flags are saved as a wide integer but live in 8 bits, hence the 0xFF limit. One value out of
  // range refuses the whole record rather than mixing saved and default state.
  const bool fits = IsFinite(m_mRotation) && ZVec3::IsFinite(m_vPosition) && ZVec3::IsFinite(m_vPreviousPosition) &&
                    std::isfinite(m_fSleepThreshold) && std::isfinite(m_fLastEnergy) && m_SavedFlags <= 0xFF &&
                    m_nCountdown >= 0 && m_nSoundsLeft >= 0 && m_nSoundsLeft <= kImpactSoundsPerWake;
  if (!fits) {
    Log("RigidBody: a saved body that does not fit (flags %u, countdown %d); it rests where its geom is",
        unsigned(m_SavedFlags), int(m_nCountdown));
    // With kAwake cleared PostLoad does not wake the body, and m_bLoadRefused keeps it from
    // restoring the motion, so the body stays as InitBody builds it.
    m_Flags = std::uint8_t(m_Flags & ~(kAwake | kReady));
    m_nCountdown = 1000;
    m_fSleepThreshold = 400.0f;
    m_fLastEnergy = 0.0f;
    m_nSoundsLeft = 0;
    m_bLoadRefused = true;
  } else {
    m_Flags = std::uint8_t(m_SavedFlags);
    m_bLoadRefused = false;
  }
  PostLoad();
}

// Rebuilds the body first and lays the saved state over it afterwards. The order matters: InitBody
// places the particles at the geom without velocity, and Wake overwrites countdown, threshold,
// sound budget and last energy.
void CRigidBody::PostLoad() {
  const bool awake = IsAwake();
  const float lastEnergy = m_fLastEnergy;
  InitBody();
  if (!IsReady()) return;
  if (awake) {
    m_Flags = std::uint8_t(m_Flags & ~kAwake);
    // Kept across Wake, which would otherwise hand a loaded body a full countdown and a fresh
    // sound budget.
    const float threshold = m_fSleepThreshold;
    const std::int16_t countdown = m_nCountdown, sounds = m_nSoundsLeft;
    Wake();
    m_fSleepThreshold = threshold;
    m_nCountdown = countdown;
    m_nSoundsLeft = sounds;
  }
  m_fLastEnergy = lastEnergy;
  // The result is remembered because OnStage4 calls InitBody again and has to restore the motion a
  // second time.
  m_bSavedMotion = !m_bLoadRefused && RestoreSavedMotion();
}

// A loaded body's slot: taken back when the pool exists; a slot the pool cannot give (another
// body holds it, or it lies beyond the pool's capacity) leaves the body in no pool. A pool is
// made by its first user, which a load may bring after the body: until the scene starts
// (`lastChance`) the body waits for it.
void CRigidBody::TakeSavedSlot(bool lastChance) {
  if (!m_bSlotToRestore) return;
  ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance();
  // The pool number is the handle above its low 12 bits, so 0x3005 belongs to pool 3. The range
  // check protects the cast to 16 bits below.
  const bool poolMade = pools && m_SavedPoolHandle <= 0xFFFFu && pools->GetPool(m_SavedPoolHandle >> 12);
  if (!poolMade && !lastChance) return;
  // Cleared before the attempt, so the slot is tried once at most, whether or not the pool grants
  // it.
  m_bSlotToRestore = false;
  if (!poolMade ||
      !pools->RestoreSlot(std::uint16_t(m_SavedPoolHandle), this, m_SavedPoolCapacity, m_SavedPoolCursor)) {
    Log("RigidBody: the saved pool slot %u (capacity %u) cannot be taken back; the body runs in no pool",
        unsigned(m_SavedPoolHandle), unsigned(m_SavedPoolCapacity));
    m_SavedPoolHandle = kNotPooled;
  }
}

// --- Life

CRigidBody::CRigidBody() : m_Particles(ConstrainedParticleSystem::kGeneralKind, 5) {}

// A pooled body that goes by any other way (its geom deleted) gives its slot back, so that the
// pool never holds a body that no longer exists.
CRigidBody::~CRigidBody() {
  if (m_PoolHandle != kNotPooled)
    if (ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance()) pools->ReleaseSlot(m_PoolHandle);
}

void CRigidBody::OnInit() {
  ZGEOM* geom = GetOwnerGeom();
  geom->GetBaseGeom()->ChangeFlags(0, 0x01);
  geom->SetEventListBit1(true);
  geom->GetEventList();
  // Frames stay off until Wake turns them on, so a resting body costs no updates.
  DisableFrameUpdate();
}

void CRigidBody::OnStage4() {
  // This is the last chance for the saved slot: if its pool has still not been made, the body goes
  // on without one.
  TakeSavedSlot(true);
  UpdateElevator();
  InitBody();
  // A body loaded from a saved game flies on as it was saved, not from rest where its geom is.
  if (m_bSavedMotion) RestoreSavedMotion();
  m_bSavedMotion = false;
}

void CRigidBody::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const CRigidBody*>(source);
  if (!other) return;
  m_SoundMaterial = other->m_SoundMaterial;
  m_Flags = other->m_Flags;
  m_Elevator = other->m_Elevator;
}

void CRigidBody::OnStop() {
  // The weights and their count go together, because the stepping loops index m_pWeights up to
  // m_nPoints; OnFrameUpdate also returns early on a zero count.
  m_pWeights.reset();
  m_nPoints = 0;
}

void CRigidBody::InitBody() {
  ZGEOM* geom = GetOwnerGeom();
  if (!geom) return;
  // Cleared first, so that a return for lack of points leaves a body that ignores steps, impulses
  // and Wake.
  m_Flags = std::uint8_t(m_Flags & ~kReady);
  // Has to come before the points are collected, since m_Elevator decides whether they come from
  // boxes.
  UpdateElevator();
  if (geom->IsKindOf<ZItem>() && NameContainsCoin(geom->GetBaseGeom()->GetName())) m_Flags |= kCoin;
  // Looked up while it is still 0, so a failed lookup is tried again by the next InitBody call.
  if (s_nWaterMaterial == 0) s_nWaterMaterial = GetRigidBodyHooks().FindMaterial("Water");

  // Riders of elevators and groups that carry an actor take their shape from boxes.
  const bool boxesOnly = m_Elevator != 0 || HasActorChild(geom);
  std::vector<ZVec3> points = CollectPoints(boxesOnly);
  if (points.empty()) return;
  ZVec3 sum{0, 0, 0};
  for (const ZVec3& p : points) ZVec3::AddTo(sum, p);
  // The centre is the mean of the kept points in the geom's own space, not the middle of its box:
  // a side with more points pulls it over.
  ZVec3::ScaleTo(m_vLocalCentre, sum, 1.0f / float(points.size()));
  m_vTrackedCentre = m_vLocalCentre;
  geom->GetBaseGeom()->LocalToWorldPoint(m_vTrackedCentre);
  m_nPoints = std::uint32_t(points.size());
  // BuildBody goes before BuildPointWeights, because the latter ends in UpdateTransform, which
  // reads the particles placed here.
  BuildBody();
  BuildPointWeights(points.data());
  // OnInit has already cleared 0x01; 0x20 goes only now that a shape exists. Deactivate sets both
  // again when it removes the body.
  geom->GetBaseGeom()->ChangeFlags(0, 0x20);
  m_Flags |= kReady;
}

std::vector<ZVec3> CRigidBody::CollectPoints(bool boxesOnly) const {
  ZGEOM* geom = GetOwnerGeom();
  const ZBaseGeom& body = *geom->GetBaseGeom();
  // The vertices of the meshes: a standard object's own, a container's standard children's
  // that are no groups, another group's standard descendants'.
  IPhysicsMeshSource* source = GetPhysicsMeshSource();
  if (!boxesOnly && source) {
    PointSet mesh;
    if (geom->IsKindOf<ZSTDOBJ>()) {
      CollectMeshPoints(*source, body, body, mesh);
    } else if (geom->IsKindOf<ZItemContainer>()) {
      for (ZBaseGeom* c = static_cast<ZGROUP*>(geom)->GetFirstChild(); c && !mesh.Spoiled(); c = c->GetNextSibling())
        if (IsStandardRecord(c) && !(c->GetGeom() && c->GetGeom()->IsKindOf<ZGROUP>()))
          CollectMeshPoints(*source, *c, body, mesh);
    } else if (geom->IsKindOf<ZGROUP>()) {
      const auto* group = static_cast<const ZGROUP*>(geom);
      ZBaseGeom* record = geom->GetBaseGeom();
      for (group->NextDescendant(record); record && !mesh.Spoiled(); group->NextDescendant(record))
        if (IsStandardRecord(record)) CollectMeshPoints(*source, *record, body, mesh);
    }
    // A spoiled or empty mesh set is dropped as a whole and the boxes below take over, so points
    // of the two sources are never mixed.
    if (!mesh.Spoiled() && !mesh.points.empty()) return std::move(mesh.points);
  }
  // Otherwise the boxes: a group's standard-object and linked children, a linked object's
  // bones, a standard object's own box.
  PointSet set;
  if (geom->IsKindOf<ZGROUP>()) {
    for (ZBaseGeom* c = static_cast<ZGROUP*>(geom)->GetFirstChild(); c && !set.Spoiled(); c = c->GetNextSibling()) {
      ZGEOM* child = c->GetGeom();
      if (!child) continue;
      ZVec3 centre, half, gc, gh;
      if (child->IsKindOf<ZLNKOBJ>()) {
        if (!static_cast<ZLNKOBJ*>(child)->GetBonesBounds(centre, half)) continue;
      } else if (child->IsKindOf<ZSTDOBJ>()) {
        centre = c->GetCenter();
        half = c->GetSize();
      } else {
        // Children that are neither linked nor standard objects add no points; a group made up of
        // such children ends with an empty set, and InitBody then leaves the body not ready.
        continue;
      }
      ChildBoxInGroup(c, centre, half, gc, gh);
      set.AddBox(gc, gh);
    }
  } else if (geom->IsKindOf<ZLNKOBJ>()) {
    ZVec3 centre, half;
    if (static_cast<ZLNKOBJ*>(geom)->GetBonesBounds(centre, half)) set.AddBox(centre, half);
  } else if (geom->IsKindOf<ZSTDOBJ>()) {
    set.AddBox(geom->GetBaseGeom()->GetCenter(), geom->GetBaseGeom()->GetSize());
  }
  // An empty result is the failure signal InitBody checks for.
  if (set.Spoiled()) return {};
  return std::move(set.points);
}

// Scales a regular tetrahedron with edges of 100, centred on the origin, by a hundredth of the
// half size on each axis. A cube of half size 100 thus gets edges of 100. The floor of 0.25 and
// the raise below keep thin shapes from giving a flat tetrahedron, whose edges could not be solved
// for weights.
void CRigidBody::GetTetrahedronVertices(ZVec3 out[4], const ZVec3& halfSize) {
  const ZVec3 s{std::max(halfSize.x * 0.01f, 0.25f), std::max(halfSize.y * 0.01f, 0.25f),
                std::max(halfSize.z * 0.01f, 0.25f)};
  // Each scale at least a third of the mean of the other two, from the values before raising.
  auto raise = [](float v, float a, float b) {
    const float mean = (a + b) * 0.5f;
    return v / mean < 0.33333f ? mean * 0.33333f : v;
  };
  // For half sizes 100, 2 and 100 the scales are 1, 0.25 and 1. On y the mean of the others is 1,
  // and since 0.25 is below a third, y becomes 0.33333; x and z stay at 1.
  const ZVec3 r{raise(s.x, s.y, s.z), raise(s.y, s.x, s.z), raise(s.z, s.x, s.y)};
  static const ZVec3 kUnit[4] = {{50.0f, -20.412415f, -28.867514f},
                                 {-50.0f, -20.412415f, -28.867514f},
                                 {0.0f, -20.412415f, 57.735027f},
                                 {0.0f, 61.237247f, 0.0f}};
  for (int i = 0; i < 4; ++i) ZVec3::MulTo(out[i], kUnit[i], r);
}

// Places the particles afresh at the geom's present transform with zero velocity, so any motion
// held before is lost. Callers that want motion apply it afterwards.
void CRigidBody::BuildBody() {
  ZGEOM* geom = GetOwnerGeom();
  ZVec3 v[4];
  GetTetrahedronVertices(v, geom->GetBaseGeom()->GetSize());
  // Vertex i becomes particle i + 1. Every weight array relies on that shift: w[0] belongs to
  // particle 1 and w[3] to particle 4.
  for (int i = 0; i < 4; ++i) {
    ZVec3 p;
    ZVec3::Add(p, v[i], m_vLocalCentre);
    geom->GetBaseGeom()->LocalToWorldPoint(p);
    m_Particles.SetParticle(i + 1, p, ZVec3{0, 0, 0}, 1.0f);
  }
  m_Particles.CommitPositions();
  m_Particles.SetConstraintCount(m_Particles.GetParticleCount() * 4);
  // These are all six pairs of four corners; with every edge held the tetrahedron can turn and
  // move but not bend.
  const int pairs[6][2] = {{4, 1}, {4, 2}, {4, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int i = 0; i < 6; ++i) m_Particles.SetDistanceConstraint(i, pairs[i][0], pairs[i][1]);
  m_Particles.SetConstraintCount(6);
}

// Finds for each point the four weights that rebuild it from the corners. They are taken in the
// geom's own space, so they stay valid however the body moves, and RebuildAtGeom need not compute
// them again.
void CRigidBody::BuildPointWeights(const ZVec3* points) {
  m_pWeights = std::make_unique<PointWeight[]>(m_nPoints);
  ZVec3 v[4];
  GetTetrahedronVertices(v, GetOwnerGeom()->GetBaseGeom()->GetSize());
  // The three edges from corner 0 form the basis: a point is corner 0 plus b.x, b.y and b.z times
  // these rows.
  const ZVec3 rows[3] = {Sub(v[1], v[0]), Sub(v[2], v[0]), Sub(v[3], v[0])};
  for (std::uint32_t i = 0; i < m_nPoints; ++i) {
    ZVec3 b{0, 0, 0};
    Solve3x3(rows, Sub(Sub(points[i], m_vLocalCentre), v[0]), b);
    PointWeight& w = m_pWeights[i];
    // The remainder makes the weights sum to 1, so shifting all corners shifts the point equally.
    // The centre gets 0.25 four times; points outside the tetrahedron get negative weights or
    // weights above 1.
    w.w[0] = 1.0f - b.x - b.y - b.z;
    w.w[1] = b.x;
    w.w[2] = b.y;
    w.w[3] = b.z;
    // The divisor for contact corrections in ResolvePointContact; for a point at the centre it is
    // 4 x 0.0625 = 0.25.
    w.sumSq = w.w[0] * w.w[0] + w.w[1] * w.w[1] + w.w[2] * w.w[2] + w.w[3] * w.w[3];
  }
  UpdateTransform();
}

// Derives the pose from the particles alone: edge 2 to 1 gives one axis, the normal of triangle
// 1-2-3 the second, and their cross product the third. Because the axes are rebuilt as unit
// vectors at right angles, small errors in the edge lengths do not skew the rotation.
void CRigidBody::UpdateTransform() {
  const ZVec3& p1 = m_Particles.GetOkX(1);
  const ZVec3& p2 = m_Particles.GetOkX(2);
  const ZVec3& p3 = m_Particles.GetOkX(3);
  const ZVec3& p4 = m_Particles.GetOkX(4);
  ZVec3 right = Sub(p1, p2);
  ZVec3::Normalize(right);
  const ZVec3 m{(p1.x + p2.x) * 0.5f - p3.x, (p1.y + p2.y) * 0.5f - p3.y, (p1.z + p2.z) * 0.5f - p3.z};
  ZVec3 up;
  ZVec3::Cross(up, right, m);
  ZVec3::Normalize(up);
  ZVec3 forward;
  ZVec3::Cross(forward, right, up);
  m_mRotation.row0 = forward;
  m_mRotation.row1 = up;
  m_mRotation.row2 = right;
  ZVec3 turned;
  ZMat3::RotateVec(turned, m_vLocalCentre, m_mRotation);
  // The mean of the particles is the world place of m_vLocalCentre, not of the geom's origin, so
  // the turned centre offset is taken off again.
  m_vPosition = ZVec3{(p1.x + p2.x + p3.x + p4.x) * 0.25f - turned.x, (p1.y + p2.y + p3.y + p4.y) * 0.25f - turned.y,
                      (p1.z + p2.z + p3.z + p4.z) * 0.25f - turned.z};
}

// --- States

void CRigidBody::Wake() {
  if (!IsReady()) return;
  ZGEOM* geom = GetOwnerGeom();
  m_Flags |= kAwake;
  m_nCountdown = 1000;
  // Starts at four times the sleep threshold, so a body that has only just been woken does not
  // fall asleep before it gets moving: without motion the average needs 18 frames to fall from
  // 1600 below 400.
  m_fMotionAverage = 1600.0f;
  m_fSleepThreshold = 400.0f;
  m_nSoundsLeft = kImpactSoundsPerWake;
  if (geom->IsKindOf<ZItem>()) static_cast<ZItem*>(geom)->MarkSeeableMoving();
  geom->SetDynamic(true);
  geom->SetRoamingRooms(true);
  EnableFrameUpdate(false);
  if (m_Flags & kCoin) SetCoinFlagOnDescendants(geom, false);
  m_nStillCount = 0;
  m_fLastEnergy = 0.0f;
  // Restarted here so that the first frame measures from the wake and not from the time the body
  // spent asleep.
  m_Clock.Start(Now());
}

// Does its work even when kAwake is already clear, since StepBody and OnFrameUpdate clear that
// flag on their own and leave the rest to this method.
void CRigidBody::Sleep() {
  if (!IsReady()) return;
  ZGEOM* geom = GetOwnerGeom();
  m_Flags = std::uint8_t(m_Flags & ~kAwake);
  if (geom->IsKindOf<ZItem>()) static_cast<ZItem*>(geom)->UpdateSeeable();
  if (m_Flags & kCoin) SetCoinFlagOnDescendants(geom, true);
  DisableFrameUpdate();
}

void CRigidBody::Deactivate(bool remove) {
  Sleep();
  ZGEOM* geom = GetOwnerGeom();
  if ((m_Flags & kRemoveWhenAsleep) || remove) {
    geom->GetBaseGeom()->ChangeFlags(kMovingCategories, 0);
    Stop();
    if (m_PoolHandle != kNotPooled)
      if (ZRigidBodyPoolManager* pools = ZRigidBodyPoolManager::Instance()) pools->ReleaseSlot(m_PoolHandle);
    // Reset after the release, so the destructor does not give the same slot back a second time.
    m_PoolHandle = kNotPooled;
  }
}

// Drops all motion and starts again from where the geom is now. The tracked centre moves along,
// because GuardTunnelling would otherwise cast from the old place to the new one.
void CRigidBody::RebuildAtGeom() {
  if (!IsReady()) return;
  m_vTrackedCentre = m_vLocalCentre;
  GetOwnerGeom()->GetBaseGeom()->LocalToWorldPoint(m_vTrackedCentre);
  BuildBody();
  UpdateTransform();
}

// --- Elevators

void CRigidBody::UpdateElevator() {
  ZGEOM* geom = GetOwnerGeom();
  if (!geom) return;
  ZVec3 at;
  geom->GetWorldPosition(at);
  ZGEOM* house = GetRigidBodyHooks().FindNearestElevator(at, 1000.0f);
  if (!house) {
    m_Elevator = 0;
    return;
  }
  ZRigidBodyElevatorBound bound, hatch;
  {
    ZMessagePayload<ZRigidBodyElevatorBound> payload(bound);
    geom->SendMessageTo(house, Msg("GETELEVBOUND"), payload.Handle());
    // The answer is read from the payload, where the receiver wrote it, and copied back into the
    // local record.
    bound.geom = ZMessagePayload<ZRigidBodyElevatorBound>::Resolve(payload.Handle())->geom;
  }
  ZMat3 rotation;
  ZVec3 centre, half;
  ZGEOM* boundGeom = GetGeomFromRef(bound.geom);
  if (boundGeom) {
    ZVec3 position;
    boundGeom->GetWorldTransform(rotation, position);
    centre = boundGeom->GetBaseGeom()->GetCenter();
    boundGeom->GetBaseGeom()->LocalToWorldPoint(centre);
    half = boundGeom->GetBaseGeom()->GetSize();
    half.y += 50.0f;
  } else {
    house->GetWorldTransform(rotation, centre);
    half = house->GetBaseGeom()->GetSize();
    // Without a bound geom the house's position is taken as the bottom of the box, so the centre
    // goes up by half its height.
    centre.y += half.y;
  }
  {
    ZMessagePayload<ZRigidBodyElevatorBound> payload(hatch);
    geom->SendMessageTo(house, Msg("GetHatchGeom"), payload.Handle());
    if (!boundGeom && ZMessagePayload<ZRigidBodyElevatorBound>::Resolve(payload.Handle())->geom) half.y += 100.0f;
  }
  const ZGEOMREF houseRef = house->GetBaseGeom()->GetRef();
  // A body already riding this cabin gets 20 units of slack at the sides while the cabin moves.
  // With half.x = 100 a body 110 off centre still counts as inside then, but not when the cabin
  // stands still.
  if (m_Elevator == houseRef && GetElevatorDeltaY() != 0.0f) {
    half.x += 20.0f;
    half.z += 20.0f;
  }
  ZVec3 local;
  // The offset is turned into the box's own axes, so that a rotated cabin can be tested by
  // comparing each coordinate.
  ZMat3::InvRotateVec(local, Sub(at, centre), rotation);
  const bool inside = std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
  m_Elevator = inside ? houseRef : 0;
}

float CRigidBody::GetElevatorDeltaY() {
  ZGEOM* house = GetGeomFromRef(m_Elevator);
  if (!house) return 0.0f;
  ZRigidBodyDeltaY answer;
  ZMessagePayload<ZRigidBodyDeltaY> payload(answer);
  GetOwnerGeom()->SendMessageTo(house, Msg("RequestDeltaY"), payload.Handle());
  const float dy = ZMessagePayload<ZRigidBodyDeltaY>::Resolve(payload.Handle())->dy;
  // A value that is not finite would spread through every particle in StepBody, so it counts as no
  // movement.
  return std::isfinite(dy) ? dy : 0.0f;
}

// --- Stepping

float CRigidBody::StepBody(float dt) {
  if (!(IsReady() && IsAwake()) || !(dt > 0.0f)) return 0.0f;
  ZGEOM* geom = GetOwnerGeom();
  // 1. The cabin's rise moves the particles and, once, the tracked centre.
  const float dy = m_Elevator ? GetElevatorDeltaY() : 0.0f;
  if (dy != 0.0f) {
    // All three positions move together, so the lift changes the place but adds no velocity of its
    // own.
    for (int i = 1; i <= 4; ++i) {
      ZParticle& p = m_Particles.GetParticle(i);
      p.x.y += dy;
      p.ok_x.y += dy;
      p.oldx.y += dy;
    }
    if (dy > 0.0f) m_vTrackedCentre.y += dy;
  }
  // 2.
  if (m_nCountdown > 0 && --m_nCountdown == 0) {
    m_Flags = std::uint8_t(m_Flags & ~kAwake);
    return 0.0f;
  }
  // 3.
  ZVec3 before;
  geom->GetWorldTransform(m_mRotation, before);
  m_Particles.Step(dt);
  // 4.
  if (m_Particles.GetOkX(1).y < kFallLimit) {
    m_Flags = std::uint8_t(m_Flags & ~kAwake);
    return 0.0f;
  }
  // Both means are taken before contacts alter the particles, so the returned measure describes
  // the motion the step attempted.
  ZVec3 meanNew{0, 0, 0}, meanOld{0, 0, 0};
  for (int i = 1; i <= 4; ++i) {
    ZVec3::AddScaledTo(meanNew, m_Particles.GetOkX(i), 0.25f);
    ZVec3::AddScaledTo(meanOld, m_Particles.GetOldX(i), 0.25f);
  }
  // 5. The query box around every point at both positions.
  ZVec3 lo{1e10f, 1e10f, 1e10f}, hi{-1e10f, -1e10f, -1e10f};
  for (std::uint32_t k = 0; k < m_nPoints; ++k) {
    const PointWeight& w = m_pWeights[k];
    ZVec3 a{0, 0, 0}, b{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      ZVec3::AddScaledTo(a, m_Particles.GetOkX(i + 1), w.w[i]);
      ZVec3::AddScaledTo(b, m_Particles.GetOldX(i + 1), w.w[i]);
    }
    ZVec3::Min(lo, a);
    ZVec3::Max(hi, a);
    ZVec3::Min(lo, b);
    ZVec3::Max(hi, b);
  }
  const ZVec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  // A factor of 0.5 would fit exactly; 0.6 leaves a margin of a fifth, so an extent of 10 gives a
  // half size of 6 instead of 5.
  const ZVec3 half{(hi.x - lo.x) * 0.6f, (hi.y - lo.y) * 0.6f, (hi.z - lo.z) * 0.6f};
  m_pContact = nullptr;
  ZCollisionBase& world = GetCollisionWorld();
  // The world holds one query at a time. If one is already active, this step keeps the edges but
  // finds no contacts.
  ZCollisionQuery* query = world.IsQueryActive() ? nullptr : world.BeginQuery(std::size_t(kQueryBytes));
  if (query) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    query->SetBox(identity, centre, half);
    query->Collect((m_Flags & kCoin) ? kCoinCollect : kBodyCollect);
  }
  // 6.
  for (int pass = 0; pass < 4; ++pass) {
    m_Particles.ProjectConstraints(4);
    // The order inside a pass matters. Velocity is read off the positions after the edges are
    // fixed, contacts then correct both ok_x and v, and oldx is set back so that the gap equals
    // the corrected velocity. Without that last step a push out of a surface would itself turn
    // into speed.
    for (int i = 1; i <= 4; ++i) m_Particles.SetV(i, Sub(m_Particles.GetOkX(i), m_Particles.GetOldX(i)));
    if (query) CollidePoints(*query);
    for (int i = 1; i <= 4; ++i) m_Particles.SetOldX(i, Sub(m_Particles.GetOkX(i), m_Particles.GetV(i)));
    m_Particles.ProjectConstraints(4);
  }
  // 7.
  if (query) {
    // Runs after all passes, on the centre they ended with, and needs the query, so it has to come
    // before EndQuery.
    GuardTunnelling(*query);
    world.EndQuery(query);
  }
  // 8.
  m_vPreviousPosition = before;
  UpdateTransform();
  geom->SetWorldTransform(m_mRotation, m_vPosition);
  // 9.
  const float result = ZVec3::Length(Sub(meanNew, meanOld)) / (50.0f * dt * dt);
  for (int i = 1; i <= 4; ++i) {
    ZVec3 v = Sub(m_Particles.GetOkX(i), m_Particles.GetOldX(i));
    // Restates each velocity as displacement per 0.02 s, so the energy test in OnFrameUpdate does
    // not depend on the frame rate: 5 units in a 0.05 s step become 2.
    ZVec3::Scale(v, 0.02f / dt);
    m_Particles.SetV(i, v);
  }
  return result;
}

// Casts the segment in the query box's own space. A hit counts only with a fraction from 0 to 1,
// that is between the two ends; beyond the far end it is no contact.
bool CRigidBody::CastFromCentre(ZCollisionQuery& query, const ZVec3& from, const ZVec3& to, ZCollisionHit& hit) {
  ZVec3 a, b;
  query.WorldToBox(a, from);
  query.WorldToBox(b, to);
  hit = ZCollisionHit{};
  if (!query.RayCastLocal(hit, a, Sub(b, a), false)) return false;
  return hit.fraction >= 0.0f && hit.fraction <= 1.0f;
}

// Only coins pass, and only through the water material; if that material was never found, its 0
// must not match surfaces that also carry 0.
bool CRigidBody::PassesThrough(const ZCollisionHit& hit) const {
  return (m_Flags & kCoin) && s_nWaterMaterial != 0 && hit.surface == s_nWaterMaterial;
}

void CRigidBody::CollidePoints(ZCollisionQuery& query) {
  // Taken once for all points: ResolvePointContact changes ok_x and v but not oldx, so the start
  // of the casts stays the same throughout the loop.
  ZVec3 oldCentre{0, 0, 0};
  for (int i = 1; i <= 4; ++i) ZVec3::AddScaledTo(oldCentre, m_Particles.GetOldX(i), 0.25f);
  for (std::uint32_t k = 0; k < m_nPoints; ++k) {
    const PointWeight& w = m_pWeights[k];
    ZVec3 P{0, 0, 0};
    // Rebuilt from the current particles, so each point already sees the corrections made for the
    // points before it.
    for (int i = 0; i < 4; ++i) ZVec3::AddScaledTo(P, m_Particles.GetOkX(i + 1), w.w[i]);
    ZCollisionHit hit;
    if (!CastFromCentre(query, oldCentre, P, hit)) continue;
    if (!PassesThrough(hit)) {
      ZVec3 n;
      ZVec3::Cross(n, Sub(hit.corners[2], hit.corners[0]), Sub(hit.corners[1], hit.corners[0]));
      // Edges that are nearly parallel or very short give a cross product too small to trust, and
      // straight up stands in as the normal.
      if (ZVec3::Length(n) < 0.99999f) {
        n = ZVec3{0, 1, 0};
      } else {
        ZVec3::Normalize(n);
        ZMat3::RotateVec(n, n, query.GetBoxRotation());
      }
      ZVec3 corner;
      query.BoxToWorld(corner, hit.corners[0]);
      ZVec3 target = P;
      // Moves P along the normal by its distance to the triangle's plane, so target is the nearest
      // point on that plane.
      ZVec3::AddScaledTo(target, n, ZVec3::Dot(Sub(corner, P), n));
      ResolvePointContact(P, target, w);
    }
    // Also reached for surfaces a coin passes through, so water still counts as a contact for the
    // sound and the message.
    RecordContact(hit);
  }
}

// Moves the particles so that the point lands on target, then corrects their velocities. Each
// particle takes a share w / sumSq, so the weighted sum moves the point by exactly l. At the
// centre every share is 0.25 / 0.25 = 1 and the whole body shifts; away from it the shares differ
// and the body turns as well.
void CRigidBody::ResolvePointContact(const ZVec3& P, const ZVec3& target, const PointWeight& w) {
  if (!(w.sumSq > 0.0f)) return;
  const ZVec3 l = Sub(target, P);
  for (int i = 0; i < 4; ++i) {
    ZParticle& p = m_Particles.GetParticle(i + 1);
    ZVec3::AddScaledTo(p.ok_x, l, w.w[i] / w.sumSq);
  }
  ZVec3 n = l;
  if (ZVec3::Normalize(n) == 0.0f) return;
  auto pointVelocity = [&] {
    ZVec3 V{0, 0, 0};
    for (int i = 0; i < 4; ++i) ZVec3::AddScaledTo(V, m_Particles.GetV(i + 1), w.w[i]);
    return V;
  };
  ZVec3 V = pointVelocity();
  const float vn = ZVec3::Dot(V, n);
  if (vn >= 0.0f) return;  // already moving away: no bounce either way
  // Takes away just the speed into the surface, so the point neither sinks further nor bounces.
  for (int i = 0; i < 4; ++i) ZVec3::AddScaledTo(m_Particles.GetParticle(i + 1).v, n, -vn * w.w[i] / w.sumSq);
  V = pointVelocity();
  const float speed = ZVec3::Length(V);
  if (speed == 0.0f) return;
  // Friction: the point's remaining speed is halved.
  for (int i = 0; i < 4; ++i)
    ZVec3::AddScaledTo(m_Particles.GetParticle(i + 1).v, V, -0.5f * w.w[i] / w.sumSq);
}

// Guards the centre, which the point casts do not follow between frames. m_vTrackedCentre is the
// last centre reached with a clear line; as long as the line to the new centre is free it moves
// on, otherwise the particles are shifted back until their mean lies on it again.
void CRigidBody::GuardTunnelling(ZCollisionQuery& query) {
  ZVec3 c{0, 0, 0};
  for (int i = 1; i <= 4; ++i) ZVec3::AddScaledTo(c, m_Particles.GetOkX(i), 0.25f);
  ZCollisionHit hit;
  if (!CastFromCentre(query, m_vTrackedCentre, c, hit)) {
    m_vTrackedCentre = c;
    return;
  }
  if (!PassesThrough(hit)) {
    const ZVec3 back = Sub(m_vTrackedCentre, c);
    for (int i = 1; i <= 4; ++i) ZVec3::AddTo(m_Particles.GetParticle(i).ok_x, back);
  }
  RecordContact(hit);
}

// Each contact overwrites the one before, so after a step the fields hold the last contact found,
// and that is the one OnFrameUpdate reports.
void CRigidBody::RecordContact(const ZCollisionHit& hit) {
  m_pContact = hit.record;
  m_nContactSurface = hit.surface;
  PlayImpactSound();
}

void CRigidBody::PlayImpactSound() {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!engine || !m_pContact) return;
  const EngineTicks now = Now();
  // Two limits apply: a budget that Wake refills, and a pause since the last contact. Within one
  // frame the time does not advance, so further contacts of the same frame stay silent.
  if (m_nSoundsLeft > 0 && now - m_LastSoundTime > kImpactSoundTicks) {
    std::int32_t surfaceSound = 0;
    const std::int32_t surface = m_nContactSurface != 0 ? m_nContactSurface : 1;
    if (m_SoundMaterial != 0 && GetRigidBodyHooks().GetSurfaceSoundMaterial(surface, surfaceSound)) {
      const std::int32_t sound = engine->MapSound(m_SoundMaterial, surfaceSound);
      // A pair of materials without a sound costs nothing from the budget.
      if (sound != 0) {
        // The sound plays in the contact's room, at the body.
        ZGEOM* geom = GetOwnerGeom();
        ZGEOM* room = m_pContact->GetLightRoom();
        if (!room) room = geom;
        ZVec3 at;
        geom->GetWorldPosition(at);
        // The position is converted because the sound is played by the room, in the room's own
        // space.
        room->GetBaseGeom()->WorldToLocalPoint(at);
        ZMat3 identity;
        ZMat3::SetIdentity(identity);
        // The first sound after a wake tells the hearing of an impact, unless the body is quiet.
        const bool first = m_nSoundsLeft == kImpactSoundsPerWake && (m_Flags & kSendImpactEvents) && !m_bNoEventFlag;
        room->PlaySound(&identity, at, sound, first ? kImpactEventFlag : 0, geom->GetBaseGeom()->GetRef(), 0);
        --m_nSoundsLeft;
      }
    }
  }
  // Stamped on every contact, audible or not, so a body that slides or rests against something
  // stays silent until its contacts have paused for longer than kImpactSoundTicks.
  m_LastSoundTime = now;
}

// Runs one frame: step, judge whether the body has come to rest, then tell both geoms of the
// contact. Messages go last because their receivers may end the body.
void CRigidBody::OnFrameUpdate() {
  const float frameTime = m_Clock.Step(Now());
  if (!(IsReady() && IsAwake())) {
    Deactivate(false);
    return;
  }
  UpdateElevator();
  if (m_nPoints == 0) return;
  const float measure = frameTime > 0.0f ? StepBody(std::min(frameTime, kMaxStep)) : 0.0f;
  // A running sum that loses 7.5 % a frame. A steady measure m settles at m / 0.075, so a measure
  // of 30 hovers right at the starting threshold of 400.
  m_fMotionAverage = m_fMotionAverage * 0.925f + measure;
  float energy = 0.0f;
  for (int i = 1; i <= 4; ++i) energy += ZVec3::LengthSq(m_Particles.GetV(i)) * m_Particles.GetParticle(i).mass;
  // Equals half the average of mass times squared speed: four particles of mass 1 at speed 4 give
  // 64 x 0.125 = 8.
  energy *= 0.125f;
  if (std::fabs(m_fLastEnergy - energy) < 0.05f && energy < 2.0f) {
    // Second way to rest: low energy that hardly changes for 17 frames in a row. One livelier
    // frame starts the count anew.
    if (++m_nStillCount > 16) m_Flags = std::uint8_t(m_Flags & ~kAwake);
  } else {
    m_nStillCount = 0;
  }
  m_fLastEnergy = energy;
  ZGEOM* geom = GetOwnerGeom();
  // Taken while the body surely exists; once the first message has been handled, members may no
  // longer be read before this handle is checked.
  const ZEVENTREF self = GetRef();
  ZBaseGeom* contact = m_pContact;
  if (!(IsReady() && IsAwake()) || m_fMotionAverage < m_fSleepThreshold) Deactivate(false);
  // Raises the threshold by about 4 % per second awake (1.002 to the power 20 is 1.041), so a body
  // that keeps trembling falls asleep sooner or later. It uses the full frame time, not the capped
  // step.
  m_fSleepThreshold *= std::pow(1.002f, 20.0f * frameTime);
  if (!contact || !contact->GetGeom()) return;
  // The touched geom hears of the impact first, then the body's own geom.
  ZLineTest test;
  // The line record carries other things than its field names say: start holds the mean particle
  // velocity, segment the body's movement in this step, and fraction the energy. Receivers of
  // "Collision" have to read it that way.
  test.start = ZVec3{0, 0, 0};
  for (int i = 1; i <= 4; ++i) ZVec3::AddScaledTo(test.start, m_Particles.GetV(i), 0.25f);
  test.segment = Sub(m_vPosition, m_vPreviousPosition);
  test.hitPoint = m_vPosition;
  test.fraction = energy;
  test.result[0] = std::uint32_t(m_nContactSurface);
  test.hitGeom = contact->GetRef();
  ZMessagePayload<ZLineTest> payload(test);
  const std::uint16_t collision = Msg("Collision");
  contact->GetGeom()->HandleMessage(collision, payload.Handle(), geom);
  // The touched geom may have ended this body (a shatter removing it): check the handle.
  if (GetEventFromRef(self) != this) return;
  geom->HandleMessage(collision, payload.Handle(), geom);
}

// --- Impulses

void CRigidBody::ApplyPointImpulse(const ZVec3& point, const ZVec3& impulse) {
  if (!IsReady() || !ZVec3::IsFinite(point) || !ZVec3::IsFinite(impulse)) return;
  const ZVec3& p1 = m_Particles.GetOkX(1);
  const ZVec3 rows[3] = {Sub(m_Particles.GetOkX(2), p1), Sub(m_Particles.GetOkX(3), p1), Sub(m_Particles.GetOkX(4), p1)};
  ZVec3 b;
  if (!Solve3x3(rows, Sub(point, p1), b)) return;
  const float w[4] = {1.0f - b.x - b.y - b.z, b.x, b.y, b.z};
  for (int i = 0; i < 4; ++i) {
    ZParticle& p = m_Particles.GetParticle(i + 1);
    ZVec3::AddScaledTo(p.v, impulse, w[i]);
    // oldx moves the opposite way, so the gap to ok_x grows by the same amount as v and the push
    // outlives the next time v is rebuilt from positions.
    ZVec3::AddScaledTo(p.oldx, impulse, -w[i]);
  }
}

// Sets the velocity by working out where each particle would have been under the first transform.
// With equal rotations, p1 = (0, 10, 0) and p2 = (0, 8, 0), every oldx lies 2 above its particle,
// which means a fall of 2.
void CRigidBody::SetVelocityFromTransforms(const ZMat3& r1, const ZMat3& r2, const ZVec3& p1, const ZVec3& p2) {
  if (!IsReady() || !IsFinite(r1) || !IsFinite(r2) || !ZVec3::IsFinite(p1) || !ZVec3::IsFinite(p2)) return;
  const ZVec3 shift = Sub(p1, p2);
  for (int i = 1; i <= 4; ++i) {
    // R1 · R2⁻¹ applied to the particle's offset from the tracked centre.
    ZVec3 local, turned;
    ZMat3::InvRotateVec(local, Sub(m_Particles.GetOkX(i), m_vTrackedCentre), r2);
    ZMat3::RotateVec(turned, local, r1);
    ZVec3 old;
    ZVec3::Add(old, turned, m_vTrackedCentre);
    ZVec3::AddTo(old, shift);
    m_Particles.SetOldX(i, old);
  }
}

// Handles each message after checking its payload; missing or non-finite data is ignored. Frozen
// bodies ignore projectiles and explosions only, so "Activate" and "SetVelocity" still wake them.
// The return value is 0 in every case.
int CRigidBody::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0) return 0;
  ZGEOM* geom = GetOwnerGeom();
  if (message == Msg("ProjectileHit")) {
    const auto* hit = ZMessagePayload<ZProjectileHitInfo>::Resolve(data);
    if (!hit || IsFrozen()) return 0;
    ZVec3 direction = hit->test.segment;
    if (!ZVec3::IsFinite(direction) || ZVec3::Normalize(direction) == 0.0f) return 0;
    // Gives every hit the same strength whatever the length of its segment; at a 60th of a second
    // it is 50 x 128 / 60, about 106.7.
    ZVec3::Scale(direction, 50.0f * EngineFrameSeconds() * 128.0f);
    if (!IsReady()) return 0;
    ApplyPointImpulse(hit->test.hitPoint, direction);
    Wake();
  } else if (message == Msg("ExplodeBomb") || message == Msg("IKBomb_Explode")) {
    const auto* bomb = ZMessagePayload<ZRigidBodyExplosion>::Resolve(data);
    if (!bomb || IsFrozen() || !ZVec3::IsFinite(bomb->position) || !std::isfinite(bomb->strength)) return 0;
    ZVec3 origin;
    geom->GetWorldPosition(origin);
    // A squared distance: explosions more than 500 units from the geom's position have no effect.
    if (ZVec3::DistanceSq(origin, bomb->position) > 250000.0f) return 0;
    if (!IsReady()) return 0;
    m_Particles.ApplyRadialImpulse(bomb->position, 5.0f * bomb->strength);
    Wake();
  } else if (message == Msg("Activate")) {
    // Starts the body at rest from the geom's present place, so particles left over from an
    // earlier flight do not pull it back.
    RebuildAtGeom();
    Wake();
  } else if (message == Msg("SetPosition")) {
    const auto* at = ZMessagePayload<ZVec3>::Resolve(data);
    if (!at || !ZVec3::IsFinite(*at) || !IsReady()) return 0;
    m_vTrackedCentre = *at;
    BuildBody();
  } else if (message == Msg("SetVelocity")) {
    const auto* v = ZMessagePayload<ZDropVelocityRecord>::Resolve(data);
    if (!v || !IsReady()) return 0;
    if (!IsFinite(v->rotation) || !IsFinite(v->rotationCopy) || !ZVec3::IsFinite(v->position) ||
        !ZVec3::IsFinite(v->fallen))
      return 0;
    SetVelocityFromTransforms(v->rotation, v->rotationCopy, v->position, v->fallen);
    Wake();
  } else if (message == Msg("SetMaterial")) {
    if (const auto* material = ZMessagePayload<std::int32_t>::Resolve(data)) m_SoundMaterial = *material;
  } else if (message == Msg("SendImpactEvent")) {
    const auto* on = ZMessagePayload<std::uint8_t>::Resolve(data);
    if (on) m_Flags = std::uint8_t(*on ? (m_Flags | kSendImpactEvents) : (m_Flags & ~kSendImpactEvents));
  } else if (message == Msg("Freeze")) {
    m_Flags |= kFrozen;
  } else if (message == Msg("Thaw")) {
    m_Flags = std::uint8_t(m_Flags & ~kFrozen);
    // The geom may have been moved while frozen, so the particles are placed at it again; the body
    // is not woken here.
    RebuildAtGeom();
  } else if (message == Msg("Remove")) {
    // Removes the body even without kRemoveWhenAsleep: it is stopped and its pool slot goes back.
    Deactivate(true);
  }
  return 0;
}

}  // namespace vq
