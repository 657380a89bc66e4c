/*
 * Simulates hanging sheets as particles joined by constraints and writes the result to render
 * meshes. Scene values bind a prim's data block, and set-up marks particles inside pin boxes as
 * pinned. Instances can share one block, each owning a numbered row with its current and old
 * positions. Simulate claims a free row and settles it, then on later calls loads it into the
 * scratch m_Row, runs fixed-length steps and stores it back. A step integrates, adds wind, solves
 * constraints and then collides, in the cloth's local space. UpdateRenderMeshes reads the stored
 * row, so it shows the last result that stayed in range.
 */
#include "engine/varev/cloth/ZCloth.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/varev/cloth/ZClothNoise.h"
#include "engine/varev/cloth/ZTie.h"
#include "engine/varev/particle/ZPhysicsMath.h"

namespace vq {

namespace {

// Both limits are squares, because Step compares them with LengthSq and takes a root only when it
// has to normalise.
constexpr float kSnapDistanceSq = 10000.0f;  // 100 units
constexpr float kFullMotionSq = 225.0f;      // 15 units
// A particle this far or further below a collider's row1 plane is left alone by CollideBoxes, so a
// collider high above the sheet does not pull it up.
constexpr float kMaxBoxDepth = 500.0f;
constexpr int kWorldColliders = 4;
constexpr std::uint32_t kWorldFilter = 2;

// Answers 0 when there are no scene services. OnMessage turns message 0 away first, so that this 0
// can never match a message.
std::uint16_t MessageId(const char* name) {
  ZSceneServices* services = FindSceneServices();
  return services ? services->RegisterMessageName(name) : 0;
}

// Without the system interface the answer is a fixed 0.5, which ApplyWind turns into a steady gust
// factor of 0.75.
float RandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f; }

// A wind the step stays in range with (NaN fails the comparisons).
bool WindFits(const ZVec3& w) {
  return std::fabs(w.x) <= ZCloth::kMaxWind && std::fabs(w.y) <= ZCloth::kMaxWind && std::fabs(w.z) <= ZCloth::kMaxWind;
}

// Scene time counts 1024 ticks a second, so 0.5 s gives 512. BindRow compares whole ticks because
// times that went through float seconds may differ in their last bits.
std::int64_t Ticks(float seconds) { return std::llround(double(seconds) * 1024.0); }

ZPrimControlBase* PrimControl() { return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr; }

}  // namespace

// Scene time in seconds, or 0 without scene services. The division by 1024 is what Ticks undoes.
float ClothSceneSeconds() {
  ZSceneServices* services = FindSceneServices();
  return services ? float(services->GetGameTime()) / 1024.0f : 0.0f;
}

float ClothFrameSeconds() { return g_pSys ? float(g_pSys->FrameTime()) / 1024.0f : 0.0f; }

// The block is not touched here: at a scene's end the prim data may already be gone. A row whose
// owner reference no longer resolves is free (BindRow).
ZCloth::~ZCloth() = default;

bool ZCloth::IsTie() const { return IsKindOf<ZTie>(); }

// --- scene values

static constexpr ZSceneValue kZClothValueRows[] = {
    {"Iterations", ZSceneValueType::kInt},     {"Rows", ZSceneValueType::kInt},
    {"CollisionMode", ZSceneValueType::kInt},  {"WindMode", ZSceneValueType::kInt},
    {"Wind", ZSceneValueType::kVec3},          {"Elasticity", ZSceneValueType::kFloat},
    {"GravityScale", ZSceneValueType::kFloat}, {"Damping", ZSceneValueType::kFloat},
    {"PinGeoms", ZSceneValueType::kGeoms},     {"Colliders", ZSceneValueType::kGeoms},
    {"ClothPrim", ZSceneValueType::kInt},
};
// The vector and geom list rows arrive through SetSceneArray and the others through
// SetSceneProperty. A name changed here must change in the matching sceneprop::Is test too, or its
// value is no longer taken.
const ZSceneValues ZCloth::s_SceneValues{kZClothValueRows, std::size(kZClothValueRows)};

