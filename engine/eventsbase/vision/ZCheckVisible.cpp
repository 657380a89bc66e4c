/*
 * Keeps the level's record of who sees what: a table of seers, a table of seeables (characters,
 * items and marks) and one sight byte for each pair, whose top bit means seen. Seeables are also
 * listed in a grid of cells over x and z, laid over the level's rooms. SetPair stores the seen bit
 * and sends the messages about it. A receiver may change the tables or delete this event, so
 * callers test SetPair's result and compare m_nSerial before going on. Other systems reach the
 * current event through g_CheckVisible and the links its constructor installs.
 */
#include "engine/eventsbase/vision/ZCheckVisible.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZCheckVisible, ZLIST, CheckVisible, 0, 0x30, &ZCheckVisible::s_SceneValues);

void LinkCheckVisible() {}

// The event constructed last. A destructor clears it only if it still names the event being
// destroyed.
ZCheckVisible* g_CheckVisible = nullptr;
// While true, SetPair turns every sighting of the player into not seen, whoever the seer is.
bool ZCheckVisible::s_bPlayerNeverSeen = false;

namespace vision {

// Lower bounds start at +1e38 and upper ones at -1e38, so the first box replaces both. If no box
// comes, the size is -2e38, still a finite float, and SetGridExtent rejects it as negative.
constexpr float kExtentStart = 1e38f;
constexpr float kPi = 3.14159265358979f;
constexpr float kNoRoomMargin = 200.0f;

bool NameIs(const ZBaseGeom* record, const char* name) {
  const char* own = record->GetDisplayName();
  return strcasecmp(own, name) == 0;
}

// Takes the full opening angle and gives the cosine of half of it, hence the division by 360 and
// not 180. 90 degrees gives cos 45 = 0.707, 0 gives 1 and 360 gives -1, so a wider cone has a
// smaller value.
float ConeCosine(float degrees) {
  // NaN fails both tests and becomes 0 degrees, like a value below the range.
  const float clamped = degrees >= 0.0f ? std::min(degrees, 360.0f) : 0.0f;
  return std::cos(clamped * kPi / 360.0f);
}

// The items' side of the vision (ZItemLinks.h), installed while a vision event lives: a free
// seeable item enters or refreshes its entry, and leaves it, through the level's vision. An
// item's index that names no entry of its own (a stale one) is looked up again.
class ItemVisionLink final : public IItemVision {
 public:
  // The index goes by reference and is written back, because an item without an entry gets one
  // here. With the table full it stays kNone, and the next update tries again.
  void UpdateItem(ZItem& item) override {
    ZCheckVisible* vision = g_CheckVisible;
    if (!vision) return;
    std::uint8_t index = OwnIndex(*vision, item);
    vision->UpdateItem(&item, index);
    item.SetVisionIndex(index);
  }
  void RemoveItem(ZItem& item) override {
    if (ZCheckVisible* vision = g_CheckVisible) {
      std::uint8_t index = OwnIndex(*vision, item);
      vision->RemoveItem(index);
    }
    item.SetVisionIndex(ZItem::kNoVisionIndex);
  }

 private:
  // Entries are reused once freed, so a remembered index may by now belong to another geom or to a
  // mark. It is trusted only if the entry still holds this item's reference; otherwise the table
  // is searched.
  static std::uint8_t OwnIndex(const ZCheckVisible& vision, const ZItem& item) {
    const std::int32_t index = item.GetVisionIndex();
    if (index >= 0 && index < ZCheckVisible::kMaxSeeables) {
      const ZVisionSeeable& entry = vision.GetSeeableEntry(index);
      if (entry.type != 0 && !entry.IsMark() && entry.word == GetRefFromGeom(&item)) return std::uint8_t(index);
    }
    return vision.FindSeeable(&item);
  }
};

ItemVisionLink s_ItemVisionLink;

// The characters' side (ZCharacterVision.h): characters enter, refresh and leave their seeable
// entries through the level's vision.
class CharacterVisionLink final : public ICharacterVision {
 public:
  void AddCharacter(ZCTRLIKLNKOBJ& character, std::uint16_t kind) override {
    if (ZCheckVisible* vision = g_CheckVisible) vision->AddCharacter(&character, kind);
  }
  void UpdateCharacter(ZCTRLIKLNKOBJ& character) override {
    if (ZCheckVisible* vision = g_CheckVisible) vision->UpdateCharacter(&character);
  }
  void SetVisionCone(ZGEOM& seer, float degrees) override {
    if (ZCheckVisible* vision = g_CheckVisible) vision->SetVisionCone(&seer, degrees);
  }
  void RemoveCharacter(ZCTRLIKLNKOBJ& character) override {
    if (ZCheckVisible* vision = g_CheckVisible) vision->RemoveCharacter(&character);
  }
  // Without a vision event nobody sees anything: the count is 0 and the output array is left
  // untouched.
  int GetSeersOf(const ZGEOM& seeable, ZGEOM** out, int capacity) override {
    ZCheckVisible* vision = g_CheckVisible;
    return vision ? vision->GetSeersOf(&seeable, out, capacity) : 0;
  }
};

CharacterVisionLink s_CharacterVisionLink;

}  // namespace vision

