/*
 * Sorts the materials of one class into shared sub-classes, using descriptions read from the
 * material data. Setup has to succeed first: it checks and stores the sub-class descriptions.
 * CreateMaterial then checks a material and reuses the first sub-class that matches, or makes one
 * from the first description that fits. Names and parameters point into the material data, which
 * must outlive the class. The reading helpers put the reason for a failure into an `error` string
 * that the caller has to clear beforehand.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"

#include <cstring>

#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/material/ZMaterialKeys.h"

namespace vq {

using namespace material_key;

namespace material_class_d3d {


struct SubTypeName {
  const char* text;
  std::uint16_t subType;
};
// Mesh and sprite names share the numbers 1 and 3; there is no sprite sub type 2.
constexpr SubTypeName kSubTypes[] = {
    {"Standard", 0}, {"Tweened", 1},  {"Rigid", 2},         {"Weighted", 3}, {"Array", 1},
    {"ArrayBox", 3}, {"ArrayBoxScale", 4}, {"ArrayUV", 5}, {"ArrayRaw", 6}, {"ArrayParticle", 7},
};

// The string item `key` of list `list`: null when absent; `error` set when present but not a
// string inside the data (or absent while `required`).
const char* ReadString(const ZRenderMaterialParam& list, std::uint32_t key, bool required, std::string& error) {
  // `error` is written only on failure and not cleared here, so an optional item that is absent
  // leaves it as it was. Callers test `error`, not the null result, to tell absent from malformed.
  ZRenderMaterialParam item;
  if (!list.FindListItem(key, item)) {
    if (required) error = "missing item " + FourCCToText(key);
    return nullptr;
  }
  const char* text = item.GetString();
  if (!text) error = FourCCToText(key) + " is not a string inside the material data";
  return text;
}

// The first value of uint32 item `key`; `error` when it is absent or not a uint32 value.
std::uint32_t ReadUInt(const ZRenderMaterialParam& list, std::uint32_t key, std::string& error) {
  ZRenderMaterialParam item;
  std::uint32_t value = 0;
  if (!list.FindListItem(key, item))
    error = "missing item " + FourCCToText(key);
  else if (!item.GetUInt(0, value))
    error = FourCCToText(key) + " is not a uint32 value";
  return value;
}

// A "LAYE" description's items, read by the effect resource when it makes the layer.
bool CheckLayer(const ZRenderMaterialParam& layer, std::string& error) {
  if (!layer.HasItems()) {
    error = "LAYE is not a list inside the material data";
    return false;
  }
  ReadString(layer, kVALI, true, error);
  // Each read waits for an empty `error`, so the first failure is the one reported. An FX layer
  // needs NAME, PATH and IDEN as well; other types need only VALI and TYPE.
  const char* type = error.empty() ? ReadString(layer, kTYPE, true, error) : nullptr;
  if (type && std::strcmp(type, "FX") == 0)
    for (std::uint32_t key : {kNAME, kPATH, kIDEN})
      if (error.empty()) ReadString(layer, key, true, error);
  if (!error.empty()) error = "LAYE: " + error;
  return error.empty();
}

}  // namespace material_class_d3d

using namespace material_class_d3d;

ZRenderMaterialClassD3D::ZRenderMaterialClassD3D(const ZMaterialClassRegistration& registration)
    : m_pRegisteredName(registration.name) {
  // Sub-classes keep pointers to their descriptions.
  m_Descriptions.reserve(kMaxDescriptions);
}

ZRenderMaterialClassD3D::~ZRenderMaterialClassD3D() = default;

bool ZRenderMaterialClassD3D::ParseObjectType(const char* text, std::uint16_t& objectType) {
  if (!text)
    objectType = 0;
  else if (std::strcmp(text, "Mesh") == 0)
    objectType = ZRenderMaterialRecord::kObjectMesh;
  else if (std::strcmp(text, "Sprites") == 0)
    objectType = ZRenderMaterialRecord::kObjectSprites;
  else
    return false;
  return true;
}

// The table is not split by object type: "Tweened" and "Array" both give 1, and Fits tells them
// apart by comparing the object type too. An unknown text gives 0, the same as "Standard".
std::uint16_t ZRenderMaterialClassD3D::ParseSubType(const char* text) {
  if (text)
    for (const SubTypeName& name : kSubTypes)
      if (std::strcmp(text, name.text) == 0) return name.subType;
  return 0;
}

bool ZRenderMaterialClassD3D::SwitchIs(const ZRenderMaterialParam& materialRoot, const char* binder, bool on) {
  if (!binder || !materialRoot.HasItems()) return false;
  for (std::uint32_t i = 0; i < materialRoot.GetCount(); ++i) {
    const ZRenderMaterialParam bind = materialRoot.GetItem(i);
    if (bind.GetName() != kBIND || !bind.HasItems()) continue;
    for (std::uint32_t j = 0; j < bind.GetCount(); ++j) {
      const ZRenderMaterialParam def = bind.GetItem(j);
      ZRenderMaterialParam item;
      std::uint32_t enabled = 0;
      // A disabled binder is passed over even when its name matches, so a later enabled one can
      // still decide.
      if (!def.FindListItem(kENAB, item) || !item.GetUInt(0, enabled) || enabled == 0) continue;
      if (!def.FindListItem(kNAME, item)) continue;
      const char* name = item.GetString();
      if (!name || std::strcmp(name, binder) != 0) continue;
      // The first enabled binder of that name decides.
      std::uint32_t value = 0;
      // Without a readable value the switch counts as neither on nor off.
      if (!def.FindListItem(kVALU, item) || !item.GetUInt(0, value)) return false;
      // VALU 5 with `on` true gives true, VALU 0 with `on` false gives true, and VALU 5 with `on`
      // false gives false.
      return (value != 0) == on;
    }
  }
  return false;
}

bool ZRenderMaterialClassD3D::Setup(const ZRenderMaterialParam& root, std::uint32_t index,
                                    ZRenderMaterialResourceD3D* resource, std::string& error) {
  error.clear();
  m_lIndex = index;
  m_pResource = resource;
  if (!root.HasItems()) {
    error = "the class's root parameter is not a list inside the material data";
    return false;
  }
  m_pDisplayName = ReadString(root, kNAME, true, error);
  if (!m_pDisplayName) return false;
  // Index, resource and display name are set by now, so an override of Init can use them.
  Init();
  for (std::uint32_t i = 0; i < root.GetCount(); ++i) {
    const ZRenderMaterialParam item = root.GetItem(i);
    if (item.GetName() == kSUBC && !AddDescription(item, error)) return false;
  }
  return true;
}

bool ZRenderMaterialClassD3D::AddDescription(const ZRenderMaterialParam& param, std::string& error) {
  // Surplus descriptions count as success. The limit also keeps the vector within the capacity the
  // constructor reserved, so push_back never moves the entries that sub-classes point to.
  if (m_Descriptions.size() >= std::size_t(kMaxDescriptions)) return true;
  error.clear();
  // `what` may be `error` itself: the sum is a temporary, finished before the assignment.
  auto invalid = [&](const std::string& what) {
    error = "SUBC: " + what;
    return false;
  };
  if (!param.HasItems()) return invalid("not a list inside the material data");
  ZSubClassDescriptionD3D d;
  d.param = param;
  d.name = ReadString(param, kNAME, true, error);
  if (!d.name) return invalid(error);
  for (std::uint32_t i = 0; i < param.GetCount(); ++i) {
    const ZRenderMaterialParam item = param.GetItem(i);
    if (item.GetName() == kLAYE) {
      // Only a check: BuildLayers walks `param` again when a sub-class is made.
      if (!CheckLayer(item, error)) return invalid(error);
      continue;
    }
    if (item.GetName() != kVALI) continue;
    if (!item.HasItems()) return invalid("VALI is not a list inside the material data");
    // Tested before the slot is taken: 16 requirements fit, the 17th makes the description
    // invalid.
    if (d.requirementCount >= ZSubClassDescriptionD3D::kMaxRequirements)
      return invalid("more than " + std::to_string(ZSubClassDescriptionD3D::kMaxRequirements) +
                     " switch requirements");
    ZSwitchRequirementD3D& r = d.requirements[d.requirementCount++];
    r.binder = ReadString(item, kBIND, true, error);
    if (error.empty()) r.on = ReadUInt(item, kVALU, error) != 0;
    if (!error.empty()) return invalid("VALI: " + error);
  }
  const char* objectType = ReadString(param, kOTYP, false, error);
  if (!error.empty()) return invalid(error);
  // `objectType` cannot be null in the message, since ParseObjectType accepts null.
  if (!ParseObjectType(objectType, d.objectType)) return invalid(std::string("OTYP \"") + objectType + "\" is no object type");
  d.subType = ParseSubType(ReadString(param, kSTYP, false, error));
  if (!error.empty()) return invalid(error);
  m_Descriptions.push_back(d);
  return true;
}

// All requirements must hold; with none, the object type and sub type decide alone.
bool ZRenderMaterialClassD3D::Fits(const ZSubClassDescriptionD3D& d, const ZRenderMaterialRecord& material) const {
  if (d.objectType != material.objectType || d.subType != material.subType) return false;
  for (int i = 0; i < d.requirementCount; ++i)
    if (!SwitchIs(material.root, d.requirements[i].binder, d.requirements[i].on)) return false;
  return true;
}

ZRenderMaterialInstance* ZRenderMaterialClassD3D::CreateMaterial(const ZRenderMaterialRecord& material,
                                                                 std::string& error) {
  error.clear();
  ZRenderMaterialParam item;
  if (!material.root.HasItems()) {
    error = "the material's root parameter is not a list inside the material data";
    return nullptr;
  }
  if (!ReadString(material.root, kNAME, true, error)) return nullptr;
  if (!material.root.FindListItem(kBIND, item)) {
    error = "missing item BIND";
    return nullptr;
  }
  // Runs before any sub-class is looked up, so invalid binders never cause one to be made.
  if (!ZRenderMaterialSubClassD3D::CheckBinders(material, error)) return nullptr;
  for (const std::unique_ptr<ZRenderMaterialSubClassD3D>& sub : m_SubClasses)
    if (sub->Matches(material)) return sub->CreateInstance(material, error);
  for (const ZSubClassDescriptionD3D& d : m_Descriptions) {
    if (!Fits(d, material)) continue;
    // Reached only when no existing sub-class matches, so a full class still serves materials that
    // can share one.
    if (m_SubClasses.size() >= std::size_t(kMaxSubClasses)) {
      error = "more than " + std::to_string(kMaxSubClasses) + " sub-classes in class \"" + m_pRegisteredName + "\"";
      return nullptr;
    }
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(
        CreateSubClass(d.name, d.objectType, d.subType, material.value));
    if (!sub) continue;
    // Taken before the push, so it equals the position in m_SubClasses: the first gets 0. The
    // buffer sorts by it, so materials of one class with equal sort keys are ranked by the order
    // their sub-classes were made.
    sub->SetIndex(std::uint16_t(m_SubClasses.size()));
    sub->SetDescription(&d);
    if (!sub->RecordSwitches(material.root, error)) return nullptr;
    BuildLayers(*sub, d, material);
    sub->NotifyLayers();
    // Stored before the instance is made, so the sub-class stays for later materials even if this
    // one fails.
    m_SubClasses.push_back(std::move(sub));
    return m_SubClasses.back()->CreateInstance(material, error);
  }
  return nullptr;
}

void ZRenderMaterialClassD3D::BuildLayers(ZRenderMaterialSubClassD3D& subClass,
                                          const ZSubClassDescriptionD3D& description,
                                          const ZRenderMaterialRecord& material) {
  // Layers are built once, with the material that brought the sub-class about; later materials
  // that match share them. Without a resource there are none.
  if (!m_pResource) return;
  for (std::uint32_t i = 0; i < description.param.GetCount(); ++i) {
    const ZRenderMaterialParam item = description.param.GetItem(i);
    if (item.GetName() == kLAYE) m_pResource->CreateLayer(subClass, item, material);
  }
}

}  // namespace vq
