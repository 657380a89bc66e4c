#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"

#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace anim_event_common {

std::string OwnerPath(const ZGEOM* owner) {
  std::string path;
  owner->GetPathName(path, false);
  return path;
}

bool InsideRange(const std::uint8_t* p, const std::uint8_t* begin, const std::uint8_t* end) {
  return p && p >= begin && p < end;
}

}  // namespace anim_event_common

float SeededUnitDraw(std::uint32_t seed) {
  const std::uint32_t state = seed * 69069u + 1u;
  return float((state >> 8) & 0x7FFFu) * (1.0f / 32767.0f);
}

float DrawAnimPhase(const ZGEOM* owner, EAnimPhase phase) {
  switch (phase) {
    case EAnimPhase::eRandom:
      return MathRandomUnit();
    case EAnimPhase::eSiblingSharedRandom: {
      // Any value equal for the children of one group and stable while the scene runs.
      const ZBaseGeom* parent = owner ? owner->GetBaseGeom()->GetParent() : nullptr;
      const auto bits = reinterpret_cast<std::uintptr_t>(parent);
      return SeededUnitDraw(std::uint32_t(bits ^ (bits >> 32)));
    }
    case EAnimPhase::eNeutral:
      break;
  }
  return 0.0f;
}

void DeleteAnimOwner(ZGEOM* owner, bool deleteParentIfOnlyChild) {
  if (!owner) return;
  if (deleteParentIfOnlyChild) {
    ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
    const bool isRoot = parent && parent->GetBaseGeom()->GetParent() == nullptr;
    if (parent && !isRoot && parent->GetChildCount() == 1) {
      ZGEOM::DeleteGeom(parent);
      return;
    }
  }
  ZGEOM::DeleteGeom(owner);
}

const std::uint8_t* FindOwnerChunk(const ZGEOM* owner, std::uint32_t tag, std::size_t& available) {
  available = 0;
  if (!owner || !owner->m_pEventList || !owner->m_pEventList->m_pExtraInitData) return nullptr;
  const std::uint8_t* root = owner->m_pEventList->m_pExtraInitData;
  const std::uint8_t* chunk = owner->FindExtraInitData(tag);
  if (!chunk) return nullptr;
  const std::uint8_t* end = root + SerializedChunkSize(root);
  if (!anim_event_common::InsideRange(chunk, root, end) ||
      !SerializedChunkValidate(chunk, std::size_t(end - chunk))) {
    Log("\"%s\": extra init data chunk 0x%X does not fit the geom's extra init data; ignored",
        anim_event_common::OwnerPath(owner).c_str(), unsigned(tag));
    return nullptr;
  }
  available = std::size_t(end - chunk);
  return chunk;
}

bool BindOwnerKeys(const ZGEOM* owner, ZMatPosAnimData& data) {
  data = ZMatPosAnimData();
  std::size_t available = 0;
  const std::uint8_t* chunk = FindOwnerChunk(owner, kKeysChunkTag, available);
  if (!chunk) return false;
  std::uint32_t blockSize = 0;
  const ZSceneServices* scene = FindSceneServices();
  const std::uint8_t* block = scene ? scene->GetSceneDataBlock(blockSize) : nullptr;
  const std::uint8_t* root = owner->m_pEventList->m_pExtraInitData;
  const std::uint8_t* end = chunk + available;
  // Key offsets count from the scene data block; the track must still lie inside the geom's
  // own extra init data, so the block is cut at its end and the start is checked after.
  if (!block || root < block || end > block + blockSize ||
      !data.Bind(block, std::size_t(end - block), chunk)) {
    Log("\"%s\": its \"KEYS\" track does not fit its extra init data; the key animation is not played",
        anim_event_common::OwnerPath(owner).c_str());
    data = ZMatPosAnimData();
    return false;
  }
  for (const ZPackedTrack* track : {&data.rotation, &data.position}) {
    for (const std::uint8_t* p : {track->sampleToKey, track->keyToSample, track->keys}) {
      if (!anim_event_common::InsideRange(p, root, end)) {
        Log("\"%s\": its \"KEYS\" track points before its extra init data; the key animation is not played",
            anim_event_common::OwnerPath(owner).c_str());
        data = ZMatPosAnimData();
        return false;
      }
    }
  }
  return true;
}

}  // namespace vq
