/*
 * Makes menu objects through a chain of factories, owns them and answers look-ups by name or id.
 * The objects are made inside an arena scope. Enter then records a table object in m_table, whose
 * index is the id, in the list of its kind and in m_owned, while child objects go through Keep
 * into m_owned alone. Look-ups by name walk the list of one kind and compare the first eight bytes
 * as one number before the rest. Clear releases the arena last, because the destructors still work
 * on its memory.
 */
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"

#include <bit>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

// Indexed by Kind, so the order must follow the enum.
static const char* const kKindNames[] = {"element", "window", "colour set", "button graphic"};

// True when an object's name is `wanted` (shorter than kNameSize). The name is a whole
// kNameSize buffer, so its first eight bytes are read at once and only those up to the
// wanted name's terminator compared: the bytes after an object's terminator may be anything.
static bool NameIs(const char (&name)[ZGUIBase::kNameSize], const ZXMLName& wanted) {
  // The head holds the first character in its lowest byte, which a plain eight-byte read gives
  // only on a little-endian machine.
  if constexpr (std::endian::native != std::endian::little) return XMLNameEquals(name, wanted);
  std::uint64_t first;
  std::memcpy(&first, name, sizeof(first));
  // Keeps the name and its terminator: for "Menu" the mask covers five bytes, so "Menu2" still
  // differs in the fifth. From length 7 on all eight bytes count, and the shift would be by 64
  // bits, which is undefined.
  if (wanted.length < 7) first &= (std::uint64_t(1) << (8 * (wanted.length + 1))) - 1;
  if (first != wanted.head) return false;
  // Runs up to and including the terminator's index, so a longer name with the same beginning does
  // not match. Up to length 7 the head has settled everything and the loop does not run.
  for (std::uint32_t i = 8; i <= wanted.length; ++i) {
    if (name[i] != wanted.text[i]) return false;
  }
  return true;
}

// SimpleXML::NameHead of a terminated name of `length` bytes, read four bytes at a time where
// the name and its terminator cover them: bytes 0-3 once it has three, bytes 4-7 once it has
// seven (a terminator read in is the zero the head holds there). Names are looked up by
// every element that reads a colour set or a button graphic.
static std::uint64_t HeadOfName(const char* name, std::size_t length) {
  // Below three characters a four-byte read would go past the terminator, perhaps past the end of
  // the string's memory.
  if (std::endian::native != std::endian::little || length < 3) return SimpleXML::NameHead(name);
  std::uint32_t low;
  std::memcpy(&low, name, sizeof(low));
  std::uint32_t high = 0;
  if (length >= 7) {
    std::memcpy(&high, name + 4, sizeof(high));
  } else {
    // With four to six characters another four-byte read would pass the terminator, so the bytes
    // are placed singly: for length 5 only byte 4 is added, in the lowest bits of the upper half.
    for (std::size_t i = 4; i < length; ++i) high |= std::uint32_t(static_cast<unsigned char>(name[i])) << (8 * (i - 4));
  }
  return low | std::uint64_t(high) << 32;
}

ZMenuElements::ZMenuElements() : m_pStandardFactory(std::make_unique<ZStandardMenuFactory>()) {
  m_apFactories[m_nFactoryCount++] = m_pStandardFactory.get();
}

ZMenuElements::~ZMenuElements() { Clear(); }

bool ZMenuElements::LoadMenuFiles(const char* const* names) {
  if (!names) return true;
  bool allLoaded = true;
  ZGUIXMLReader2 reader;
  for (const char* const* name = names; *name; ++name) {
    std::string path = "Menu/";
    path += *name;
    // A file that fails does not stop the loop; the later ones are still read, and the failure
    // shows only in the result.
    if (!reader.Load(path.c_str(), this)) allLoaded = false;
  }
  return allLoaded;
}

// CreateElement and CreateWindow keep a raw pointer beside the unique_ptr they pass in. After a
// null result that pointer leads to a destroyed object, so they must return without using it.
ZGUIBase* ZMenuElements::Enter(std::unique_ptr<ZGUIBase> object, Kind kind, const char* type) {
  if (!object) return nullptr;
  if (GetCount() >= kMaxObjects) {
    Log("Menu: %s: the registry holds %d objects already; the %s \"%s\" is not made", ZXMLAttrScope::Describe().c_str(),
        kMaxObjects, kKindNames[kind], type ? type : "");
    return nullptr;
  }
  m_table.push_back({object.get(), kind});
  m_byKind[kind].push_back(object.get());
  // Comes after the two lines that read object.get(), since the move leaves the pointer null.
  m_owned.push_back(std::move(object));
  return m_owned.back().get();
}

