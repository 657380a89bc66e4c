// The compiled-effect reader on any bytes, and what reads it: an effect made on the null
// device from bytes that load, its queries, and every pass of every technique run with a
// commit after a change to each parameter.
#include <memory>
#include <string>

#include "fuzz/support/VqFuzz.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3dx9/Effect.h"

using namespace vq;

namespace {
// Both pointers are set once in LLVMFuzzerInitialize and shared by every input; nothing here
// releases them.
d3d9::Direct3D* g_d3d = nullptr;
d3d9::Device* g_device = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  std::string error;
  g_d3d = d3d9::CreateDirect3D("null", &error);
  d3d9::PresentParameters pp;
  pp.backBufferWidth = 16;
  pp.backBufferHeight = 16;
  pp.backBufferFormat = d3d9::Format::A8R8G8B8;
  // The null test comes first, so CreateDevice is not called without a factory. Failure traps at
  // once, since no input could be tested without a device.
  if (!g_d3d || g_d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kHardwareVertexProcessing, &pp,
                                &g_device) != d3d9::kOk)
    __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  // A null result is the ordinary answer to bytes that do not load, so it ends the run quietly.
  std::unique_ptr<d3dx9::Effect> effect = d3dx9::Effect::Create(g_device, data, size, &error);
  if (!effect) return 0;
  fuzz::NoteLoaded();
  d3dx9::EffectDesc desc;
  effect->GetDesc(&desc);
  const float values[16] = {1, -2.5f, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (std::uint32_t t = 0; t < desc.techniques; ++t) {
    const d3dx9::Handle technique = effect->GetTechnique(t);
    const char* text = nullptr;
    // Neither the annotation handle nor the result is checked, so a technique lacking "Identifier"
    // also exercises GetString with whatever the lookup gave.
    effect->GetString(effect->GetAnnotationByName(technique, "Identifier"), &text);
    effect->GetString(effect->GetAnnotation(technique, 0), &text);
    effect->SetTechnique(technique);
    std::uint32_t passes = 0;
    // Begin has to succeed for each technique of a loaded effect; it also supplies the pass count
    // for the loop below.
    if (effect->Begin(&passes) != d3d9::kOk) __builtin_trap();
    for (std::uint32_t k = 0; k < passes; ++k) {
      effect->GetString(effect->GetAnnotation(effect->GetPass(technique, k), 0), &text);
      effect->BeginPass(k);
      for (std::uint32_t p = 0; p < desc.parameters; ++p) {
        const d3dx9::Handle parameter = effect->GetParameter(p);
        effect->IsParameterUsed(parameter, technique);
        // Both setters run whatever the parameter's type, so mismatched types are exercised too.
        // They run inside the open pass, which is why CommitChanges must follow before EndPass.
        effect->SetFloatArray(parameter, values, 16);
        effect->SetTexture(parameter, nullptr);
      }
      effect->CommitChanges();
      effect->EndPass();
    }
    effect->End();
  }
  return 0;
}
