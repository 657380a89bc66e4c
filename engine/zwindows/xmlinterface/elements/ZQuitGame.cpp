#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

void ZQuitGame::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
  if (action != m_nActivateButton) return;
  // A change without a next scene closes the scene and quits at the end of the frame.
  if (auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr) {
    database->PrepareSceneChange();
  }
}

}  // namespace vq