// True means the key was dealt with, even when its value was logged and refused, in which case the
// member keeps what it had. False means the key is not one of these or the item could not be read
// as the needed type.
bool ZCloth::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  const std::int32_t k = v.key;
  const char* name = m_pBaseGeom->GetDisplayName();
  std::int32_t i = 0;
  const bool elasticity = sceneprop::Is(stream, k, "Elasticity"), gravity = sceneprop::Is(stream, k, "GravityScale");
  if (elasticity || gravity || sceneprop::Is(stream, k, "Damping")) {
    float f = 0.0f;
    if (!sceneprop::AsFloat(v, f)) return false;
    // Elasticity and damping are clamped to 0..1 at set-up; a NaN would pass the clamp.
    if (!std::isfinite(f) || (gravity && !(std::fabs(f) <= kMaxGravityScale))) {
      Log("Cloth \"%s\": %s %g is refused", name, elasticity ? "elasticity" : gravity ? "gravity scale" : "damping",
          double(f));
      return true;
    }
    (elasticity ? m_fStiffness : gravity ? m_fGravityScale : m_fDamping) = f;
    return true;
  }
  if (sceneprop::Is(stream, k, "Iterations")) {
    if (!sceneprop::AsInt(v, i)) return false;
    if (i < 0 || std::uint32_t(i) > kMaxIterations) {
      Log("Cloth \"%s\": %d constraint rounds asked for (at most %u); the value is refused", name, i,
          kMaxIterations);
      return true;
    }
    m_nIterations = std::uint32_t(i);
    return true;
  }
  if (sceneprop::Is(stream, k, "Rows")) {
    if (!sceneprop::AsInt(v, i)) return false;
    if (i < 0 || std::uint32_t(i) > ZClothData::kMaxRows) {
      Log("Cloth \"%s\": %d rows asked for (at most %u); the value is refused", name, i,
          ZClothData::kMaxRows);
      return true;
    }
    m_nRows = std::uint32_t(i);
    return true;
  }
  if (sceneprop::Is(stream, k, "CollisionMode")) {
    if (!sceneprop::AsInt(v, i)) return false;
    if (i < 0 || i > 2) {
      Log("Cloth \"%s\": collision mode %d is unknown; the value is refused", name, i);
      return true;
    }
    m_CollisionMode = std::uint32_t(i);
    return true;
  }
  if (sceneprop::Is(stream, k, "WindMode")) {
    if (!sceneprop::AsInt(v, i)) return false;
    if (i < 0 || i > 3) {
      Log("Cloth \"%s\": wind mode %d is unknown; the value is refused", name, i);
      return true;
    }
    m_WindMode = std::uint32_t(i);
    return true;
  }
  if (sceneprop::Is(stream, k, "ClothPrim")) {
    if (!sceneprop::AsInt(v, i)) return false;
    // Binds the block at once, with whatever row count has been read so far. OnInitStage0 binds
    // again if "Rows" comes later with another number.
    SetClothPrim(std::uint32_t(i));
    return true;
  }
  return false;
}

bool ZCloth::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                           const std::vector<ZPackedItem>& elements) {
  const char* name = m_pBaseGeom->GetDisplayName();
  if (sceneprop::Is(stream, key, "Wind")) {
    ZVec3 wind;
    if (!sceneprop::AsVec3(elements, wind)) return false;
    if (!WindFits(wind)) {
      Log("Cloth \"%s\": a wind of %g,%g,%g is refused (at most %g an axis)", name, double(wind.x), double(wind.y),
          double(wind.z), double(kMaxWind));
      return true;
    }
    m_vWind = wind;
    return true;
  }
  const bool pins = sceneprop::Is(stream, key, "PinGeoms");
  if (!pins && !sceneprop::Is(stream, key, "Colliders")) return false;
  const std::size_t limit = pins ? kMaxPinGeoms : kMaxColliders;
  // A list that is too long is refused whole and the earlier one stays, whereas SetColliders cuts
  // off silently when the children of a group go over the limit.
  if (elements.size() > limit) {
    Log("Cloth \"%s\": %zu %s listed (at most %zu); the list is refused", name, elements.size(),
        pins ? "pin geoms" : "colliders", limit);
    return true;
  }
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, name)) return false;
  std::vector<ZGEOMREF> list(refs.begin(), refs.end());
  if (pins)
    SetPinGeoms(list);
  else
    SetColliders(list);
  return true;
}

// --- set-up

void ZCloth::PostLoad() {
  // Zero would mean no solver rounds and no rows to claim, so both counts are at least 1 from here
  // on.
  if (m_nIterations == 0) m_nIterations = 1;
  if (m_nRows == 0) m_nRows = 1;
}

