/*
 * Adds bend constraints to the cloth. Scene values only store the maximum distance and the prim
 * number; OnInitStage0 turns that number into m_Bends through SetBendPrim and SetBendData, after
 * the cloth's own set-up. SolveExtraConstraints hands the list to PlantSolveBends for one row,
 * which does nothing when the list is empty.
 */
#include "engine/varev/cloth/ZPlant.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

static constexpr ZSceneValue kZPlantValueRows[] = {
    {"MaxBendDistance", ZSceneValueType::kFloat},
    {"BendPrim", ZSceneValueType::kInt},
};
const ZSceneValues ZPlant::s_SceneValues{kZPlantValueRows, std::size(kZPlantValueRows),
                                         &ZCloth::s_SceneValues};

bool ZPlant::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  if (ZCloth::SetSceneProperty(stream, v)) return true;
  if (sceneprop::Is(stream, v.key, "MaxBendDistance")) {
    float f = 0.0f;
    if (!sceneprop::AsFloat(v, f)) return false;
    if (!std::isfinite(f)) {
      Log("Plant \"%s\": a maximum bend distance of %g is refused", m_pBaseGeom->GetDisplayName(), double(f));
      // True means the key was recognised, not that the value was kept: m_fMaxBend stays as it
      // was.
      return true;
    }
    m_fMaxBend = f;
    return true;
  }
  if (sceneprop::Is(stream, v.key, "BendPrim")) {
    std::int32_t prim = 0;
    if (!sceneprop::AsInt(v, prim)) return false;
    m_BendPrim = std::uint32_t(prim);
    return true;
  }
  return false;
}

int ZPlant::OnMessage(std::uint32_t message, std::uint32_t data) {
  ZCloth::OnMessage(message, data);
  ZSceneServices* services = FindSceneServices();
  if (message != 0 && services && message == services->RegisterMessageName("ChangeCurvature")) {
    const float* bend = ZMessagePayload<float>::Resolve(data);
    // A missing payload or a value that is not finite leaves the current distance in place.
    if (bend && std::isfinite(*bend)) m_fMaxBend = *bend;
  }
  return 0;
}

void ZPlant::OnInitStage0() {
  ZCloth::OnInitStage0();
  if (m_BendPrim != 0) SetBendPrim(m_BendPrim);
}

bool ZPlant::SetBendPrim(std::uint32_t prim) {
  // Cleared before any test, so a prim of 0 or one without data leaves no old bends behind.
  m_Bends.clear();
  if (prim == 0) return false;
  ZPrimControlBase* prims = g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr;
  std::uint32_t size = 0;
  const std::uint8_t* block = prims ? prims->GetPrimData(prim, size) : nullptr;
  if (!block) {
    Log("Plant \"%s\": prim %u has no bend block; the plant does not bend back",
        m_pBaseGeom->GetDisplayName(), prim);
    return false;
  }
  return SetBendData(block, size);
}

bool ZPlant::SetBendData(const std::uint8_t* block, std::uint32_t size) {
  std::string error;
  // Bends name particles by index, so the reader is given the cloth's count; an unbound cloth
  // counts as 0.
  const std::uint32_t particles = Data().IsBound() ? Data().ParticleCount() : 0;
  if (!ReadPlantBends(block, size, particles, m_Bends, error)) {
    Log("Plant \"%s\": %s; the plant does not bend back", m_pBaseGeom->GetDisplayName(), error.c_str());
    return false;
  }
  // 65536 bends still pass; one more drops the whole list rather than cutting it short.
  if (m_Bends.size() > kMaxBends) {
    Log("Plant \"%s\": %zu bends (at most %u); the plant does not bend back", m_pBaseGeom->GetDisplayName(),
        m_Bends.size(), kMaxBends);
    m_Bends.clear();
    return false;
  }
  return true;
}

// While m_fMaxBend has its initial value of 0, any gap between c and the weighted point counts as
// excess.
void ZPlant::SolveExtraConstraints(ZClothParticles& row) { PlantSolveBends(row, m_Bends, m_fMaxBend, kMinBendMobility); }

}  // namespace vq
