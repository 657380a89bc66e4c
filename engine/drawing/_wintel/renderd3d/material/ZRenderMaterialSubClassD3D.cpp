/*
 * Decides which materials can share a sub-class, builds their instances and draws their objects.
 * Recording and matching read the material through the same two helpers, so they agree on what
 * counts as a switch; RecordSwitches has to run before Matches or Blends can tell anything from
 * the list. CreateInstance stores a binder pair under each present layer's index, and DrawObjects
 * later fetches the pair with the current layer's index. The part source is one pointer for the
 * whole process, shared by the sub-classes.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"

#include <cstring>
#include <memory>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/material/ZMaterialKeys.h"
#include "engine/drawing/material/ZRenderObject.h"

namespace vq {

using namespace material_key;

namespace material_subclass_d3d {

// SwitchOf records under this name and Blends searches for it, so both must use the same text.
constexpr const char* kBlendEnabled = "BlendEnabled";

// Borrowed, and read repeatedly during a DrawObjects call, so the source must stay alive and
// installed until that call returns.
const ZMaterialPartSource* s_pPartSource = nullptr;

// A binder parser that makes no binders: it reads every definition only to find invalid data.
class BinderCheck final : public ZRenderMaterialBinderParserD3D {
 protected:
  BinderPtr AddTextureBinder(List, const char*, std::int32_t, const char*, const char*, const char*, const char*,
                             const char*, const char*) override {
    return nullptr;
  }
  BinderPtr AddFloatBinder(const char*, const float*, std::uint32_t) override { return nullptr; }
  BinderPtr AddIntBinder(const char*, const std::uint32_t*, std::uint32_t) override { return nullptr; }
  BinderPtr AddEnumBinder(const char*, const char*) override { return nullptr; }
  BinderPtr AddColourBinder(const char*, const float*) override { return nullptr; }
  BinderPtr AddEngineConstantBinder(List, const char*, std::uint32_t) override { return nullptr; }
  BinderPtr AddSpriteBinder() override { return nullptr; }
  BinderPtr AddRenderStateBinder(bool, const char*, float, bool, std::uint32_t, bool, const char*, std::uint32_t,
                                 float) override {
    return nullptr;
  }
  BinderPtr AddScrollBinder(const float*, std::uint32_t) override { return nullptr; }
};

// The switch an enabled binder definition sets: a "BOOL" with a uint32 value by its name, an
// "RSTA" as "BlendEnabled"; false for the others (and for disabled ones).
bool SwitchOf(const ZRenderMaterialParam& def, ZMaterialSwitchD3D& out) {
  ZRenderMaterialParam item;
  std::uint32_t value = 0;
  // A missing, unreadable or zero "ENAB" disables the definition, and out stays untouched.
  if (!def.FindListItem(kENAB, item) || !item.GetUInt(0, value) || value == 0) return false;
  if (def.GetName() == kBOOL) {
    // The value may be 0: an enabled "BOOL" named "Glow" with value 0 yields {"Glow", false},
    // which is a recorded switch that is off, not an absent one.
    if (!def.FindListItem(kVALU, item) || !item.GetUInt(0, value)) return false;
    ZRenderMaterialParam name;
    if (!def.FindListItem(kNAME, name) || !name.GetString()) return false;
    out = {name.GetString(), value != 0};
    return true;
  }
  if (def.GetName() == kRSTA) {
    // Without a "BENA" item there is no switch at all, which Matches treats differently from
    // "BlendEnabled" recorded as off.
    if (!def.FindListItem(kBENA, item) || !item.GetUInt(0, value)) return false;
    out = {kBlendEnabled, value != 0};
    return true;
  }
  return false;
}

// Calls `visit` with every binder definition of the material's "BIND" lists, in order.
template <class Visit>
void ForEachDefinition(const ZRenderMaterialParam& root, Visit visit) {
  // Looks just one level down, at the root's direct items. When visit returns false the walk ends
  // for the remaining lists too, not only for the current one.
  if (!root.HasItems()) return;
  for (std::uint32_t i = 0; i < root.GetCount(); ++i) {
    const ZRenderMaterialParam bind = root.GetItem(i);
    if (bind.GetName() != kBIND || !bind.HasItems()) continue;
    for (std::uint32_t j = 0; j < bind.GetCount(); ++j)
      if (!visit(bind.GetItem(j))) return;
  }
}

}  // namespace material_subclass_d3d

using namespace material_subclass_d3d;

ZRenderMaterialSubClassD3D::ZRenderMaterialSubClassD3D(const char* name, ZRenderMaterialClassD3D* owner,
                                                       std::uint16_t objectType, std::uint16_t subType,
                                                       std::uint16_t index, std::uint32_t recordValue)
    : ZRenderMaterialSubClass(name, owner, objectType, subType, index,
                              recordValue) {}

ZRenderMaterialClassD3D* ZRenderMaterialSubClassD3D::GetClassD3D() const {
  return static_cast<ZRenderMaterialClassD3D*>(GetClass());
}

bool ZRenderMaterialSubClassD3D::CheckBinders(const ZRenderMaterialRecord& material, std::string& error) {
  ZRenderMaterialParam name;
  material.root.FindListItem(kNAME, name);
  // The probe only carries the record to the parser and goes away on return, so it needs no
  // sub-class.
  ZRenderMaterialInstanceD3D probe(name.GetString(), nullptr, material);
  BinderCheck check;
  ZRenderBinderListPair pair;
  if (check.Parse(pair, probe)) return true;
  error = check.GetError();
  return false;
}

bool ZRenderMaterialSubClassD3D::Blends() const {
  for (int i = 0; i < m_nSwitches; ++i)
    if (m_Switches[i].on && std::strcmp(m_Switches[i].name, kBlendEnabled) == 0) return true;
  return false;
}

bool ZRenderMaterialSubClassD3D::RecordSwitches(const ZRenderMaterialParam& materialRoot, std::string& error) {
  // Starting from zero makes a second call replace the earlier switches instead of adding to them.
  m_nSwitches = 0;
  bool fits = true;
  ForEachDefinition(materialRoot, [&](const ZRenderMaterialParam& def) {
    ZMaterialSwitchD3D s;
    if (!SwitchOf(def, s)) return true;
    // The 17th switch stops the walk with false, and the first 16 stay recorded. Repeated names
    // are not merged, so each takes a slot.
    if (m_nSwitches >= kMaxSwitches) {
      error = "more than " + std::to_string(kMaxSwitches) + " switches";
      fits = false;
      return false;
    }
    m_Switches[m_nSwitches++] = s;
    return true;
  });
  return fits;
}

// The comparison runs one way: the material's switches are looked up here, not the reverse. With A
// on and B off recorded, a material with only A on matches, while one with A off or with an
// unknown switch C does not. A material without switches matches on its types alone.
bool ZRenderMaterialSubClassD3D::Matches(const ZRenderMaterialRecord& material) const {
  if (material.objectType != GetObjectType() || material.subType != GetSubType()) return false;
  bool all = true;
  ForEachDefinition(material.root, [&](const ZRenderMaterialParam& def) {
    ZMaterialSwitchD3D s;
    if (!SwitchOf(def, s)) return true;
    for (int i = 0; i < m_nSwitches; ++i)
      if (std::strcmp(m_Switches[i].name, s.name) == 0) {
        if (m_Switches[i].on == s.on) return true;
        // The first recorded entry of a name decides; later entries with the same name are not
        // consulted.
        break;
      }
    all = false;
    return false;
  });
  return all;
}

ZRenderMaterialInstance* ZRenderMaterialSubClassD3D::CreateInstance(const ZRenderMaterialRecord& record,
                                                                    std::string& error) {
  ZRenderMaterialParam name;
  record.root.FindListItem(kNAME, name);
  auto instance = std::make_unique<ZRenderMaterialInstanceD3D>(name.GetString(), this, record);
  for (int i = 0; i < kLayers; ++i) {
    ZRenderMaterialLayer* layer = GetLayer(i);
    if (!layer) continue;
    VQ_ASSERT_MSG(!instance->GetBinderPair(i), "a binder pair made twice");
    auto pair = std::make_unique<ZRenderBinderListPair>();
    // The reference is taken before the pair is moved into the instance. Moving the pointer does
    // not move the pair, so the reference remains good for BuildBinders.
    ZRenderBinderListPair& filled = *pair;
    instance->SetBinderPair(i, std::move(pair));
    if (!layer->BuildBinders(*instance, filled)) {
      error = "the binders of layer " + std::to_string(i) + " are invalid";
      // Leaving here destroys the half-built instance; only a complete one is released to the
      // caller, who then owns it.
      return nullptr;
    }
  }
  return instance.release();
}

// Returning the previous source lets a caller install its own for a while and then put the old one
// back.
const ZMaterialPartSource* SetMaterialPartSource(const ZMaterialPartSource* source) {
  const ZMaterialPartSource* previous = s_pPartSource;
  s_pPartSource = source;
  return previous;
}

int ZRenderMaterialSubClassD3D::DrawObjects(ZRenderMaterialInstance& instance, ZRenderObjectInstance* const* objects,
                                            int count, ZMaterialDrawContext& context) {
  // Fetched once for the whole batch, so the current layer must be selected before the call and
  // stay the same during it.
  ZRenderMaterialLayer* layer = GetLayer(GetCurrentLayer());
  ZRenderBinderListPair* pair = instance.GetBinderPair(GetCurrentLayer());
  for (int i = 0; i < count; ++i) {
    ZRenderObjectInstance& object = *objects[i];
    context.m_pCurrentObject = &object;
    // A source may report 0 parts, and the object then draws nothing but is still counted in the
    // result: three objects with 2, 0 and 3 parts make five Draw calls and return 3.
    const std::uint32_t parts = s_pPartSource ? s_pPartSource->GetPartCount(object) : 1;
    for (std::uint32_t part = 0; part < parts; ++part) {
      context.m_lPartIndex = part;
      // The part is prepared before the object binders are applied, because they receive the same
      // context and must see this part's data, not the previous part's.
      if (s_pPartSource) s_pPartSource->PreparePart(object, part, context);
      // The object binders are committed by the layer.
      if (layer && pair) layer->ApplyObjectBinders(instance, *pair, object, context);
      object.Draw(context);
      if (layer) layer->ObjectHook();
    }
  }
  return count;
}

ZPrimAccess* ZRenderMaterialSubClassD3D::CreatePrimAccess(PrimRef prim) {
  const ZRenderMaterialClassD3D* owner = GetClassD3D();
  if (!owner) return nullptr;
  // The kind of accessor depends on the class's registered name as well as the two types, so a
  // sub-class without a class gets none.
  return ZPrimAccessMaterialsD3D::Create(
      ZPrimAccessMaterialsD3D::KindOf(owner->GetRegisteredName(), GetObjectType(), GetSubType()), prim);
}

}  // namespace vq
