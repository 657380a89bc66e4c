/*
 * Answers queries on a named action by asking its node in the current manager's map. Queries go
 * through Resolve first, so they never use a node cached under an older generation. When
 * controllers are combined, IsActive and GetValue remap the node to each game controller in turn
 * and join the answers, leaving it on the last one.
 */
#include "engine/system/input/ZActionHandle.h"

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"

namespace vq {

ZActionMapTree* ZActionHandle::Resolve() {
  ZActionManager* manager = g_pActionManager;
  if (!manager || !m_pName) return nullptr;
  const std::int32_t generation = ZActionManager::GetGeneration();
  // The generation starts at -1 here and at 0 in the manager, so the first call looks up. A null
  // result is cached too.
  if (m_iGeneration != generation) {
    m_pNode = manager->FindAction(m_pName);
    m_iGeneration = generation;
  }
  return m_pNode;
}

bool ZActionHandle::IsActive() {
  ZActionMapTree* node = Resolve();
  if (!node) return false;
  ZActionManager& manager = *g_pActionManager;
  if (!manager.IsCombiningControllers()) return node->IsActive(manager);
  ZSysInput* input = g_pSysInput;
  if (!input) return false;
  bool any = false;
  for (int n = 0;; ++n) {
    const int device = input->FindDeviceOfClass(kInputGameControl, n);
    if (device < 0) break;
    node->RemapDevice(device);
    if (node->IsActive(manager)) any = true;
  }
  return any;
}

float ZActionHandle::GetValue() {
  ZActionMapTree* node = Resolve();
  if (!node) return 0.0f;
  ZActionManager& manager = *g_pActionManager;
  if (!manager.IsCombiningControllers()) return node->GetValue(manager);
  ZSysInput* input = g_pSysInput;
  if (!input) return 0.0f;
  float sum = 0.0f;
  for (int n = 0;; ++n) {
    const int device = input->FindDeviceOfClass(kInputGameControl, n);
    if (device < 0) break;
    node->RemapDevice(device);
    // The sum is not clamped: readings of 0.75 and 0.5 give 1.25.
    sum += node->GetValue(manager);
  }
  return sum;
}

int ZActionHandle::GetLastDevice() {
  ZActionMapTree* node = Resolve();
  return node ? node->m_iLastDevice : -1;
}

int ZActionHandle::Rebind(int device, int control) {
  ZActionMapTree* node = Resolve();
  return node ? node->Rebind(device, control) : 0;
}

}  // namespace vq
