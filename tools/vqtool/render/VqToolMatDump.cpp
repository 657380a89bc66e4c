// vqtool mat dump FILE.mat [--shaders FOLDER] [--quality N]: prints the material data as JSON,
// read and built through the renderer's material buffer. With --shaders the layers are made
// from the effect files of FOLDER on the null device at shader quality N (0 .. 3, default 0),
// and each sub-class's layers show the effect file, technique and quality they resolved to;
// without it there is no effect resource and no layer. The JSON holds the classes with their root
// list, display name, sub-class descriptions (switch requirements and layer descriptions) and
// the sub-classes the materials made (switches, layers as resolved), and the materials with
// their record, root list, sub-class and rank. Exit 0 when clean, 2 when classes or materials
// were refused (left out of their list and named in "errors" by slot), 1 when the file is
// refused.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/material/ZMaterialDataWriter.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/text/VqJson.h"
#include "tools/vqtool/render/VqMatDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Lists nest at most this deep: a list that reaches further (one that holds itself) is refused.
constexpr int kMaxParamDepth = 32;

// Writes one parameter; false with `error` when its values do not lie inside the data.
bool WriteParam(JsonWriter& j, const ZRenderMaterialParam& p, int depth, std::string& error) {
  // This check comes first because the name, type, count and value read below all come from the
  // record. A false return leaves the writer with open objects and arrays, so the caller has to
  // throw away everything written to it.
  if (!p.IsValid()) {
    error = "a parameter record lies outside the data";
    return false;
  }
  // The root is written at depth 0 and its items at depth 1, so a list at depth 32 still passes
  // and its items at depth 33 are refused. Without the limit a list that holds itself would
  // recurse until the stack ran out.
  if (depth > kMaxParamDepth) {
    error = "parameter lists nest deeper than " + std::to_string(kMaxParamDepth);
    return false;
  }
  const std::uint32_t name = p.GetName();
  // The highest byte of the name is its first character: 0x4C415945 gives 'L', 'A', 'Y', 'E'. The
  // array has no terminating zero, which is why the string view below is given its length of 4.
  const char fourcc[4] = {char(name >> 24), char(name >> 16), char(name >> 8), char(name)};
  j.BeginObject().Key("name").String(std::string_view(fourcc, 4));
  j.Key("type").String(MaterialParamTypeName(p.GetType())).Key("count").UInt(p.GetCount());
  switch (p.GetType()) {
    case std::uint32_t(ZMaterialParamType::Float):
    case std::uint32_t(ZMaterialParamType::UInt32): {
      const bool isFloat = p.GetType() == std::uint32_t(ZMaterialParamType::Float);
      // The whole run of values is checked once here, so the loop below can ignore what GetFloat
      // and GetUInt return.
      if (!p.HasValues(isFloat ? ZMaterialParamType::Float : ZMaterialParamType::UInt32)) {
        error = "the values of '" + FourCCToText(name) + "' lie outside the data";
        return false;
      }
      j.Key("values").BeginArray();
      for (std::uint32_t i = 0; i < p.GetCount(); ++i) {
        float f = 0;
        std::uint32_t u = 0;
        if (isFloat) {
          p.GetFloat(i, f);
          j.Float(f);
        } else {
          p.GetUInt(i, u);
          j.UInt(u);
        }
      }
      j.EndArray();
      break;
    }
    case std::uint32_t(ZMaterialParamType::Char): {
      const char* text = p.GetString();
      if (!text) {
        error = "the text of '" + FourCCToText(name) + "' is not terminated inside the data";
        return false;
      }
      j.Key("text").String(text);
      break;
    }
    case std::uint32_t(ZMaterialParamType::List):
      // The item range is checked before the walk; each item then gets its own record check at the
      // top of the recursive call.
      if (!p.HasItems()) {
        error = "the items of '" + FourCCToText(name) + "' lie outside the data";
        return false;
      }
      j.Key("items").BeginArray();
      for (std::uint32_t i = 0; i < p.GetCount(); ++i)
        if (!WriteParam(j, p.GetItem(i), depth + 1, error)) return false;
      j.EndArray();
      break;
    // A type outside the four handled above is no error: its code and raw value are written so
    // that the reader of the JSON still sees it.
    default: j.Key("code").UInt(p.GetType()).Key("value").UInt(p.GetValue()); break;
  }
  j.EndObject();
  return true;
}

