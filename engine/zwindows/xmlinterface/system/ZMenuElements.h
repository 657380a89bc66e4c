// ZMenuElements: the registry of the XML menu system. It loads menu files through the reader,
// creates every window, GUI element, colour set and button graphic they define through its
// factories, owns them, and finds them again by name (per kind) or by id.
//
// Rules:
// - The object table holds at most kMaxObjects entries {object, kind}; an entry's index is its
//   id, and a GUI element keeps it as its button id. A further object is refused and logged.
// - Child objects made by tag (groups, button-graphic parts, list items) are not entered in
//   the table; their parents refer to them. The registry owns them all the same, so objects
//   shared by several parents (a template's children) are freed once, by Clear. Objects made
//   through the registry live in its arena (see ZMenuArena), given back whole by Clear.
// - Factories are asked from the last added to the first; the first is the registry's own
//   standard factory. At most kMaxFactories; a further one is refused and logged.
// - An element takes the colour set named "Default" that exists when it is created.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/zwindows/xmlinterface/system/ZMenuArena.h"

namespace vq {

class IGUIElement;
class IGUIListInterface;
class IGUITableInterface;
class IMenuFactoryInterface;
class IOptionsInterface;
class IWindowInterface;
class ZButtonGraphic;
class ZColorSet;
class ZGUIBase;
class ZStandardMenuFactory;
class ZXMLGUISystem;

class ZMenuElements {
 public:
  enum Kind : std::int32_t { kElement = 0, kWindow = 1, kColorSet = 2, kButtonGraphic = 3 };
  static constexpr int kMaxObjects = 1024;
  static constexpr int kMaxFactories = 4;

  ZMenuElements();
  virtual ~ZMenuElements();
  ZMenuElements(const ZMenuElements&) = delete;
  ZMenuElements& operator=(const ZMenuElements&) = delete;

  // The game's registry chooses the menu files of a scene; nothing here.
  virtual void LoadMenuFilesForScene(const char* /*scene*/) {}
  // The menu system closed the window of that name.
  virtual void OnWindowClosed(const char* /*name*/) {}
  // The options store, or null.
  virtual IOptionsInterface* GetOptions() { return nullptr; }

  // One reader loads each file of the null-terminated list, in order, from "Menu" joined with
  // the name; templates of earlier files are seen by later ones. False when any file failed.
  bool LoadMenuFiles(const char* const* names);

  // Table objects. Null when no factory knows the type or the table is full.
  IGUIElement* CreateElement(const char* type);
  IWindowInterface* CreateWindow(const char* type);
  ZColorSet* CreateColorSet();
  ZButtonGraphic* CreateButtonGraphic();
  // Child objects by tag: "GraphicElement", "Type", "ToggleTextItem", the groups "Options", "Header", "Browser",
  // "ItemLine" and "Navigation"; null for any other tag.
  ZGUIBase* CreateNamedObject(const char* tag);
  // What the reader makes of an element without templates: "GuiElement" (of the type),
  // "ColorSetDefinition", "ButtonGraphicDefinition", "Window" (of the type, "Standard" when
  // null), else CreateNamedObject.
  ZGUIBase* CreateObjectByTag(const char* tag, const char* type);

  // First object of the kind whose name equals `name` exactly, or null.
  ZGUIBase* FindByName(const char* name, Kind kind) const;
  IGUIElement* FindElement(const char* name) const;
  IWindowInterface* FindWindow(const char* name) const;
  ZColorSet* FindColorSet(const char* name) const;
  ZButtonGraphic* FindButtonGraphic(const char* name) const;
  // The element of that id; null for an id outside the table or an entry of another kind
  // (ids come from button views, so a stale one is logged, not trusted).
  IGUIElement* GetElementById(std::int32_t id) const;

  // The first data source any factory, last added first, offers under the name.
  IGUIListInterface* FindListInterface(const char* name) const;
  IGUITableInterface* FindTableInterface(const char* name) const;

  // Adds a factory, asked before the ones already there; the registry does not own it. False
  // (logged) when kMaxFactories are there already.
  bool AddFactory(IMenuFactoryInterface* factory);

  // Frees every object, table entry or child, and empties the table.
  void Clear();

  std::int32_t GetCount() const { return static_cast<std::int32_t>(m_table.size()); }
  // Bytes of memory the registry holds for its objects.
  std::size_t GetArenaBytes() const { return m_Arena.GetBytesHeld(); }
  ZGUIBase* GetObject(std::int32_t id) const;
  // The kind of the entry, or -1 for an id outside the table.
  std::int32_t GetKind(std::int32_t id) const;

  void SetGUISystem(ZXMLGUISystem* system) { m_pGUISystem = system; }
  ZXMLGUISystem* GetGUISystem() const { return m_pGUISystem; }

 private:
  struct Entry {
    ZGUIBase* object;
    Kind kind;
  };
  // Enters an object the registry takes; null (and the object freed) when the table is full.
  ZGUIBase* Enter(std::unique_ptr<ZGUIBase> object, Kind kind, const char* type);
  // Keeps a child object made by tag.
  ZGUIBase* Keep(std::unique_ptr<ZGUIBase> object);

  ZXMLGUISystem* m_pGUISystem = nullptr;
  std::vector<Entry> m_table;
  std::vector<ZGUIBase*> m_byKind[4];  // the table's objects of each kind, in table order
  // The first colour set named "Default", once there is one: objects are only added after it,
  // so it stays the first.
  ZColorSet* m_pDefaultColorSet = nullptr;
  ZMenuArena m_Arena;  // the memory of the objects made here; released after they are freed
  std::vector<std::unique_ptr<ZGUIBase>> m_owned;  // table objects and child objects alike
  std::unique_ptr<ZStandardMenuFactory> m_pStandardFactory;
  IMenuFactoryInterface* m_apFactories[kMaxFactories] = {};
  std::int32_t m_nFactoryCount = 0;
};

}  // namespace vq
