// ZGUIXMLReader2: reads menu files into a registry. Every element is handled by its name at any
// depth: conditions ("Platform", "BuildTag", "MainIniOption") switch reading off and on,
// "Template" records attributes or child objects for later elements, and every other element
// makes an object through the registry, which gets the element's attributes when it starts and
// is handed to its parent (ReadChild) when it ends.
//
// Templates: an element's "Template" attribute names one, "fileKey:name" for a template of the
// file keyed fileKey (a file's key is its name without folder and extension; the given key
// matches as a prefix) or a bare name for one of the current file; a '|' separates candidates
// tried in order. A template with children hands those same objects to the element's parent in
// place of the element; otherwise its attributes follow the element's own, so that the
// element's own values win. One reader keeps its templates across the files it loads; what the
// elements resolve from a template's values (colour sets, button graphics) is worked out once
// per file and template.
//
// Menu files are outside input: every limit below is kept, and what goes past it is dropped
// with a log line naming the file and element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/zstdlib/text/SimpleXML.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class ZMenuElements;

class ZGUIXMLReader2 : public SimpleXML {
 public:
  static constexpr int kMaxConditions = 16;
  static constexpr int kMaxTemplates = 128;  // below 255: the name index keeps slots in bytes
  static constexpr int kMaxObjectDepth = 128;
  static constexpr int kMaxPairs = 50;            // attribute pairs of an element after merging
  static constexpr int kTemplatePoolSize = 1024;  // characters of a template's text, terminators too
  static constexpr int kMaxTemplateChildren = 16;

  // A template: its name and attribute pairs copied into its own text pool, or the child
  // objects recorded under it with their tag names.
  class ZGUITemplate : public ZGUIBase {
   public:
    // Only the list's terminator is set: the pool, pairs, heads and children are written before
    // they are read, and clearing them would cost more than the rest of a template's reading.
    ZGUITemplate() { m_apAttributes[0] = nullptr; }
    // The first "Name" names the template; every other pair is copied into the pool.
    void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
    void ReadChild(const char* tag, ZGUIBase* child) override;

    struct Child {
      char tag[kNameSize];
      ZGUIBase* object;
    };
    const char* m_pName = "";
    std::size_t m_nNameLength = 0;
    std::string m_FileKey;
    std::string m_File;  // for log lines
    char m_Pool[kTemplatePoolSize];
    std::int32_t m_nPoolUsed = 0;
    const char* m_apAttributes[kMaxPairs * 2 + 1];  // m_nPairCount pairs, then null
    std::uint64_t m_aHeads[kMaxPairs];  // SimpleXML::NameHead of each pair's name
    std::int32_t m_nPairCount = 0;
    Child m_aChildren[kMaxTemplateChildren];
    std::int32_t m_nChildCount = 0;
    // What the elements made from the template resolved from its pairs; emptied whenever a
    // file starts.
    mutable ZGUIElementTemplateValues m_ElementValues;
  };

  ZGUIXMLReader2();
  ~ZGUIXMLReader2() override;

  // Reads the file whole through the engine's file system and parses it into the registry.
  // False for a missing or empty file (nothing changes); true once the text was parsed, even
  // when the markup stopped the parse early.
  bool Load(const char* fileName, ZMenuElements* registry);
  // The same over text already in memory; the text is cut in place. `fileName` gives the file
  // key and names the file in log lines.
  bool LoadText(const char* fileName, char* text, std::size_t length, ZMenuElements* registry);

  void OnStartElement(const char* name, const char** attributes) override;
  void OnEndElement(const char* name) override;

  // The template a reference names (see above), or null.
  const ZGUITemplate* FindTemplate(const char* reference) const;
  std::int32_t GetTemplateCount() const { return m_nTemplateCount; }
  const char* GetPlatformName() const { return m_PlatformName; }
  const char* GetBuildTag() const { return m_BuildTag.c_str(); }

 private:
  void PushCondition(bool holds, const char* element);
  void PopCondition(const char* element);
  void PushObject(ZGUIBase* object);
  // The object for an element of that name (type: its "Type", or null).
  ZGUIBase* CreateObject(const char* name, const char* type);

  ZMenuElements* m_pRegistry = nullptr;
  const char* m_PlatformName = "PC";
  std::string m_BuildTag = "Default";
  std::string m_FileKey;
  std::string m_File;
  bool m_bActive = true;
  bool m_abConditions[kMaxConditions] = {};
  std::int32_t m_nConditionCount = 0;
  // Conditions nested past kMaxConditions are refused: their content is skipped, and the
  // active flag from before the first of them comes back when it ends.
  std::int32_t m_nConditionOverflow = 0;
  bool m_bOverflowSaved = false;
  // Enters a template, now named, in the name index.
  void IndexTemplate(std::int32_t slot);

  std::unique_ptr<ZGUITemplate> m_apTemplates[kMaxTemplates];
  std::int32_t m_nTemplateCount = 0;
  // Templates by a hash of their name, each chain in the order the templates were made, so that
  // a look-up meets them in the order a walk of the whole list would. Entries are slot + 1;
  // 0 ends a chain. A look-up compares the slot's key first and reaches into a template only
  // when hash, length and file agree.
  struct TemplateKey {
    std::uint32_t hash;        // of the name
    std::uint32_t nameLength;
    std::int32_t fileKey;      // index into m_FileKeys
  };
  std::vector<std::string> m_FileKeys;  // every file key met, each once
  std::int32_t m_nFileKey = -1;         // the current file's
  TemplateKey m_aTemplateKeys[kMaxTemplates] = {};
  static constexpr int kTemplateBuckets = 256;
  std::uint8_t m_aTemplateHead[kTemplateBuckets] = {};
  std::uint8_t m_aTemplateTail[kTemplateBuckets] = {};
  std::uint8_t m_aTemplateNext[kMaxTemplates] = {};
  ZGUIBase* m_apObjects[kMaxObjectDepth] = {};
  // Open elements; those past kMaxObjectDepth are counted but keep no object.
  std::int32_t m_nObjectDepth = 0;
};

}  // namespace vq
