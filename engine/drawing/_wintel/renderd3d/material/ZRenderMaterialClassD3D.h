// ZRenderMaterialClass / ZRenderMaterialClassD3D: one material class of the level's material
// data (a class record whose registered name the material-class registry knows). The class
// reads its root list ("NAME", required; any number of "SUBC" sub-class descriptions) and then
// gives every material of the class a sub-class that fits it:
//   - an existing sub-class whose Matches accepts the material, else
//   - the first description of the material's object type and sub type whose switch
//     requirements all hold, through CreateSubClass (a null answer tries the next one); the
//     new sub-class records the material's switches, builds its layers (BuildLayers, one per
//     "LAYE" item through the effect resource) and is told its layers are in,
// and the sub-class makes the material's instance. A material that fits nothing has none.
//
// "SUBC" items: "NAME" (char, required), "OTYP" (char: "Mesh" 8, "Sprites" 2, absent 0, other
// text is invalid), "STYP" (char: mesh "Standard" 0, "Tweened" 1, "Rigid" 2, "Weighted" 3;
// sprite "Array" 1, "ArrayBox" 3, "ArrayBoxScale" 4, "ArrayUV" 5, "ArrayRaw" 6,
// "ArrayParticle" 7; absent or other text 0), any number of "VALI" lists {"BIND" (char),
// "VALU" (uint32, on when non-zero)} and "LAYE" layer descriptions.
//
// The data comes from a scene package: a missing or mistyped item, or more descriptions'
// requirements or sub-classes than the limits, is invalid data: the operation says why in
// `error` and the material buffer refuses the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

class ZRenderMaterialInstance;
class ZRenderMaterialResourceD3D;
class ZRenderMaterialSubClassD3D;
struct ZMaterialClassRegistration;

// A switch a description requires: the material's enabled binder `binder` is on (or off).
struct ZSwitchRequirementD3D {
  const char* binder = nullptr;  // in the material data
  bool on = false;
};

// One "SUBC" description of a class.
struct ZSubClassDescriptionD3D {
  static constexpr int kMaxRequirements = 16;
  ZRenderMaterialParam param;    // the "SUBC" list
  const char* name = nullptr;    // its "NAME", given to the sub-classes made from it
  std::uint16_t objectType = 0;  // 8 mesh, 2 sprites, 0 none
  std::uint16_t subType = 0;
  int requirementCount = 0;
  ZSwitchRequirementD3D requirements[kMaxRequirements];
};

class ZRenderMaterialClass {
 public:
  virtual ~ZRenderMaterialClass() = default;
  // The instance of `material` (made with new, owned by the caller); null with `error` empty when
  // nothing fits it, null with `error` saying why when its data is invalid.
  virtual ZRenderMaterialInstance* CreateMaterial(const ZRenderMaterialRecord& material, std::string& error) = 0;
};

class ZRenderMaterialClassD3D : public ZRenderMaterialClass {
 public:
  static constexpr int kMaxSubClasses = 128;
  static constexpr int kMaxDescriptions = 128;

  explicit ZRenderMaterialClassD3D(const ZMaterialClassRegistration& registration);
  ~ZRenderMaterialClassD3D() override;  // its sub-classes go with it
  ZRenderMaterialClassD3D(const ZRenderMaterialClassD3D&) = delete;
  ZRenderMaterialClassD3D& operator=(const ZRenderMaterialClassD3D&) = delete;

  ZRenderMaterialInstance* CreateMaterial(const ZRenderMaterialRecord& material, std::string& error) override;
  // Runs once the display name is set, before the descriptions are added.
  virtual void Init() {}
  // Adds one "SUBC" description (ignored when the class has kMaxDescriptions already); false
  // with `error` when it is invalid.
  virtual bool AddDescription(const ZRenderMaterialParam& description, std::string& error);
  // A new sub-class for a material of that kind (made with new; the class owns it), or null when the
  // class declines. `value` is the material record's value for its sub-class.
  virtual ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType,
                                                     std::uint16_t subType, std::uint32_t value) = 0;

  // Reads the class's root list (`root`): its "NAME", Init, then every "SUBC" in order. The
  // class index is its entry in the class table (1 .. 31); `resource` (borrowed, may be null)
  // makes the sub-classes' layers. False with `error` on invalid data.
  bool Setup(const ZRenderMaterialParam& root, std::uint32_t index, ZRenderMaterialResourceD3D* resource,
             std::string& error);

  // The requirement test: the first enabled binder definition of the material's "BIND" lists
  // whose "NAME" is `binder` has a "VALU" that is non-zero exactly when `on`; false without
  // one. Also how a layer description's "VALI" decides whether the layer is made.
  static bool SwitchIs(const ZRenderMaterialParam& materialRoot, const char* binder, bool on);
  // "Mesh" 8, "Sprites" 2, null 0; false for any other text.
  static bool ParseObjectType(const char* text, std::uint16_t& objectType);
  // The sub type a "STYP" text names; 0 for null or a name not in the table.
  static std::uint16_t ParseSubType(const char* text);

  const char* GetDisplayName() const { return m_pDisplayName; }
  const char* GetRegisteredName() const { return m_pRegisteredName; }
  std::uint32_t GetIndex() const { return m_lIndex; }
  int GetSubClassCount() const { return int(m_SubClasses.size()); }
  ZRenderMaterialSubClassD3D* GetSubClass(int i) const { return m_SubClasses[std::size_t(i)].get(); }
  int GetDescriptionCount() const { return int(m_Descriptions.size()); }
  const ZSubClassDescriptionD3D& GetDescription(int i) const { return m_Descriptions[std::size_t(i)]; }
  ZRenderMaterialResourceD3D* GetResource() const { return m_pResource; }

 protected:
  // Builds the layers of a new sub-class from its description: each "LAYE" item in order
  // through the effect resource (nothing without one).
  virtual void BuildLayers(ZRenderMaterialSubClassD3D& subClass, const ZSubClassDescriptionD3D& description,
                           const ZRenderMaterialRecord& material);

 private:
  bool Fits(const ZSubClassDescriptionD3D& description, const ZRenderMaterialRecord& material) const;

  const char* m_pDisplayName = nullptr;     // the root's "NAME", in the material data
  const char* m_pRegisteredName = nullptr;  // the registry's name
  std::uint32_t m_lIndex = 0;               // 1 .. 31
  ZRenderMaterialResourceD3D* m_pResource = nullptr;
  std::vector<std::unique_ptr<ZRenderMaterialSubClassD3D>> m_SubClasses;  // at most kMaxSubClasses
  std::vector<ZSubClassDescriptionD3D> m_Descriptions;                    // at most kMaxDescriptions
};

}  // namespace vq