// The item and character links are static objects that forward to whatever g_CheckVisible names,
// so one installation serves every later event. The marks link belongs to this event and remembers
// the link it displaced, which it keeps calling.
ZCheckVisible::ZCheckVisible() {
  g_CheckVisible = this;
  if (!FindItemVision()) SetItemVision(&vision::s_ItemVisionLink);
  if (!FindCharacterVision()) SetCharacterVision(&vision::s_CharacterVisionLink);
  m_MarksLink.m_pPrevious = SetMarksLinks(&m_MarksLink);
}

ZCheckVisible::~ZCheckVisible() {
  if (&GetMarksLinks() == &m_MarksLink) SetMarksLinks(m_MarksLink.m_pPrevious);
  // The shared links serve the event in g_CheckVisible, so one that has been replaced must leave
  // them in place.
  if (g_CheckVisible != this) return;
  g_CheckVisible = nullptr;
  if (FindItemVision() == &vision::s_ItemVisionLink) SetItemVision(nullptr);
  if (FindCharacterVision() == &vision::s_CharacterVisionLink) SetCharacterVision(nullptr);
}

ZGEOMREF ZCheckVisible::MarksLink::FindBloodTrailMaterial(std::int32_t material) {
  return m_pPrevious ? m_pPrevious->FindBloodTrailMaterial(material) : 0;
}

void ZCheckVisible::MarksLink::OnTrailMarkFreed(int slot) {
  if (m_pPrevious) m_pPrevious->OnTrailMarkFreed(slot);
}

// The earlier link hears of the mark first; then the mark is entered in this event's own table.
void ZCheckVisible::MarksLink::Announce(const ZLineTest& hit, float seconds, ZMarkAnnounceKind kind, float value) {
  if (m_pPrevious) m_pPrevious->Announce(hit, seconds, kind, value);
  m_Vision.AddDecal(hit, seconds, std::uint8_t(kind), value);
}

// --- Seers -------------------------------------------------------------------------------------

int ZCheckVisible::FindSeer(const ZGEOM* seer) const {
  const ZGEOMREF ref = GetRefFromGeom(seer);
  // Reference 0 is what a cleared entry holds, so it must not be looked for. The index found is
  // good only until RemoveSeer closes a gap in the table.
  if (ref == 0) return -1;
  for (int i = 0; i < m_nSeerCount; ++i) {
    if (m_Seers[i].pSeer == ref) return i;
  }
  return -1;
}

std::uint32_t ZCheckVisible::SeerClassFlags(const ZGEOM* seer) {
  std::uint32_t flags = 0;
  if (seer && seer->IsKindOf<ZCTRLIKLNKOBJ>()) flags |= kSeerControlledIK;
  if (seer && IsGeomOfClassNamed(seer, "ZActor")) flags |= kSeerActor;
  return flags;
}

// A seer already in the table keeps its entry and settings, and visibleTypes is then ignored. A
// new seer starts from a cleared entry, so no sight bits of an earlier occupant remain. A full
// table yields kSeerTableFull, which callers must not use as an index.
int ZCheckVisible::AddSeer(ZGEOM* seer, std::uint32_t visibleTypes) {
  VQ_ASSERT_MSG(seer != nullptr, "AddSeer without a seer");
  const int existing = FindSeer(seer);
  if (existing >= 0) return existing;
  if (m_nSeerCount >= kMaxSeers) {
    Log("Vision: the seer table is full (%d seers); \"%s\" is not added", kMaxSeers, seer->GetName());
    return kSeerTableFull;
  }
  ZVisionSeer& entry = m_Seers[m_nSeerCount];
  entry = ZVisionSeer{};
  entry.pSeer = GetRefFromGeom(seer);
  entry.lVisibleTypes = visibleTypes;
  entry.lFlag = SeerClassFlags(seer);
  if (IsGeomOfClassNamed(seer, "ZPlayer")) entry.lFlag |= kSeerPlayer;
  entry.lastUpdate = eventvalues::Now();
  ++m_nSerial;
  return m_nSeerCount++;
}

