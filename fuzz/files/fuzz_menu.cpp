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
#include "tests/engine/zwindows/xmlinterface/PlainMenuFactory.h"

using namespace vq;

namespace {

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
  test::PlainMenuFactory factory;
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
