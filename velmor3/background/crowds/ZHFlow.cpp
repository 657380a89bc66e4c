/*
 * Sets up a crowd from scene data, runs its frame and converts between world and grid space. Scene
 * values come first; OnInitStage0 then loads the grid they point to, and OnInitStage1 builds
 * states, scheduler, animation sets, persons and spatial hash on it. m_pGrid is the switch for all
 * of this: when it is null, stage 1 stops early and OnFrameUpdate does nothing. Persons change
 * state through ChangePersonState, which looks up the shared state objects in m_apStates.
 */
#include "velmor3/background/crowds/ZHFlow.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZHFlow(::vq::ZHFlow::kClassConstant,
                       ZGeomClassInfo("ZHFlow", sizeof(::vq::ZHFlow), "ZSTDOBJ", ::vq::ZHFlow::kClassConstant)
                           .WithSceneValues(::vq::ZHFlow::s_SceneValues),
                       &CreateGeomOfClass<::vq::ZHFlow>);

}  // namespace geomclass

ZGeomClassEntry& ZHFlow::StaticClassEntry() { return geomclass::ZHFlow; }

void LinkCrowdClasses() { ZHFlow::StaticClassEntry(); }

// Gives the flow an identity rotation until OnInitStage1 copies the real world transform.
ZHFlow::ZHFlow() { ZMat3::SetIdentity(m_Transform.rot); }

// The draw data hangs on a raw pointer, so no member destructor would free it.
ZHFlow::~ZHFlow() { FreeDrawData(); }

// --- Scene values

static constexpr ZSceneValue kHFlowValueRows[] = {
    {"m_fWidth", ZSceneValueType::kFloat},      {"m_fDepth", ZSceneValueType::kFloat},
    {"m_lGrid", ZSceneValueType::kInt},         {"m_Templates", ZSceneValueType::kGeoms},
    {"m_Spotlights", ZSceneValueType::kGeoms},  {"m_LineBoxes", ZSceneValueType::kGeoms},
    {"m_MovingBoxes", ZSceneValueType::kGeoms}, {"m_lPersonCount", ZSceneValueType::kInt},
};
const ZSceneValues ZHFlow::s_SceneValues{kHFlowValueRows, std::size(kHFlowValueRows)};

bool ZHFlow::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_fWidth")) return sceneprop::AsFloat(value, m_fWidth);
  if (sceneprop::Is(stream, value.key, "m_fDepth")) return sceneprop::AsFloat(value, m_fDepth);
  if (sceneprop::Is(stream, value.key, "m_lGrid")) {
    if (!sceneprop::AsInt(value, v)) return false;
    // A negative offset wraps to a huge one, -1 to 4294967295, which the size check in
    // OnInitStage0 then refuses.
    m_nGridOffset = std::uint32_t(v);
    // Offset 0 is a valid place for a grid, so a separate flag tells it from no grid at all.
    m_bGridSet = true;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lPersonCount")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_nPersonCount = std::uint32_t(v);
    return true;
  }
  return false;
}

// Geoms of a list into a table of at most kMaxBoxes (or templates); the rest is logged.
static int TakeRefs(const std::vector<std::uint32_t>& refs, ZGEOMREF* table, int capacity, const char* owner,
                    const char* what, bool (*accept)(ZGEOM*)) {
  // Refs that do not resolve or are not accepted are skipped without a log line and use up no
  // room. The order of the list is kept.
  int n = 0;
  for (std::uint32_t ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !accept(geom)) continue;
    // Tested only once a further geom has been accepted, so a list that fills the table exactly
    // logs nothing; with 16 places, the 17th accepted geom triggers the line.
    if (n == capacity) {
      Log("Crowd \"%s\": more than %d %s; the rest are left out", owner, capacity, what);
      break;
    }
    table[n++] = ref;
  }
  return n;
}

// Each list is read into refs first, so one that cannot be read returns false and leaves the
// stored table as it was.
bool ZHFlow::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  const char* owner = GetBaseGeom()->GetDisplayName();
  std::vector<std::uint32_t> refs;
  if (sceneprop::Is(stream, key, "m_Templates")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    m_nTemplates = TakeRefs(refs, m_arTemplates, kMaxTemplates, owner, "templates",
                            [](ZGEOM* g) -> bool { return IsGeomOfClassNamed(g, "ZHFlowLnkObj"); });
    // No null check is needed here, as TakeRefs has just resolved each of these refs.
    for (int i = 0; i < m_nTemplates; ++i) GetGeomFromRef(m_arTemplates[i])->SetHidden(true);
    return true;
  }
  if (sceneprop::Is(stream, key, "m_Spotlights")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    m_Spotlights.assign(refs.begin(), refs.end());
    // Does nothing in this class; it is the hook through which a derived crowd learns of its
    // spotlights.
    SetSpotlights(m_Spotlights);
    return true;
  }
  if (sceneprop::Is(stream, key, "m_LineBoxes")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    // A box named "...HFlowBox" marks the area in the editor; it places nobody.
    m_nLineBoxes = TakeRefs(refs, m_arLineBoxes, kMaxBoxes, owner, "line boxes", [](ZGEOM* g) -> bool {
      const char* name = g->GetName();
      return EndsWithNoCase(name && *name ? name : "<NONAME>", "HFlowBox") != 0;
    });
    return true;
  }
  if (sceneprop::Is(stream, key, "m_MovingBoxes")) {
    if (!sceneprop::AsGeomRefs(elements, refs, owner)) return false;
    m_nMovingBoxes = TakeRefs(refs, m_arMovingBoxes, kMaxBoxes, owner, "moving boxes", [](ZGEOM*) -> bool { return true; });
    return true;
  }
  return false;
}