// Gives all three axes the largest extent, and a radius that reaches the cube's corner plus one
// unit. A size of 3,2,1 becomes 3,3,3 with radius sqrt(27) + 1, about 6.2. Step and
// CollideWithGeom use that radius as their search range.
void ZCloth::UpdateBounds() {
  m_pBaseGeom->UpdateBoundsFromPrim(true);
  const ZVec3& size = m_pBaseGeom->GetSize();
  const float m = std::max(size.x, std::max(size.y, size.z));
  const ZVec3 cube{m, m, m};
  m_pBaseGeom->SetSize(cube);
  m_pBaseGeom->SetRadius(ZVec3::Length(cube) + 1.0f);
}

// PostLoad has to run before the row check, since it may raise m_nRows from 0 to 1, and the block
// has to be bound for the final row count before InitCloth writes masses and weights into it.
void ZCloth::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  PostLoad();
  // The block was checked for the rows known when the prim came; a row count read after it
  // is checked now.
  if (m_Data.IsBound() && m_Data.RowCount() != m_nRows) SetClothData(m_Data.Block(), m_Data.Size());
  InitCloth(true);
}

bool ZCloth::SetClothPrim(std::uint32_t prim) {
  // Prim 0 leaves the present binding alone, while a prim without a block drops it.
  if (prim == 0) return false;
  ZPrimControlBase* prims = PrimControl();
  std::uint32_t size = 0;
  std::uint8_t* block = prims ? prims->GetPrimData(prim, size) : nullptr;
  if (!block) {
    Log("Cloth \"%s\": prim %u has no cloth block; the cloth does not move", m_pBaseGeom->GetDisplayName(),
        prim);
    m_Data = ZClothData{};
    return false;
  }
  return SetClothData(block, size);
}

bool ZCloth::SetClothData(std::uint8_t* block, std::uint32_t size) {
  std::string error;
  // A row number only has meaning in the block it was claimed in, so it is forgotten before the
  // new block is bound, whether or not that succeeds.
  m_nBoundRow = kNoRow;
  if (!m_Data.Bind(block, size, std::max<std::uint32_t>(m_nRows, 1), error)) {
    Log("Cloth \"%s\": %s; the cloth does not move", m_pBaseGeom->GetDisplayName(), error.c_str());
    return false;
  }
  return true;
}

// A reference that does not resolve is kept as 0, so the list keeps its length and order.
// InitCloth skips such entries.
void ZCloth::SetPinGeoms(const std::vector<ZGEOMREF>& refs) {
  m_PinGeoms.clear();
  for (ZGEOMREF ref : refs) m_PinGeoms.push_back(GetGeomFromRef(ref) ? ref : 0);
}

// Takes standard objects only. A group is replaced by its direct children, and groups inside it
// are not opened. Unresolved references are dropped, and the list stops growing at kMaxColliders.
void ZCloth::SetColliders(const std::vector<ZGEOMREF>& refs) {
  m_Colliders.clear();
  for (ZGEOMREF ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (geom->IsKindOf<ZGROUP>()) {
      for (ZBaseGeom* child = static_cast<ZGROUP*>(geom)->GetFirstChild(); child;
           child = child->GetNextSibling()) {
        ZGEOM* g = child->GetGeom();
        if (g && g->IsKindOf<ZSTDOBJ>() && m_Colliders.size() < kMaxColliders)
          m_Colliders.push_back(child->GetRef());
      }
    } else if (geom->IsKindOf<ZSTDOBJ>() && m_Colliders.size() < kMaxColliders) {
      m_Colliders.push_back(ref);
    }
  }
  // m_Boxes runs parallel to m_Colliders, entry for entry, so both change size together.
  m_Boxes.assign(m_Colliders.size(), ZClothBox{});
}

