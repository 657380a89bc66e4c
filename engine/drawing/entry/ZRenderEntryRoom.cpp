/*
 * Gathers the drawable records of a room into one array of placed items, with the lights at its
 * end. The constructor collects the records, places each one and notes the indices of those that
 * may move. UpdateMovingItems later places only those again, at most once per frame stamp. Too
 * many records or a failed allocation marks the entry invalid, while an empty room stays valid.
 */
#include "engine/drawing/entry/ZRenderEntryRoom.h"

#include <new>

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZLIGHT.h"

namespace vq {

namespace render_entry_room {

bool IsKind(const ZBaseGeom* record, const ZGeomClassEntry& cls) {
  return record->GetGeom() ? record->GetGeom()->IsKindOf(&cls) : ZBaseGeom::GeomlessIsKindOf(&cls);
}

}  // namespace render_entry_room

ZRenderEntryRoom::ZRenderEntryRoom(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {
  if (!m_pRecord) return;
  std::vector<ZBaseGeom*> records;
  int lights = 0;
  if (!CollectRoomItems(m_pRecord, records, lights)) {
    Log("Render entry of room %s: more than %d records; the room is not drawn\n", m_pRecord->GetDisplayName(),
        kMaxItems);
    m_nState |= entrystate::kInvalid;
    return;
  }
  if (records.empty()) return;
  m_pRoomItems = new (std::nothrow) ZVisibleItem[records.size()];
  int moving = 0;
  // Must be the same test as in the filling loop below, since this count sizes the index array.
  for (ZBaseGeom* record : records)
    if (record->HasEventListBit1()) ++moving;
  if (moving > 0) m_pMoving = new (std::nothrow) std::int32_t[std::size_t(moving)];
  if (!m_pRoomItems || (moving > 0 && !m_pMoving)) {
    m_nState |= entrystate::kInvalid;
    return;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    PlaceItem(m_pRoomItems[i], records[i]);
    if (records[i]->HasEventListBit1()) m_pMoving[m_nMoving++] = std::int32_t(i);
  }
  m_nRoomItems = std::int32_t(records.size());
  // Together with the ordering from CollectRoomItems, this makes the last m_nRoomLights items the
  // lights.
  m_nRoomLights = lights;
}

ZRenderEntryRoom::~ZRenderEntryRoom() {
  delete[] m_pRoomItems;
  delete[] m_pMoving;
}

bool ZRenderEntryRoom::CollectRoomItems(ZBaseGeom* room, std::vector<ZBaseGeom*>& records, int& lightCount) {
  records.clear();
  lightCount = 0;
  ZGEOM* geom = room->GetGeom();
  if (!geom || !geom->IsKindOf<ZROOM>()) return true;
  const ZROOM* z = static_cast<const ZROOM*>(geom);
  ZGeomBuffer& buffer = GetGeomBuffer();
  std::vector<ZBaseGeom*> all;
  for (ZRangeList list : {z->m_StaticList5, z->m_StaticList, z->m_DynamicList}) {
    ZBaseGeomRangeIterator it;
    for (it.Begin(list); !it.Done(); it.Next()) {
      // An empty range would spoil the count in the next check.
      if (it.LastIndex() < it.FirstIndex()) continue;
      // Counts index slots, including empty ones and records filtered out later, so the limit can
      // be reached before that many items are drawable.
      if (all.size() + (it.LastIndex() - it.FirstIndex() + 1) > std::size_t(kMaxItems)) return false;
      for (std::uint32_t i = it.FirstIndex(); i <= it.LastIndex(); ++i)
        if (ZBaseGeom* record = buffer.RecordAt(i)) all.push_back(record);
    }
  }
  // The room's own lights stand in no static list; the room names them apart.
  std::vector<ZBaseGeom*> lights(std::size_t(kMaxItems) + 1);
  // The buffer holds one light more than the limit, so an overfull room fails the check below
  // instead of being cut to fit.
  lights.resize(std::size_t(z->CollectStaticLights(lights.data(), lights.data() + lights.size()) - lights.data()));
  if (all.size() + lights.size() > std::size_t(kMaxItems)) return false;
  all.insert(all.end(), lights.begin(), lights.end());
  for (ZBaseGeom* record : all) {
    if (record->GetFlags() & entryrecord::kSkippedInRooms) continue;
    if (render_entry_room::IsKind(record, ZENVIRONMENT::StaticClassEntry())) continue;
    records.push_back(record);
  }
  // Lights go to the end: each found from the front swaps with the last record not yet moved.
  std::size_t end = records.size();
  for (std::size_t i = 0; i < end;) {
    if (render_entry_room::IsKind(records[i], ZLIGHT::StaticClassEntry())) {
      --end;
      // i stays put, because the record swapped in is untested. Example: L1 A L2 B becomes B A L2
      // L1 with a count of 2; the order within each group is not kept.
      std::swap(records[i], records[end]);
      ++lightCount;
    } else {
      ++i;
    }
  }
  return true;
}

void ZRenderEntryRoom::PlaceItem(ZVisibleItem& item, ZBaseGeom* record) const {
  record->GetWorldTransform(item.m_mRotation, item.m_vPosition);
  ZVec3 centre;
  // The record's centre is relative to its own origin, so it is rotated and then shifted by the
  // world position. The half size is stored as it is, unrotated.
  ZMat3::RotateVec(centre, record->GetCenter(), item.m_mRotation);
  item.m_vCenter = ZVec3{centre.x + item.m_vPosition.x, centre.y + item.m_vPosition.y, centre.z + item.m_vPosition.z};
  item.m_vHalf = record->GetSize();
  item.m_fRadius = record->GetRadius();
  item.m_pRecord = record;
  const ZGEOM* geom = m_pRecord->GetGeom();
  // The environment comes from the room that owns this entry, not from the item's record.
  item.m_pEnvironment = geom && geom->IsKindOf<ZROOM>() ? static_cast<const ZROOM*>(geom)->m_pEnvironment : nullptr;
}

void ZRenderEntryRoom::UpdateMovingItems() {
  const std::uint32_t stamp = m_pHost ? m_pHost->GetFrameStamp() : 0;
  // The flag lets the first call through whatever the stamp is. Without a host the stamp is always
  // 0, so later calls then do nothing.
  if (m_bMovingStampSet && stamp == m_lMovingStamp) return;
  m_bMovingStampSet = true;
  m_lMovingStamp = stamp;
  for (int i = 0; i < m_nMoving; ++i) {
    ZVisibleItem& item = m_pRoomItems[m_pMoving[i]];
    ZBaseGeom* record = item.m_pRecord;
    // Tested again because a record can stop moving after construction; its item then keeps the
    // last placement.
    if ((record->GetFlags() & entryrecord::kMovesEveryFrame) || record->HasEventListBit1()) PlaceItem(item, record);
  }
}

}  // namespace vq