// --- Life

void ZHFlow::UpdateBounds() {
  ZBaseGeom* record = GetBaseGeom();
  // Metres become units at 100 to one and are halved, hence 50. An area of 20 x 10 metres gives
  // half sizes (1000, 500, 100) and a radius of about 1123.5, the half diagonal plus 1.
  const ZVec3 half{m_fWidth * 50.0f, m_fDepth * 50.0f, 100.0f};
  record->SetCenter(ZVec3{0.0f, 0.0f, 100.0f});
  record->SetSize(half);
  record->SetRadius(std::sqrt(ZVec3::Dot(half, half)) + 1.0f);
}

void ZHFlow::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  m_pGrid.reset();
  if (!m_bGridSet) return;
  std::uint32_t size = 0;
  ZSceneServices* scene = FindSceneServices();
  const std::uint8_t* block = scene ? scene->GetSceneDataBlock(size) : nullptr;
  const char* name = GetBaseGeom()->GetDisplayName();
  // The offset must lie below the size, or the subtraction that gives Load its remaining length
  // would wrap.
  if (!block || m_nGridOffset >= size) {
    Log("Crowd \"%s\": the grid's offset %u lies outside the scene data (%u bytes); the crowd stays empty", name,
        m_nGridOffset, size);
    return;
  }
  auto grid = std::make_unique<ZHFlowGrid>();
  std::string error;
  if (!grid->Load(block + m_nGridOffset, size - m_nGridOffset, error)) {
    Log("Crowd \"%s\": the grid at offset %u is refused: %s; the crowd stays empty", name, m_nGridOffset,
        error.c_str());
    return;
  }
  m_nMemory += grid->ByteSize();
  // The grid is handed over only after it has loaded, so a refused one never becomes visible to
  // the rest of the class.
  m_pGrid = std::move(grid);
  if (scene) scene->SetLevelRef("rCrowd", m_SelfRef);
}

void ZHFlow::OnInitStage1() {
  // WorldToGrid works from this copy, not from the geom's current transform.
  GetBaseGeom()->GetWorldTransform(m_Transform.rot, m_Transform.pos);
  if (!m_pGrid) return;
  // WorldToGrid and CellsPerUnit divide by both sides of the area, so an empty one must not go on
  // with a grid.
  if (m_fWidth <= 0.0f || m_fDepth <= 0.0f) {
    Log("Crowd \"%s\": the area %g x %g metres is empty; the crowd stays empty", GetBaseGeom()->GetDisplayName(),
        double(m_fWidth), double(m_fDepth));
    m_pGrid.reset();
    return;
  }
  CreateStates();
  for (int i = 0; i < m_nTemplates; ++i) {
    if (ZGEOM* t = GetGeomFromRef(m_arTemplates[i])) t->SetHidden(true);
  }
  m_pScheduler = std::make_unique<ZHFlowScheduler>();
  m_nMemory += sizeof(ZHFlowScheduler);
  // Scales a unit value to a byte; without a system interface RandomUnit gives 0.5 and each entry
  // becomes 127.
  for (std::uint8_t& b : m_pScheduler->m_aRandom) b = std::uint8_t(RandomUnit() * 255.0f);
  EnableGeomUpdate(kEventFrameUpdate);
  LoadAnimationSets();
  CreatePersons();
  AllocateSpatialHash();
  Log("HFlow runtime memory used: anims %.2fKb crowd %.2f\n", double(GetAnimationSetBytes()) * 2.0 / 1024.0,
      double(m_nMemory) / 1024.0);
}

// The spatial hash is rebuilt last, after the scheduler, the moving boxes and the separation have
// moved people, so that it matches where they end the frame.
void ZHFlow::OnFrameUpdate() {
  if (!m_pGrid || !m_pScheduler) return;
  AdvanceAnimationSets();
  UpdatePlayerGridPosition();
  StepScheduler(FrameSeconds());
  PlaceMovingBoxes();
  SeparatePersons();
  RebuildSpatialHash();
}