// Prepares the shared block, gives up the row and resets the step state. A full call also converts
// the scene values and looks up the player. It must run once per loaded elasticity, because the
// conversion is its own inverse and a second run would turn stiffness back into elasticity.
void ZCloth::InitCloth(bool full) {
  m_vLastAnchor = ZVec3{0, 0, 0};
  m_bAnchorSet = false;
  const std::uint32_t n = m_Data.IsBound() ? m_Data.ParticleCount() : 0;
  // The block's masses, rest positions and weights belong to all cloths bound to it. Once a
  // particle has been pinned the state becomes kPinned, and InitCloth leaves the block alone while
  // it stays so.
  if (m_Data.IsBound() && m_Data.State() == ZClothData::kBound) {
    ZMat3 rotation;
    ZVec3 position;
    m_pBaseGeom->GetWorldTransform(rotation, position);
    bool pinned = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      m_Data.SetMass(i, 1.0f);
      m_Data.SetInvMass(i, 1.0f);
      ZVec3 world;
      ZMat3::RotateVec(world, m_Data.Rest(i), rotation);
      ZVec3::AddTo(world, position);
      for (ZGEOMREF ref : m_PinGeoms) {
        ZGEOM* pin = GetGeomFromRef(ref);
        if (!pin) continue;
        // The particle goes from cloth space to world space, then into the pin's space and
        // relative to its centre for the box test. One pin box around it is enough to pin it.
        ZVec3 local = world;
        pin->m_pBaseGeom->WorldToLocalPoint(local);
        ZVec3::SubFrom(local, pin->m_pBaseGeom->GetCenter());
        if (pin->IsInsideBox(local)) {
          m_Data.SetMass(i, ZClothData::kPinnedMass);
          m_Data.SetInvMass(i, 0.0f);
          pinned = true;
        }
      }
    }
    // A little disorder keeps a flat sheet from hanging in a perfect plane.
    for (std::uint32_t i = 0; i < n; ++i) {
      // The shift is 0.1 unit long in a random direction. It comes after the pin test, so that the
      // choice of pinned particles does not depend on chance.
      ZVec3 jitter;
      ZVec3::SetRandomUnit(jitter);
      ZVec3 rest = m_Data.Rest(i);
      ZVec3::AddScaledTo(rest, jitter, 0.1f);
      m_Data.SetRest(i, rest);
    }
    for (std::uint32_t c = 0; c < m_Data.ConstraintCount(); ++c) {
      const ZClothConstraint k = m_Data.Constraint(c);
      const float mb = m_Data.Mass(k.b);
      // The weight is b's share of the two masses, so it needs the final masses from above. Two
      // free particles give 1 / (1 + 1) = 0.5, and a heavier b moves it towards 1.
      m_Data.SetConstraintWeight(c, mb / (mb + m_Data.Mass(k.a)));
    }
    if (pinned) m_Data.SetState(ZClothData::kPinned);
  }
  // Giving the row back makes the next due step claim one again, and that settles the sheet from
  // the rest positions and pins as they are now.
  if (m_Data.IsBound() && m_nBoundRow != kNoRow) m_Data.SetRowOwner(m_nBoundRow, 0);
  m_nBoundRow = kNoRow;
  m_PrimWord = m_pBaseGeom->m_RenderPrim;
  if (full) {
    // The scene gives elasticity but the solver takes stiffness: 0.25 becomes 0.75. OnMessage does
    // the same conversion for "ChangeElasticity".
    m_fStiffness = 1.0f - std::clamp(m_fStiffness, 0.0f, 1.0f);
    m_fDamping = std::clamp(m_fDamping, 0.0f, 1.0f);
    m_Player = m_PlayerGroup = 0;
    IGamePlayer* player = g_pGameData ? g_pGameData->GetPlayer(0) : nullptr;
    auto* geom = dynamic_cast<ZGEOM*>(player);
    if (geom) {
      ZGROUP* parent = geom->m_pBaseGeom->GetParentGroup();
      if (geom->IsKindOf<ZSTDOBJ>() && parent && parent->IsKindOf<ZGROUP>()) {
        m_Player = geom->m_pBaseGeom->GetRef();
        m_PlayerGroup = parent->m_pBaseGeom->GetRef();
      } else {
        Log("Cloth \"%s\": the player is not a standard object in a group; the cloth does not collide with "
            "it",
            m_pBaseGeom->GetDisplayName());
      }
    }
  }
  m_Boxes.assign(m_Colliders.size(), ZClothBox{});
  m_fAccumulator = 0.0f;
}

// --- messages

int ZCloth::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == MessageId("ChangeWindSpeed")) {
    const ZVec3* wind = ZMessagePayload<ZVec3>::Resolve(data);
    if (wind && WindFits(*wind)) m_vWind = *wind;
  } else if (message == MessageId("ChangeElasticity")) {
    const float* e = ZMessagePayload<float>::Resolve(data);
    if (e && std::isfinite(*e)) m_fStiffness = 1.0f - std::clamp(*e, 0.0f, 1.0f);
  }
  return 0;
}

// --- simulation

std::vector<ZVec3> ZCloth::GetPositions() const {
  // Empty while the cloth has no block or no row. The old positions are loaded only because
  // LoadRow fills both arrays.
  std::vector<ZVec3> out;
  if (!m_Data.IsBound() || m_nBoundRow == kNoRow) return out;
  out.resize(m_Data.ParticleCount());
  std::vector<ZVec3> old(out.size());
  m_Data.LoadRow(m_nBoundRow, out.data(), old.data());
  return out;
}

