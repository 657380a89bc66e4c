// Menu files: any text read as one menu file into a registry, then every object looked up
// again by name and id. Element and window types the engine's standard factory knows are made
// by it; any other type becomes a plain element or window, so the reader's template, condition
// and child rules are reached whatever types a file names. An input loads when it parses to
// its end and makes at least one object.
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

class PlainElement final : public IGUIElement {};

class PlainWindow final : public IWindowInterface {
 public:
  void CreateViews(ZMenuViewBuilder*, bool, ZWINGROUP*, bool) override {}
  void DestroyViews(ZMenuViewBuilder*, bool) override {}
  bool OnFrame(std::int32_t) override { return false; }
  void UpdateElements() override {}
};

class FuzzFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* type, ZMenuElements* registry) override {
    if (IWindowInterface* window = m_Standard.CreateWindow(type, registry)) return window;
    return new PlainWindow();
  }
  IGUIElement* CreateElement(const char* type) override {
    if (IGUIElement* element = m_Standard.CreateElement(type)) return element;
    return new PlainElement();
  }

 private:
  ZStandardMenuFactory m_Standard;
};

bool g_markupError = false;

void CountMarkupErrors(const char* text, void*) {
  if (std::strstr(text, "a markup error stops the reading")) g_markupError = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  // Conditions read the platform and global variables; the system interface lives to the end.
  static ZSysInterface* sys = new ZSysInterface(nullptr);
  sys->SetVariable("BuildTag", "Fuzz");
  sys->SetVariable("MenuOption", "2");
  sys->SetVariable("EmptyOption", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The reader cuts the text in place: its own copy, exactly the input's size.
  std::vector<char> text(data, data + size);
  FuzzFactory factory;
  ZMenuElements registry;
  registry.AddFactory(&factory);
  g_markupError = false;
  const LogSink previous = SetLogSink(&CountMarkupErrors);
  ZGUIXMLReader2 reader;
  const bool read = reader.LoadText("Menu/fuzz.xml", text.data(), text.size(), &registry);
  SetLogSink(previous);
  if (read && !g_markupError && registry.GetCount() > 0) fuzz::NoteLoaded();

  for (std::int32_t id = -1; id <= registry.GetCount(); ++id) {
    registry.GetElementById(id);
    if (const ZGUIBase* object = registry.GetObject(id)) {
      const auto kind = static_cast<ZMenuElements::Kind>(registry.GetKind(id));
      registry.FindByName(object->m_Name, kind);
    }
  }
  registry.FindListInterface("List");
  return 0;
}
