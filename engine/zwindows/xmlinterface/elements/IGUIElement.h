// IGUIElement: a GUI element of a menu window. Windows lay their active elements out by asking
// each for its views (CreateViews hands back a layout record the window stacks and links), tick
// them every frame, and the menu system hands the focused element the actions it receives.
// Views exist only while the element's window is shown.
//
// Button ids: every ZBUTTON view of an element carries (sub-index << 16) + the element's id, the
// id being its index in the registry; kNoElementButton marks a button that belongs to no element.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class ZBUTTON;
class ZButtonGraphic;
class ZCONTROL;
class ZColorSet;
class ZMenuViewBuilder;
class ZWINGROUP;
class ZXMLGUISystem;

// What CreateViews hands back: the element's size and the four navigation ends of its focusable
// views (topmost, bottommost, leftmost, rightmost control, or null): buttons, or a slider.
struct ZGUILayout {
  float width = 0.0f;
  float height = 0.0f;
  ZCONTROL* top = nullptr;
  ZCONTROL* bottom = nullptr;
  ZCONTROL* left = nullptr;
  ZCONTROL* right = nullptr;
  bool linkable = false;
};

// What IGUIElement::ReadAttributes takes from a template's pairs ("ColorSet", "Font",
// "Alignment", "ButtonGraphic", "Shadow"), worked out by the first element made from the
// template and handed to the later ones whose own pairs name none of them. Kept only when
// every name the template gives was found: a colour set or button graphic found stays the
// first of its name (the registry only grows while a file is read), one not found may be
// defined later. The reader empties it whenever a file starts, the registry perhaps another.
struct ZGUIElementTemplateValues {
  enum : std::uint8_t { kColorSet = 1, kFont = 2, kAlignment = 4, kButtonGraphic = 8, kShadow = 16 };
  bool resolved = false;
  std::uint8_t taken = 0;  // the fields the template sets, by the bits above
  ZColorSet* colorSet = nullptr;
  std::int32_t font = 0;
  std::int32_t alignment = 0;
  ZButtonGraphic* buttonGraphic = nullptr;
  bool shadow = false;
};

class IGUIElement : public ZGUIBase {
 public:
  static constexpr std::int32_t kNoElementButton = 5000;
  enum Font : std::int32_t { kFontHeader = 0, kFontMenu = 1, kFontText = 2 };
  enum Alignment : std::int32_t { kAlignRight = 0, kAlignLeft = 1, kAlignCenter = 2 };

  // "ColorSet", "Font", "Alignment", "ButtonGraphic", "Shadow" after the base's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  IGUIElement* AsElement() final { return this; }

  // Every frame while shown: 0 from a window, true from a component window whose shown
  // sub-window is the one this element links to.
  virtual void Tick(bool /*flag*/) {}
  virtual void HandleAction(std::int32_t /*action*/, std::int32_t /*subIndex*/, ZXMLGUISystem* /*system*/) {}
  virtual void OnLinkedWindowOpened() {}
  // A control of the element changed its value.
  virtual void OnValue(std::int32_t /*value*/) {}
  // Windows lay out and tick only active elements.
  virtual bool IsActive() { return true; }
  // Each frame while one of the element's buttons has the focus.
  virtual void OnFocusFrame() {}
  virtual ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent);
  virtual void DestroyViews(ZMenuViewBuilder* /*builder*/) {}
  // Take the input focus; true when taken. restore: the focus comes back after a covering
  // window closed.
  virtual bool SetFocus(bool /*restore*/) { return false; }
  // Take back values changed since the window opened (a cancelling close button).
  virtual void Revert() {}
  virtual void Refresh() {}
  // The name of the window the element links to, or null.
  virtual const char* GetLinkName() { return nullptr; }

  std::int32_t MakeButtonId(std::int32_t subIndex) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(subIndex) << 16) + m_nId;
  }
  static std::int32_t GetButtonSubIndex(std::int32_t id) { return id >> 16; }
  static std::int32_t GetButtonElementIndex(std::int32_t id) { return id & 0xFFFF; }

  // The menu system of the registry that read the element (of the game's installed registry
  // before it is read); null while the registry has no system.
  ZXMLGUISystem* GetElementSystem() const;

  ZColorSet* m_pColorSet = nullptr;
  std::int32_t m_nId = 0;
  std::int32_t m_nFlag = 1;
  std::int32_t m_nFont = kFontMenu;
  std::int32_t m_nAlignment = kAlignLeft;
  ZButtonGraphic* m_pButtonGraphic = nullptr;
  bool m_bShadow = true;
  ZMenuElements* m_pRegistry = nullptr;  // borrowed: the registry that read the element

 private:
  // A name from the menu file that names nothing of its kind.
  void LogUndefinedName(const char* what, const char* name) const;
};

}  // namespace vq
