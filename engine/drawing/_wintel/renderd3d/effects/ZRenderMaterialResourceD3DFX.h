// ZRenderMaterialResourceD3DFX: the effect resource, the one owner of every compiled effect,
// every effect layer and every shader source of the process (held by the shared device
// resources).
//
// A material sub-class's layer names an effect file stem and a technique identifier. The
// resource looks for the file at the renderer's shader quality and below (stem + "30", "20",
// "13", "00" + ".fx", from the current quality down), compiles it with macros that tell the
// prim kind and the sub-class's switches, and takes the first technique whose annotations fit
// the identifier and the quality. One effect is kept per (file, macros) and one layer per
// technique; sub-classes share them.
//
// Compiled effects are cached on disk, in the user's cache folder, one file per effect file,
// quality, switch set and precision. A cache file is used while it is at least as new as its
// source and everything the source includes, and only when its header names the same effect
// and macros and its bytes match their digest: a damaged or foreign file is compiled again and
// replaced. "DisableShaderCache" compiles every effect but still writes the files.
//
// Limits: 640 layers and 256 effects; past them nothing more is made and the log says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/effects/ZEffectCacheD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

class ZD3DSharedResources;
class ZDirect3DDevice;
class ZRenderMaterialLayerD3DFX;

// One compiled effect: the file it came from and the macros it was compiled with.
struct ZEffectEntryD3DFX {
  std::string fileName;  // as the layer named it, e.g. "Standard20.fx"
  std::string path;      // the source's engine path
  std::vector<d3dx9::Macro> macros;
  std::unique_ptr<d3dx9::Effect> effect;
  std::uint64_t passesBegun = 0;  // material layer passes drawn with it, counted from its making
  ZRenderStateDefaultsD3DFX renderStates;  // as the effect was made, before any material set them
};

// Layer indices by name; the render passes select layers by these.
enum ZMaterialLayerIndex : int {
  kLayerZFill = 0, kLayerAmbient, kLayerShadowMap, kLayerShadowDrop, kLayerShadowAdd, kLayerLighting,
  kLayerRefraction, kLayerReflection, kLayerIlluminate, kLayerPostFilterZPass, kLayerPostFilterZPassAlpha,
  kLayerPostFilterBloom, kLayerTextureProjection, kLayerRefractionMask, kLayerFurFins, kLayerFurShells,
  kLayerTextureProjectionAdditive, kLayerShadowSub,
  kMaterialLayerCount
};

class ZRenderMaterialResourceD3DFX final : public ZRenderMaterialResourceD3D {
 public:
  static constexpr int kMaxLayers = 640;
  static constexpr int kMaxEffects = 256;
  static constexpr std::uint32_t kCompileFlags = 0x500;
  static constexpr std::uint32_t kFlagDebugVertexShader = 0x40;
  static constexpr std::uint32_t kFlagDebugPixelShader = 0x80;
  static constexpr std::uint32_t kFlagPartialPrecision = 0x20;

  // The layer index of an exact, case-sensitive name; -1 for any other.
  static int LayerIndex(const char* name);
  static const char* LayerName(int index);
  // Quality 0..3 (above 3 counts as 3): "00", "13", "20", "30" and "Low" .. "VeryHigh".
  static const char* QualitySuffix(std::uint32_t quality);
  static const char* QualityName(std::uint32_t quality);

  // Reads "DisableShaderCache"; the shader folder is the project path's "Shaders\PC\FX" and
  // the cache folder the user's cache folder's "velmor" (and the project's name below it).
  // `shared` gives the shader quality, the debugging options and the precision (null: quality
  // 0, none of them).
  explicit ZRenderMaterialResourceD3DFX(const ZD3DSharedResources* shared);
  ~ZRenderMaterialResourceD3DFX() override;
  ZRenderMaterialResourceD3DFX(const ZRenderMaterialResourceD3DFX&) = delete;
  ZRenderMaterialResourceD3DFX& operator=(const ZRenderMaterialResourceD3DFX&) = delete;

  // The device effects are made on; they set their pass states through it. Borrowed.
  void SetDevice(ZDirect3DDevice* device) { m_pDevice = device; }