void ZHFlow::UpdatePlayerGridPosition() {
  // Without a player that is a geom this stays the grid's corner, not the middle of the area.
  m_vPlayerGrid = ZVec3{0.0f, 0.0f, 0.0f};
  IGamePlayer* player = g_pGameData ? g_pGameData->GetPlayer(0) : nullptr;
  if (auto* geom = dynamic_cast<ZGEOM*>(player)) {
    ZVec3 world;
    geom->GetWorldPosition(world);
    WorldToGrid(world, m_vPlayerGrid);
  }
}

// --- States

void ZHFlow::SetState(int index, std::unique_ptr<ZStateBase> state) {
  VQ_ASSERT_MSG(index > 0 && index < kStates, "a crowd state index outside 1 .. 15");
  // The raw pointer is taken before the move below. A state replaced later stays in m_OwnedStates
  // until the flow dies, so old pointers to it remain valid.
  m_apStates[index] = state.get();
  m_nMemory += 8;
  m_OwnedStates.push_back(std::move(state));
}

void ZHFlow::CreateStates() {
  // Only empty slots are filled, so a derived crowd can install its own object first and keep it.
  // Dance and beer stand get none here, and ChangePersonState refuses them until someone installs
  // one.
  if (!m_apStates[kStateStand]) SetState(kStateStand, std::make_unique<ZStateStand>());
  if (!m_apStates[kStateWalk]) SetState(kStateWalk, std::make_unique<ZStateWalk>());
  if (!m_apStates[kStateDead]) SetState(kStateDead, std::make_unique<ZStateDead>());
  if (!m_apStates[kStatePanic]) SetState(kStatePanic, std::make_unique<ZStatePanic>());
  if (!m_apStates[kStateParade]) SetState(kStateParade, std::make_unique<ZStateParade>());
}

// Both refusals come before any change, so a false result leaves the state byte as it was. Leave
// runs while the byte still names the old state and Enter once it names the new one. A person in
// kStateNone has no current object, so it enters its first state without CanLeave or Leave.
bool ZHFlow::ChangePersonState(ZHFlowInstance& person, std::uint8_t state) {
  if (person.m_State == state) return true;
  ZStateBase* next = GetState(state);
  if (!next) return false;
  if (ZStateBase* current = GetState(person.m_State)) {
    if (!current->CanLeave(person, state)) return false;
    current->Leave(*this, person);
  }
  person.m_State = state;
  next->Enter(*this, person);
  return true;
}

// The result is dropped: a person whose state forbids leaving simply stays in it.
void ZHFlow::OnPersonTimer(ZHFlowInstance& person) { ChangePersonState(person, kStateWalk); }

// --- Grid space

void ZHFlow::WorldToGrid(const ZVec3& world, ZVec3& grid) const {
  ZVec3 local;
  // The origin must be taken off before the rotation is undone.
  ZVec3::Sub(local, world, m_Transform.pos);
  ZVec3::InvRotateByMat3(local, m_Transform.rot);
  const float w = float(m_pGrid ? m_pGrid->Width() : 0);
  const float h = float(m_pGrid ? m_pGrid->Height() : 0);
  // With 20 metres and 40 cells across, local x 500 gives (500 / 2000 + 0.5) * 40 = 30. Nothing is
  // clamped, so points outside the area land outside the grid. Local y becomes grid z, and local z
  // the height.
  grid.x = (local.x / (m_fWidth * 100.0f) + 0.5f) * w;
  grid.z = (local.y / (m_fDepth * 100.0f) + 0.5f) * h;
  grid.y = local.z;
}

// Undoes the scaling of WorldToGrid but stops at the local frame: for the same area, x 30 gives
// 2000 / 40 * 30 - 1000 = 500. Unlike WorldToGrid it needs a loaded grid.
void ZHFlow::GridToLocal(float x, float z, float height, ZVec3& local) const {
  const float w = float(m_pGrid->Width());
  const float h = float(m_pGrid->Height());
  local.x = m_fWidth * 100.0f / w * x - m_fWidth * 50.0f;
  local.y = m_fDepth * 100.0f / h * z - m_fDepth * 50.0f;
  local.z = height;
}

float ZHFlow::CellsPerUnit() const {
  if (!m_pGrid) return 0.0f;
  // For example, 40 cells over 2000 units and 30 over 1000 give 0.02 and 0.03, so 0.025. Where
  // cells are not square, this fits neither axis exactly.
  return (float(m_pGrid->Height()) / (m_fDepth * 100.0f) + float(m_pGrid->Width()) / (m_fWidth * 100.0f)) * 0.5f;
}

// --- System values

float ZHFlow::RandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f; }

float ZHFlow::FrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }

std::uint8_t ZHFlow::RandomByte(std::uint32_t personIndex) const {
  // The mask wraps the index into the 256 entries, so person 300 reads entry 44 and shares it with
  // person 44.
  return m_pScheduler ? m_pScheduler->m_aRandom[personIndex & 255] : 0;
}

}  // namespace vq
