// The project's effect files on the null device, under the state manager: what their passes
// leave to the device. Effects run without saving state, so a pass that binds a texture and
// leaves its sampler's filters unsaid samples with whatever the pass before it set (a shadow
// drop's point filter in one frame, a blur's linear filter in the next).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"

namespace vq {
namespace {

using ProjectEffects = test::EffectTest;

// No pass sets this: a sampler state still holding it after a pass was left unsaid.
constexpr std::uint32_t kLeftOver = 0x7Fu;

TEST_F(ProjectEffects, EveryPassThatBindsATextureGivesItsSamplerFilters) {
  auto resource = MakeResource(true);
  d3d9::Texture* marker = nullptr;
  ASSERT_EQ(manager->CreateTexture(1, 1, 1, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed, &marker),
            d3d9::kOk);
  const std::vector<std::string> meshes{"MESH_STANDARD", "MESH_TWEENED", "MESH_RIGID", "MESH_WEIGHTED"};
  const struct {
    const char* name;
    std::vector<std::string> kinds;
  } files[] = {{"Standard00.fx", meshes},
               {"Standard20.fx", meshes},
               {"StaticShadow00.fx", {"MESH_STANDARD"}},
               {"Sprites00.fx", {"SPRITES"}},
               {"Water00.fx", {"MESH_STANDARD"}},
               {"Fur00.fx", {"MESH_WEIGHTED"}},
               {"Old00.fx", meshes},
               {"Scatter00.fx", {"MESH_STANDARD"}}};
  const std::uint32_t filters[] = {d3d9::samp::kMinFilter, d3d9::samp::kMagFilter, d3d9::samp::kMipFilter};
  int passesBinding = 0;
  for (const auto& file : files)
    for (const std::string& kind : file.kinds)
      for (const char* blend : {"0", "1"}) {
        std::vector<d3dx9::Macro> macros{{kind, "1"}, {"BlendEnabled", "0"}};
        if (*blend == '1') macros.push_back({"BLENDENABLED", "1"});
        ZEffectEntryD3DFX* entry = resource->FindOrCompileEffect(file.name, macros);
        ASSERT_NE(entry, nullptr) << file.name << " " << kind;
        d3dx9::Effect& effect = *entry->effect;
        d3dx9::EffectDesc desc;
        effect.GetDesc(&desc);
        for (std::uint32_t t = 0; t < desc.techniques; ++t) {
          const d3dx9::Handle technique = effect.GetTechnique(t);
          d3dx9::TechniqueDesc techniqueDesc;
          ASSERT_EQ(effect.GetTechniqueDesc(technique, &techniqueDesc), d3d9::kOk);
          for (std::uint32_t p = 0; p < techniqueDesc.passes; ++p) {
            for (std::uint32_t s = 0; s < ZDirect3DDevice::kSamplers; ++s) {
              manager->SetTexture(s, marker);
              for (std::uint32_t type : filters) manager->SetSamplerState(s, type, kLeftOver);
            }
            ASSERT_EQ(effect.SetTechnique(technique), d3d9::kOk);
            ASSERT_EQ(effect.Begin(nullptr), d3d9::kOk);
            ASSERT_EQ(effect.BeginPass(p), d3d9::kOk);
            for (std::uint32_t s = 0; s < ZDirect3DDevice::kSamplers; ++s) {
              if (ZDirect3DDevice::StageTexture(s) == marker) continue;  // the pass binds nothing there
              if (s == 0) ++passesBinding;
              for (std::uint32_t type : filters)
                EXPECT_NE(ZDirect3DDevice::SamplerState(s, type).current, kLeftOver)
                    << file.name << " " << kind << (*blend == '1' ? " blended" : "") << ": technique "
                    << techniqueDesc.name << " pass " << p << " binds a texture to sampler " << s
                    << " and leaves " << ZDirect3DDevice::SamplerState(s, type).name << " to the pass before";
            }
            effect.EndPass();
            effect.End();
          }
        }
      }
  EXPECT_GT(passesBinding, 0) << "no pass bound a texture: the check saw nothing";
  // The process-wide tables go back to the defaults for whatever runs next.
  for (std::uint32_t s = 0; s < ZDirect3DDevice::kSamplers; ++s) manager->SetTexture(s, nullptr);
  manager->ApplyDefaultStates();
  marker->Release();
}

}  // namespace
}  // namespace vq