// Refusals of the whole file go to standard output as a JSON object of the same kind as a full
// dump, so a caller parsing the output gets JSON in either case. It has to be the only thing
// printed, and the callers return 1 right after it.
void PrintMatRefused(const std::string& message) {
  JsonWriter j;
  j.BeginObject().Key("kind").String("mat").Key("refused").String(message).EndObject();
  std::printf("%s\n", j.Text().c_str());
}

// Writes what the class data declares, read straight from the parameter lists. WriteSubClasses
// writes the counterpart, what was actually built from these descriptions, so the two lists can
// differ in length and order.
void WriteDescriptions(JsonWriter& j, const ZRenderMaterialClassD3D& c) {
  j.Key("descriptions").BeginArray();
  for (int i = 0; i < c.GetDescriptionCount(); ++i) {
    const ZSubClassDescriptionD3D& d = c.GetDescription(i);
    j.BeginObject().Key("name").String(d.name).Key("object_type").UInt(d.objectType).Key("sub_type").UInt(d.subType);
    j.Key("requirements").BeginArray();
    for (int r = 0; r < d.requirementCount; ++r)
      j.BeginObject().Key("binder").String(d.requirements[r].binder).Key("on").Bool(d.requirements[r].on).EndObject();
    j.EndArray().Key("layers").BeginArray();
    for (std::uint32_t k = 0; k < d.param.GetCount(); ++k) {
      const ZRenderMaterialParam layer = d.param.GetItem(k);
      // Only the layer items of the description's list are written; other items are passed over
      // here, and remain visible in the class's "root" list.
      if (layer.GetName() != MakeFourCC("LAYE")) continue;
      j.BeginObject();
      // Pairs the JSON key with the item name looked up in the layer. The output follows the order
      // of this array, not the order of the items in the data.
      const std::pair<const char*, std::uint32_t> keys[] = {{"name", MakeFourCC("NAME")},
                                                            {"path", MakeFourCC("PATH")},
                                                            {"technique", MakeFourCC("IDEN")},
                                                            {"switch", MakeFourCC("VALI")},
                                                            {"type", MakeFourCC("TYPE")}};
      for (const auto& [key, fourcc] : keys) {
        ZRenderMaterialParam item;
        // An item that is missing or holds no readable text leaves its key out altogether, so an
        // absent key differs from an empty string.
        if (layer.FindListItem(fourcc, item) && item.GetString()) j.Key(key).String(item.GetString());
      }
      j.EndObject();
    }
    j.EndArray().EndObject();
  }
  j.EndArray();
}

// The resource may be null, which is the case when no shader folder was given; it is needed only
// to resolve a layer to its effect.
void WriteSubClasses(JsonWriter& j, const ZRenderMaterialClassD3D& c, const ZRenderMaterialResourceD3D* resource) {
  j.Key("sub_classes").BeginArray();
  for (int i = 0; i < c.GetSubClassCount(); ++i) {
    const ZRenderMaterialSubClassD3D& s = *c.GetSubClass(i);
    j.BeginObject().Key("index").UInt(s.GetIndex()).Key("name").String(s.GetName());
    j.Key("object_type").UInt(s.GetObjectType()).Key("sub_type").UInt(s.GetSubType()).Key("value").UInt(s.GetRecordValue());
    j.Key("switches").BeginArray();
    for (int k = 0; k < s.GetSwitchCount(); ++k)
      j.BeginObject().Key("name").String(s.GetSwitch(k).name).Key("on").Bool(s.GetSwitch(k).on).EndObject();
    j.EndArray().Key("layers").BeginArray();
    for (int layer = 0; layer < ZRenderMaterialSubClass::kLayers; ++layer) {
      const ZRenderMaterialLayer* l = s.GetLayer(layer);
      // Empty layer slots are skipped, so the position in the array is not the layer number; that
      // is why each entry carries its own "index".
      if (!l) continue;
      j.BeginObject().Key("index").UInt(std::uint32_t(layer));
      ZMaterialLayerResolution resolved;
      // A layer that the resource cannot describe, or one met with no resource, keeps just its
      // index.
      if (resource && resource->DescribeLayer(*l, resolved))
        j.Key("effect_file").String(resolved.effectFile).Key("technique").String(resolved.technique).Key("quality").Int(resolved.quality);
      j.EndObject();
    }
    j.EndArray().EndObject();
  }
  j.EndArray();
}

