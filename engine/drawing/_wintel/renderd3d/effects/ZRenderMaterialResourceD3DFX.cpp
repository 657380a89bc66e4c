/*
 * Turns the layer descriptions of material sub-classes into layers backed by compiled effects.
 * CreateLayer decides whether a description applies and hands it to MakeLayer, which tries effect
 * files from the current quality down. For each file, FindOrCompileEffect looks in memory, then in
 * the disk cache, then compiles, and FindTechnique picks the technique to draw with. Layers are
 * built on raw pointers to effect entries, so both are owned here and layers are dropped first.
 * SetDevice has to come before the first new effect.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"

#include <cctype>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/core/ZMD5.h"
#include "engine/zstdlib/text/ZString.h"
#include "platform/d3dx9/EffectCompiler.h"
#include "platform/os/OsPaths.h"

namespace vq {

namespace {

// The order has to match ZMaterialLayerIndex: LayerIndex returns a position in this table, which
// MakeLayer compares with kLayerAmbient and uses as the sub-class's slot. "Ambient" at position 1
// is kLayerAmbient, for example.
const char* const kLayerNames[kMaterialLayerCount] = {
    "ZFill",           "Ambient",          "ShadowMap",         "ShadowDrop",     "ShadowAdd",
    "Lighting",        "Refraction",       "Reflection",        "Illuminate",     "PostFilterZPass",
    "PostFilterZPassAlpha", "PostFilterBloom", "TextureProjection", "RefractionMask", "FurFins",
    "FurShells",       "TextureProjectionAdditive", "ShadowSub"};
const char* const kQualitySuffixes[4] = {"00", "13", "20", "30"};
const char* const kQualityNames[4] = {"Low", "Medium", "High", "VeryHigh"};

// The cache file: "VQFC", u32 version, u32 compile flags, str effect file, u32 macro count,
// each str name and str value, u32 body size, 16 bytes MD5 of the body, the body (the
// compiled effect's binary form). Little-endian; str is u32 byte count and the bytes.
constexpr char kCacheMagic[4] = {'V', 'Q', 'F', 'C'};
// Part of the header that ReadCacheFile compares byte for byte, so raising it makes files of the
// earlier layout fail the comparison and be compiled again.
constexpr std::uint32_t kCacheVersion = 1;
// ReadCacheFile checks this limit of 67,108,864 bytes before it allocates its buffer, so an
// oversized file costs no memory.
constexpr std::uint32_t kMaxCacheBytes = 64u << 20;

// Shifting writes the low byte first whatever the host's byte order: 0x500 becomes 00 05 00 00.
// ReadCacheFile puts the body size together the same way.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// The length in front keeps neighbouring strings apart: "AB" then "1" differs from "A" then "B1".
void PutStr(std::vector<std::uint8_t>& out, const std::string& s) {
  PutU32(out, std::uint32_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// The header a cache file of this effect starts with, up to the body size.
std::vector<std::uint8_t> CacheHeader(const ZEffectEntryD3DFX& key, std::uint32_t flags) {
  std::vector<std::uint8_t> out(kCacheMagic, kCacheMagic + 4);
  PutU32(out, kCacheVersion);
  PutU32(out, flags);
  PutStr(out, key.fileName);
  PutU32(out, std::uint32_t(key.macros.size()));
  // Macros are written in the order given, so the same macros in another order make another
  // header, in line with SameMacros.
  for (const d3dx9::Macro& m : key.macros) {
    PutStr(out, m.name);
    PutStr(out, m.value);
  }
  return out;
}

// Compares position by position: equal macros in a different order count as a different effect.
bool SameMacros(const std::vector<d3dx9::Macro>& a, const std::vector<d3dx9::Macro>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  return true;
}

// A macro name as the cache file name carries it: cut before its first "ENABLED".
std::string CacheNamePart(const std::string& name) {
  // The search is case-sensitive: "FOGENABLED" becomes "FOG", while "BlendEnabled" stays whole.
  const std::size_t at = name.find("ENABLED");
  return at == std::string::npos ? name : name.substr(0, at);
}

}  // namespace

// Null counts as an unknown name, which is what MakeLayer passes when a description has no "NAME".
int ZRenderMaterialResourceD3DFX::LayerIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kMaterialLayerCount; ++i)
    if (std::strcmp(kLayerNames[i], name) == 0) return i;
  return -1;
}

const char* ZRenderMaterialResourceD3DFX::LayerName(int index) {
  return index >= 0 && index < kMaterialLayerCount ? kLayerNames[index] : "";
}

const char* ZRenderMaterialResourceD3DFX::QualitySuffix(std::uint32_t quality) {
  // The argument is unsigned, so only the upper end needs a limit to keep the index inside the
  // table.
  return kQualitySuffixes[quality > 3 ? 3 : quality];
}

const char* ZRenderMaterialResourceD3DFX::QualityName(std::uint32_t quality) {
  return kQualityNames[quality > 3 ? 3 : quality];
}

ZRenderMaterialResourceD3DFX::ZRenderMaterialResourceD3DFX(const ZD3DSharedResources* shared) : m_pShared(shared) {
  m_bCacheDisabled = g_pSys && g_pSys->GetVariable("DisableShaderCache");
  const std::string project = g_pSys ? g_pSys->GetProjectPath() : "";
  // The parts are joined without a separator, so the project path has to end in one.
  m_Sources.SetShaderFolder(project + "Shaders\\PC\\FX");
  const std::string cache = os::UserCacheFolder();
  // With no user cache folder m_CacheFolder stays empty, and FindOrCompileEffect then neither
  // reads nor writes cache files.
  if (!cache.empty()) {
    m_CacheFolder = cache + "/velmor";
    const std::string name = g_pSys ? std::string(g_pSys->GetProjectName().c_str()) : std::string();
    // A project name that IsConfinedName refuses is left out of the path, and the files go
    // straight into the common folder.
    if (!name.empty() && ZEffectCacheD3DFX::IsConfinedName(name)) m_CacheFolder += "/" + name;
  }
}

ZRenderMaterialResourceD3DFX::~ZRenderMaterialResourceD3DFX() {
  // Layers go before the effects whose entries they were built on.
  m_Layers.clear();
  m_Effects.clear();
}

std::uint32_t ZRenderMaterialResourceD3DFX::ShaderQuality() const {
  const std::uint32_t q = m_pShared ? m_pShared->m_lShaderQuality : 0;
  return q > 3 ? 3 : q;
}

// The result is stored in the cache header, so a file written under other flags is not accepted.
// Partial precision alone gives 0x500 | 0x20 = 0x520.
std::uint32_t ZRenderMaterialResourceD3DFX::CompileFlags() const {
  std::uint32_t flags = kCompileFlags;
  if (!m_pShared) return flags;
  if (m_pShared->m_bDebugVertexShader) flags |= kFlagDebugVertexShader;
  if (m_pShared->m_bDebugPixelShader) flags |= kFlagDebugPixelShader;
  if (m_pShared->m_bPartialPrecision) flags |= kFlagPartialPrecision;
  return flags;
}

// "Standard20.fx" at quality 2 with MESH_RIGID and BlendEnabled gives
// "Standard20.fxV2_Q20_MESH_RIGID_BlendEnabled". The number after Q is the renderer's quality, not
// the file's, and macro values are left out.
std::string ZRenderMaterialResourceD3DFX::CacheFileName(const std::string& fileName,
                                                        const std::vector<d3dx9::Macro>& macros) const {
  std::string name = fileName + "V2_Q" + QualitySuffix(ShaderQuality());
  for (const d3dx9::Macro& m : macros) name += "_" + CacheNamePart(m.name);
  // Gives partial precision its own file, so switching precision does not overwrite the other one.
  // The debug flags have no such mark: those builds share a name and replace each other's file.
  if (m_pShared && m_pShared->m_bPartialPrecision) name += "_PP";
  // Switch names come from material data: anything but a plain name character is replaced,
  // so the file stays in the cache folder (the header tells apart names that meet this way).
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) c = '_';
  return name;
}

std::vector<d3dx9::Macro> ZRenderMaterialResourceD3DFX::BuildMacros(const ZRenderMaterialSubClass* subClass,
                                                                     const std::vector<ZMaterialSwitchD3D>& switches) {
  static const char* const kMeshKinds[4] = {"MESH_STANDARD", "MESH_TWEENED", "MESH_RIGID", "MESH_WEIGHTED"};
  // Stays for a null sub-class and for object types other than sprites and meshes.
  const char* kind = "UNDEFINED";
  if (subClass && subClass->GetObjectType() == ZRenderMaterialSubClass::kObjectSprites)
    kind = "SPRITES";
  else if (subClass && subClass->GetObjectType() == ZRenderMaterialSubClass::kObjectMesh)
    kind = subClass->GetSubType() < 4 ? kMeshKinds[subClass->GetSubType()] : "MESH";
  // The order is fixed, prim kind first and switches last, because effects are matched by macros
  // in order. A mesh of sub-type 2 with the switch "fogEnabled" on yields MESH_RIGID=1,
  // BlendEnabled=0, FOGENABLED=1.
  std::vector<d3dx9::Macro> macros{{kind, "1"}, {"BlendEnabled", "0"}};
  for (const ZMaterialSwitchD3D& s : switches) {
    // A switch that is off adds no macro at all, rather than one with the value 0.
    if (!s.on || !s.name) continue;
    std::string name = s.name;
    // The cast matters: toupper is undefined for negative values, which a plain char may hold.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    macros.push_back({name, "1"});
  }
  return macros;
}

d3dx9::Handle ZRenderMaterialResourceD3DFX::FindTechnique(d3dx9::Effect& effect, const char* identifier,
                                                          std::uint32_t quality) {
  // Gives null when the annotation is missing or cannot be read as a string, and the comparison
  // below treats null as equal to nothing.
  auto text = [&effect](d3dx9::Handle technique, const char* name) -> const char* {
    const char* value = nullptr;
    const d3dx9::Handle a = effect.GetAnnotationByName(technique, name);
    return a && !d3d9::Failed(effect.GetString(a, &value)) ? value : nullptr;
  };
  auto same = [](const char* a, const char* b) { return a && b && CompareNoCase(a, b) == 0; };
  d3dx9::EffectDesc desc;
  effect.GetDesc(&desc);
  // The first fit in the effect's own order wins, not the best one. A technique with neither
  // annotation, placed early, hides an exact quality match after it.
  for (std::uint32_t i = 0; i < desc.techniques; ++i) {
    const d3dx9::Handle t = effect.GetTechnique(i);
    if (!same(text(t, "Identifier"), identifier)) continue;
    const char* q = text(t, "Quality");
    const char* p = text(t, "Performance");
    // A mismatch here does not rule the technique out, since its "Performance" may still fit. At
    // quality 2, one marked "Low" and "Blend" is taken, but one marked only "Medium" is passed
    // over.
    if (same(q, QualityName(quality))) return t;
    if (quality <= 1 && same(p, "Fastest")) return t;
    if (quality >= 2 && (same(p, "Blend") || same(p, "Quality"))) return t;
    if (!q && !p) return t;
  }
  return 0;
}

ZRenderMaterialLayer* ZRenderMaterialResourceD3DFX::CreateLayer(ZRenderMaterialSubClassD3D& subClass,
                                                                const ZRenderMaterialParam& layer,
                                                                const ZRenderMaterialRecord& material) {
  ZRenderMaterialParam item;
  // The same item is filled again for "TYPE" while this pointer is still in use, so the code
  // relies on the string living outside the item.
  const char* valid = layer.FindListItem(MakeFourCC("VALI"), item) ? item.GetString() : nullptr;
  const char* type = layer.FindListItem(MakeFourCC("TYPE"), item) ? item.GetString() : nullptr;
  // "VALI" may be empty but not absent. These refusals are silent because the description simply
  // does not apply.
  if (!valid || !type || std::strcmp(type, "FX") != 0) return nullptr;
  if (valid[0] != 0 && !ZRenderMaterialClassD3D::SwitchIs(material.root, valid, true)) return nullptr;
  std::vector<ZMaterialSwitchD3D> switches;
  for (int i = 0; i < subClass.GetSwitchCount(); ++i) switches.push_back(subClass.GetSwitch(i));
  // Stays empty when the layer name is unknown or the layer limit is reached (MakeLayer logs the
  // latter itself), and then nothing is logged below.
  std::string why;
  ZRenderMaterialLayer* made = MakeLayer(&subClass, switches, layer, &why);
  // A layer the description asks for that cannot be made leaves the material without it: it
  // draws nothing in that pass. Said once per sub-class (the material that first needed it).
  if (!made && !why.empty()) {
    const char* materialName = material.root.FindListItem(MakeFourCC("NAME"), item) ? item.GetString() : nullptr;
    Log("Materials: material \"%s\" (sub-class %s): %s\n", materialName ? materialName : "?",
        subClass.GetName() ? subClass.GetName() : "?", why.c_str());
  }
  return made;
}

// Recognises a layer by its address among those owned here. For any other layer it returns false
// and leaves the output untouched.
bool ZRenderMaterialResourceD3DFX::DescribeLayer(const ZRenderMaterialLayer& layer, ZMaterialLayerResolution& out) const {
  for (const auto& known : m_Layers) {
    if (known.get() != &layer) continue;
    out.effectFile = known->GetEffectEntry()->fileName;
    // A technique without a name gives an empty string, since a std::string must not be assigned
    // null.
    out.technique = known->GetTechniqueDesc().name ? known->GetTechniqueDesc().name : "";
    out.quality = int(known->GetQuality());
    return true;
  }
  return false;
}

ZRenderMaterialLayerD3DFX* ZRenderMaterialResourceD3DFX::MakeLayer(ZRenderMaterialSubClass* subClass,
                                                                   const std::vector<ZMaterialSwitchD3D>& switches,
                                                                   const ZRenderMaterialParam& description,
                                                                   std::string* why) {
  ZRenderMaterialParam item;
  const char* name = description.FindListItem(MakeFourCC("NAME"), item) ? item.GetString() : nullptr;
  const int index = LayerIndex(name);
  // Leaves `why` untouched, so CreateLayer says nothing about a name outside the table.
  if (index < 0) return nullptr;
  const char* pathText = description.FindListItem(MakeFourCC("PATH"), item) ? item.GetString() : nullptr;
  const char* identifier = description.FindListItem(MakeFourCC("IDEN"), item) ? item.GetString() : nullptr;
  if (!pathText || !identifier) {
    if (why) *why = std::string("layer \"") + name + "\" names no effect file or technique";
    return nullptr;
  }
  const std::uint32_t quality = ShaderQuality();
  std::string path = pathText;
  // Cloth has no ambient technique of the lowest quality: it draws as the standard material.
  if (index == kLayerAmbient && quality == 0 && FindNoCase(pathText, "cloth")) path = "Standard";

  // (file name, the quality it stands for)
  std::vector<std::pair<std::string, std::uint32_t>> attempts;
  // At quality 2, "Standard" gives Standard20.fx, Standard13.fx and Standard00.fx in that order. A
  // path that already contains ".fx" is tried once, exactly as written.
  if (path.find(".fx") != std::string::npos)
    attempts.push_back({path, quality});
  else
    for (int q = int(quality); q >= 0; --q)
      attempts.push_back({path + QualitySuffix(std::uint32_t(q)) + ".fx", std::uint32_t(q)});

  const std::vector<d3dx9::Macro> macros = BuildMacros(subClass, switches);
  std::string tried;
  for (const auto& [fileName, fileQuality] : attempts) {
    ZEffectEntryD3DFX* entry = FindOrCompileEffect(fileName, macros);
    tried += (tried.empty() ? "" : ", ") + fileName;
    if (!entry) {
      tried += " (not made)";
      continue;
    }
    // The technique has to fit the renderer's quality, not the file's. At quality 2 a
    // Standard13.fx with only a "Medium" technique fails, and the search goes on to Standard00.fx.
    const d3dx9::Handle technique = FindTechnique(*entry->effect, identifier, quality);
    if (!technique) {
      tried += std::string(" (no technique \"") + identifier + "\")";
      continue;
    }
    // A layer is shared when both effect and technique are equal, whatever slot asks for it. It
    // keeps the name and file quality it was first made with.
    ZRenderMaterialLayerD3DFX* layer = nullptr;
    for (const auto& known : m_Layers)
      if (known->GetEffectEntry() == entry && known->GetTechnique() == technique) layer = known.get();
    if (!layer) {
      // Ends the search instead of trying a lower file, which would need a new place as well.
      // Layers that already exist are still found above when the list is full.
      if (int(m_Layers.size()) >= kMaxLayers) {
        Log("Effects: more than %d layers; %s of %s is not made\n", kMaxLayers, name, fileName.c_str());
        return nullptr;
      }
      m_Layers.push_back(std::make_unique<ZRenderMaterialLayerD3DFX>(name, entry, technique, fileQuality));
      layer = m_Layers.back().get();
      layer->SetTextureSources(D3DState().textures, m_pShared ? &m_pShared->Textures() : nullptr);
    }
    // Reached only on success, so a failed search keeps whatever the slot held before.
    if (subClass) subClass->SetLayer(index, layer);
    return layer;
  }
  if (why) *why = std::string("layer \"") + name + "\" is not made: " + tried;
  return nullptr;
}

void ZRenderMaterialResourceD3DFX::ReleaseAll() {
  // Layer and entry pointers handed out earlier are dead after this, including those put into
  // sub-class slots.
  m_Layers.clear();
  m_Effects.clear();
  // Source texts do not depend on the device, so a reset keeps them for making the effects again.
  if (!D3DState().resetting) m_Sources.Clear();
}

// Serves cached and freshly compiled bytes alike. It uses m_pDevice unchecked, so the caller must
// have made sure of it, as FindOrCompileEffect does.
std::unique_ptr<d3dx9::Effect> ZRenderMaterialResourceD3DFX::MakeEffect(const std::vector<std::uint8_t>& bytes,
                                                                        std::string* error) {
  std::unique_ptr<d3dx9::Effect> effect = d3dx9::Effect::Create(m_pDevice->GetDevice(), bytes.data(), bytes.size(), error);
  if (effect) effect->SetStateManager(m_pDevice);
  return effect;
}

ZEffectEntryD3DFX* ZRenderMaterialResourceD3DFX::FindOrCompileEffect(const std::string& fileName,
                                                                     const std::vector<d3dx9::Macro>& macros) {
  // Comes before the device check, so an effect already made is returned even while no device is
  // set.
  for (const auto& entry : m_Effects)
    if (entry->fileName == fileName && SameMacros(entry->macros, macros)) return entry.get();
  if (!m_pDevice) return nullptr;
  // The name comes from material data and is joined to the shader folder below, so it must not
  // lead out of it.
  if (!ZEffectCacheD3DFX::IsConfinedName(fileName)) {
    Log("Effects: the effect file \"%s\" is outside the shader folder\n", fileName.c_str());
    return nullptr;
  }
  if (int(m_Effects.size()) >= kMaxEffects) {
    Log("Effects: more than %d effects; %s is not made\n", kMaxEffects, fileName.c_str());
    return nullptr;
  }
  // The entry joins m_Effects only once it is complete. A failure leaves nothing behind and is not
  // remembered, so the next request tries again.
  auto entry = std::make_unique<ZEffectEntryD3DFX>();
  entry->fileName = fileName;
  entry->path = m_Sources.GetShaderFolder() + "\\" + fileName;
  entry->macros = macros;
  // The source is needed even if a cache file exists, because its time and that of its includes
  // decide whether the cache file is current.
  const ZEffectSourceD3DFX* source = m_Sources.Load(entry->path);
  if (!source) return nullptr;

  std::string cachePath;
  if (!m_CacheFolder.empty() && g_pSysFile) {
    g_pSysFile->CreateDirectories(m_CacheFolder.c_str());
    cachePath = m_CacheFolder + "/" + CacheFileName(fileName, macros);
  }
  std::string error;
  std::vector<std::uint8_t> bytes;
  if (!m_bCacheDisabled && !cachePath.empty()) {
    const std::uint64_t cacheTime = g_pSysFile->GetFileTime64(cachePath.c_str(), true);
    // A time of 0 is taken as no file, and equal times count as current. The file is read only
    // after the cheaper time test has passed.
    if (cacheTime != 0 && cacheTime >= m_Sources.NewestTime(*source) && ReadCacheFile(cachePath, *entry, &bytes)) {
      // If the device refuses the cached bytes, the effect stays null and the code below compiles
      // it from source.
      entry->effect = MakeEffect(bytes, &error);
      if (entry->effect) ++m_Stats.cacheLoads;
    }
  }
  if (!entry->effect) {
    bytes.clear();
    // Counts attempts, so a compile that fails is included.
    ++m_Stats.compiles;
    if (!d3dx9::CompileEffectToBinary(entry->path, source->text, macros, &m_Sources, &bytes, &error)) {
      Log("Effects: %s does not compile: %s\n", fileName.c_str(), error.c_str());
      return nullptr;
    }
    // Written before the device sees the bytes, so the compile is kept even if making the effect
    // then fails.
    if (!cachePath.empty()) WriteCacheFile(cachePath, *entry, bytes);
    entry->effect = MakeEffect(bytes, &error);
    if (!entry->effect) {
      Log("Effects: %s cannot be made on the device: %s\n", fileName.c_str(), error.c_str());
      return nullptr;
    }
  }
  entry->renderStates = ZRenderStateDefaultsD3DFX(*entry->effect);
  m_Effects.push_back(std::move(entry));
  // The vector holds pointers to separately allocated entries, so this address stays valid as the
  // vector grows.
  return m_Effects.back().get();
}

bool ZRenderMaterialResourceD3DFX::ReadCacheFile(const std::string& cachePath, const ZEffectEntryD3DFX& key,
                                                 std::vector<std::uint8_t>* body) {
  const std::int64_t size = g_pSysFile->GetFileSize(cachePath.c_str(), true);
  if (size <= 0 || size > std::int64_t(kMaxCacheBytes)) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A short read counts as a failure, so the checks below work on a completely filled buffer.
  if (g_pSysFile->ReadFile(cachePath.c_str(), bytes.data(), std::uint32_t(size), 0, true) != size) return false;
  const std::vector<std::uint8_t> header = CacheHeader(key, CompileFlags());
  // The 20 bytes are the body size (4) and the digest (16). Testing the length first keeps memcmp
  // and the reads below inside the buffer.
  if (bytes.size() < header.size() + 20 || std::memcmp(bytes.data(), header.data(), header.size()) != 0) return false;
  std::size_t at = header.size();
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t(bytes[at + std::size_t(i)]) << (8 * i);
  at += 4;
  const std::uint8_t* digest = bytes.data() + at;
  at += 16;
  // The body has to fill the rest exactly: with a 60-byte header, a file of 1080 bytes must state
  // 1000. A cut or extended file fails here.
  if (length != bytes.size() - at) return false;
  // The digest covers the body alone; the header was already compared directly.
  const ZMD5Digest actual = MD5Of(bytes.data() + at, length);
  if (std::memcmp(actual.bytes, digest, 16) != 0) return false;
  body->assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
  return true;
}

void ZRenderMaterialResourceD3DFX::WriteCacheFile(const std::string& cachePath, const ZEffectEntryD3DFX& key,
                                                  const std::vector<std::uint8_t>& body) {
  // Built by the same function as the header ReadCacheFile expects, so the two cannot drift apart.
  std::vector<std::uint8_t> bytes = CacheHeader(key, CompileFlags());
  PutU32(bytes, std::uint32_t(body.size()));
  const ZMD5Digest digest = MD5Of(body.data(), body.size());
  bytes.insert(bytes.end(), digest.bytes, digest.bytes + 16);
  bytes.insert(bytes.end(), body.begin(), body.end());
  // A failed write is only logged, as the caller still holds the bytes. A half-written file is
  // caught later by the length and digest checks.
  if (g_pSysFile->WriteFile(cachePath.c_str(), bytes.data(), std::uint32_t(bytes.size()), 0))
    ++m_Stats.cacheWrites;
  else
    Log("Effects: the compiled-effect cache file %s could not be written\n", cachePath.c_str());
}

}  // namespace vq
