/*
 * Builds material descriptions in memory and supplies a stand-alone material class and resource to
 * run them through. The Mat functions nest tagged items into trees; the class registers itself
 * during static initialisation, notes every request for a subclass in a shared list and makes
 * plain subclasses. The resource then turns layer descriptions into layers that draw nothing,
 * keeps ownership of them and counts what it made and released.
 */
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"

#include <cstring>

#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"

namespace vq::test {

// A tag is exactly four letters: the array of five includes the closing zero, so a tag of another
// length does not compile.
MatP MatText(const char (&name)[5], const std::string& text) { return MatP::Text(MakeFourCC(name), text); }
MatP MatUInt(const char (&name)[5], std::vector<std::uint32_t> values) { return MatP::UInt(MakeFourCC(name), values); }
MatP MatFloat(const char (&name)[5], std::vector<float> values) { return MatP::Float(MakeFourCC(name), values); }
MatP MatList(const char (&name)[5], std::vector<MatP> items) { return MatP::List(MakeFourCC(name), std::move(items)); }

// Puts ENAB = 1 in front of the given items. MatBool("Glow", true) thus becomes a BOOL list of
// ENAB 1, NAME "Glow", VALU 1.
MatP MatDef(const char (&kind)[5], std::vector<MatP> items) {
  items.insert(items.begin(), MatUInt("ENAB", {1}));
  return MatList(kind, std::move(items));
}

MatP MatBool(const std::string& name, bool on) {
  return MatDef("BOOL", {MatText("NAME", name), MatUInt("VALU", {on ? 1u : 0u})});
}

// An empty object or sub type leaves its item out altogether, so a tree without OTYP or STYP can
// be built. Each requirement becomes a VALI list of its own, and the layers follow last.
MatP MatSubClass(const std::string& name, const std::string& objectType, const std::string& subType,
                 const std::vector<std::pair<std::string, bool>>& requirements, std::vector<MatP> layers) {
  std::vector<MatP> items{MatText("NAME", name)};
  if (!objectType.empty()) items.push_back(MatText("OTYP", objectType));
  if (!subType.empty()) items.push_back(MatText("STYP", subType));
  for (const auto& [binder, on] : requirements)
    items.push_back(MatList("VALI", {MatText("BIND", binder), MatUInt("VALU", {on ? 1u : 0u})}));
  for (MatP& layer : layers) items.push_back(std::move(layer));
  return MatList("SUBC", std::move(items));
}

// VALI is a plain text here, not a list as in a subclass, and is written even when empty;
// CreateLayer takes an empty one as no condition. TYPE is "FX" because CreateLayer refuses others.
MatP MatLayer(const std::string& name, const std::string& needs) {
  return MatList("LAYE", {MatText("NAME", name), MatText("PATH", "Standard"), MatText("IDEN", "Base"),
                          MatText("VALI", needs), MatText("TYPE", "FX")});
}

MatP MatClassRoot(const std::string& displayName, std::vector<MatP> descriptions) {
  descriptions.insert(descriptions.begin(), MatText("NAME", displayName));
  return MatList("ROOT", std::move(descriptions));
}

MatP MatMaterialRoot(const std::string& name, std::vector<MatP> definitions) {
  return MatList("ROOT", {MatText("NAME", name), MatList("BIND", std::move(definitions))});
}

// A static inside the function is built on first use, so the list is ready whenever it is called.
// It lasts for the whole process and grows with each CreateSubClass until a caller clears it.
std::vector<SubClassCall>& SubClassCalls() {
  static std::vector<SubClassCall> s_Calls;
  return s_Calls;
}

namespace {

class TestSubClass final : public ZRenderMaterialSubClassD3D {
 public:
  using ZRenderMaterialSubClassD3D::ZRenderMaterialSubClassD3D;
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

class TestClass final : public ZRenderMaterialClassD3D {
 public:
  using ZRenderMaterialClassD3D::ZRenderMaterialClassD3D;
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override {
    // Noted before the name is looked at, so a declined subclass shows up in the list as well.
    SubClassCalls().push_back({name, objectType, subType, value});
    // The name "Declined" lets a test follow the path where a class refuses a subclass.
    if (std::strcmp(name, "Declined") == 0) return nullptr;
    return new TestSubClass(name, this, objectType, subType, 0, value);
  }
};

ZRenderMaterialClassD3D* CreateTestClass(const ZMaterialClassRegistration& record) { return new TestClass(record); }

// The record must stand before the registrar: statics in one source file are constructed from top
// to bottom, and the registrar's constructor is given the record.
ZMaterialClassRegistration s_TestMaterial{"TestMaterial", &CreateTestClass};
ZMaterialClassRegistrar s_TestMaterialRegistrar(s_TestMaterial);

class TestTextureBinder final : public ZRenderBinderTexture {
 public:
  TestTextureBinder() : ZRenderBinderTexture("mapDiffuse") {}
  void Apply(ZMaterialDrawContext&) override {}
  std::uint32_t GetValue() const override { return 77; }
};

class TestLayer final : public ZRenderMaterialLayer {
 public:
  int Begin(ZRenderMaterialSubClass&, std::uint32_t) override { return 1; }
  void End() override {}
  void BeginPass(int, std::uint32_t) override {}
  void EndPass() override {}
  void ApplyMaterialBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&, ZMaterialDrawContext&) override {}
  void Hook() override {}
  void ApplyObjectBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&, ZRenderObjectInstance&,
                          ZMaterialDrawContext&) override {}
  void ObjectHook() override {}
  int GetPassCount() const override { return 1; }
  // Fills the material list with one texture binder and leaves the object list alone. The binders
  // are moved, so the list owns them afterwards.
  bool BuildBinders(ZRenderMaterialInstance&, ZRenderBinderListPair& pair) override {
    std::vector<std::unique_ptr<ZRenderBinder>> binders;
    binders.push_back(std::make_unique<TestTextureBinder>());
    pair.material.Assign(std::move(binders));
    return true;
  }
};

// Null means that the layer has no such item, so callers check before they compare.
const char* LayerText(const ZRenderMaterialParam& layer, const char (&key)[5]) {
  ZRenderMaterialParam item;
  return layer.FindListItem(MakeFourCC(key), item) ? item.GetString() : nullptr;
}

}  // namespace

