// The project's effect files on the OpenGL device (Mesa's llvmpipe, headless): every effect
// file compiles with every macro set its materials give it, and every pass's GLSL programs
// build and link. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "platform/d3d9/D3d9Factory.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

// The table below has 20 pairs of file and kind (three files with five mesh kinds, five files with
// one), and four switch sets make that 80 builds.
TEST(EffectFilesGl, EveryProjectEffectBuildsWithEveryMacroSetItsMaterialsGive) {
  std::string error;
  d3d9::Direct3D* d3d = d3d9::CreateDirect3D("gl", &error);
  if (!d3d) GTEST_SKIP() << "no GL here: " << error;
  d3d9::PresentParameters pp;
  pp.backBufferWidth = 32;
  pp.backBufferHeight = 32;
  pp.backBufferFormat = d3d9::Format::A8R8G8B8;
  d3d9::Device* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kHardwareVertexProcessing, &pp, &device),
            d3d9::kOk);
  ZSysFileWintel files;
  auto* manager = new ZDirect3DDevice(device);
  // The manager is reference counted; this reference is given back by the Release at the end.
  manager->AddRef();
  std::string logged;
  SetLogSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &logged);
  {
    // The inner block destroys the resource, and with it the effects it compiled, while the
    // manager and the device still exist.
    ZRenderMaterialResourceD3DFX resource(nullptr);
    resource.SetDevice(manager);
    resource.SetShaderFolder(test::ProjectEffectFolder());
    resource.SetCacheFolder("");
    const std::vector<std::string> meshes{"MESH_STANDARD", "MESH_TWEENED", "MESH_RIGID", "MESH_WEIGHTED", "UNDEFINED"};
    const std::vector<std::vector<std::string>> switchSets{{}, {"BLENDENABLED"}, {"SPECULAR"}, {"BLENDENABLED", "SPECULAR"}};
    struct File {
      const char* name;
      std::vector<std::string> kinds;
    } effectFiles[] = {{"Standard00.fx", meshes}, {"Standard20.fx", meshes}, {"StaticShadow00.fx", {"MESH_STANDARD"}},
                       {"Sprites00.fx", {"SPRITES"}}, {"Water00.fx", {"MESH_STANDARD"}},
                       {"Fur00.fx", {"MESH_WEIGHTED"}}, {"Old00.fx", meshes}, {"Scatter00.fx", {"MESH_STANDARD"}}};
    for (const File& f : effectFiles)
      for (const std::string& kind : f.kinds)
        for (const auto& switches : switchSets) {
          // BlendEnabled and BLENDENABLED are separate macros that differ in case. Fur00.fx with
          // the second switch set gets MESH_WEIGHTED=1, BlendEnabled=0 and BLENDENABLED=1.
          std::vector<d3dx9::Macro> macros{{kind, "1"}, {"BlendEnabled", "0"}};
          std::string what = std::string(f.name) + " " + kind;
          for (const std::string& s : switches) {
            macros.push_back({s, "1"});
            what += " " + s;
          }
          ZEffectEntryD3DFX* entry = resource.FindOrCompileEffect(f.name, macros);
          // The log gathers messages from the whole run, so a failure prints the compiler's
          // complaint along with those of earlier builds.
          ASSERT_NE(entry, nullptr) << what << "\n" << logged;
          d3dx9::EffectDesc desc;
          entry->effect->GetDesc(&desc);
          // An effect may compile and still hold no technique, which would leave nothing to draw
          // with; the null check alone would not notice.
          EXPECT_GT(desc.techniques, 0u) << what;
        }
  }
  SetLogSink(nullptr);
  // Released in the reverse order of creation, since the manager was built on the device and the
  // device came from the Direct3D object.
  manager->Release();
  device->Release();
  d3d->Release();
}

}  // namespace
}  // namespace vq