// Closes the gap so the seers stay in order from 0 to m_nSeerCount - 1: removing seer 2 of 5 moves
// 3 and 4 down to 2 and 3 and clears 4. Indexes held elsewhere go stale, which the new serial
// announces. No lost messages are sent for what the seer saw.
void ZCheckVisible::RemoveSeer(ZGEOM* seer) {
  const int index = FindSeer(seer);
  if (index < 0) return;
  std::memmove(&m_Seers[index], &m_Seers[index + 1], sizeof(ZVisionSeer) * std::size_t(m_nSeerCount - index - 1));
  --m_nSeerCount;
  m_Seers[m_nSeerCount] = ZVisionSeer{};
  // The scan under the cursor belongs to the seer there; keep the cursor on the same seer.
  if (index == m_nCursor) m_bResume = false;
  if (index < m_nCursor) --m_nCursor;
  ++m_nSerial;
}

// Disabling takes away everything the seer sees, with a message for each geom lost. Enabling only
// clears the flag.
void ZCheckVisible::SetSeerDisabled(ZGEOM* seer, bool disabled) {
  const int index = FindSeer(seer);
  if (index < 0) return;
  m_Seers[index].bDisabled = disabled;
  if (!disabled) return;
  // Kept to recognise the seer after each message, since the same index may then belong to another
  // one.
  const ZGEOMREF ref = m_Seers[index].pSeer;
  for (int t = 0; t < m_nSeeableCount; ++t) {
    if (m_Seeables[t].type == 0) continue;
    // False means that this event no longer exists, so no member may be touched after it.
    if (!SetPair(index, t, false)) return;
    // A receiver may have changed the seer table.
    if (index >= m_nSeerCount || m_Seers[index].pSeer != ref) return;
  }
}

// Hands back the mask it replaces, so a caller can restore it later; 0 also stands for a geom that
// is no seer. Sight bits already set are not changed here.
std::uint32_t ZCheckVisible::SetVisibleTypes(ZGEOM* seer, std::uint32_t mask) {
  const int index = FindSeer(seer);
  if (index < 0) return 0;
  const std::uint32_t previous = m_Seers[index].lVisibleTypes;
  m_Seers[index].lVisibleTypes = mask;
  return previous;
}

std::uint32_t ZCheckVisible::GetVisibleTypes(ZGEOM* seer) const {
  const int index = FindSeer(seer);
  return index < 0 ? 0 : m_Seers[index].lVisibleTypes;
}

void ZCheckVisible::SetVisionRange(ZGEOM* seer, float distance) {
  const int index = FindSeer(seer);
  if (index < 0) return;
  // NaN fails the first test and takes the lower bound.
  m_Seers[index].fVisionRange = distance >= 10.0f ? std::min(distance, 10000.0f) : 10.0f;
}

void ZCheckVisible::SetVisionCone(ZGEOM* seer, float degrees) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].fVisionCone = vision::ConeCosine(degrees);
}

void ZCheckVisible::SetVerticalVisionCone(ZGEOM* seer, float degrees) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].fVerticalVisionCone = vision::ConeCosine(degrees);
}

// Unlike the vision range, an infinite distance is not cut to a maximum but counts as 0, as do NaN
// and negative values.
void ZCheckVisible::SetSixthSenseRange(ZGEOM* seer, float distance) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].fSixthSenseRange = std::isfinite(distance) ? std::max(distance, 0.0f) : 0.0f;
}

void ZCheckVisible::SetLightMultiplier(ZGEOM* seer, float multiplier) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].fLightMultiplier = multiplier;
}

void ZCheckVisible::SetSeerOffset(ZGEOM* seer, const ZVec3& offset) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].vOffset = offset;
}

