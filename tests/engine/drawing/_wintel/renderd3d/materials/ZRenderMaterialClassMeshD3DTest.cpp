// The mesh material classes without a device: which sub-class each description gets, and the
// per-layer bind of static indices and declaration on the recorded null device.
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassMeshD3D.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassFurD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassScatterD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassStaticShadowD3D.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassWaterPatchD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"
#include "engine/drawing/material/ZRenderMaterialLayer.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

// Checks the mesh material classes in two steps. A table test first builds each class with no
// device and asks it for sub-classes by object type and sub type, comparing the concrete type that
// comes back, or null for a pair the class does not serve. A fixture test then builds the same
// classes on the recorded device, puts a one-pass layer in one slot and counts the calls that
// beginning a layer leaves in the log. Both go through one factory that turns a registration name
// into a class object.
struct MeshMaterialOnDevice : test::MaterialDevice {};

// Names are compared one by one and whatever is left over becomes the water patch class, which is
// how "WaterSurface" gets there. A new class needs its own line before the last return, or its
// tests would run against the water patch.
std::unique_ptr<ZRenderMaterialClassMeshD3D> Make(const std::string& name, ZDirect3DDevice* device,
                                                  ZD3DSharedResources* shared) {
  const ZMaterialClassRegistration& r = test::RegistrationOf(name.c_str());
  if (name == "Old") return std::make_unique<ZRenderMaterialClassOldD3D>(r, device, shared);
  if (name == "Fur") return std::make_unique<ZRenderMaterialClassFurD3D>(r, device, shared);
  if (name == "StaticShadow") return std::make_unique<ZRenderMaterialClassStaticShadowD3D>(r, device, shared);
  if (name == "ScatterMaterial") return std::make_unique<ZRenderMaterialClassScatterD3D>(r, device, shared);
  return std::make_unique<ZRenderMaterialClassWaterPatchD3D>(r, device, shared);
}

TEST(MeshMaterials, EachClassServesItsKindsOfMeshOnly) {
  struct Case {
    const char* cls;
    std::uint16_t objectType, subType;
    // "Old" serves sub types 0 and 1 with the same sub-class, so both rows expect "old".
    const char* kind;  // null: no sub-class
  } cases[] = {
      {"Old", 8, 0, "old"},          {"Old", 8, 1, "old"},           {"Old", 8, 2, "old-rigid"},
      {"Old", 8, 3, "old-weighted"}, {"Old", 8, 4, nullptr},         {"Old", 2, 0, nullptr},
      {"Fur", 8, 3, "fur"},          {"Fur", 8, 0, nullptr},         {"Fur", 2, 3, nullptr},
      {"StaticShadow", 8, 0, "shadow"}, {"StaticShadow", 8, 3, nullptr}, {"StaticShadow", 2, 0, nullptr},
      {"ScatterMaterial", 8, 0, "scatter"}, {"ScatterMaterial", 8, 1, nullptr},
      {"WaterSurface", 8, 0, "water"}, {"WaterSurface", 8, 2, nullptr}, {"WaterSurface", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.objectType) + "/" + std::to_string(c.subType));
    // Null device and null shared resources are enough here: choosing a sub-class must not touch
    // either of them.
    std::unique_ptr<ZRenderMaterialClassMeshD3D> cls = Make(c.cls, nullptr, nullptr);
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(cls->CreateSubClass("S", c.objectType, c.subType, 5));
    // A refused pair ends here, because the checks below dereference the sub-class.
    if (!c.kind) {
      EXPECT_EQ(sub, nullptr);
      continue;
    }
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSubType(), c.subType);
    EXPECT_EQ(sub->GetObjectType(), 8);
    // The 5 is the last argument given to CreateSubClass and must come back unchanged.
    EXPECT_EQ(sub->GetRecordValue(), 5u);
    ZRenderMaterialSubClassD3D* s = sub.get();
    // The first cast that succeeds names the kind. A class derived from one higher in the chain
    // would be reported under the base's name, so a derived class has to be tested before its
    // base.
    const std::string kind = dynamic_cast<ZRenderMaterialSubClassOldMeshD3D*>(s)           ? "old"
                             : dynamic_cast<ZRenderMaterialSubClassOldMeshRigidD3D*>(s)    ? "old-rigid"
                             : dynamic_cast<ZRenderMaterialSubClassOldMeshWeightedD3D*>(s) ? "old-weighted"
                             : dynamic_cast<ZRenderMaterialSubClassFurD3D*>(s)             ? "fur"
                             : dynamic_cast<ZRenderMaterialSubClassStaticShadowMeshD3D*>(s) ? "shadow"
                             : dynamic_cast<ZRenderMaterialSubClassScatterD3D*>(s)         ? "scatter"
                             : dynamic_cast<ZRenderMaterialSubClassWaterPatchD3D*>(s)      ? "water"
                                                                                          : "?";
    EXPECT_EQ(kind, c.kind);
  }
}

// A layer of one pass that does nothing else.
struct OnePassLayer : ZRenderMaterialLayer {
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
  bool BuildBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&) override { return true; }
};

// A layer with passes binds the static indices and the sub-class's declaration (the fur
// sub-class leaves the indices to its instances); a layer without passes binds nothing.
TEST_F(MeshMaterialOnDevice, ALayerWithPassesBindsTheMeshState) {
  // The sub-classes get a plain pointer to this stack object, so it stands outside the loop and
  // outlives each of them.
  OnePassLayer layer;
  for (const char* name : {"Old", "Fur", "StaticShadow", "ScatterMaterial", "WaterSurface"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<ZRenderMaterialClassMeshD3D> cls = Make(name, manager, shared);
    const bool fur = std::string(name) == "Fur";
    // Fur is asked for sub type 3 and the others for 0, pairs that the table above lists as
    // served.
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(cls->CreateSubClass("S", 8, fur ? 3 : 0, 0));
    ASSERT_NE(sub, nullptr);
    auto* mesh = static_cast<ZRenderMaterialSubClassMeshD3D*>(sub.get());
    ASSERT_NE(mesh->GetDeclaration(), nullptr);
    sub->SetLayer(1, &layer);
    // Drops whatever building the class and sub-class logged, so the counts below belong to
    // BeginLayer alone.
    log->Clear();
    // Slot 2 was given no layer, so it reports 0 passes. The log is not cleared before slot 1
    // begins, so the later count of 1 covers both calls.
    EXPECT_EQ(sub->BeginLayer(2, 0), 0);
    EXPECT_EQ(log->Count("SetVertexDeclaration"), 0u);
    EXPECT_EQ(sub->BeginLayer(1, 0), 1);
    EXPECT_EQ(log->Count("SetVertexDeclaration"), 1u);
    EXPECT_EQ(log->Count("SetIndices"), fur ? 0u : 1u);
    sub->EndLayer();
  }
}

}  // namespace
}  // namespace vq
