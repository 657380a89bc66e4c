// ZOpenMenu: starts a menu from a scene. Its scene values name the window to open (at most 127
// characters; empty: none) and an optional message; it also holds the scene's interface sound
// list. Without a message it starts at its first stage; with one it waits for the message and
// then for kDelayTicks more. Starting sends "CreateViews" (data 1) to the menu group ("rMenu")
// and makes its sound list the active one; the window opens through ZXMLGUISystem::OpenMenu on
// the first frame no TRC window is shown.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class IInterfaceSoundList;
class ZGROUP;

class ZOpenMenu final : public CBaseEvent<ZGROUP>, public IScenePropertyTarget {
 public:
  static constexpr int kNameSize = 128;
  // How long the menu waits after its message (0.3 s).
  static constexpr EngineTicks kDelayTicks = 307;

  // Scene values: "m_WindowName" (text) and "m_Message" (a message name, resolved to the
  // scene's id of it).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;

  void OnStage1() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // Keeps at most kNameSize - 1 characters (a longer name is cut and logged).
  void SetWindowName(const char* name);

  char m_WindowName[kNameSize] = {};
  std::uint16_t m_nMessage = 0;  // the message that starts the menu; 0: start at once
  bool m_bShowCursor = true;
  EngineTicks m_StartTime = 0;   // when the message came; 0: none recorded
  IInterfaceSoundList* m_pSoundList = nullptr;  // the scene's interface sounds; not owned

 private:
  void Start();
};

void LinkOpenMenu();

}  // namespace vq