// Uses the flag that AddSeer gives to a ZPlayer, so kSeerPlayer in lFlag does not prove that the
// seer is the player.
void ZCheckVisible::RequestFullPass(ZGEOM* seer) {
  const int index = FindSeer(seer);
  if (index >= 0) m_Seers[index].lFlag |= kSeerPlayer;
}

// --- Questions ---------------------------------------------------------------------------------

std::uint8_t ZCheckVisible::FindSeeable(const ZGEOM* owner) const {
  VQ_ASSERT_MSG(owner != nullptr, "FindSeeable without a geom");
  const ZGEOMREF ref = GetRefFromGeom(owner);
  if (ref == 0) return kNone;
  // m_nSeeableCount is a bound above the highest used entry, not a number of live ones. With
  // entries 0 and 3 in use it is 4, and the free 1 and 2 are skipped by their type of 0.
  for (int i = 0; i < m_nSeeableCount; ++i) {
    const ZVisionSeeable& entry = m_Seeables[i];
    if (entry.type != 0 && !entry.IsMark() && entry.word == ref) return std::uint8_t(i);
  }
  return kNone;
}

// Reads the stored bit and tests no line of sight, so the answer is as old as the last change
// SetPair made to this pair.
bool ZCheckVisible::CanSee(const ZGEOM* seer, const ZGEOM* seeable) const {
  if (!seer || !seeable) return false;
  const int s = FindSeer(seer);
  if (s < 0) return false;
  const std::uint8_t t = FindSeeable(seeable);
  return t != kNone && (m_Seers[s].sight[t] & 0x80) != 0;
}

// Writes at most capacity geoms. A seer whose reference no longer leads to a geom is left out and
// takes no place in the array.
int ZCheckVisible::GetSeersOf(const ZGEOM* seeable, ZGEOM** out, int capacity) const {
  if (!seeable) return 0;
  const std::uint8_t t = FindSeeable(seeable);
  if (t == kNone) return 0;
  int count = 0;
  for (int s = 0; s < m_nSeerCount && count < capacity; ++s) {
    if (!(m_Seers[s].sight[t] & 0x80)) continue;
    if (ZGEOM* geom = GetGeomFromRef(m_Seers[s].pSeer)) out[count++] = geom;
  }
  return count;
}

// An entry counts if it shares at least one bit with kinds. Marks are left out because their word
// is not used as a geom reference.
int ZCheckVisible::GetVisibleSeeables(const ZGEOM* seer, ZGEOM** out, int capacity, std::uint32_t kinds) const {
  if (!seer) return 0;
  const int s = FindSeer(seer);
  if (s < 0) return 0;
  int count = 0;
  for (int t = 0; t < m_nSeeableCount && count < capacity; ++t) {
    const ZVisionSeeable& entry = m_Seeables[t];
    if (entry.type == 0 || entry.IsMark() || !(entry.type & kinds) || !(m_Seers[s].sight[t] & 0x80)) continue;
    if (ZGEOM* geom = GetGeomFromRef(entry.word)) out[count++] = geom;
  }
  return count;
}

// --- Grid --------------------------------------------------------------------------------------

void ZCheckVisible::SetGridExtent(const ZVec3& min, const ZVec3& max) {
  m_vMin = min;
  m_vMax = max;
  // Height is not divided: the grid is one layer of cells, as tall as the whole extent.
  m_vCellSize = ZVec3{(max.x - min.x) / kGridCells, max.y - min.y, (max.z - min.z) / kGridCells};
  // An inverted or empty extent (no room gave one) or one beyond float range leaves no grid:
  // every entry is then off the grid, as it would be for positions outside a real one.
  m_bGridValid = m_vCellSize.x > 0.0f && m_vCellSize.y > 0.0f && m_vCellSize.z > 0.0f &&
                 std::isfinite(m_vCellSize.x) && std::isfinite(m_vCellSize.y) && std::isfinite(m_vCellSize.z);
  m_vRecipCellSize = m_bGridValid ? ZVec3{1.0f / m_vCellSize.x, 1.0f / m_vCellSize.y, 1.0f / m_vCellSize.z}
                                  : ZVec3{0.0f, 0.0f, 0.0f};
  // The cells stored in the entries were worked out for the previous grid, so all of them are
  // placed again.
  RelinkAll(true);
}

