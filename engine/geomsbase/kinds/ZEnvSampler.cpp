/*
 * Fits the sampler's box to its parent's at init stage 0, and reads and copies seven settings
 * words. The stage uses the parent's transform, centre and size as they are at that moment, so
 * they must be set before it runs.
 */
#include "engine/geomsbase/kinds/ZEnvSampler.h"

#include <cstring>
#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

ZGeomClassEntry& ZEnvSampler::StaticClassEntry() { return geomclass::ZEnvSampler; }

void ZEnvSampler::OnInitStage0() {
  const ZBaseGeom* parent = m_pBaseGeom->GetParent();
  // Without a parent the sampler keeps the box it has.
  if (!parent) return;
  ZMat3 parentRotation, ownRotation;
  ZVec3 parentPosition, ownPosition;
  parent->GetWorldTransform(parentRotation, parentPosition);
  m_pBaseGeom->GetWorldTransform(ownRotation, ownPosition);
  ZVec3 centre;
  // Position comes off before the inverse rotation, undoing the transform in reverse order.
  // Without rotations, parent centre (0,5,0), parent at (10,0,0) and sampler at (10,2,0) give
  // (10,5,0) in the world and (0,3,0) here.
  ZMat3::RotateVec(centre, parent->GetCenter(), parentRotation);
  ZVec3::AddTo(centre, parentPosition);
  ZVec3::SubFrom(centre, ownPosition);
  ZMat3::InvRotateVec(centre, centre, ownRotation);
  m_pBaseGeom->SetCenter(centre);
  m_pBaseGeom->SetSize(parent->GetSize());
  m_pBaseGeom->SetRadius(ZVec3::Length(m_pBaseGeom->GetSize()) + 1.0f);
}

void ZEnvSampler::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<ZEnvSampler>())
    std::memcpy(m_EnvSamplerData, static_cast<ZEnvSampler*>(other)->m_EnvSamplerData,
                sizeof(m_EnvSamplerData));
}

static constexpr ZSceneValue kZEnvSamplerValueRows[] = {
    {"m_EnvSamplerData", ZSceneValueType::kInts},
};
const ZSceneValues ZEnvSampler::s_SceneValues{kZEnvSamplerValueRows, std::size(kZEnvSamplerValueRows)};

// The one scene value is an array, so single values are turned down.
bool ZEnvSampler::SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) {
  return false;
}

// "m_EnvSamplerData": the seven settings words.
bool ZEnvSampler::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_EnvSamplerData")) return false;
  // Words are gathered here first, so a bad element leaves the old settings whole.
  std::uint32_t words[7] = {};
  if (elements.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    std::int32_t v = 0;
    if (!sceneprop::AsInt(elements[i], v)) return false;
    words[i] = std::uint32_t(v);
  }
  std::memcpy(m_EnvSamplerData, words, sizeof words);
  return true;
}

}  // namespace vq
