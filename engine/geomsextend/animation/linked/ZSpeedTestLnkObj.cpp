/*
 * Fills a test scene with copies of an object's parent group and counts, frame by frame, the test
 * objects that have a render entry. SpawnCopy clones the group into the next grid cell, finds the
 * linked object inside the clone and records it through AddToList. The cell counter and the drawn
 * count are shared by all objects of the class, while each object keeps its own list.
 */
#include "engine/geomsextend/animation/linked/ZSpeedTestLnkObj.h"

#include <algorithm>
#include <cstring>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Starts at 1 because cell 0 has no offset and is where the original group stands.
int ZSpeedTestLnkObj::s_nSpawned = 1;
int ZSpeedTestLnkObj::s_nDrawn = 0;
EngineTicks ZSpeedTestLnkObj::s_DrawnFrame = -1;

ZGeomClassEntry& ZSpeedTestLnkObj::StaticClassEntry() { return geomclass::ZSpeedTestLnkObj; }

namespace speedtest {

// Root displacement below which an animation keeps a copy in its grid cell.
constexpr float kStillDisplacement = 10.0f;
constexpr int kMinListCapacity = 8;

// Without a system interface the draw is 0, which makes the pick below land on the first name.
int SpawnRandom15() { return g_pSys ? g_pSys->Random15(__FILE__, __LINE__) : 0; }

// A whole-body animation that stays in place, picked at random from the object's name table;
// null when a pick fails or none is found within the tries.
const Animation::Header* PickStillAnimation(ZLNKOBJ& object) {
  const int size = object.m_NameTable.GetCount();
  if (size <= 0) return nullptr;
  for (int tries = 0; tries < ZSpeedTestLnkObj::kMaxAnimationTries; ++tries) {
    // The largest draw, 32767, scales to size itself, so the index is held to size - 1. With 10
    // names a draw of 16384 gives index 5.
    const int index = std::min(int(float(SpawnRandom15()) / 32767.0f * float(size)), size - 1);
    const char* name = object.m_NameTable.GetName(index);
    short id = -1;
    // A missing name or id ends the search, while a missing animation or a name matching UB* only
    // costs one try.
    if (!name || !object.m_NameTable.GetId(index, &id)) return nullptr;
    const Animation::Header* header = object.GetAnimation(id);
    if (!header || WildcardCompare(name, "UB*") == 0) continue;
    const float* d = header->m_vRootDisplacement;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < kStillDisplacement * kStillDisplacement) return header;
  }
  return nullptr;
}

}  // namespace speedtest

ZSpeedTestLnkObj::ZSpeedTestLnkObj() { AddToList(this); }

void ZSpeedTestLnkObj::AddToList(ZLNKOBJ* object) {
  if (m_nCount + 1 > m_nCapacity) {
    const int capacity = std::max(m_nCapacity * 2, speedtest::kMinListCapacity);
    std::unique_ptr<ZGEOMREF[]> grown(new ZGEOMREF[std::size_t(capacity)]());
    if (m_nCount) std::memcpy(grown.get(), m_pList.get(), std::size_t(m_nCount) * sizeof(ZGEOMREF));
    m_pList = std::move(grown);
    m_nCapacity = capacity;
  }
  m_pList[std::size_t(m_nCount++)] = GetRefFromGeom(object);
}

void ZSpeedTestLnkObj::OnFrameUpdate() {
  m_RenderVariant = 1;
  const EngineTicks frame = GetSceneServices().GetGameTime();
  // The first object to update in a new frame clears the count, so a reader in the middle of a
  // frame sees a partial sum.
  if (frame != s_DrawnFrame) {
    s_DrawnFrame = frame;
    s_nDrawn = 0;
  }
  if (GetRenderEntry()) ++s_nDrawn;
  ZLNKOBJ::OnFrameUpdate();
}

ZLNKOBJ* ZSpeedTestLnkObj::SpawnCopy(std::uint32_t level, bool playTestAnimation) {
  ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  ZGROUP* grand = parent ? parent->GetParentGroup() : nullptr;
  if (!grand || !parent->GetGeom()) return nullptr;

  ZMat3 rotation;
  ZVec3 position;
  parent->GetWorldTransform(rotation, position);
  // Cells fill along row2 first, then along row0: n = 8 lies 2 x 200 units along row2 and 1 x 200
  // along row0. The offsets are added in world space and converted afterwards, since the clone is
  // placed in the grandparent's frame.
  const int n = s_nSpawned;
  ZVec3::AddScaledTo(position, rotation.row2, kGridSpacing * float(n % kGridWidth));
  ZVec3::AddScaledTo(position, rotation.row0, kGridSpacing * float(n / kGridWidth));
  grand->GetBaseGeom()->TransformToLocal(rotation, position);
  ZGEOM* clone = parent->GetGeom()->CloneAt(grand, &rotation, &position, nullptr, 1);
  if (!clone || !clone->IsKindOf<ZGROUP>()) return nullptr;
  ZGEOM* found = static_cast<ZGROUP*>(clone)->FindByPath(m_pBaseGeom->GetDisplayName());
  if (!found || !found->IsKindOf<ZLNKOBJ>()) return nullptr;
  ZLNKOBJ* copy = static_cast<ZLNKOBJ*>(found);
  clone->SetDynamic(true);
  clone->SetRoamingRooms(true);
  // The counter moves on only here, once the linked object is found, so a call that returned null
  // above leaves its cell number for the next one.
  ++s_nSpawned;
  AddToList(copy);
  copy->m_RenderVariant = level;
  if (playTestAnimation) {
    const Animation::Header* animation = copy->GetAnimationByName(kTestAnimation);
    if (!animation) animation = speedtest::PickStillAnimation(*copy);
    if (animation) copy->PlayAnimationDefault(animation, playflags::kStopSameKind | playflags::kLoop);
  }
  return copy;
}

}  // namespace vq
