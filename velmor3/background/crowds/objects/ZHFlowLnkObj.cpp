/*
 * Turns two offsets read as scene values into opened data blocks, and answers mesh, bone and sex
 * queries about a template character. Each offset is stored and tried as soon as it is read, then
 * OnInitStage0 tries again any block still closed. Bone words are filled in that stage too, so
 * they are zero before it. The accessory and obstacle classes only store their own values.
 */
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"

#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// --- ZHFlowLnkObj

static constexpr ZSceneValue kHFlowLnkObjValueRows[] = {
    {"m_lTemplateData", ZSceneValueType::kInt},
    {"m_lClipBlock", ZSceneValueType::kInt},
};
const ZSceneValues ZHFlowLnkObj::s_SceneValues{kHFlowLnkObjValueRows, std::size(kHFlowLnkObjValueRows),
                                               &ZLNKOBJ::s_SceneValues};

// The base class gets the first chance at a key. False means either an unknown key or a value of
// the wrong kind, and in both cases the blocks stay untouched. A negative offset turns into a huge
// unsigned one, so -1 becomes 4294967295, which SceneBlock refuses.
bool ZHFlowLnkObj::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (ZLNKOBJ::SetSceneProperty(stream, value)) return true;
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_lTemplateData")) {
    if (!sceneprop::AsInt(value, v)) return false;
    SetTemplateData(std::uint32_t(v));
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lClipBlock")) {
    if (!sceneprop::AsInt(value, v)) return false;
    SetClipBlock(std::uint32_t(v));
    return true;
  }
  return false;
}

// The size handed back is what remains up to the end of the scene data, not the length of the
// block itself. With 1000 bytes in total, offset 960 gives 40 and offset 1000 gives null with size
// 0.
const std::uint8_t* ZHFlowLnkObj::SceneBlock(std::uint32_t offset, std::uint32_t& size) {
  size = 0;
  ZSceneServices* scene = FindSceneServices();
  std::uint32_t total = 0;
  const std::uint8_t* data = scene ? scene->GetSceneDataBlock(total) : nullptr;
  if (!data || offset >= total) return nullptr;
  size = total - offset;
  return data + offset;
}

void ZHFlowLnkObj::SetTemplateData(std::uint32_t offset) {
  if (offset == 0) return;
  // Stored before the block is looked up, so that a failure here still leaves OnInitStage0 an
  // offset to retry.
  m_nTemplateOffset = offset;
  std::uint32_t size = 0;
  const std::uint8_t* block = SceneBlock(offset, size);
  if (!block) {
    Log("HFlow template \"%s\": its data block at %u lies outside the scene data\n", GetBaseGeom()->GetDisplayName(),
        unsigned(offset));
    m_TemplateData.Close();
    return;
  }
  m_TemplateData.Open(block, size, GetBaseGeom()->GetDisplayName());
}

void ZHFlowLnkObj::SetClipBlock(std::uint32_t offset) {
  if (offset == 0) return;
  m_nClipOffset = offset;
  std::uint32_t size = 0;
  const std::uint8_t* block = SceneBlock(offset, size);
  if (!block) {
    Log("HFlow template \"%s\": its clip block at %u lies outside the scene data\n", GetBaseGeom()->GetDisplayName(),
        unsigned(offset));
    // Closing drops a block opened from an earlier offset, which would otherwise no longer match
    // m_nClipOffset.
    m_ClipBlock.Close();
    return;
  }
  m_ClipBlock.Open(block, size, GetBaseGeom()->GetDisplayName());
}

void ZHFlowLnkObj::OnInitStage0() {
  ZLNKOBJ::OnInitStage0();
  // An object that is leaving skips the retry, the bone copy and the hiding.
  if (IsLeavingAfterInitStage()) return;
  // The scene data may have come after the values were read.
  if (m_nClipOffset != 0 && !m_ClipBlock.IsOpen()) SetClipBlock(m_nClipOffset);
  if (m_nTemplateOffset != 0 && !m_TemplateData.IsOpen()) SetTemplateData(m_nTemplateOffset);
  if (m_ClipBlock.IsOpen()) {
    if (const ZSkeletonPrim* skeleton = GetSkeleton()) {
      // Bounded by both counts: a skeleton of 6 bones fills words 0-5 and leaves 6-9 zero. A
      // parent of -1 would be kept as 0xFFFFFFFF.
      for (int i = 0; i < kBoneWords && i < int(skeleton->definitions.size()); ++i)
        m_BoneWords[i] = std::uint32_t(skeleton->definitions[std::size_t(i)].parent);
    }
  }
  SetHidden(true);
}

bool ZHFlowLnkObj::IsMale() const {
  const char* name = GetBaseGeom()->GetDisplayName();
  // The test looks for "female" because "male" is also a part of that word. A null name counts as
  // male.
  return !(name && FindNoCase(name, "female"));
}

std::uint32_t ZHFlowLnkObj::GetLodMesh(int level) const {
  if (level == 0) return GetBaseGeom()->m_RenderPrim;
  return m_TemplateData.GetLodMesh(level);
}

int ZHFlowLnkObj::GetBindPose(ZMatPos* out, int max) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton) return 0;
  // A record is 12 floats, nine of rotation and then three of position. Bone 1 starts at float 12
  // and has its position at 21-23; an incomplete record at the end is not counted.
  const int bones = int(skeleton->defaultRecords.size() / 12);
  int n = 0;
  for (; n < max && n < bones; ++n) {
    const float* r = &skeleton->defaultRecords[std::size_t(n) * 12];
    std::memcpy(&out[n].rot, r, sizeof(ZMat3));
    out[n].pos = ZVec3{r[9], r[10], r[11]};
  }
  return n;
}

// --- ZHFlowAccessory

static constexpr ZSceneValue kHFlowAccessoryValueRows[] = {
    {"m_bFlag", ZSceneValueType::kBool},
    {"m_Name", ZSceneValueType::kString},
};
const ZSceneValues ZHFlowAccessory::s_SceneValues{kHFlowAccessoryValueRows, std::size(kHFlowAccessoryValueRows),
                                                  &ZLNKOBJ::s_SceneValues};

bool ZHFlowAccessory::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (ZLNKOBJ::SetSceneProperty(stream, value)) return true;
  if (sceneprop::Is(stream, value.key, "m_bFlag")) {
    std::int32_t v = 0;
    if (!sceneprop::AsInt(value, v)) return false;
    m_bFlag = v != 0;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_Name")) {
    if (value.kind != ZPackedItem::kString) return false;
    m_Name.Assign(value.text.c_str());
    return true;
  }
  return false;
}

// --- ZHFlowObstacle

static constexpr ZSceneValue kHFlowObstacleValueRows[] = {
    {"m_fValue", ZSceneValueType::kFloat},
};
// No parent table is given here, in step with SetSceneProperty below, which calls no base version.
const ZSceneValues ZHFlowObstacle::s_SceneValues{kHFlowObstacleValueRows, std::size(kHFlowObstacleValueRows)};

bool ZHFlowObstacle::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fValue")) return sceneprop::AsFloat(value, m_fValue);
  return false;
}

}  // namespace vq
