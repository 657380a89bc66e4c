/*
 * Helpers that animation events use to read their settings, pick a start phase, find their key
 * data and delete their owner at the end. Chunk look-up is layered: FindExtraInitChunk checks one
 * child chunk against its root, BindExtraInitKeys binds a key track through it and checks the
 * track's pointers, and the two owner functions start from a geom's event list. The pointers
 * handed out lead into the scene's own data, so they are good only while that data stays loaded.
 */
#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"

#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventValues.h"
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

// The range is half open: an address equal to end fails, as no byte can be read there. Only the
// start address is tested, not the length of what lies behind it.
bool InsideRange(const std::uint8_t* p, const std::uint8_t* begin, const std::uint8_t* end) {
  return p && p >= begin && p < end;
}

}  // namespace anim_event_common

float SeededUnitDraw(std::uint32_t seed) {
  // Seed 1 gives state 69070; shifted right by 8 that is 269, and the draw is 269 / 32767, about
  // 0.008.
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
      // Both halves of a 64-bit address go into the seed. Without a parent the seed is 0, the
      // state 1 and the phase 0, the same as a neutral start.
      return SeededUnitDraw(std::uint32_t(bits ^ (bits >> 32)));
    }
    case EAnimPhase::eNeutral:
      break;
  }
  return 0.0f;
}

std::optional<bool> SetAnimStartAndPhase(ISerializerStream& stream, const ZPackedItem& value,
                                         std::int32_t& startMessage, EAnimPhase& phase) {
  if (value.key == stream.GetKeyId("m_StartMessage")) {
    std::uint16_t id = 0;
    // False rather than empty: the name did match, so the caller must not try the value on its
    // other members. startMessage keeps its old value.
    if (!eventvalues::AsMessage(value, id)) return false;
    startMessage = id;
    return true;
  }
  if (value.key == stream.GetKeyId("m_ePhase") && value.kind == ZPackedItem::kInt) {
    // Checked before the cast so that a stored 3 or -1 never becomes an enum value without a name.
    phase = value.integer >= 0 && value.integer <= 2 ? EAnimPhase(value.integer) : EAnimPhase::eNeutral;
    return true;
  }
  return std::nullopt;
}

void DeleteAnimOwner(ZGEOM* owner, bool deleteParentIfOnlyChild) {
  if (!owner) return;
  if (deleteParentIfOnlyChild) {
    ZGROUP* parent = owner->GetBaseGeom()->GetParentGroup();
    // A group with no parent of its own counts as the scene root and is spared; only the owner is
    // deleted then.
    const bool isRoot = parent && parent->GetBaseGeom()->GetParent() == nullptr;
    if (parent && !isRoot && parent->GetChildCount() == 1) {
      ZGEOM::DeleteGeom(parent);
      // The owner went with its group, so going on would delete it a second time.
      return;
    }
  }
  ZGEOM::DeleteGeom(owner);
}

const std::uint8_t* FindExtraInitChunk(const std::uint8_t* root, std::uint32_t tag, std::size_t& available) {
  available = 0;
  if (!root) return nullptr;
  const std::uint8_t* chunk = SerializedChunkFindChild(root, tag);
  if (!chunk) return nullptr;
  // The end rests on the size root states for itself, which is why root must be a validated tree
  // before it gets here.
  const std::uint8_t* end = root + SerializedChunkSize(root);
  // The range test has to come first: for a chunk past the end, the difference would turn into a
  // huge size.
  if (!anim_event_common::InsideRange(chunk, root, end) || !SerializedChunkValidate(chunk, std::size_t(end - chunk))) {
    Log("extra init data chunk 0x%X does not fit the extra init data it lies in; ignored", unsigned(tag));
    return nullptr;
  }
  // Counts to the end of the extra init data, not to the end of this chunk.
  available = std::size_t(end - chunk);
  return chunk;
}

bool BindExtraInitKeys(const std::uint8_t* block, std::size_t blockSize, const std::uint8_t* root,
                       ZMatPosAnimData& data) {
  data = ZMatPosAnimData();
  std::size_t available = 0;
  const std::uint8_t* chunk = FindExtraInitChunk(root, kKeysChunkTag, available);
  if (!chunk) return false;
  const std::uint8_t* end = chunk + available;
  // Key offsets count from the scene data block; the track must still lie inside the extra
  // init data, so the block is cut at its end and the start is checked after.
  if (!block || root < block || end > block + blockSize || !data.Bind(block, std::size_t(end - block), chunk)) {
    Log("a \"KEYS\" track does not fit the extra init data it lies in; refused");
    // Drops whatever Bind filled in, so that a caller who gets false holds no pointers into
    // damaged data.
    data = ZMatPosAnimData();
    return false;
  }
  // Cutting the block bounds only the upper side. If the extra init data spans offsets 1000 to
  // 1200 of the block, a table at offset 400 lies within the 1200 bytes given to Bind, yet outside
  // the range, and is refused here.
  for (const ZPackedTrack* track : {&data.rotation, &data.position}) {
    for (const std::uint8_t* p : {track->sampleToKey, track->keyToSample, track->keys}) {
      if (!anim_event_common::InsideRange(p, root, end)) {
        Log("a \"KEYS\" track points before the extra init data it lies in; refused");
        data = ZMatPosAnimData();
        return false;
      }
    }
  }
  return true;
}

const std::uint8_t* FindOwnerChunk(const ZGEOM* owner, std::uint32_t tag, std::size_t& available) {
  available = 0;
  if (!owner || !owner->m_pEventList) return nullptr;
  return FindExtraInitChunk(owner->m_pEventList->m_pExtraInitData, tag, available);
}

bool BindOwnerKeys(const ZGEOM* owner, ZMatPosAnimData& data) {
  data = ZMatPosAnimData();
  if (!owner || !owner->m_pEventList || !owner->m_pEventList->m_pExtraInitData) return false;
  const std::uint8_t* root = owner->m_pEventList->m_pExtraInitData;
  // Tested apart from the bind below, so that a geom that simply has no keys does not log the
  // failure line.
  if (!owner->FindExtraInitData(kKeysChunkTag)) return false;  // no track: nothing to say
  std::uint32_t blockSize = 0;
  const ZSceneServices* scene = FindSceneServices();
  // Without scene services the block stays null, which BindExtraInitKeys refuses.
  const std::uint8_t* block = scene ? scene->GetSceneDataBlock(blockSize) : nullptr;
  if (BindExtraInitKeys(block, blockSize, root, data)) return true;
  // The lines logged further down do not know the geom; this one adds which owner is affected.
  Log("\"%s\": its key animation is not played", anim_event_common::OwnerPath(owner).c_str());
  return false;
}

}  // namespace vq
