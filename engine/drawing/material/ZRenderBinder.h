// Binders: each sets one effect parameter of a material layer from a value (the material's own
// parameters, an engine constant, a texture, a render state) when the layer is drawn.
//
// A binder list owns its binders and applies them in order. A material instance keeps one
// pair of lists per present layer: the material list (values fixed for the material and pass,
// applied once per pass) and the object list (values that change per drawn object, or per
// frame for animated textures, applied before each draw). Binders do not own their names:
// those belong to the material data, the constant table or a literal.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vq {

class ZMaterialDrawContext;

class ZRenderBinder {
 public:
  enum Kind : std::uint32_t {
    kFloatValues = 0,
    kIntValues = 1,
    kTexture = 2,
    kEngineConstant = 3,
    kSpriteState = 4,
    kRenderState = 5,  // render states and texture scrolling
  };

  ZRenderBinder(const char* name, std::uint32_t kind) : m_pName(name), m_lKind(kind) {}
  virtual ~ZRenderBinder() = default;
  ZRenderBinder(const ZRenderBinder&) = delete;
  ZRenderBinder& operator=(const ZRenderBinder&) = delete;

  virtual void Apply(ZMaterialDrawContext& context) = 0;
  virtual void Hook() {}
  // The name equals `name` byte for byte (case counts).
  virtual bool HasName(const char* name) const;

  const char* GetName() const { return m_pName; }
  std::uint32_t GetKind() const { return m_lKind; }

 private:
  const char* m_pName;
  std::uint32_t m_lKind;
};

// A texture binder; its value is the id of the texture record it binds.
class ZRenderBinderTexture : public ZRenderBinder {
 public:
  explicit ZRenderBinderTexture(const char* name) : ZRenderBinder(name, kTexture) {}
  virtual std::uint32_t GetValue() const = 0;
};

class ZRenderBinderList {
 public:
  ZRenderBinderList() = default;
  virtual ~ZRenderBinderList() = default;
  ZRenderBinderList(const ZRenderBinderList&) = delete;
  ZRenderBinderList& operator=(const ZRenderBinderList&) = delete;

  // Takes the binders (nulls dropped), in order, in an array of exactly their count.
  void Assign(std::vector<std::unique_ptr<ZRenderBinder>> binders);
  void ApplyAll(ZMaterialDrawContext& context);
  std::uint32_t Count() const { return std::uint32_t(m_Binders.size()); }
  ZRenderBinder* Get(std::uint32_t i) const { return m_Binders[i].get(); }
  bool IsEmpty() const { return m_Binders.empty(); }

 private:
  std::vector<std::unique_ptr<ZRenderBinder>> m_Binders;
};

// The two lists of one layer of one material instance. The object list goes first.
struct ZRenderBinderListPair {
  ZRenderBinderList material;
  ZRenderBinderList object;
};

}  // namespace vq
