// The crowd's persons: spawning, the people riding the moving boxes, and the frame scheduler.
#include <algorithm>
#include <bit>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

namespace {

// The cell a single-person crowd stands on, and its heading.
constexpr int kSoloCellX = 117;
constexpr int kSoloCellZ = 66;
// 40960 of 65536 is 225 degrees; it does not fit a signed 16-bit heading, so it is stored wrapped,
// as -24576.
constexpr std::int16_t kSoloHeading = std::int16_t(40960 - 65536);

// 32-bit wrap-around arithmetic of the moving boxes' generator; >> keeps the sign.
std::int32_t Wrap(std::int64_t v) { return std::int32_t(std::uint32_t(std::uint64_t(v))); }

}  // namespace

// Lists nonzero cells column by column and stops at max. CreatePersons picks from the list by
// random index, so changing the order changes where people land for the same draws.
int ZHFlow::ListSpawnCells(std::vector<std::int32_t>& out, int max) {
  out.clear();
  const ZHFlowGrid& grid = *m_pGrid;
  for (int x = 0; x < grid.Width(); ++x) {
    for (int z = 0; z < grid.Height(); ++z) {
      if (int(out.size()) >= max) return int(out.size());
      if (grid.Cell(x, z) != 0) out.push_back(x + z * grid.Width());
    }
  }
  return int(out.size());
}

// A direction given in world space as a heading in grid space.
static std::int16_t GridHeading(const ZHFlow& flow, const ZVec3& worldDirection) {
  // The grid's z axis follows the flow's local y. Each axis is scaled to cells before atan2, so
  // the heading stays true when cells are not square. A direction along grid z gives about 16384,
  // a quarter turn; +32768 wraps to -32768.
  ZVec3 local = worldDirection;
  ZVec3::InvRotateByMat3(local, flow.GetFlowTransform().rot);
  const ZHFlowGrid& grid = *flow.GetGrid();
  const float gx = local.x * float(grid.Width()) / (flow.GetWidth() * 100.0f);
  const float gz = local.y * float(grid.Height()) / (flow.GetDepth() * 100.0f);
  return std::int16_t(std::uint16_t(std::int32_t(std::atan2(gz, gx) * (65536.0f / 6.2831853f))));
}