  // The layer of one "LAYE" description of a sub-class made for `material`: made only when its
  // "VALI" is empty or names a binder the material has on, and its "TYPE" is "FX".
  ZRenderMaterialLayer* CreateLayer(ZRenderMaterialSubClassD3D& subClass, const ZRenderMaterialParam& layer,
                                    const ZRenderMaterialRecord& material) override;
  bool DescribeLayer(const ZRenderMaterialLayer& layer, ZMaterialLayerResolution& out) const override;
  // The layer a layer description ("NAME", "PATH", "IDEN") asks for, put into the sub-class's
  // slot of that name; null (and the slot left alone) when the name is no layer's, or no
  // effect file of the path yields a technique that fits the identifier and the current
  // shader quality; then `why` (when given) says what was tried. `subClass` may be null (the
  // prim kind is then "UNDEFINED").
  ZRenderMaterialLayerD3DFX* MakeLayer(ZRenderMaterialSubClass* subClass, const std::vector<ZMaterialSwitchD3D>& switches,
                                       const ZRenderMaterialParam& description, std::string* why = nullptr);
  // The macros an effect of a sub-class is compiled with: the prim kind ("SPRITES",
  // "MESH_STANDARD", "MESH_TWEENED", "MESH_RIGID", "MESH_WEIGHTED", "MESH" or "UNDEFINED"),
  // "BlendEnabled" 0, then each switch that is on, in capitals, 1.
  static std::vector<d3dx9::Macro> BuildMacros(const ZRenderMaterialSubClass* subClass,
                                               const std::vector<ZMaterialSwitchD3D>& switches);
  // The first technique of `effect` whose "Identifier" is `identifier` and whose "Quality" or
  // "Performance" fits `quality` (or that has neither), or 0.
  static d3dx9::Handle FindTechnique(d3dx9::Effect& effect, const char* identifier, std::uint32_t quality);

  // The effect of `fileName` (in the shader folder) compiled with `macros`: one already made
  // with equal name and macros, else one from the compiled-effect cache or compiled now.
  // Null when the file cannot be read, does not compile (the log gives the compiler's
  // message with file and line), the effect cannot be made on the device, or 256 exist.
  ZEffectEntryD3DFX* FindOrCompileEffect(const std::string& fileName, const std::vector<d3dx9::Macro>& macros);

  // Every layer and effect goes; the sources too, unless the device is being reset.
  void ReleaseAll() override;

  // The compiled-effect cache's file for an effect file and macros at the current quality.
  std::string CacheFileName(const std::string& fileName, const std::vector<d3dx9::Macro>& macros) const;
  std::uint32_t CompileFlags() const;
  std::uint32_t ShaderQuality() const;

  void SetShaderFolder(std::string folder) { m_Sources.SetShaderFolder(std::move(folder)); }
  const std::string& GetShaderFolder() const { return m_Sources.GetShaderFolder(); }
  void SetCacheFolder(std::string folder) { m_CacheFolder = std::move(folder); }
  const std::string& GetCacheFolder() const { return m_CacheFolder; }
  bool IsCacheDisabled() const { return m_bCacheDisabled; }

  ZEffectCacheD3DFX& Sources() { return m_Sources; }
  int GetEffectCount() const { return int(m_Effects.size()); }
  int GetLayerCount() const { return int(m_Layers.size()); }
  ZEffectEntryD3DFX* GetEffect(int i) const { return m_Effects[std::size_t(i)].get(); }

  // What the effects cost so far: compiles, effects made from cache files, cache files written.
  struct Stats {
    std::uint32_t compiles = 0, cacheLoads = 0, cacheWrites = 0;
  };
  const Stats& GetStats() const { return m_Stats; }
  // Material layer passes begun with the effects made so far: unchanged over a frame, the frame
  // drew nothing through a material.
  std::uint64_t GetPassesBegun() const {
    std::uint64_t n = 0;
    for (const auto& entry : m_Effects) n += entry->passesBegun;
    return n;
  }

 private:
  bool ReadCacheFile(const std::string& cachePath, const ZEffectEntryD3DFX& key, std::vector<std::uint8_t>* body);
  void WriteCacheFile(const std::string& cachePath, const ZEffectEntryD3DFX& key,
                      const std::vector<std::uint8_t>& body);
  std::unique_ptr<d3dx9::Effect> MakeEffect(const std::vector<std::uint8_t>& bytes, std::string* error);

  const ZD3DSharedResources* m_pShared;
  ZDirect3DDevice* m_pDevice = nullptr;
  ZEffectCacheD3DFX m_Sources;
  std::vector<std::unique_ptr<ZEffectEntryD3DFX>> m_Effects;
  std::vector<std::unique_ptr<ZRenderMaterialLayerD3DFX>> m_Layers;
  std::string m_CacheFolder;
  bool m_bCacheDisabled = false;
  Stats m_Stats;
};

}  // namespace vq