TestMaterialResource::~TestMaterialResource() = default;

ZRenderMaterialLayer* TestMaterialResource::CreateLayer(ZRenderMaterialSubClassD3D& subClass,
                                                        const ZRenderMaterialParam& layer,
                                                        const ZRenderMaterialRecord& material) {
  const char* needs = LayerText(layer, "VALI");
  // A layer that names a switch is made just when that switch is on in the material; a missing or
  // empty name sets no condition.
  if (needs && *needs && !ZRenderMaterialClassD3D::SwitchIs(material.root, needs, true)) return nullptr;
  const char* type = LayerText(layer, "TYPE");
  const char* name = LayerText(layer, "NAME");
  if (!type || std::strcmp(type, "FX") != 0 || !name) return nullptr;
  // The layer name picks the slot in the subclass, ZFill 0 and Ambient 1. Other names give -1 and
  // no layer, before anything is counted.
  const int index = std::strcmp(name, "ZFill") == 0 ? 0 : std::strcmp(name, "Ambient") == 0 ? 1 : -1;
  if (index < 0) return nullptr;
  m_Layers.push_back(std::make_unique<TestLayer>());
  ++layersMade;
  // The subclass gets a bare pointer while m_Layers keeps the ownership. Later growth of m_Layers
  // moves the owning pointers but not the layers, so the pointer stays valid until the list is
  // cleared.
  subClass.SetLayer(index, m_Layers.back().get());
  return m_Layers.back().get();
}

// Destroys the layers, so pointers handed to subclasses earlier must not be used afterwards.
// layersMade is left as it is and goes on counting across releases.
void TestMaterialResource::ReleaseAll() {
  ++releases;
  m_Layers.clear();
}

}  // namespace vq::test