// Fills the crowd in three passes: rows of people in the line boxes, the rest on random open
// cells, then PlaceMovingBoxes overwrites the positions of the first persons. The grid and, for
// the second pass, the scheduler must exist.
void ZHFlow::CreatePersons() {
  std::vector<std::int32_t> cells;
  if (ListSpawnCells(cells, 65536) == 0) return;
  // The second pass uses up one cell per person, so the count may not exceed the number of cells.
  std::uint32_t count = std::min<std::uint32_t>(m_nPersonCount, std::uint32_t(cells.size()));
  if (count > kMaxPersons) {
    Log("Crowd \"%s\": %u persons asked for; the crowd holds at most %u", GetBaseGeom()->GetDisplayName(), count,
        kMaxPersons);
    count = kMaxPersons;
  }
  // The scheduler and the spatial hash chains point into this array, so it must not be resized
  // while they are in use.
  m_Persons.assign(count, ZHFlowInstance{});
  m_nMemory += count * std::uint32_t(sizeof(ZHFlowInstance));
  if (count == 0) return;
  // Without moving boxes, PlaceMovingBoxes cannot carry a single person off its solo cell.
  if (count == 1) m_nLineBoxes = m_nMovingBoxes = 0;
  const int templates = std::clamp(m_nTemplates, 0, kMaxUsedTemplates);
  // With 3 templates, persons 0, 1, 2, 3 get templates 1, 2, 0, 1; with none, the test avoids a
  // modulo by zero.
  auto templateOf = [templates](std::uint32_t i) { return templates ? int((i + 1) % std::uint32_t(templates)) : 0; };
  auto lookFlags = [this](int t) {
    std::uint8_t flags = 0;
    if (GetTemplateSetNumber(t) == 1) flags |= ZHFlowInstance::kSecondSet;
    if (IsTemplateMale(t)) flags |= ZHFlowInstance::kMale;
    return flags;
  };

  std::uint32_t placed = 0;
  for (int b = 0; b < m_nLineBoxes && placed + 1 < count; ++b) {
    ZGEOM* box = GetGeomFromRef(m_arLineBoxes[b]);
    if (!box) continue;
    ZMat3 rot;
    ZVec3 pos;
    box->GetBaseGeom()->GetWorldTransform(rot, pos);
    const float hx = box->GetBaseGeom()->GetSize().x;
    const float hz = box->GetBaseGeom()->GetSize().z;
    // One person per 100 units of the box's full length, on places 50 units apart, so about half
    // stay empty. A half size of 500 gives 10 people and 20 places, centred from -475 to 475.
    const int people = int(hx * 0.02f);
    std::vector<int> places(std::size_t(std::max(0, int(hx * 0.04f))));
    for (std::size_t j = 0; j < places.size(); ++j) places[j] = int(j);
    const std::int16_t heading = GridHeading(*this, rot.row0);
    for (int k = 0; k < people && !places.empty() && placed + 1 < count; ++k) {
      // The min keeps the index valid should the draw reach 1. Moving the last place into the gap
      // then keeps a place from being used twice.
      const std::size_t pick = std::min(places.size() - 1, std::size_t(RandomUnit() * float(places.size())));
      const int j = places[pick];
      places[pick] = places.back();
      places.pop_back();
      ZVec3 world = pos;
      ZVec3::AddScaledTo(world, rot.row2, 50.0f * float(j) - hx + 25.0f);
      ZVec3::AddScaledTo(world, rot.row0, (2.0f * RandomUnit() - 1.0f) * hz);
      ZVec3 grid;
      WorldToGrid(world, grid);
      ZHFlowInstance& p = m_Persons[placed];
      p.m_X = grid.x;
      p.m_Z = grid.z;
      p.m_Height = grid.y;
      p.m_Heading = heading;
      p.m_Accessory = ZHFlowInstance::kNoAccessory;
      p.m_Template = std::uint8_t(templateOf(placed));
      // A crowd without a dance state lets them stand.
      if (!ChangePersonState(p, kStateDance)) ChangePersonState(p, kStateStand);
      p.m_Flags |= lookFlags(p.TemplateIndex());
      ++placed;
    }
  }

  const ZHFlowGrid& grid = *m_pGrid;
  for (std::uint32_t i = placed; i < count; ++i) {
    ZHFlowInstance& p = m_Persons[i];
    const std::size_t pick = std::min(cells.size() - 1, std::size_t(RandomUnit() * float(cells.size())));
    std::int32_t cell = cells[pick];
    cells[pick] = cells.back();
    cells.pop_back();
    // Whole multiples of 256: a draw of 0.5 gives 127 * 256 = 32512, and values from 32768 up wrap
    // to negative headings.
    p.m_Heading = std::int16_t(std::uint16_t(int(RandomUnit() * 255.0f) * 256));
    if (count == 1) {
      p.m_Heading = kSoloHeading;
      // The solo spot only when the grid has it open; else the cell drawn stands.
      if (grid.Cell(kSoloCellX, kSoloCellZ) != 0) cell = kSoloCellX + kSoloCellZ * grid.Width();
    }
    // Undoes x + z * width: at width 200, cell 13317 is x 117, z 66.
    p.m_X = float(cell % grid.Width());
    p.m_Z = float(cell / grid.Width());
    p.m_Height = 0.0f;
    p.m_Template = std::uint8_t(templateOf(i));
    OnPersonTimer(p);
    const int accessories = GetTemplateAccessoryCount(p.TemplateIndex());
    p.m_Accessory = ZHFlowInstance::kNoAccessory;
    if (RandomUnit() > 0.5f && accessories > 0)
      p.m_Accessory = std::uint8_t(p.TemplateIndex() * 18 + std::min(accessories - 1, int(RandomUnit() * float(accessories))));
    p.m_Flags |= lookFlags(p.TemplateIndex());
    if (RandomUnit() > 0.7f) p.m_Flags |= ZHFlowInstance::kDrunk;
    // Spreads the first updates over eight slots, so the whole crowd does not fall due in one
    // frame. Person 7 gets 0 and lands in the current slot.
    m_pScheduler->Insert(&p, (i + 1) & 7);
  }

  for (int m = 0; m < m_nMovingBoxes && std::uint32_t(m) < count; ++m) ChangePersonState(m_Persons[std::size_t(m)], kStateDance);
  PlaceMovingBoxes();
  FillSpeedTable();
}