// Writes, for each layer of one material that has a binder pair, the names in the pair's material
// list and object list. Layers without a pair are skipped, and "index" tells which ones remain.
void WriteBinders(JsonWriter& j, const ZRenderMaterialInstanceD3D& m) {
  j.Key("layers").BeginArray();
  for (int layer = 0; layer < ZRenderMaterialSubClass::kLayers; ++layer) {
    const ZRenderBinderListPair* pair = m.GetBinderPair(layer);
    if (!pair) continue;
    j.BeginObject().Key("index").UInt(std::uint32_t(layer));
    // The pairs hold pointers to the two lists, so the loop can treat both alike without copying a
    // list.
    for (const auto& [key, list] : {std::pair{"material", &pair->material}, std::pair{"object", &pair->object}}) {
      j.Key(key).BeginArray();
      // A binder without a name is written as an empty string, so that the places in the array
      // still match the places in the list.
      for (std::uint32_t b = 0; b < list->Count(); ++b) j.String(list->Get(b)->GetName() ? list->Get(b)->GetName() : "");
      j.EndArray();
    }
    j.EndObject();
  }
  j.EndArray();
}

// The effect layers of the dump: the shared device resources at a shader quality, their
// effect resource over a shader folder on the null device, and a cache folder of its own that
// goes with it.
class DumpEffects {
 public:
  // Builds the device chain from the bottom up and stops with false when the null device cannot be
  // made. The members set until then stay set, and the destructor releases whatever is there, so a
  // failed Open needs no clean-up by the caller.
  bool Open(const std::string& shaders, std::uint32_t quality) {
    // The effect sources are read through the system's file services.
    if (!g_pSys) m_pSys = std::make_unique<ZSysInterface>(nullptr);
    // The system objects are made only when no global one exists yet, and this object then owns
    // them.
    if (!g_pSysFile) m_pFiles = std::make_unique<ZSysFileWintel>();
    m_pDirect3D = d3d9::CreateNullDirect3D();
    d3d9::PresentParameters pp;
    pp.backBufferWidth = pp.backBufferHeight = 16;
    if (!m_pDirect3D ||
        m_pDirect3D->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, 0, &pp, &m_pDevice) != d3d9::kOk)
      return false;
    // The reference taken here is the one the destructor gives back with Release.
    m_pManager = new ZDirect3DDevice(m_pDevice);
    m_pManager->AddRef();
    m_pShared = ZD3DSharedResources::CreateSharedResources();
    // The quality is set on the shared resources before their effect resource is given its device
    // and folders.
    m_pShared->m_lShaderQuality = quality;
    // Passing an error code keeps the file system call from throwing; a failure here is not
    // reported.
    std::error_code ignored;
    // The address of this object and a random number go into the folder name, so that two dumps
    // running at once do not share a cache, or delete each other's when they finish.
    m_Cache = std::filesystem::temp_directory_path(ignored) /
              ("vqtool-mat-" + std::to_string(std::uintptr_t(this)) + "-" + std::to_string(std::random_device{}()));
    ZRenderMaterialResourceD3DFX& effects = m_pShared->Effects();
    effects.SetDevice(m_pManager);
    effects.SetShaderFolder(shaders);
    effects.SetCacheFolder(m_Cache.string());
    return true;
  }
  // Tears down in the reverse order of Open: the shared resources go while their device still
  // exists, then the manager, the device and the Direct3D object. The cache folder follows, and is
  // skipped when Open did not get as far as naming it. The system and file objects are members, so
  // they outlive this whole body.
  ~DumpEffects() {
    if (m_pShared) ZD3DSharedResources::DestroySharedResources();
    if (m_pManager) m_pManager->Release();
    if (m_pDevice) m_pDevice->Release();
    if (m_pDirect3D) m_pDirect3D->Release();
    std::error_code ignored;
    if (!m_Cache.empty()) std::filesystem::remove_all(m_Cache, ignored);
  }
  // Null until Open has made the shared resources, so MatDump can pass the result on whether or
  // not it called Open.
  ZRenderMaterialResourceD3DFX* Resource() const { return m_pShared ? &m_pShared->Effects() : nullptr; }

 private:
  d3d9::Direct3D* m_pDirect3D = nullptr;
  d3d9::Device* m_pDevice = nullptr;
  ZDirect3DDevice* m_pManager = nullptr;
  ZD3DSharedResources* m_pShared = nullptr;
  std::filesystem::path m_Cache;
  std::unique_ptr<ZSysInterface> m_pSys;
  std::unique_ptr<ZSysFileWintel> m_pFiles;
};

