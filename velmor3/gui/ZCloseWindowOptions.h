// ZCloseWindowOptions: the closing button of an options window. On its activate action it first
// keeps what the options changed: with SaveToMainIni the user settings are written (into the
// ini file in use, where the next start reads them back); with SaveOptions the save store
// would write its settings file, which the game does not have yet (logged, nothing written).
// Then it closes the window as any close button does.
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"

namespace vq {

class ZCloseWindowOptions final : public ZCloseWindow {
 public:
  static constexpr const char* kTypeName = "CloseWindowOptions";

  // "SaveOptions", "SaveToMainIni" after the close button's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;

  bool m_bSaveOptions = false;
  bool m_bSaveToMainIni = false;
};

}  // namespace vq
