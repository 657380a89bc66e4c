#include "engine/navigation/pf4/ZSceneNavigation.h"

#include <vector>

#include "common/basic/ZLog.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZMeshPathService.h"

namespace vq {

ZSceneNavigation::ZSceneNavigation() = default;

ZSceneNavigation::~ZSceneNavigation() { UnloadNavigation(); }

void ZSceneNavigation::BuildNavigation(const std::uint8_t* data, std::size_t size) {
  UnloadNavigation();
  if (!data || size == 0) return;
  m_pData = PF4RunTime::ZData::Create(std::vector<std::uint8_t>(data, data + size), "the scene's navigation block");
  if (!m_pData) return;
  m_pService = std::make_unique<ZMeshPathService>(*m_pData);
  m_pAccess = std::make_unique<ZPathFinderAccess>(m_pService.get(), m_pData.get());
  m_pAccess->Install();
  Log("Navigation: the scene's path finder walks on %d polygons of %d graph(s)", m_pData->Mesh().GetComponentCount(),
      m_pData->GetGraphCount());
}

void ZSceneNavigation::SetGeomIds(const std::uint32_t* ids, std::size_t count) {
  if (!m_pData || !ids) return;
  // Entry i holds the reference of geom id i + 1; the remap takes values below its count, so
  // it is given one more than the entries to reach the highest id too.
  std::vector<std::int32_t> table(ids, ids + count);
  m_pData->RemapLinkValues(table.data(), int(count) + 1);
}

void ZSceneNavigation::UnloadNavigation() {
  if (m_pAccess) m_pAccess->Uninstall();
  m_pAccess.reset();
  m_pService.reset();
  m_pData.reset();
}

}  // namespace vq
