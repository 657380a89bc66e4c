/*
 * Carries a scene's request for a menu through to an open window. Scene loading fills in the
 * window name and message id through SetSceneProperty; this has to happen before OnStage1, which
 * branches on the id. Start does the work that precedes the window, and OnFrameUpdate then polls
 * until the window can open and switches itself off. With a message set, frame updates stay off
 * until OnMessage turns them back on.
 */
#include "engine/zwindows/xmlinterface/system/ZOpenMenu.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZOpenMenu, ZGROUP, ZOpenMenu, 0, 0x30, &ZOpenMenu::s_SceneValues);

static constexpr ZSceneValue kZOpenMenuValueRows[] = {
    {"m_WindowName", ZSceneValueType::kString},
    {"m_Message", ZSceneValueType::kString},
};
const ZSceneValues ZOpenMenu::s_SceneValues{kZOpenMenuValueRows, std::size(kZOpenMenuValueRows)};

void LinkOpenMenu() {}

namespace {

ZMessageId s_OpenMenuCreateViews("CreateViews");

EngineTicks Now() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetGameTime() : 0;
}

}  // namespace

bool ZOpenMenu::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.kind != ZPackedItem::kString) return false;
  if (sceneprop::Is(stream, value.key, "m_WindowName")) {
    SetWindowName(value.text.c_str());
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_Message")) {
    ZSceneServices* scene = FindSceneServices();
    // An empty text or an absent scene gives 0, the same value as no message, so OnStage1 then
    // starts the menu without waiting.
    m_nMessage = value.text.empty() || !scene ? 0 : scene->RegisterMessageName(value.text.c_str());
    if (!value.text.empty() && m_nMessage == 0)
      Log("OpenMenu: the scene has no id for the message \"%s\"; the menu opens at once", value.text.c_str());
    return true;
  }
  return false;
}

void ZOpenMenu::OnStage1() {
  if (m_nMessage != 0) {
    DisableFrameUpdate();
    return;
  }
  Start();
}

int ZOpenMenu::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (m_nMessage == 0 || message != m_nMessage) return 0;
  // A message that comes again before the window has opened restarts the delay from the new time.
  m_StartTime = Now();
  // A start time of 0 would read as none.
  if (m_StartTime == 0) m_StartTime = 1;
  Start();
  EnableFrameUpdate(false);
  return 1;
}

void ZOpenMenu::Start() {
  ZGROUP* own = GetOwnerGeom();
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  // A missing scene, value or group leaves menu null: the message is skipped, but the sound list
  // is still set.
  ZGEOM* menu = scene && scene->FindLevelInt("rMenu", ref) ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr;
  if (own && menu) own->SendMessageTo(menu, s_OpenMenuCreateViews.Id(), 1);
  if (m_pSoundList && g_pGameData) g_pGameData->SetActiveSoundList(m_pSoundList);
}

void ZOpenMenu::OnFrameUpdate() {
  ZMenuElements* elements = FindMenuElements();
  ZXMLGUISystem* system = elements ? elements->GetGUISystem() : nullptr;
  if (!system) {
    Log("OpenMenu on %s: there is no menu system to open \"%s\" in", GetOwnerGeom() ? GetOwnerGeom()->GetName() : "",
        m_WindowName);
    DisableFrameUpdate();
    return;
  }
  // Both cases leave frame updates on, so the check runs again on the next frame.
  if (system->IsTRCWindowShown() || m_WindowName[0] == '\0') return;
  // With a message at tick 1000, tick 1306 still waits (306 < 307) and tick 1307 opens. Without a
  // message m_StartTime is 0 and there is no delay.
  if (m_StartTime != 0 && Now() - m_StartTime < kDelayTicks) return;
  system->OpenMenu(m_WindowName, m_bShowCursor);
  m_StartTime = 0;
  DisableFrameUpdate();
}

void ZOpenMenu::SetWindowName(const char* name) {
  std::size_t i = 0;
  if (name)
    for (; name[i] && i + 1 < sizeof m_WindowName; ++i) m_WindowName[i] = name[i];
  m_WindowName[i] = '\0';
  // A character is left at name[i] only when the copy ran out of room: 127 characters fit
  // silently, 128 are cut and logged.
  if (name && name[i]) Log("OpenMenu: the window name \"%.32s...\" is longer than %d characters and is cut", name, kNameSize - 1);
}

}  // namespace vq
