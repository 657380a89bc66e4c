// ZRenderMaterialBinderParser: builds the binders of one layer of one material instance from
// the material's binder definitions and the engine's shader-constant table.
//
// The material's root parameter list holds any number of "BIND" lists; each item of those is
// one binder definition, a list named by its kind ("FLTV", "BOOL", "ENUM", "COLO", "SPRI",
// "RSTA", "SCRL", "TEXT"; "DMAP" is not supported, other kinds are ignored) whose "ENAB" must be
// non-zero for it to count. Then every row of the constant table adds an engine-constant
// binder. The adding operations are the effect layer's: each may decline (returns null), for
// instance when the effect does not use the parameter.
//
// Material data comes from a scene package. A missing required item, an item of the wrong
// type, a colour of other than four floats, a "DMAP" definition, anything outside the block or
// more binders than a list takes make the material invalid: Parse logs what and where (the
// parameter as diagnostic text) and returns false with both lists empty, and the caller
// refuses the material data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/material/ZRenderBinder.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/material/ZShaderConstantTable.h"

namespace vq {

class ZRenderMaterialInstance;

class ZRenderMaterialBinderParser {
 public:
  static constexpr int kMaxBinders = 256;  // per list of one layer
  enum class List { Material = 0, Object = 1 };
  using BinderPtr = std::unique_ptr<ZRenderBinder>;

  explicit ZRenderMaterialBinderParser(const ZShaderConstantRow* table = g_ShaderConstantTable)
      : m_pTable(table) {}
  virtual ~ZRenderMaterialBinderParser() = default;

  // Both lists of `pair` must be empty. True with the lists filled in collection order (no
  // array for an empty list); false when the material data is invalid.
  virtual bool Parse(ZRenderBinderListPair& pair, ZRenderMaterialInstance& instance);
  // Why the last Parse failed.
  const std::string& GetError() const { return m_Error; }

 protected:
  // Binders collected so far, per list.
  struct Collection {
    std::vector<BinderPtr> lists[2];
  };

  virtual bool ParseMaterialBinders(Collection& collection, ZRenderMaterialInstance& instance);
  virtual bool AddEngineConstants(Collection& collection, ZRenderMaterialInstance& instance);

  // Filter, addressing and tiling strings are null when the definition has none.
  virtual BinderPtr AddTextureBinder(List list, const char* name, std::int32_t textureId,
                                     const char* minFilter, const char* magFilter, const char* mipFilter,
                                     const char* addressU, const char* addressV, const char* addressW) = 0;
  virtual BinderPtr AddFloatBinder(const char* name, const float* values, std::uint32_t count) = 0;
  virtual BinderPtr AddIntBinder(const char* name, const std::uint32_t* values, std::uint32_t count) = 0;
  virtual BinderPtr AddEnumBinder(const char* name, const char* value) = 0;
  virtual BinderPtr AddColourBinder(const char* name, const float* rgba) = 0;
  virtual BinderPtr AddEngineConstantBinder(List list, const char* name, std::uint32_t constantId) = 0;
  virtual BinderPtr AddSpriteBinder() = 0;
  // `blendMode` is null, and `opacity` 1.0, when blending is off.
  virtual BinderPtr AddRenderStateBinder(bool blendEnabled, const char* blendMode, float opacity,
                                         bool alphaTestEnabled, std::uint32_t alphaReference, bool fogEnabled,
                                         const char* cull, std::uint32_t zBias, float zOffset) = 0;
  virtual BinderPtr AddScrollBinder(const float* speeds, std::uint32_t count) = 0;
  // True when texture `id` is animated (has a frame list): its binder then goes to the object
  // list. The texture manager answers in the effect layer; nothing is animated here.
  virtual bool IsTextureAnimated(std::int32_t id) const {
    (void)id;
    return false;
  }

  // Adds `binder` (when not null) to `list`; false (invalid data) when the list is full.
  bool Collect(Collection& collection, List list, BinderPtr binder);
  // Records and logs why `instance`'s data is invalid, with `where` as diagnostic text; false.
  bool Invalid(const ZRenderMaterialInstance& instance, const ZRenderMaterialParam& where,
               const std::string& what);

 private:
  bool ParseDefinition(Collection& collection, ZRenderMaterialInstance& instance,
                       const ZRenderMaterialParam& def);

  const ZShaderConstantRow* m_pTable;
  std::string m_Error;
};

}  // namespace vq