// Builds the material buffer, collects its refusals, then writes classes and materials into
// separate writers and prints once at the end. Nothing is printed before the file is known to be
// usable, so a refusal is not mixed with half a dump.
int MatDump(const char* path, const char* shaders, std::uint32_t quality) {
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(path, bytes)) {
    PrintMatRefused(std::string("cannot read ") + path);
    return 1;
  }
  // The sizes handed to the buffer are 32 bits wide; a larger file would be cut to a wrong size by
  // the casts below.
  if (bytes.size() > 0xFFFFFFFFu) {
    PrintMatRefused("the material data is larger than 4 GB");
    return 1;
  }
  // Declared before the buffer so that it is destroyed after it: the buffer holds a pointer to the
  // effect resource that this object owns.
  DumpEffects effects;
  if (shaders && !effects.Open(shaders, quality)) {
    PrintMatRefused("the null device cannot be made");
    return 1;
  }
  ZRenderMaterialBufferD3D buffer;
  buffer.SetResource(effects.Resource());
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  buffer.Build();
  // One list takes both the buffer's own refusals and the ones found while writing the JSON. It
  // decides the exit code, so an entry added anywhere below turns 0 into 2.
  struct Issue {
    bool isClass;
    std::uint32_t slot;
    std::string error;
  };
  std::vector<Issue> issues;
  // Two sets are kept because classes and materials are numbered apart: refusing class 3 must not
  // hide material 3.
  std::set<std::uint32_t> refusedClasses, refusedMaterials;
  for (const ZRenderMaterialBufferD3D::Issue& i : buffer.Issues()) {
    // Slot 0 stands for the file as a whole, so nothing of it is dumped.
    if (i.slot == 0) {
      PrintMatRefused(i.error);
      return 1;
    }
    issues.push_back({i.isClass, i.slot, i.error});
    (i.isClass ? refusedClasses : refusedMaterials).insert(i.slot);
  }
  const ZMaterialTableD3D& table = buffer.Table();
  const ZRenderMaterialData& data = buffer.Data();
  JsonWriter classes, materials;
  classes.BeginArray();
  for (const ZMaterialTableD3D::Class& c : table.Classes()) {
    const ZRenderMaterialClassD3D* built = buffer.GetClass(c.index);
    if (refusedClasses.count(c.index) || !built) continue;
    // Each class gets a writer of its own. When its root list fails halfway, the broken text is
    // dropped with the writer, and the array of finished classes stays well formed.
    JsonWriter one;
    std::string error;
    one.BeginObject().Key("index").UInt(c.index).Key("name").String(c.name).Key("root");
    if (!WriteParam(one, ZRenderMaterialParam(&data, c.root), 0, error)) {
      issues.push_back({true, c.index, error});
      continue;
    }
    one.Key("display_name").String(built->GetDisplayName());
    WriteDescriptions(one, *built);
    WriteSubClasses(one, *built, buffer.GetResource());
    one.EndObject();
    classes.Raw(one.Text());
  }
  classes.EndArray();
  materials.BeginArray();
  for (const ZMaterialTableD3D::Material& m : table.Materials()) {
    if (refusedMaterials.count(m.id)) continue;
    // As with the classes, the material is joined to the array only once it is complete.
    JsonWriter one;
    std::string error;
    one.BeginObject().Key("id").UInt(m.id).Key("class_index").UInt(m.classIndex).Key("value").UInt(m.value);
    one.Key("sort_key").UInt(m.sortKey).Key("object_type").UInt(m.objectType).Key("sub_type").UInt(m.subType);
    one.Key("surface").UInt(m.surface).Key("root");
    if (!WriteParam(one, ZRenderMaterialParam(&data, m.root), 0, error)) {
      issues.push_back({false, m.id, error});
      continue;
    }
    // When the buffer has no instance for this id, the material keeps its record and root list but
    // has no name, sub-class, rank or layers.
    if (const ZRenderMaterialInstanceD3D* instance = buffer.GetMaterialD3D(m.id)) {
      one.Key("name").String(instance->GetName() ? instance->GetName() : "");
      one.Key("sub_class").UInt(instance->GetSubClass()->GetIndex()).Key("rank").UInt(instance->GetRank());
      WriteBinders(one, *instance);
    }
    one.EndObject();
    materials.Raw(one.Text());
  }
  materials.EndArray();
  // Written last because both loops above can still add issues.
  JsonWriter errors;
  errors.BeginArray();
  for (const Issue& i : issues)
    errors.BeginObject().Key("slot").UInt(i.slot).Key("table").String(i.isClass ? "classes" : "materials").Key("error").String(i.error).EndObject();
  errors.EndArray();
  // The parts are finished JSON texts, so they are put together by hand here; the strings in them
  // have already gone through the writer.
  std::printf("{\"kind\": \"mat\", \"classes\": %s, \"materials\": %s, \"errors\": %s, \"boundaries\": [%u, %u]}\n",
              classes.Text().c_str(), materials.Text().c_str(), errors.Text().c_str(), unsigned(buffer.GetBoundary1()),
              unsigned(buffer.GetBoundary2()));
  return issues.empty() ? 0 : 2;
}