// Empties the cells before placing anything, and clears each slot because the old one points into
// a list that no longer exists. Entries are placed in index order, so in a crowded cell the lower
// indexes get the places. With playerPlace false the player competes like any other entry.
void ZCheckVisible::RelinkAll(bool playerPlace) {
  for (auto& column : m_Cells) {
    for (Cell& cell : column) cell.count = 0;
  }
  for (int i = 0; i < kMaxSeeables; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    if (entry.type == 0) continue;
    entry.slot = kNone;
    LinkSeeable(i, playerPlace && entry.type == kSeeablePlayer);
  }
}

// Joins the world boxes of the rooms into one extent. A room called "VisionSpaceBox", in upper or
// lower case, overrides this: its box alone becomes the extent and the search ends.
void ZCheckVisible::ComputeGridFromRooms() {
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  ZVec3 lo{vision::kExtentStart, vision::kExtentStart, vision::kExtentStart};
  ZVec3 hi{-vision::kExtentStart, -vision::kExtentStart, -vision::kExtentStart};
  bool found = false;
  bool boxFound = false;
  auto take = [&](const ZBaseGeom* record) {
    ZVec3 centre, half;
    record->GetWorldBox(centre, half);
    lo = ZVec3{std::min(lo.x, centre.x - half.x), std::min(lo.y, centre.y - half.y), std::min(lo.z, centre.z - half.z)};
    hi = ZVec3{std::max(hi.x, centre.x + half.x), std::max(hi.y, centre.y + half.y), std::max(hi.z, centre.z + half.z)};
    found = true;
  };
  // Depth first over the groups below the root; the walk stops at "VisionSpaceBox".
  auto walk = [&](auto&& self, const ZGROUP* group) -> void {
    // Testing boxFound here also ends the loops of the outer levels once an inner call has found
    // the box.
    for (ZBaseGeom* c = group->GetFirstChild(); c && !boxFound; c = c->GetNextSibling()) {
      ZGEOM* geom = c->GetGeom();
      if (!geom || !geom->IsKindOf<ZGROUP>()) continue;
      if (geom->IsKindOf<ZROOM>()) {
        if (vision::NameIs(c, "VisionSpaceBox")) {
          // Drops what earlier rooms added, so that only this box counts.
          lo = ZVec3{vision::kExtentStart, vision::kExtentStart, vision::kExtentStart};
          hi = ZVec3{-vision::kExtentStart, -vision::kExtentStart, -vision::kExtentStart};
          take(c);
          boxFound = true;
          return;
        }
        // A backdrop or a room with flag 4 adds no box of its own, but the groups below it are
        // still searched.
        if (!vision::NameIs(c, "backdrop") && !static_cast<ZROOM*>(geom)->GetRoomFlag4()) take(c);
      }
      self(self, static_cast<ZGROUP*>(geom));
    }
  };
  if (root && root->IsKindOf<ZGROUP>()) walk(walk, static_cast<ZGROUP*>(root));
  if (!found && root && root->IsKindOf<ZGROUP>()) {
    // A level without rooms of its own: the box of everything in the scene stands in for
    // their union, so the grid is not left inverted with every entry off it. It is grown by a
    // margin, so what stands on its edges, and eyes above the highest box, are inside.
    ZVec3 centre, half;
    static_cast<ZGROUP*>(root)->GetChildrenBox(centre, half, false);
    const float margin = vision::kNoRoomMargin;
    lo = ZVec3{centre.x - half.x - margin, centre.y - half.y - margin, centre.z - half.z - margin};
    hi = ZVec3{centre.x + half.x + margin, centre.y + half.y + margin, centre.z + half.z + margin};
    Log("Vision: the level has no rooms; the grid covers the scene's box");
  }
  SetGridExtent(lo, hi);
  if (!m_bGridValid) Log("Vision: the level gives no extent for the vision grid; nothing will be seen");
}

bool ZCheckVisible::CellValue(const ZVec3& position, int cell[3]) const {
  if (!m_bGridValid) return false;
  // With a minimum of 0 and cells 200 wide, x = 450 gives 2.25 and cell 2, x = -50 gives -0.25 and
  // cell 0, and x = -200 gives -1 and is off the grid.
  const float fx = (position.x - m_vMin.x) * m_vRecipCellSize.x;
  const float fy = (position.y - m_vMin.y) * m_vRecipCellSize.y;
  const float fz = (position.z - m_vMin.z) * m_vRecipCellSize.z;
  // Truncation toward zero: a value in (-1, 0) is cell 0. Compared as floats first, so no
  // value out of int range (or NaN) is ever converted.
  if (!(fx > -1.0f && fx < float(kGridCells)) || !(fy > -1.0f && fy < 1.0f) ||
      !(fz > -1.0f && fz < float(kGridCells)))
    return false;
  cell[0] = int(fx);
  cell[1] = int(fy);
  cell[2] = int(fz);
  return true;
}

