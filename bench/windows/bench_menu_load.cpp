// Loading a generated menu set (32 files, about 3 MB, 870 registry objects each): each file read into a registry of its
// own, the objects made through the factories, against pugixml, expat and tinyxml2 parsing
// the same files, and against our tokenizer alone.
//
// Every side starts from a fresh copy of each file's bytes (the in-place parsers cut it, the
// others read it), runs on one thread, and walks every element and attribute it was given: the
// counts are checked against the generator's after each run, so no side skips work. The menu
// side does more than parse: it merges templates, resolves conditions and builds the registry.
// pugixml is asked the way its users ask it (parse_default into a document), and with
// parse_minimal, which drops the escapes and end-of-line handling our tokenizer never does.
// BM_MenuLoadOverPugixml runs the load and pugixml's default parse by turns in one run and
// reports their ratio, the figure the load is held to.
#include <benchmark/benchmark.h>

#include <expat.h>
#include <malloc.h>
#include <tinyxml2.h>

#include <cstring>
#include <ctime>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/SimpleXML.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"
#include "tests/engine/zwindows/xmlinterface/PlainMenuFactory.h"

namespace {

using namespace vq;

struct MenuFile {
  std::string name;
  std::string text;
  int tableObjects = 0;  // windows, elements, colour sets, button graphics
};

struct MenuSet {
  std::vector<MenuFile> files;
  std::size_t bytes = 0;
  long elements = 0;    // every start tag
  long attributes = 0;  // every attribute pair
};

class Writer {
 public:
  explicit Writer(MenuSet& set, MenuFile& file) : m_set(set), m_file(file) {}
  // One element with its pairs; `open` leaves it open for children.
  void Element(const char* tag, std::initializer_list<std::pair<const char*, std::string>> pairs, bool open = false,
               bool counted = false) {
    m_file.text += m_indent + "<" + tag;
    for (const auto& [name, value] : pairs) m_file.text += std::string(" ") + name + "=\"" + value + "\"";
    m_file.text += open ? ">\n" : "/>\n";
    if (open) m_indent += "  ";
    ++m_set.elements;
    m_set.attributes += static_cast<long>(pairs.size());
    m_file.tableObjects += counted;
  }
  void End(const char* tag) {
    m_indent.resize(m_indent.size() - 2);
    m_file.text += m_indent + "</" + tag + ">\n";
  }
  void Comment(const std::string& text) { m_file.text += m_indent + "<!-- " + text + " -->\n"; }