void ZCloth::LoadShared() { m_Row.LoadShared(m_Data); }

void ZCloth::Simulate(const ZMat3& rotation, const ZVec3& position) {
  if (!m_Data.IsBound() || m_Data.ParticleCount() == 0 || m_bAsleep) return;
  const float frame = ClothFrameSeconds();
  if (!(frame > 0.0f)) return;
  const float now = ClothSceneSeconds();
  // A second call at the same scene time does nothing, so one frame's duration is not added to the
  // accumulator twice.
  if (m_nBoundRow != kNoRow && std::fabs(m_Data.RowTime(m_nBoundRow) - now) < 1e-6f) return;
  // Kept in members because Settle and ApplyWind have no transform parameters. They must be set
  // before BindRow, which settles the sheet with them.
  m_mWorldRotation = rotation;
  m_vWorldPosition = position;
  // After a long frame the time beyond kMaxBacklog is dropped, which bounds the number of steps
  // one call can run.
  m_fAccumulator = std::min(m_fAccumulator + frame, kMaxBacklog);
  bool loaded = false;
  while (m_fAccumulator >= kStep) {
    m_fAccumulator -= kStep;
    ZVec3 gravity;
    ZMat3::InvRotateVec(gravity, ZVec3{0.0f, -1.0f, 0.0f}, rotation);
    // Claiming a row takes the place of this call's steps, since BindRow leaves it settled and
    // stamped with the current time. With no row free, the cloth tries again when the next step is
    // due.
    if (m_nBoundRow == kNoRow) {
      BindRow(gravity, now, now - frame);
      return;
    }
    // The shared data and the row are copied once per call, and only if a step is due. Further
    // steps go on working on m_Row.
    if (!loaded) {
      LoadShared();
      m_Data.LoadRow(m_nBoundRow, m_Row.pos.data(), m_Row.old.data());
      loaded = true;
    }
    Step(rotation, position, gravity, now);
  }
  // A call that went out of range leaves the row as it was before it.
  if (loaded && KeepsInRange()) m_Data.StoreRow(m_nBoundRow, m_Row.pos.data(), m_Row.old.data());
}

bool ZCloth::KeepsInRange() {
  if (ClothPositionsInRange(m_Row)) return true;
  Log("Cloth \"%s\": its particles left the range numbers keep; it sleeps where it hung",
      m_pBaseGeom->GetDisplayName());
  // Simulate returns early while this is set, so the message is not repeated each frame.
  m_bAsleep = true;
  return false;
}

bool ZCloth::IsRowFree(std::uint32_t row) const {
  const ZGEOMREF owner = m_Data.RowOwner(row);
  if (owner == 0) return true;
  // An owner that was deleted, or that let the row go without the block hearing of it.
  ZGEOM* geom = GetGeomFromRef(owner);
  // A row counts as taken only if both sides agree: the block names the cloth, and that cloth
  // still says it is bound to this row.
  return !geom || !geom->IsKindOf<ZCloth>() || static_cast<ZCloth*>(geom)->GetBoundRow() != row;
}

bool ZCloth::BindRow(const ZVec3& gravity, float now, float previousFrame) {
  const std::int64_t previous = Ticks(previousFrame);
  // Rows last stamped before the previous frame are taken from their owners. At tick 1024 with a
  // 32-tick frame the previous frame is 992: a row stamped 992 stays, one stamped 960 is freed.
  // Setting the shared clock to now keeps other cloths from repeating the sweep in the same frame.
  if (Ticks(m_Data.SharedClock()) <= previous) {
    for (std::uint32_t r = 0; r < m_Data.RowCount(); ++r) {
      const ZGEOMREF owner = m_Data.RowOwner(r);
      if (owner == 0 || Ticks(m_Data.RowTime(r)) >= previous) continue;
      ZGEOM* geom = GetGeomFromRef(owner);
      // The owner is told only if it still holds this very row, as it may have moved to another
      // one since.
      if (geom && geom->IsKindOf<ZCloth>() && static_cast<ZCloth*>(geom)->GetBoundRow() == r)
        static_cast<ZCloth*>(geom)->LoseRow();
      m_Data.SetRowOwner(r, 0);
    }
    m_Data.SetSharedClock(now);
  }
  for (std::uint32_t r = 0; r < m_Data.RowCount(); ++r) {
    if (!IsRowFree(r)) continue;
    m_Data.SetRowOwner(r, m_pBaseGeom->GetRef());
    m_Data.SetRowTime(r, now);
    m_nBoundRow = r;
    LoadShared();
    Settle(gravity);
    // Out of range, the row hangs at rest.
    if (!KeepsInRange()) m_Row.ToRest();
    m_Data.StoreRow(r, m_Row.pos.data(), m_Row.old.data());
    return true;
  }
  return false;
}

