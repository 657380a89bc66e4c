// IWindowInterface: a menu window definition read from a menu file: its GUI elements, placement,
// background and behaviour flags. The menu system drives it: it shows the window by asking it to
// create its views in a level group, ticks it every frame and destroys its views when it closes
// or is covered by an ordinary window. The registry owns every definition; the window stack only
// points at them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class IGUIElement;
class ZFRAME;
class ZMenuViewBuilder;
class ZWINGROUP;

// A window's list of elements: at most kCapacity, kept in order.
struct ZGUIElementList {
  static constexpr int kCapacity = 44;
  // False, and nothing added, when the list is full.
  bool Add(IGUIElement* element) {
    if (count >= kCapacity) return false;
    elements[count++] = element;
    return true;
  }
  void Clear() { count = 0; }
  IGUIElement* const* begin() const { return elements; }
  IGUIElement* const* end() const { return elements + count; }

  std::int32_t count = 0;
  IGUIElement* elements[kCapacity] = {};
};

class IWindowInterface : public ZGUIBase {
 public:
  // Alignment flags (the low nibble horizontal, the next vertical, then the border mode).
  static constexpr std::int32_t kAlignLeft = 0x1;
  static constexpr std::int32_t kAlignRight = 0x2;
  static constexpr std::int32_t kAlignHCenter = 0x4;
  static constexpr std::int32_t kAlignTop = 0x10;
  static constexpr std::int32_t kAlignBottom = 0x20;
  static constexpr std::int32_t kAlignVCenter = 0x40;
  static constexpr std::int32_t kAlignBorderMode = 0x100;
  enum Navigation : std::int32_t { kVertical = 0, kHorizontal = 1 };

  // After the base's: "PopOnBack", "UseBackgroundIngame", "Frame", "RollBackMark",
  // "PauseEngine", "Background", "RollBackWindow", "AlignH", "AlignV", "AlignMode", "W", "H",
  // "LineSpace", "Navigation" ("Horizontal" or "Vertical").
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  virtual void CreateViews(ZMenuViewBuilder* builder, bool firstOpen, ZWINGROUP* parent, bool setDefaultFocus) = 0;
  virtual void DestroyViews(ZMenuViewBuilder* builder, bool closing) = 0;
  virtual void OpenSubwindow(const char* /*name*/, IGUIElement* /*element*/, bool /*focus*/, bool /*reset*/) {}
  // True when the window handled the back action itself.
  virtual bool HandleBack() { return false; }
  // True when the focused button (focus id, -1 for none) belongs to one of the window's elements.
  virtual bool OnFrame(std::int32_t focusId) = 0;
  virtual IWindowInterface* GetActiveSubwindow() { return nullptr; }
  virtual IWindowInterface* GetFirstSubwindow() { return nullptr; }
  virtual const ZGUIElementList* GetActiveElements() { return nullptr; }
  virtual void UpdateElements() = 0;
  virtual void Refresh() {}
  virtual void SetDefaultFocus() {}
  virtual bool IsDialog() { return false; }
  virtual bool IsTRC() { return false; }
  virtual std::int32_t GetTRCPriority() { return 0; }
  virtual void OnElementAction(IGUIElement* /*element*/, std::int32_t /*action*/, std::int32_t /*subIndex*/) {}

  // Where the window's top-left corner goes in a screen or container of width w and height h:
  // in border mode (0x100) X and Y are distances from the borders named by the alignment (the
  // window centred on an axis without one); otherwise X and Y are the anchor point of the
  // window's left, right or centre and top, bottom or centre.
  void ComputePosition(float w, float h, float* x, float* y) const;

  std::int32_t m_nReserved = 0;
  bool m_bPopOnBack = true;
  std::string m_Background;
  std::string m_RollBackWindow;
  ZWINGROUP* m_pBackgroundView = nullptr;
  ZFRAME* m_pStretchedBackgroundView = nullptr;
  float m_W = 640.0f;
  float m_H = 480.0f;
  bool m_bUseBackgroundIngame = false;
  bool m_bFrame = false;
  std::int32_t m_nAlignment = kAlignBorderMode;
  std::int32_t m_nLineSpace = 3;
  std::int32_t m_nNavigation = kVertical;
  bool m_bViewsBuilt = false;
  bool m_bRollBackMark = false;
  bool m_bPauseEngine = true;
  // The registry the window was read into (borrowed; it owns the window): where sub-windows
  // and colour sets are found and the menu system is reached. Null until ReadAttributes.
  ZMenuElements* m_pRegistry = nullptr;

 protected:
  // The first step of every window's CreateViews: marks the views built and shows the
  // background (none for dialogs and TRC windows) at the screen origin.
  void CreateBackgroundViews(ZMenuViewBuilder* builder, ZWINGROUP* parent);
  // Marks the views gone and returns the background views to the builder.
  void DestroyBackgroundViews(ZMenuViewBuilder* builder);
  // The menu system's activation: the window manager's focus moves to the menu group, from
  // where an element of the window takes it. Nothing without a menu system.
  void ActivateMenuSystem();
  // The element the menu system's focused button belongs to, or null.
  IGUIElement* GetFocusedElement() const;
};

}  // namespace vq