 private:
  MenuSet& m_set;
  MenuFile& m_file;
  std::string m_indent;
};

// Per file: 50 windows of one navigation group each, 15 elements and a list (a group holds 16).
constexpr int kWindows = 50;
const char* const kElementTypes[] = {"OpenWindow", "CloseWindow", "TextBlock", "CheckBox", "Slider", "ToggleText"};

MenuSet MakeMenuSet(int fileCount) {
  MenuSet set;
  for (int f = 0; f < fileCount; ++f) {
    MenuFile file;
    file.name = "Menu/menus" + std::to_string(f) + ".xml";
    Writer w(set, file);
    const std::string n = std::to_string(f);
    w.Comment("generated menu file " + n);
    w.Element("ColorSetDefinition", {{"Name", "Default"}, {"NormalColor", "200,200,200,255"}, {"FocusColor", "0xFFFFFFFF"}},
              false, true);
    w.Element("ColorSetDefinition", {{"Name", "Title" + n}, {"NormalColor", "255,220,120,255"}}, false, true);
    for (int b = 0; b < 2; ++b) {
      w.Element("ButtonGraphicDefinition", {{"Name", "Button" + std::to_string(b)}, {"W", "240"}, {"H", "32"},
                                            {"TextAlignment", "Center"}}, true, true);
      for (int p = 0; p < 3; ++p) {
        w.Element("GraphicElement", {{"Name", "Part" + std::to_string(p)}, {"Priority", std::to_string(p)}}, true);
        w.Element("Type", {{"Value", "Normal"}});
        w.Element("Type", {{"Value", p ? "Focus" : "Background"}});
        w.End("GraphicElement");
      }
      w.End("ButtonGraphicDefinition");
    }
    for (int t = 0; t < 20; ++t) {
      w.Element("Template", {{"Name", "Item" + std::to_string(t)}, {"Font", std::to_string(t % 3)}, {"ColorSet", "Default"},
                             {"ButtonGraphic", "Button" + std::to_string(t % 2)}, {"Alignment", "Center"}, {"Shadow", "True"}});
    }
    w.Element("Template", {{"Name", "Line"}}, true);
    w.Element("ItemLine", {{"Name", "Row"}, {"SizeX", "400"}, {"SizeY", "24"}}, true);
    for (int c = 0; c < 3; ++c)
      w.Element("GuiElement", {{"Type", "TextBlock"}, {"Name", "Cell" + std::to_string(c)}, {"X", std::to_string(c * 120)}}, false,
                true);
    w.End("ItemLine");
    w.End("Template");
    for (int win = 0; win < kWindows; ++win) {
      const std::string wn = "Window" + n + "_" + std::to_string(win);
      w.Element("Window", {{"Name", wn}, {"X", "20"}, {"Y", "40"}, {"W", "600"}, {"H", "400"}, {"AlignH", "Center"},
                           {"Background", "MenuBack"}}, true, true);
      w.Element("Navigation", {{"Name", wn + "Items"}, {"Navigation", "Vertical"}}, true);
      for (int e = 0; e < 15; ++e) {
        const bool conditional = e % 6 == 5;
        if (conditional) w.Element("Platform", {{"PC", "True"}}, true);
        w.Element("GuiElement", {{"Type", kElementTypes[e % 6]}, {"Name", wn + "E" + std::to_string(e)},
                                 {"Template", "Item" + std::to_string(e)}, {"Text", "MenuText" + std::to_string(e)},
                                 {"Window", "Window" + n + "_" + std::to_string((win + 1) % kWindows)}, {"Y", std::to_string(e * 30)}},
                  false, true);
        if (conditional) w.End("Platform");
      }
      w.Element("GuiElement", {{"Type", "GUIList"}, {"Name", wn + "List"}, {"Interface", "SaveGames"}}, true, true);
      w.Element("ItemLine", {{"Template", "Line"}});
      w.End("GuiElement");
      w.End("Navigation");
      w.End("Window");
    }
    set.bytes += file.text.size();
    set.files.push_back(std::move(file));
  }
  return set;
}

// The heap keeps what the sides free: a heap that shrinks after a run hands its pages back and
// faults every one of them in again on the next, and which side pays for that depended only on
// the order the benchmarks ran in and what the one before left behind (pugixml alone in a fresh
// process took 70-90 ms where it took 4 after the menu load). Set once, before any side runs.
void KeepTheHeap() {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

const MenuSet& Set() {
  static const MenuSet set = (KeepTheHeap(), MakeMenuSet(32));
  return set;
}

// The generated files are valid: any log line from the reader is a fault of the run.
void CountLines(const char*, void* user) { ++*static_cast<long*>(user); }

// One pass of the menu side over the set: each file into a registry of its own. False when a
// registry misses objects.
bool LoadMenus(const MenuSet& set, test::PlainMenuFactory& factory, std::vector<char>& copy, long& objects) {
  bool complete = true;
  for (const MenuFile& file : set.files) {
    copy.assign(file.text.begin(), file.text.end());
    ZMenuElements registry;
    registry.AddFactory(&factory);
    ZGUIXMLReader2 reader;
    reader.LoadText(file.name.c_str(), copy.data(), copy.size(), &registry);
    complete = complete && registry.GetCount() == file.tableObjects;
    objects += registry.GetCount();
  }
  return complete;
}

void BM_MenuLoadToRegistry(benchmark::State& state) {
  const MenuSet& set = Set();
  long logLines = 0;
  const LogSink previous = SetLogSink(&CountLines, &logLines);
  test::PlainMenuFactory factory;
  std::vector<char> copy;
  for (auto _ : state) {
    long objects = 0;
    if (!LoadMenus(set, factory, copy, objects)) state.SkipWithError("the registry misses objects");
    benchmark::DoNotOptimize(objects);
  }
  SetLogSink(previous);
  if (logLines) state.SkipWithError("the reader logged complaints about the generated files");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_MenuLoadToRegistry)->Unit(benchmark::kMillisecond);

class CountingXML final : public SimpleXML {
 public:
  void OnStartElement(const char*, const char** attributes) override {
    ++elements;
    for (const char** a = attributes; a[0]; a += 2) ++pairs;
  }
  void OnEndElement(const char*) override {}
  long elements = 0;
  long pairs = 0;
};

void Check(benchmark::State& state, long elements, long pairs) {
  if (elements != Set().elements || pairs != Set().attributes) state.SkipWithError("the element or attribute count differs");
}

void BM_SimpleXMLTokenizeOnly(benchmark::State& state) {
  const MenuSet& set = Set();
  std::vector<char> copy;
  for (auto _ : state) {
    CountingXML xml;
    for (const MenuFile& file : set.files) {
      copy.assign(file.text.begin(), file.text.end());
      xml.Parse(copy.data(), copy.size());
    }
    Check(state, xml.elements, xml.pairs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_SimpleXMLTokenizeOnly)->Unit(benchmark::kMillisecond);

void CountPugi(const pugi::xml_node& node, long& elements, long& pairs) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    ++elements;
    for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) ++pairs;
    CountPugi(child, elements, pairs);
  }
}

// One pass of pugixml over the set, every element and attribute counted. False when it refuses
// a file.
bool ParsePugi(const MenuSet& set, unsigned options, std::vector<char>& copy, long& elements, long& pairs) {
  bool parsed = true;
  for (const MenuFile& file : set.files) {
    copy.assign(file.text.begin(), file.text.end());
    pugi::xml_document doc;
    parsed = doc.load_buffer_inplace(copy.data(), copy.size(), options) && parsed;
    CountPugi(doc, elements, pairs);
  }
  return parsed;
}

void PugiParse(benchmark::State& state, unsigned options) {
  const MenuSet& set = Set();
  std::vector<char> copy;
  for (auto _ : state) {
    long elements = 0, pairs = 0;
    if (!ParsePugi(set, options, copy, elements, pairs)) state.SkipWithError("pugixml refused a file");
    Check(state, elements, pairs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
void BM_PugixmlParseDefault(benchmark::State& state) { PugiParse(state, pugi::parse_default); }
void BM_PugixmlParseMinimal(benchmark::State& state) { PugiParse(state, pugi::parse_minimal); }
BENCHMARK(BM_PugixmlParseDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseMinimal)->Unit(benchmark::kMillisecond);

// The menu load and pugixml's default parse in one run, a pass of each in turn, each timed by
// the processor time it took: on a shared machine both sides then meet the same load, and their
// ratio holds where figures taken from separate runs drift apart.
void BM_MenuLoadOverPugixml(benchmark::State& state) {
  const MenuSet& set = Set();
  long logLines = 0;
  const LogSink previous = SetLogSink(&CountLines, &logLines);
  test::PlainMenuFactory factory;
  std::vector<char> copy;
  double menuSeconds = 0.0;
  double pugiSeconds = 0.0;
  for (auto _ : state) {
    long objects = 0, elements = 0, pairs = 0;
    const std::clock_t start = std::clock();
    if (!LoadMenus(set, factory, copy, objects)) state.SkipWithError("the registry misses objects");
    const std::clock_t between = std::clock();
    if (!ParsePugi(set, pugi::parse_default, copy, elements, pairs)) state.SkipWithError("pugixml refused a file");
    const std::clock_t end = std::clock();
    benchmark::DoNotOptimize(objects);
    Check(state, elements, pairs);
    menuSeconds += double(between - start) / CLOCKS_PER_SEC;
    pugiSeconds += double(end - between) / CLOCKS_PER_SEC;
  }
  SetLogSink(previous);
  if (logLines) state.SkipWithError("the reader logged complaints about the generated files");
  const double runs = double(state.iterations());
  state.counters["menu_ms"] = 1e3 * menuSeconds / runs;
  state.counters["pugixml_ms"] = 1e3 * pugiSeconds / runs;
  state.counters["ratio"] = pugiSeconds > 0.0 ? menuSeconds / pugiSeconds : 0.0;
}
BENCHMARK(BM_MenuLoadOverPugixml)->Unit(benchmark::kMillisecond);

struct ExpatCounts {
  long elements = 0;
  long pairs = 0;
};

void BM_ExpatParse(benchmark::State& state) {
  const MenuSet& set = Set();
  std::vector<char> copy;
  for (auto _ : state) {
    ExpatCounts counts;
    for (const MenuFile& file : set.files) {
      copy.assign(file.text.begin(), file.text.end());
      // Expat wants one root element; the menu files have none, so each file is fed inside one
      // (a few bytes, not counted).
      XML_Parser parser = XML_ParserCreate(nullptr);
      XML_SetUserData(parser, &counts);
      XML_SetStartElementHandler(parser, [](void* user, const XML_Char*, const XML_Char** attributes) {
        auto* c = static_cast<ExpatCounts*>(user);
        ++c->elements;
        for (const XML_Char** a = attributes; a[0]; a += 2) ++c->pairs;
      });
      bool ok = XML_Parse(parser, "<r>", 3, 0) != XML_STATUS_ERROR;
      ok = ok && XML_Parse(parser, copy.data(), static_cast<int>(copy.size()), 0) != XML_STATUS_ERROR;
      ok = ok && XML_Parse(parser, "</r>", 4, 1) != XML_STATUS_ERROR;
      if (!ok) state.SkipWithError("expat refused a file");
      XML_ParserFree(parser);
      --counts.elements;  // the added root
    }
    Check(state, counts.elements, counts.pairs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);

void CountTiny(const tinyxml2::XMLElement* first, long& elements, long& pairs) {
  for (const tinyxml2::XMLElement* e = first; e; e = e->NextSiblingElement()) {
    ++elements;
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++pairs;
    CountTiny(e->FirstChildElement(), elements, pairs);
  }
}

void BM_TinyXML2Parse(benchmark::State& state) {
  const MenuSet& set = Set();
  std::vector<char> copy;
  for (auto _ : state) {
    long elements = 0, pairs = 0;
    for (const MenuFile& file : set.files) {
      copy.assign(file.text.begin(), file.text.end());
      tinyxml2::XMLDocument doc;
      if (doc.Parse(copy.data(), copy.size()) != tinyxml2::XML_SUCCESS) state.SkipWithError("tinyxml2 refused a file");
      CountTiny(doc.FirstChildElement(), elements, pairs);
    }
    Check(state, elements, pairs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_TinyXML2Parse)->Unit(benchmark::kMillisecond);

}  // namespace
