// Material data through the scene package path: the input is a scene package in the record
// form of VqFuzzScene.h, loaded by a scene database whose render module is the game's one on
// the null device, which builds the mat entry into its material buffer (classes through the registry,
// sub-classes by description and switches, instances, rank order). A package that loads then
// answers every material lookup. The target registers a class of its own, "FuzzMaterial",
// whose sub-classes draw nothing. The mutator damages the mat record only (most of the time),
// so the material data meets a sound scene around it.
#include <cstring>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRenderModule.h"
#include "fuzz/support/VqFuzzScene.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

class FuzzSubClass final : public ZRenderMaterialSubClassD3D {
 public:
  using ZRenderMaterialSubClassD3D::ZRenderMaterialSubClassD3D;
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

class FuzzClass final : public ZRenderMaterialClassD3D {
 public:
  using ZRenderMaterialClassD3D::ZRenderMaterialClassD3D;
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override {
    return new FuzzSubClass(name, this, objectType, subType, 0, value);
  }
};

ZRenderMaterialClassD3D* CreateFuzzClass(const ZMaterialClassRegistration& record) { return new FuzzClass(record); }

ZMaterialClassRegistration s_FuzzMaterial{"FuzzMaterial", &CreateFuzzClass};
ZMaterialClassRegistrar s_FuzzRegistrar(s_FuzzMaterial);

fuzz::PinnedSystem* s_sys = nullptr;
fuzz::NullDeviceRender* s_render = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::StartRenderModuleTarget(s_sys, s_render); }

#ifdef VQ_FUZZ_LIBFUZZER
// The mat record mutated (most of the time), or the records as a whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return fuzz::MutateSceneKind(data, size, maxSize, seed, ZSceneDataKind::kMat, &LLVMFuzzerMutate);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  ZEngineDataBase db("fuzz");
  const ZScenePackageFiles files = fuzz::ReadSceneRecords(data, size);
  if (!db.LoadScene("fuzz", files)) return 0;
  const ZRenderMaterialBufferD3D& materials = s_render->Module().Materials();
  if (files.Has(ZSceneDataKind::kMat) && materials.IsBuilt()) fuzz::NoteLoaded();
  std::uint32_t seen = 0;
  for (std::uint32_t id = 0; id <= ZRenderMaterialBufferD3D::kMaxMaterials; ++id) {
    const ZRenderMaterialInstanceD3D* m = materials.GetMaterialD3D(id);
    if (!m) continue;
    std::int32_t ids[8];
    seen += std::uint32_t(materials.GetTextureIds(id, ids, 8));
    seen += materials.FindTextureBinderValue(id, "mapDiffuse");
    seen += materials.FindSpriteMaterial(m->GetSubClass()->GetSubType());
    seen += m->GetRank() + std::uint32_t(m->GetName() ? std::strlen(m->GetName()) : 0);
  }
  if (seen == 0xFFFFFFFFu) fuzz::NoteLoaded();  // keeps the answers from being optimised away
  db.CloseScene();
  return 0;
}
