// Groups of visible items, one per visible room or culled group.
#include "engine/drawing/visibility/ZVisibleSet.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

// Old items and room slots stay in place; the counts and room bits alone decide what is valid.
void ZVisibleSet::Clear() {
  m_nGroups = 0;
  m_nTotal = 0;
  m_bOpen = false;
  m_RoomBits.reset();
}

// The new group starts at the current total, which moves only in CloseGroup. Two groups open at
// once would share the same slots, hence one at a time.
const ZVisibleItem** ZVisibleSet::Open(ZBaseGeom* geom) {
  VQ_ASSERT_MSG(!m_bOpen, "a visible-set group opened while another is open");
  if (m_nGroups >= kMaxGroups) return nullptr;
  Group& g = m_Groups[m_nGroups++];
  g.geom = geom;
  g.first = m_nTotal;
  g.count = 0;
  m_bOpen = true;
  return m_Items + m_nTotal;
}

const ZVisibleItem** ZVisibleSet::AddRoomGroup(ZROOM* room) {
  const std::int32_t index = room->m_lCacheIndex;
  VQ_ASSERT_MSG(index >= 0 && index < kMaxRoomSlots, "a room group for a room without cache index");
  const ZVisibleItem** slots = Open(room->GetBaseGeom());
  if (!slots) return nullptr;
  // Set only after the group was opened, so a refused room keeps answering -1 in GetRoomGroup.
  m_RoomBits.set(std::size_t(index));
  m_RoomSlots[index] = std::uint16_t(m_nGroups - 1);
  return slots;
}

const ZVisibleItem** ZVisibleSet::AddGroup(ZBaseGeom* geom) {
  VQ_ASSERT_MSG(!geom->IsKindOf(&geomclass::ZROOM), "a room added as a plain group");
  return Open(geom);
}

// The caller has already written the items into the slots; this only makes them count.
void ZVisibleSet::CloseGroup(int count) {
  VQ_ASSERT_MSG(m_bOpen && m_nGroups > 0, "a visible-set group closed without one open");
  VQ_ASSERT_MSG(count >= 0 && count <= FreeSlots(), "more visible items than the set holds");
  m_Groups[m_nGroups - 1].count = count;
  m_nTotal += count;
  m_bOpen = false;
}

int ZVisibleSet::GetRoomGroup(std::int32_t cacheIndex) const {
  // The bit is tested first because a slot without it may hold a number from before the last
  // Clear.
  if (cacheIndex < 0 || cacheIndex >= kMaxRoomSlots || !m_RoomBits.test(std::size_t(cacheIndex))) return -1;
  return m_RoomSlots[cacheIndex];
}

}  // namespace vq