ZGUIBase* ZMenuElements::Keep(std::unique_ptr<ZGUIBase> object) {
  m_owned.push_back(std::move(object));
  return m_owned.back().get();
}

IGUIElement* ZMenuElements::CreateElement(const char* type) {
  if (!type) return nullptr;
  IGUIElement* made = nullptr;
  {
    const ZMenuArena::Scope scope(m_Arena);
    for (std::int32_t i = m_nFactoryCount - 1; i >= 0 && !made; --i) made = m_apFactories[i]->CreateElement(type);
  }
  if (!made) {
    Log("Menu: %s: no factory knows the element type \"%s\"", ZXMLAttrScope::Describe().c_str(), type);
    return nullptr;
  }
  // Read before Enter adds the entry, so it equals the index the element is about to get.
  const std::int32_t id = GetCount();
  if (!Enter(std::unique_ptr<ZGUIBase>(made), kElement, type)) return nullptr;
  made->m_nId = id;
  // The search is repeated for each new element until a "Default" set turns up; later elements
  // take the cached pointer without a search.
  if (!m_pDefaultColorSet) m_pDefaultColorSet = FindColorSet("Default");
  made->m_pColorSet = m_pDefaultColorSet;
  return made;
}

IWindowInterface* ZMenuElements::CreateWindow(const char* type) {
  if (!type) return nullptr;
  IWindowInterface* made = nullptr;
  {
    const ZMenuArena::Scope scope(m_Arena);
    for (std::int32_t i = m_nFactoryCount - 1; i >= 0 && !made; --i) made = m_apFactories[i]->CreateWindow(type, this);
  }
  if (!made) {
    Log("Menu: %s: no factory knows the window type \"%s\"", ZXMLAttrScope::Describe().c_str(), type);
    return nullptr;
  }
  return Enter(std::unique_ptr<ZGUIBase>(made), kWindow, type) ? made : nullptr;
}

ZColorSet* ZMenuElements::CreateColorSet() {
  const ZMenuArena::Scope scope(m_Arena);
  return static_cast<ZColorSet*>(Enter(std::make_unique<ZColorSet>(), kColorSet, "ColorSetDefinition"));
}

ZButtonGraphic* ZMenuElements::CreateButtonGraphic() {
  const ZMenuArena::Scope scope(m_Arena);
  return static_cast<ZButtonGraphic*>(Enter(std::make_unique<ZButtonGraphic>(), kButtonGraphic, "ButtonGraphicDefinition"));
}

ZGUIBase* ZMenuElements::CreateNamedObject(const char* tag) {
  if (!tag) return nullptr;
  const ZMenuArena::Scope scope(m_Arena);
  if (XMLNameEquals(tag, "GraphicElement")) return Keep(std::make_unique<ZButtonGraphicPart>());
  if (XMLNameEquals(tag, "Type")) return Keep(std::make_unique<ZButtonGraphicPartType>());
  if (XMLNameEquals(tag, "ToggleTextItem")) return Keep(std::make_unique<ZToggleTextItem>());
  static constexpr ZXMLName kGroups[] = {"Options", "Header", "Browser", "ItemLine", "Navigation"};
  // Worked out once here and shared by the comparisons with all the group names.
  const std::uint64_t head = SimpleXML::NameHead(tag);
  for (const ZXMLName& group : kGroups) {
    if (group.Is(tag, head)) return Keep(std::make_unique<ZGUIGroup>());
  }
  return nullptr;
}

ZGUIBase* ZMenuElements::CreateObjectByTag(const char* tag, const char* type) {
  if (!tag) return nullptr;
  // A missing type ends the matter here: CreateNamedObject is not tried for this tag.
  if (XMLNameEquals(tag, "GuiElement")) return type ? CreateElement(type) : nullptr;
  if (XMLNameEquals(tag, "ColorSetDefinition")) return CreateColorSet();
  if (XMLNameEquals(tag, "ButtonGraphicDefinition")) return CreateButtonGraphic();
  if (XMLNameEquals(tag, "Window")) return CreateWindow(type ? type : "Standard");
  return CreateNamedObject(tag);
}