// Runs the sheet from rest for a fixed number of steps, so that it first appears already hanging.
// It follows the order of Step but leaves out the cloth's own motion and the capsule collisions.
void ZCloth::Settle(const ZVec3& gravity) {
  m_Row.ToRest();
  for (int s = 0; s < kSettleSteps; ++s) {
    Integrate(gravity, nullptr, kSettleStep);
    ApplyWind(kSettleStep);
    for (std::uint32_t it = 0; it < m_nIterations; ++it) {
      SolveConstraints();
      SolveExtraConstraints(m_Row);
      ClothPinToRest(m_Row);
    }
    CollideBoxes(m_mWorldRotation, m_vWorldPosition);
    CopyDuplicates();
  }
}

void ZCloth::Step(const ZMat3& rotation, const ZVec3& position, const ZVec3& gravity, float now) {
  m_Data.SetRowTime(m_nBoundRow, now);
  ZVec3 anchor;
  ZMat3::RotateVec(anchor, m_pBaseGeom->GetCenter(), rotation);
  ZVec3::AddTo(anchor, position);
  // After InitCloth there is no earlier anchor, so the first step takes the current one and sees
  // no motion. Measured from the zero vector, it could pass for a jump.
  if (!m_bAnchorSet) m_vLastAnchor = anchor;
  m_bAnchorSet = true;
  ZVec3 motion;
  ZVec3::Sub(motion, anchor, m_vLastAnchor);
  ZMat3::InvRotateVec(motion, motion, rotation);
  // Later steps in the same Simulate call get the same transform and so see zero motion. The whole
  // frame's movement acts in the first step.
  m_vLastAnchor = anchor;
  const float d2 = ZVec3::LengthSq(motion);
  if (d2 > kSnapDistanceSq) {
    // A jump, not a motion: the sheet starts again from rest. A tie moved with its wearer.
    if (!IsTie()) m_Row.ToRest();
    motion = ZVec3{0, 0, 0};
  } else if (d2 > kFullMotionSq) {
    // The motion is never longer than 1 after this. It grows evenly up to 15 units, so 6 units
    // give 0.4, and from there to the jump limit it stays at 1.
    ZVec3::Scale(motion, 1.0f / std::sqrt(d2));
  } else {
    ZVec3::Scale(motion, 1.0f / 15.0f);
  }
  // In this mode the motion acts as wind instead of as an offset in Integrate. It overwrites
  // m_vWind at each step, so a wind from the scene or a message does not last.
  if (m_WindMode == kWindMotion) ZVec3::ScaleTo(m_vWind, motion, 0.125f);
  Integrate(gravity, m_WindMode == kWindMotion ? nullptr : &motion, kStep);
  ApplyWind(kStep);
  for (std::uint32_t it = 0; it < m_nIterations; ++it) {
    SolveConstraints();
    SolveExtraConstraints(m_Row);
    ClothPinToRest(m_Row);
  }
  // Collisions come after the solver rounds, so that no constraint of this step pulls a particle
  // back into a body.
  if (m_CollisionMode == kCollidePlayer) {
    CollideWithGeom(GetGeomFromRef(m_PlayerGroup), kCapsuleRadius, rotation, position);
  } else if (m_CollisionMode == kCollideWorld) {
    ZGEOMREF found[kWorldColliders];
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    const float r = m_pBaseGeom->GetRadius();
    const int count = GetCollisionWorld().FindObjectsInBox(found, kWorldColliders, 0, identity, anchor,
                                                           ZVec3{r, r, r}, kWorldFilter, false, true, true);
    for (int i = 0; i < count; ++i) {
      ZGEOM* geom = GetGeomFromRef(found[i]);
      if (geom && geom != this && geom->IsKindOf<ZSTDOBJ>())
        CollideWithGeom(geom, kCapsuleRadius, rotation, position);
    }
  }
  CollideBoxes(rotation, position);
  CopyDuplicates();
}