// Reads, parses and serialises the description before touching the output path, so a bad
// description leaves an existing output file as it was.
int BuildMat(const std::string& description, const std::string& out) {
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(description.c_str(), text)) {
    std::fprintf(stderr, "vqtool mat: cannot read '%s'\n", description.c_str());
    return 1;
  }
  ZMaterialDataWriter writer;
  std::string error;
  if (!ParseMatDescription(std::string(text.begin(), text.end()), description, writer, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> mat = writer.Write();
  const std::size_t slash = out.find_last_of('/');
  // For "a/b/c.mat" the folder "a/b" is made. A plain "c.mat" has no slash and "/c.mat" has it at
  // 0, and neither needs a folder.
  if (slash != std::string::npos && slash > 0 && !os::CreateDirectories(out.substr(0, slash).c_str())) {
    std::fprintf(stderr, "vqtool mat: the folder of '%s' cannot be made\n", out.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(out.c_str(), mat.data(), mat.size())) {
    std::fprintf(stderr, "vqtool mat: cannot write '%s'\n", out.c_str());
    return 1;
  }
  return 0;
}

// The first argument is the sub-command, not a program name. Anything that does not fit a known
// form falls through to the usage text and returns 1.
int MatMain(int argc, char** argv) {
  if (argc == 3 && std::string(argv[0]) == "build") return BuildMat(argv[1], argv[2]);
  if (argc >= 2 && std::string(argv[0]) == "dump") {
    const char* shaders = nullptr;
    std::uint32_t quality = 0;
    bool ok = true;
    // Options come in pairs of name and value, so the index moves by two; an option without a
    // value fails the test below. When an option is repeated the last one counts. A quality given
    // without a shader folder is accepted, but MatDump uses it only when opening the effects.
    for (int i = 2; i < argc && ok; i += 2) {
      const std::string option = argv[i];
      if (i + 1 >= argc)
        ok = false;
      else if (option == "--shaders")
        shaders = argv[i + 1];
      else if (option == "--quality" && std::string(argv[i + 1]).size() == 1 && argv[i + 1][0] >= '0' &&
               argv[i + 1][0] <= '3')
        quality = std::uint32_t(argv[i + 1][0] - '0');
      else
        ok = false;
    }
    if (ok) return MatDump(argv[1], shaders, quality);
  }
  std::fprintf(stderr,
               "usage: vqtool mat build DESCRIPTION OUT.mat\n"
               "       vqtool mat dump FILE.mat [--shaders FOLDER] [--quality 0..3]\n");
  return 1;
}

Command s_mat("mat", "build DESCRIPTION OUT.mat | dump FILE.mat [--shaders FOLDER] [--quality 0..3]", &MatMain);

}  // namespace
}  // namespace vq::tool