ZGUIBase* ZMenuElements::FindByName(const char* name, Kind kind) const {
  if (!name) return nullptr;
  // A Kind can carry other numbers through a cast, and m_byKind has only four lists to index.
  if (kind < kElement || kind > kButtonGraphic) return nullptr;
  const std::size_t length = std::strlen(name);
  if (length >= ZGUIBase::kNameSize) return nullptr;  // longer than any name kept
  // Text, length and head of the wanted name are filled in once, so that each comparison in the
  // loop below costs little more than one eight-byte read.
  ZXMLName wanted(nullptr);
  wanted.text = name;
  wanted.length = static_cast<std::uint32_t>(length);
  wanted.head = HeadOfName(name, length);
  for (ZGUIBase* object : m_byKind[kind]) {
    if (NameIs(object->m_Name, wanted)) return object;
  }
  return nullptr;
}

IGUIElement* ZMenuElements::FindElement(const char* name) const {
  // The unchecked cast holds because only CreateElement enters objects under kElement, and what it
  // enters is an IGUIElement. The other three look-ups rest on the same rule for their kinds.
  return static_cast<IGUIElement*>(FindByName(name, kElement));
}

IWindowInterface* ZMenuElements::FindWindow(const char* name) const {
  return static_cast<IWindowInterface*>(FindByName(name, kWindow));
}

ZColorSet* ZMenuElements::FindColorSet(const char* name) const {
  return static_cast<ZColorSet*>(FindByName(name, kColorSet));
}

ZButtonGraphic* ZMenuElements::FindButtonGraphic(const char* name) const {
  return static_cast<ZButtonGraphic*>(FindByName(name, kButtonGraphic));
}

IGUIElement* ZMenuElements::GetElementById(std::int32_t id) const {
  if (id < 0 || id >= GetCount()) return nullptr;
  const Entry& entry = m_table[static_cast<std::size_t>(id)];
  // Ids count through all kinds together, so an id inside the table can still belong to a window
  // or a colour set, for which the cast below would be wrong.
  if (entry.kind != kElement) {
    Log("Menu: id %d names the %s \"%s\", not an element", id, kKindNames[entry.kind], entry.object->m_Name);
    return nullptr;
  }
  return static_cast<IGUIElement*>(entry.object);
}

IGUIListInterface* ZMenuElements::FindListInterface(const char* name) const {
  for (std::int32_t i = m_nFactoryCount - 1; i >= 0; --i) {
    if (IGUIListInterface* list = m_apFactories[i]->GetListInterface(name)) return list;
  }
  return nullptr;
}

IGUITableInterface* ZMenuElements::FindTableInterface(const char* name) const {
  for (std::int32_t i = m_nFactoryCount - 1; i >= 0; --i) {
    if (IGUITableInterface* table = m_apFactories[i]->GetTableInterface(name)) return table;
  }
  return nullptr;
}

bool ZMenuElements::AddFactory(IMenuFactoryInterface* factory) {
  if (!factory) return false;
  if (m_nFactoryCount >= kMaxFactories) {
    Log("Menu: the registry holds %d factories already; a further one is refused", kMaxFactories);
    return false;
  }
  m_apFactories[m_nFactoryCount++] = factory;
  return true;
}

void ZMenuElements::Clear() {
  // The table and the lists by kind do not own anything; emptying them first means no look-up can
  // reach an object that is already destroyed while the rest are being freed.
  m_table.clear();
  for (std::vector<ZGUIBase*>& objects : m_byKind) objects.clear();
  // The cached set is one of the objects about to go, and elements made after a Clear must search
  // for a new one.
  m_pDefaultColorSet = nullptr;
  // Last made first: the reverse of the order the files built them in.
  while (!m_owned.empty()) m_owned.pop_back();
  m_Arena.Release();
}

ZGUIBase* ZMenuElements::GetObject(std::int32_t id) const {
  return id >= 0 && id < GetCount() ? m_table[static_cast<std::size_t>(id)].object : nullptr;
}

std::int32_t ZMenuElements::GetKind(std::int32_t id) const {
  return id >= 0 && id < GetCount() ? m_table[static_cast<std::size_t>(id)].kind : -1;
}

}  // namespace vq