void ZCloth::Integrate(const ZVec3& direction, const ZVec3* offset, float dt) {
  ZVec3 d;
  // Direction is a unit vector, so m_fGravityScale works as an acceleration, and times dt squared
  // it is the displacement for one step.
  ZVec3::ScaleTo(d, direction, dt * dt * m_fGravityScale);
  if (offset) ZVec3::SubFrom(d, *offset);
  ClothIntegrate(m_Row, d, 1.0f - m_fDamping);
}

void ZCloth::ApplyWind(float dt) {
  if (m_WindMode == kWindNone) return;
  ZVec3 q;
  if (m_WindMode == kWindNoise) {
    ZVec3 at;
    ZVec3::ScaleTo(at, m_vWorldPosition, 0.0001f);
    // The factor is 4 pi, so a noise value of 0.5 turns the wind once around. The place is scaled
    // down first: 10000 world units are one unit of noise space.
    const float angle = std::fabs(ClothNoise(at)) * 12.566371f;
    // The wind's own direction turned about the vertical axis; its vertical part is kept.
    const float c = std::cos(angle), s = std::sin(angle);
    q = ZVec3{m_vWind.x * c + m_vWind.z * s, m_vWind.y, m_vWind.z * c - m_vWind.x * s};
    ZVec3::Scale(q, 0.25f);
  } else {
    const float u = RandomUnit();
    // Gusts lean towards full strength: a draw of 0 gives factor 1, 0.5 gives 0.75 and 1 gives 0.
    ZVec3::ScaleTo(q, m_vWind, (1.0f - u * u) * 50.0f * dt);
  }
  ZMat3::InvRotateVec(q, q, m_mWorldRotation);
  ClothPushAlongNormals(m_Row, q);
}

void ZCloth::SolveConstraints() { ClothSolveConstraints(m_Row, m_fStiffness); }

void ZCloth::CopyDuplicates() { ClothCopyDuplicates(m_Row); }

void ZCloth::CollideWithGeom(ZGEOM* geom, float radius, const ZMat3& rotation, const ZVec3& position) {
  if (!geom) return;
  ZMat3 geomRotation;
  ZVec3 geomPosition;
  geom->m_pBaseGeom->GetWorldTransform(geomRotation, geomPosition);
  // A cheap early test on the ground plane only. Height is ignored, so a geom far above or below
  // still goes on to the capsule test.
  const float reach = radius + m_pBaseGeom->GetRadius();
  const float dx = geomPosition.x - position.x, dz = geomPosition.z - position.z;
  if (reach * reach < dx * dx + dz * dz) return;
  ZVec3 local, up;
  ZVec3::Sub(local, geomPosition, position);
  ZMat3::InvRotateVec(local, local, rotation);
  ZMat3::InvRotateVec(up, geomRotation.row1, rotation);
  ZVec3 bottom, top;
  // The segment ends are pulled in by the radius, so the capsule with its round ends reaches from
  // 5 to 190 units above the geom's position along its own up axis, whatever the radius.
  ZVec3::AddScaled(bottom, local, up, radius + 5.0f);
  ZVec3::AddScaled(top, local, up, 190.0f - radius);
  if (CollideCapsule(bottom, top, radius) && !m_bPushed) {
    // Once a cloth: enough to show in a log that someone brushed past it.
    m_bPushed = true;
    Log("Cloth \"%s\": first pushed by \"%s\"", m_pBaseGeom->GetDisplayName(), geom->m_pBaseGeom->GetDisplayName());
  }
}

bool ZCloth::CollideCapsule(const ZVec3& bottom, const ZVec3& top, float radius) {
  bool pushed = false;
  for (ZVec3& p : m_Row.pos) {
    ZVec3 closest;
    ClosestPointOnSegment(closest, p, bottom, top);
    ZVec3 d;
    ZVec3::Sub(d, p, closest);
    const float distance = ZVec3::Length(d);
    if (distance > radius) continue;
    // A particle on the axis has no direction to leave by, and dividing by its distance would blow
    // up, so it goes out in a random one.
    if (distance < 1e-6f)
      RandomUnitVector(d);
    else
      ZVec3::Scale(d, 1.0f / distance);
    ZVec3::AddScaled(p, closest, d, radius);
    pushed = true;
  }
  return pushed;
}

