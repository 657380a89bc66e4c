/*
 * Turns the type name of a window or element into a new object of the matching class. Two constant
 * lists pair names with creator functions, and MakeTypeTable spreads each into a hash table during
 * compilation. CreateWindow and CreateElement both look up their table through CreateByType.
 * Building and look-up share TypeHashStep, SlotOf and the same probing order, so a change to one
 * side alone would make listed names impossible to find.
 */
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZAnimation.h"
#include "engine/zwindows/xmlinterface/elements/ZCheckBox.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIToggle.h"
#include "engine/zwindows/xmlinterface/elements/ZGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlockSpeech.h"
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"
#include "engine/zwindows/xmlinterface/elements/ZXMLFrame.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"

namespace vq {

namespace {

// Gives each class a creator of one common signature, so that a table can hold it as a plain
// function pointer. T needs a default constructor and must derive from the interface. The factory
// keeps no pointer to the new object.
template <class T>
IWindowInterface* NewWindow() {
  return new T();
}

template <class T>
IGUIElement* NewElement() {
  return new T();
}

template <class Base>
struct TypeEntry {
  std::string_view type;  // its length kept: a look-up compares lengths before bytes
  Base* (*create)();
};

// The engine's window and element types: {"Type", &NewWindow<Class>} and {"Type",
// &NewElement<Class>}, in any order.
constexpr TypeEntry<IWindowInterface> kWindowTypes[] = {
    {"Standard", &NewWindow<ZStandardWindow>},
    {"Component", &NewWindow<ZComponentWindow>},
};
// The text must equal the type name asked for, while the class may be called something else:
// "Frame" makes a ZXMLFrame and "ZGuiEdit" a ZGUIEdit. A new type needs just a row here, as the
// table takes its size from the list.
constexpr TypeEntry<IGUIElement> kElementTypes[] = {
    {"CloseWindow", &NewElement<ZCloseWindow>},
    {"CloseAndDeleteTextMessage", &NewElement<ZCloseAndDeleteTextMessage>},
    {"CloseAndDeleteVoiceMessage", &NewElement<ZCloseAndDeleteVoiceMessage>},
    {"OpenWindow", &NewElement<ZOpenWindow>},
    {"OpenWindowTimer", &NewElement<ZOpenWindowTimer>},
    {"QuitGame", &NewElement<ZQuitGame>},
    {"OpenSubwindow", &NewElement<ZOpenSubwindow>},
    {"TextBlock", &NewElement<ZTextBlock>},
    {"TextBlockSpeech", &NewElement<ZTextBlockSpeech>},
    {"Graphic", &NewElement<ZGraphic>},
    {"Frame", &NewElement<ZXMLFrame>},
    {"GUIList", &NewElement<ZGUIList>},
    {"GUITable", &NewElement<ZGUITable>},
    {"Animation", &NewElement<ZAnimation>},
    {"ZGuiEdit", &NewElement<ZGUIEdit>},
    {"ZGUIVirtualKeyboard", &NewElement<ZGUIVirtualKeyboard>},
    {"ToggleText", &NewElement<ZToggleText>},
    {"ToggleTextSimple", &NewElement<ZToggleTextSimple>},
    {"Slider", &NewElement<ZGUISlider>},
    {"SliderText", &NewElement<ZGUISliderText>},
    {"GUIToggle", &NewElement<ZGUIToggle>},
    {"CheckBox", &NewElement<ZCheckBox>},
};

// Type names by hash, open addressing, built when the program is built: every element of every
// menu file is made through here. Each byte is folded in by a rotation and an exclusive or (a
// short chain per byte), the slot taken from the top bits of one multiplication. A name listed
// twice fails the build.
constexpr std::uint32_t TypeHashStep(std::uint32_t hash, char c) {
  // The rotation makes the order of letters count. For "ab", 'a' gives 97; rotated by 5 that is
  // 3104, and the exclusive or with 98 gives 3138. The cast keeps a char above 127 from being
  // sign-extended over the upper bits.
  return std::rotl(hash, 5) ^ static_cast<unsigned char>(c);
}
constexpr std::uint32_t HashTypeName(std::string_view name) {
  std::uint32_t hash = 0;
  for (const char c : name) hash = TypeHashStep(hash, c);
  return hash;
}

template <class Base, std::size_t N>
struct TypeTable {
  // The 2 window types get 8 slots (3 bits), the 22 element types ask for 88 and get 128 (7 bits).
  // The size has to be a power of two for SlotOf's shift and for the wrapping mask.
  static constexpr std::size_t kSlots = std::bit_ceil(N * 4);  // at most a quarter full
  static constexpr int kSlotBits = std::countr_zero(kSlots);
  // The product wraps at 32 bits, and the shift leaves kSlotBits of it, so the result is below
  // kSlots: with 128 slots the shift is 25.
  static constexpr std::size_t SlotOf(std::uint32_t hash) { return (hash * 0x9E3779B1u) >> (32 - kSlotBits); }
  std::array<TypeEntry<Base>, kSlots> slots{};                 // {{}, null}: empty
  // Cleared by MakeTypeTable on a repeated name and checked by the static_assert below the tables.
  bool namesDiffer = true;
};

template <class Base, std::size_t N>
constexpr TypeTable<Base, N> MakeTypeTable(const TypeEntry<Base> (&list)[N]) {
  TypeTable<Base, N> table;
  for (const TypeEntry<Base>& entry : list) {
    std::size_t at = table.SlotOf(HashTypeName(entry.type));
    // Ends at a free slot, which exists because the table is at most a quarter full. Entries are
    // not removed, so an equal name lies on this same path and a repeat is met here.
    while (table.slots[at].type.data()) {
      if (table.slots[at].type == entry.type) table.namesDiffer = false;
      // The mask wraps the probe from the last slot to slot 0.
      at = (at + 1) & (table.kSlots - 1);
    }
    table.slots[at] = entry;
  }
  return table;
}

constexpr auto kWindowTable = MakeTypeTable(kWindowTypes);
constexpr auto kElementTable = MakeTypeTable(kElementTypes);
static_assert(kWindowTable.namesDiffer && kElementTable.namesDiffer, "a type name is listed twice");

template <class Base, std::size_t N>
Base* CreateByType(const TypeTable<Base, N>& table, const char* type) {
  if (!type) return nullptr;
  // Hash and length come from one pass over the text; the steps must give the same result as
  // HashTypeName.
  std::uint32_t hash = 0;
  const char* end = type;
  for (; *end; ++end) hash = TypeHashStep(hash, *end);
  const std::string_view name(type, static_cast<std::size_t>(end - type));
  // An unknown name ends at the first empty slot, since building would have put it there at the
  // latest. Slots passed on the way may hold other names that collided, hence the full comparison,
  // which is case-sensitive.
  for (std::size_t at = table.SlotOf(hash); table.slots[at].type.data(); at = (at + 1) & (table.kSlots - 1)) {
    if (name == table.slots[at].type) return table.slots[at].create();
  }
  return nullptr;
}

}  // namespace

// The registry goes unused here; a standard window is handed one later, in ReadAttributes.
IWindowInterface* ZStandardMenuFactory::CreateWindow(const char* type, ZMenuElements* /*registry*/) {
  return CreateByType(kWindowTable, type);
}

IGUIElement* ZStandardMenuFactory::CreateElement(const char* type) { return CreateByType(kElementTable, type); }

}  // namespace vq