bool ZCheckVisible::CellOf(const ZVec3& position, int& x, int& z) const {
  int cell[3];
  if (!CellValue(position, cell)) return false;
  x = cell[0];
  z = cell[2];
  return true;
}

// Being in a valid cell is not enough: an entry that found its cell full has no slot and is not
// listed. The off-grid marker 16, 1, 16 fails by its middle number.
bool ZCheckVisible::IsListed(const ZVisionSeeable& entry) const {
  return entry.slot != kNone && entry.cell[0] >= 0 && entry.cell[0] < kGridCells && entry.cell[1] == 0 &&
         entry.cell[2] >= 0 && entry.cell[2] < kGridCells;
}

// Puts the entry into the cell of its position. It does not take it out of an earlier cell, so a
// listed entry must go through UnlinkSeeable first or it would stand in two lists.
void ZCheckVisible::LinkSeeable(int index, bool asPlayer) {
  ZVisionSeeable& entry = m_Seeables[index];
  int cell[3];
  if (!CellValue(entry.pos, cell)) {
    entry.cell[0] = 16;
    entry.cell[1] = 1;
    entry.cell[2] = 16;
    entry.slot = kNone;
    return;
  }
  entry.cell[0] = std::int8_t(cell[0]);
  entry.cell[1] = std::int8_t(cell[1]);
  entry.cell[2] = std::int8_t(cell[2]);
  Cell& c = m_Cells[cell[0]][cell[2]];
  // The last place of a cell is the player's.
  if (c.count < (asPlayer ? kCellCapacity : kCellCapacity - 1)) {
    entry.slot = c.count;
    c.index[c.count++] = std::uint8_t(index);
  } else {
    entry.slot = kNone;
  }
}

// Later indexes move down one place and their entries' slots follow: taking 9 out of 4, 9, 2
// leaves 4, 2, and entry 2 changes from slot 2 to slot 1. Without that update the next removal
// would not find entry 2 at its slot.
void ZCheckVisible::UnlinkSeeable(int index) {
  ZVisionSeeable& entry = m_Seeables[index];
  if (!IsListed(entry)) return;
  Cell& c = m_Cells[entry.cell[0]][entry.cell[2]];
  const int slot = entry.slot;
  // Nothing is moved unless the cell really holds this entry at that slot.
  if (slot >= c.count || c.index[slot] != index) return;
  for (int i = slot + 1; i < c.count; ++i) {
    c.index[i - 1] = c.index[i];
    m_Seeables[c.index[i]].slot = std::uint8_t(i - 1);
  }
  --c.count;
  entry.slot = kNone;
}

// Turns a distance into a number of cells, rounded to the nearest and at least 1. With cells of
// 200, a distance of 500 gives 3 and one of 250 gives 1. A NaN also gives 1.
int ZCheckVisible::Reach(float distance, int axis) const {
  const float size = axis == 0 ? m_vCellSize.x : axis == 1 ? m_vCellSize.y : m_vCellSize.z;
  const float cells = std::floor(distance / size + 0.5f);
  // Beyond the grid's width the reach makes no difference; clamped before the conversion.
  if (!(cells >= 1.0f)) return 1;
  return cells > 64.0f ? 64 : int(cells);
}

// --- Seeables ----------------------------------------------------------------------------------

std::uint8_t ZCheckVisible::AddSeeable(ZGEOM* owner, const ZVec3& position, std::uint16_t kind) {
  VQ_ASSERT_MSG(owner != nullptr, "AddSeeable without a geom");
  // Takes the first free entry and does not look for the owner, so adding a geom twice gives it
  // two entries. A full table gives kNone.
  for (int i = 0; i < kMaxSeeables; ++i) {
    ZVisionSeeable& entry = m_Seeables[i];
    if (entry.type != 0) continue;
    entry.word = GetRefFromGeom(owner);
    entry.type = kind;
    entry.pos = position;
    entry.slot = kNone;
    LinkSeeable(i, kind == kSeeablePlayer);
    m_nSeeableCount = std::max(m_nSeeableCount, i + 1);
    ++m_nSerial;
    return std::uint8_t(i);
  }
  return kNone;
}