// Box b holds persons b * 10 to b * 10 + 9. Nothing is remembered between calls: the same seed
// yields the same offsets, so people keep their places in the box as it moves and turns.
void ZHFlow::PlaceMovingBoxes() {
  const std::size_t count = m_Persons.size();
  for (int b = 0; b < m_nMovingBoxes; ++b) {
    ZGEOM* box = GetGeomFromRef(m_arMovingBoxes[b]);
    if (!box) continue;
    const ZVec3& half = box->GetBaseGeom()->GetSize();
    ZMat3 rot;
    ZVec3 pos;
    box->GetBaseGeom()->GetWorldTransform(rot, pos);
    const std::int16_t forward = GridHeading(*this, rot.row0);
    // The seed is the bits of the half sizes, so boxes of equal size get the same arrangement.
    std::int32_t s = std::int32_t(std::bit_cast<std::uint32_t>(half.x) ^ std::bit_cast<std::uint32_t>(half.y) ^
                                  std::bit_cast<std::uint32_t>(half.z));
    // Ten people per box; a crowd with fewer persons fills what it has.
    for (std::size_t i = std::size_t(b) * 10; i < std::size_t(b) * 10 + 10 && i < count; ++i) {
      // The mask leaves eight values, 0 to 0x7000, which the scaling below turns into -1 to about
      // 0.75 of the half size in steps of about a quarter; 0x3000 gives about -0.25.
      const std::int32_t t = (Wrap(std::int64_t(s) * 69069 + 1) >> 8) & 0x7000;
      const float across = (float((s >> 8) & 0x7000) * 32769.0f / 536870912.0f - 1.0f) * half.x;
      const float deep = (float(t) * 32769.0f / 536870912.0f - 1.0f) * half.z;
      ZVec3 world = pos;
      ZVec3::AddScaledTo(world, rot.row2, across);
      ZVec3::AddScaledTo(world, rot.row0, deep);
      ZVec3 grid;
      WorldToGrid(world, grid);
      ZHFlowInstance& p = m_Persons[i];
      p.m_X = grid.x;
      p.m_Z = grid.z;
      p.m_Height = grid.y;
      // Sixteen generator bits are added to the box's forward heading, modulo a full turn, so a
      // person may face any way but turns with the box.
      p.m_Heading = std::int16_t(std::uint16_t(std::uint16_t(forward) + std::uint16_t(Wrap(std::int64_t(s) * 475559465 + 69070) >> 8)));
      // Advanced last, because the offsets and the heading above all derive from the same s.
      s = Wrap(std::int64_t(s) * 1790562961 - 1017563188);
    }
  }
}

void ZHFlow::StepScheduler(float dt) {
  ZHFlowScheduler& scheduler = *m_pScheduler;
  const float dt30 = dt * 30.0f;
  ZHFlowInstance* person = scheduler.m_apSlots[scheduler.m_lFrameCurrent & 255];
  // The chain is detached before the walk; next is then read before Insert overwrites the person's
  // link.
  scheduler.m_apSlots[scheduler.m_lFrameCurrent & 255] = nullptr;
  while (person) {
    ZHFlowInstance* next = person->m_pScheduleNext;
    const std::uint32_t index = PersonIndex(*person);
    ZStateBase* state = GetState(person->m_State);
    std::uint8_t wait = state ? state->Update(*this, *person, RandomByte(index), dt30) : kReferenceFrameRate;
    // A wait of 0 would queue the person in the slot just emptied, which comes round again only
    // after 256 frames.
    if (wait == 0) wait = 1;
    scheduler.Insert(person, wait);
    person = next;
  }

  const std::size_t count = m_Persons.size();
  if (count) {
    // The fraction carries over, so slow crowds are not starved: 100 persons at 1/60 s make 1.67
    // visits, of which one is made now and 0.67 kept. Capping dt at 1 limits a long frame to about
    // one pass.
    const float visits = scheduler.m_fNumSecondUpdate + std::min(dt, 1.0f) * float(count);
    const int n = int(visits);
    scheduler.m_fNumSecondUpdate = visits - float(n);
    for (int k = 0; k < n; ++k) {
      if (scheduler.m_lCurrentSecondUpdate < 0 || std::size_t(scheduler.m_lCurrentSecondUpdate) >= count)
        scheduler.m_lCurrentSecondUpdate = 0;
      ZHFlowInstance& p = m_Persons[std::size_t(scheduler.m_lCurrentSecondUpdate++)];
      // The test sees the value before the decrement, so a timer of 3 fires on the fourth visit,
      // and OnPersonTimer starts with it wrapped to 255.
      if (p.m_Timer-- == 0) OnPersonTimer(p);
    }
  }
  // Moves on after the re-queueing, since Insert counts from the current slot: a wait of 1 means
  // the next frame.
  scheduler.m_lFrameCurrent = (scheduler.m_lFrameCurrent + 1) & 255;
}

}  // namespace vq