void ZCloth::CollideBoxes(const ZMat3& rotation, const ZVec3& position) {
  if (m_Colliders.empty()) return;
  m_Boxes.resize(m_Colliders.size());
  for (std::size_t b = 0; b < m_Colliders.size(); ++b) {
    ZClothBox& box = m_Boxes[b];
    ZGEOM* geom = GetGeomFromRef(m_Colliders[b]);
    if (!geom) {
      // The footprint tests below use a strict less-than, which a zero half size cannot pass. The
      // entry stays, so that the boxes still line up with m_Colliders.
      box.halfSize = ZVec3{0, 0, 0};  // a collider that is gone reports nothing
      continue;
    }
    ZMat3 r;
    ZVec3 p;
    geom->m_pBaseGeom->GetWorldTransform(r, p);
    ZMat3::InvRotateVec(box.rotation.row0, r.row0, rotation);
    ZMat3::InvRotateVec(box.rotation.row1, r.row1, rotation);
    ZMat3::InvRotateVec(box.rotation.row2, r.row2, rotation);
    ZVec3::Sub(box.position, p, position);
    ZMat3::InvRotateVec(box.position, box.position, rotation);
    box.halfSize = geom->m_pBaseGeom->GetSize();
  }
  for (std::size_t i = 0; i < m_Row.pos.size(); ++i) {
    if (m_Row.invMass[i] == 0.0f) continue;
    ZVec3& p = m_Row.pos[i];
    const ZClothBox* best = nullptr;
    float bestH = 0.0f;
    for (const ZClothBox& box : m_Boxes) {
      ZVec3 d;
      ZVec3::Sub(d, p, box.position);
      if (!(std::fabs(ZVec3::Dot(d, box.rotation.row2)) < box.halfSize.x)) continue;
      if (!(std::fabs(ZVec3::Dot(d, box.rotation.row0)) < box.halfSize.z)) continue;
      const float h = ZVec3::Dot(d, box.rotation.row1);
      if (!(h < 0.0f) || !(-h < kMaxBoxDepth)) continue;
      // Among the boxes that qualify, the one needing the shortest lift wins. With h of -3 and -8
      // the first is taken and the particle rises 3 along that box's row1.
      if (!best || -h < -bestH) {
        best = &box;
        bestH = h;
      }
    }
    if (!best) continue;
    ZVec3::AddScaledTo(p, best->rotation.row1, -bestH);
    ZVec3 back;
    // The old position is drawn halfway to the new one, which halves the movement the pair stands
    // for. An old position 4 units away ends up 2 away.
    ZVec3::Sub(back, m_Row.old[i], p);
    ZVec3::AddScaled(m_Row.old[i], p, back, 0.5f);
  }
}

void ZCloth::UpdateRenderMeshes(ZPrimAccessMesh* const* meshes, int count) {
  // Without a row there is nothing to show, and the meshes keep what they held. The particle check
  // also makes taking the address of element 0 valid below.
  if (!m_Data.IsBound() || m_Data.ParticleCount() == 0 || count <= 0 || m_nBoundRow == kNoRow) return;
  const std::uint32_t n = m_Data.ParticleCount();
  std::vector<ZVec3> positions(n), previous(n), normals(n, ZVec3{0, 0, 0});
  m_Data.LoadRow(m_nBoundRow, positions.data(), previous.data());
  for (std::uint32_t t = 0; t < m_Data.TriangleCount(); ++t) {
    std::uint16_t c[3];
    m_Data.Triangle(t, c);
    ZVec3 e1, e2, n3;
    ZVec3::Sub(e1, positions[c[0]], positions[c[1]]);
    ZVec3::Sub(e2, positions[c[1]], positions[c[2]]);
    // The cross product is left at its full length, twice the triangle's area, so larger triangles
    // count for more in a vertex normal. Normalising waits until all triangles are added.
    ZVec3::Cross(n3, e1, e2);
    for (std::uint16_t i : c) ZVec3::AddTo(normals[i], n3);
  }
  for (ZVec3& v : normals) ZVec3::Normalize(v);
  for (int m = 0; m < count; ++m) {
    ZPrimAccessMesh* mesh = meshes[m];
    if (!mesh || !mesh->IsEditable()) continue;
    // A mesh with fewer vertices than the sheet takes the ones it has room for.
    const int written = std::min<int>(int(n), mesh->GetVertexCount());
    if (written <= 0) continue;
    mesh->Lock(ZPrimAccess::kLockWrite);
    // Passes the vectors as a plain float array, which relies on ZVec3 being three packed floats.
    // Vertex i of the mesh takes particle i.
    mesh->SetPositions(0, written, &positions[0].x);
    mesh->SetNormals(0, written, &normals[0].x);
    mesh->Unlock();
  }
}

}  // namespace vq
