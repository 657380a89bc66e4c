// ZRenderMaterialSubClassD3D: the Direct3D sub-class. Besides its layers it records the
// switches of the material that made it (each enabled "BOOL" binder with a uint32 value, and
// "BlendEnabled" from an enabled "RSTA"'s "BENA"); a later material of the same object and
// sub type whose enabled switches all equal those shares it (Matches). It makes the material
// instances (one binder pair per present layer, built by the layer) and draws a material's
// object instances part by part. The concrete classes' sub-classes make the render objects.
#pragma once

#include <cstdint>
#include <string>

#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"

namespace vq {

class ZRenderMaterialClassD3D;
class ZRenderMaterialParam;
struct ZSubClassDescriptionD3D;

// How the render entry of an object instance takes part in DrawObjects: its number of parts
// and the preparation of one part in the draw context (transform, bone palette). The render
// entries answer through it; without one installed every object draws as one part, prepared
// by nobody.
class ZMaterialPartSource {
 public:
  virtual ~ZMaterialPartSource() = default;
  virtual std::uint32_t GetPartCount(const ZRenderObjectInstance& object) const = 0;
  virtual void PreparePart(const ZRenderObjectInstance& object, std::uint32_t part,
                           ZMaterialDrawContext& context) const = 0;
};

// The part source DrawObjects asks (borrowed; null: none); the previous one is returned.
const ZMaterialPartSource* SetMaterialPartSource(const ZMaterialPartSource* source);

struct ZMaterialSwitchD3D {
  const char* name = nullptr;  // in the material data, or a literal ("BlendEnabled")
  bool on = false;
};

class ZRenderMaterialSubClassD3D : public ZRenderMaterialSubClass {
 public:
  static constexpr int kMaxSwitches = 16;

  ZRenderMaterialSubClassD3D(const char* name, ZRenderMaterialClassD3D* owner, std::uint16_t objectType,
                             std::uint16_t subType, std::uint16_t index, std::uint32_t recordValue);

  // For each object instance, each part of its render entry: the part is prepared in the
  // context, the current layer applies the instance's object binders, the object draws and
  // the layer's post-draw hook runs. The number of object instances.
  int DrawObjects(ZRenderMaterialInstance& instance, ZRenderObjectInstance* const* objects, int count,
                  ZMaterialDrawContext& context) override;
  // A ZRenderMaterialInstanceD3D with a binder pair per present layer; null with `error`
  // when a layer finds the material's binders invalid.
  ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord& record, std::string& error) override;
  // The accessor the class's vertex layout makes for a mesh of this object and sub type.
  ZPrimAccess* CreatePrimAccess(PrimRef prim) override;
  // `material` has this sub-class's object and sub type and every enabled switch it has is
  // recorded here with the same value.
  virtual bool Matches(const ZRenderMaterialRecord& material) const;

  // Checks every binder definition of `material` as the layers' binder parsers read them,
  // whether or not a layer will; false with `error` when one is invalid.
  static bool CheckBinders(const ZRenderMaterialRecord& material, std::string& error);
  // Records the switches of `materialRoot`; false with `error` past kMaxSwitches.
  bool RecordSwitches(const ZRenderMaterialParam& materialRoot, std::string& error);
  int GetSwitchCount() const { return m_nSwitches; }
  // The materials of this sub-class blend with what is drawn behind them ("BlendEnabled" on).
  bool Blends() const;
  const ZMaterialSwitchD3D& GetSwitch(int i) const { return m_Switches[i]; }
  ZRenderMaterialClassD3D* GetClassD3D() const;
  // The description it was made from (set by its class), or null.
  const ZSubClassDescriptionD3D* GetDescription() const { return m_pDescription; }
  void SetDescription(const ZSubClassDescriptionD3D* description) { m_pDescription = description; }

 private:
  int m_nSwitches = 0;
  ZMaterialSwitchD3D m_Switches[kMaxSwitches];
  const ZSubClassDescriptionD3D* m_pDescription = nullptr;
};

}  // namespace vq
