// ZStandardWindow ("Standard"): a menu window whose elements are laid out in navigation groups.
// Elements come from "GuiElement" children, entered with the window's Navigation direction and
// the current group number, and from "Navigation" children (element groups), each raising the
// group number and entering its elements with the group's own direction. When shown, every run
// of entries of equal group number is one navigation group: its active elements are stacked,
// linked for the arrow keys and linked onto the previous run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

namespace vq {

class ZStandardWindow : public IWindowInterface {
 public:
  // One element of the window: the navigation word holds the direction in its low 16 bits and
  // the navigation group number in its high 16 bits.
  struct Entry {
    IGUIElement* element = nullptr;
    std::uint32_t navigation = 0;
  };

  // "Dialog", "TRC", "TRCPrioritry" after the window's common attributes.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "GuiElement" (an element) and "Navigation" (an element group); others are ignored.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // Background, then the active elements group by group; the 45th active element and those
  // after it are not shown (logged). With setDefaultFocus the first element that takes the
  // focus gets it.
  void CreateViews(ZMenuViewBuilder* builder, bool firstOpen, ZWINGROUP* parent, bool setDefaultFocus) override;
  void DestroyViews(ZMenuViewBuilder* builder, bool closing) override;
  // Ticks the active elements; true when the focused button is one of theirs.
  bool OnFrame(std::int32_t focusId) override;
  const ZGUIElementList* GetActiveElements() override { return &m_Active; }
  void UpdateElements() override;
  void Refresh() override;
  void SetDefaultFocus() override;
  bool IsDialog() override { return m_bDialog; }
  bool IsTRC() override { return m_bTRC; }
  std::int32_t GetTRCPriority() override { return m_nTRCPrioritry; }

  static std::uint32_t MakeNavigation(std::int32_t direction, std::int32_t group) {
    return (static_cast<std::uint32_t>(group) << 16) | (static_cast<std::uint32_t>(direction) & 0xFFFFu);
  }

  std::vector<Entry> m_Elements;
  ZGUIElementList m_Active;
  std::int32_t m_nNavigationGroup = 0;
  bool m_bDialog = false;
  bool m_bTRC = false;
  std::int32_t m_nTRCPrioritry = 0;
};

}  // namespace vq