// The character carries its own index, and one that has it is not entered again. With a full table
// the index stays kNone and a later update tries once more.
void ZCheckVisible::AddCharacter(ZCTRLIKLNKOBJ* character, std::uint16_t kind) {
  VQ_ASSERT_MSG(character != nullptr, "AddCharacter without a character");
  if (character->m_nVisionIndex != kNone) return;
  ZVec3 head;
  character->GetHeadPosition(head);
  character->m_nVisionIndex = AddSeeable(character, head, kind);
}

void ZCheckVisible::UpdateCharacter(ZCTRLIKLNKOBJ* character) {
  VQ_ASSERT_MSG(character != nullptr, "UpdateCharacter without a character");
  if (character->m_nVisionIndex == kNone) {
    // A character not yet entered becomes a kSeeableBody, so one of another kind has to go through
    // AddCharacter first.
    AddCharacter(character, kSeeableBody);
    return;
  }
  ZVec3 head;
  character->GetHeadPosition(head);
  MoveSeeable(character->m_nVisionIndex, head);
}

void ZCheckVisible::RemoveCharacter(ZCTRLIKLNKOBJ* character) {
  if (!character || character->m_nVisionIndex == kNone) return;
  const ZVisionSeeable& entry = m_Seeables[character->m_nVisionIndex];
  if (entry.cell[0] == 16 && entry.cell[1] == 1 && entry.cell[2] == 16 && entry.slot == kNone) return;
  RemoveSeeable(character->m_nVisionIndex);
  character->m_nVisionIndex = kNone;
}

// Items are placed by the centre of their world box, where characters use the head.
void ZCheckVisible::UpdateItem(ZGEOM* item, std::uint8_t& index) {
  VQ_ASSERT_MSG(item != nullptr, "UpdateItem without an item");
  ZVec3 centre, half;
  item->GetBaseGeom()->GetWorldBox(centre, half);
  if (index == kNone) {
    index = AddSeeable(item, centre, kSeeableItem);
  } else {
    MoveSeeable(index, centre);
  }
}

void ZCheckVisible::RemoveItem(std::uint8_t& index) {
  if (index != kNone) RemoveSeeable(index);
  index = kNone;
}

// Tells each seer that sees the entry that it is lost before the entry is cleared, since the
// messages need its reference and type. Each SetPair clears one seen bit, so the restarts after a
// table change find ever fewer seers to tell.
void ZCheckVisible::RemoveSeeable(std::uint8_t index) {
  if (index >= kMaxSeeables || m_Seeables[index].type == 0) return;
  for (int s = 0; s < m_nSeerCount; ++s) {
    if (!(m_Seers[s].sight[index] & 0x80)) continue;
    const std::uint32_t serial = m_nSerial;
    if (!SetPair(s, index, false)) return;
    if (TablesChanged(serial)) s = -1;  // a receiver changed the tables: look again from the start
    // A receiver may have removed this entry itself, and then nothing is left to do.
    if (m_Seeables[index].type == 0) return;
  }
  // Must come before the reset, which wipes the cell and slot needed to find the entry in its
  // list.
  UnlinkSeeable(index);
  ZVisionSeeable& entry = m_Seeables[index];
  entry = ZVisionSeeable{};
  if (index + 1 == m_nSeeableCount) --m_nSeeableCount;
  ++m_nSerial;
}

// Returns false for an index without an entry, and also when a message sent on the way changed the
// tables or ended this event. After false the caller cannot rely on its indexes.
bool ZCheckVisible::MoveSeeable(int index, const ZVec3& position) {
  if (index < 0 || index >= kMaxSeeables || m_Seeables[index].type == 0) return false;
  ZVisionSeeable& entry = m_Seeables[index];
  int cell[3] = {16, 1, 16};  // the no-cell marker's numbers
  const bool valid = CellValue(position, cell);
  const bool wasListed = IsListed(entry);
  // Within one cell only the position changes, so most small moves touch no list.
  if (valid && entry.cell[0] == cell[0] && entry.cell[1] == cell[1] && entry.cell[2] == cell[2]) {
    entry.pos = position;
    return true;
  }
  // Copied now because LinkSeeable overwrites the entry's cell.
  const int old[3] = {entry.cell[0], entry.cell[1], entry.cell[2]};
  const bool oldValid = old[0] >= 0 && old[0] < kGridCells && old[1] == 0 && old[2] >= 0 && old[2] < kGridCells;
  UnlinkSeeable(index);
  entry.pos = position;
  LinkSeeable(index, entry.type == kSeeablePlayer);
  // Off the grid nothing is scanned any more: every seer loses it now (also from a cell at the
  // grid's edge, which is no jump by the cells' numbers and would stay seen for good).
  const bool jumped = !valid || !wasListed || !oldValid || std::abs(cell[0] - old[0]) > 1 ||
                      std::abs(cell[1] - old[1]) > 1 || std::abs(cell[2] - old[2]) > 1;
  // A step to a neighbouring cell leaves the sight bits to the seers' own passes: from cell 3 to 4
  // nothing more happens, from 3 to 5 each seer's last box is checked.
  if (!jumped) return true;
  // A seer whose last box does not hold the new cell would not look there before its next
  // pass: it loses sight now.
  for (int s = 0; s < m_nSeerCount; ++s) {
    const ZVisionSeer& seer = m_Seers[s];
    if (!(seer.sight[index] & 0x80)) continue;
    bool inside = valid;
    // lastBox holds the lowest and highest cell on each axis. With 2 to 6 on x, a new cell 8 is
    // outside and the seer loses the entry.
    for (int a = 0; a < 3 && inside; ++a) inside = cell[a] >= seer.lastBox[0][a] && cell[a] <= seer.lastBox[1][a];
    if (inside) continue;
    const std::uint32_t serial = m_nSerial;
    if (!SetPair(s, index, false)) return false;
    if (TablesChanged(serial)) return false;
  }
  return true;
}

// --- One pair ----------------------------------------------------------------------------------

bool ZCheckVisible::SetPair(int s, int t, bool seen) {
  ZVisionSeer& seer = m_Seers[s];
  const ZVisionSeeable& target = m_Seeables[t];
  // Both this switch and the awareness test below act before the old state is compared, so a
  // player seen until now is reported lost as soon as either one denies him.
  if (s_bPlayerNeverSeen && target.type == kSeeablePlayer) seen = false;
  ZGEOM* receiver = GetGeomFromRef(seer.pSeer);
  // An actor that sees the player may still not notice him. The seer's class is asked of the
  // geom itself, not of its saved class bits.
  if (seen && target.type == kSeeablePlayer && receiver && receiver->IsKindOf<ZActor>())
    seen = static_cast<const ZActor*>(receiver)->IsAwareOfPlayer();
  const bool was = (seer.sight[t] & 0x80) != 0;
  // Only the top bit changes; the lower seven stay, so 0x05 becomes 0x85 when seen. It is stored
  // before any message goes out, so a receiver that asks CanSee gets the new answer.
  seer.sight[t] = std::uint8_t((seer.sight[t] & 0x7F) | (seen ? 0x80 : 0));
  if (!receiver) return true;
  // Taken before the message, because a receiver may delete this event and GetRef could not be
  // called afterwards.
  const ZEVENTREF self = GetRef();
  if (target.IsMark()) {
    // A mark is reported only when it comes into sight; losing it clears the bit without a
    // message.
    if (!seen || was) return true;
    ZMarkSightMessage data;
    data.index = t;
    data.decalType = target.DecalType();
    data.x = target.pos.x;
    data.y = target.pos.y;
    data.z = target.pos.z;
    // Ticks to seconds: 2560 ticks become 2.5.
    data.seconds = float(eventvalues::Now()) / 1024.0f;
    ZMessagePayload<ZMarkSightMessage> payload(data);
    receiver->HandleMessage(kMsgMarkSeen, payload.Handle(), nullptr);
  } else {
    // Only a change is reported, so repeated passes with the same result send nothing.
    if (seen == was) return true;
    ZSightMessage data;
    data.seeable = target.word;
    ZMessagePayload<ZSightMessage> payload(data);
    receiver->HandleMessage(seen ? kMsgSeen : kMsgLost, payload.Handle(), GetOwner());
  }
  // Compares the pointer without reading any member, which holds even if the event is gone. False
  // tells the caller to return at once.
  return GetEventFromRef(self) == this;
}

}  // namespace vq
