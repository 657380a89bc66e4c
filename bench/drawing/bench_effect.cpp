// CommitChanges of a frame's parameter updates on the GL device against the same uniform
// uploads made straight to OpenGL, on Mesa's llvmpipe.
//
//   Frame*    500 objects; for each, a new model-view-projection matrix, colour and opacity
//             (every value differs from the last, so nothing is skipped as unchanged).
//             Effect: SetMatrix, SetVector, SetFloat, CommitChanges inside one pass, which
//             uploads the three uniforms through the device's program host in one call.
//             Straight GL: the same program (the same GLSL, linked by hand in a context of
//             its own), glUniformMatrix4fv, glUniform4fv and glUniform1f per object with
//             locations looked up once, no checks (the limit). Both frames end with glFinish
//             and draw nothing, so what is measured is the upload path; both run on the
//             calling thread.
// Run: LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 build/bench/bench_effect
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "bench/support/BenchStraightGl.h"
#include "platform/d3d9/D3d9Factory.h"
#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/EffectCompiler.h"

namespace {

using namespace vq;

constexpr int kObjects = 500;

const char* const kEffect = R"(
float4x4 m44ModelViewProj;
float4 v4Colour = {1, 1, 1, 1};
float fOpacity = 1;
technique T { pass P { VertexProgram = Vs; PixelProgram = Ps; } }
vertexprogram Vs {
  layout(location = 0) in vec3 inPosition;
  void main() { gl_Position = m44ModelViewProj * vec4(inPosition, 1.0); }
}
pixelprogram Ps {
  out vec4 outColour;
  void main() { outColour = vec4(v4Colour.rgb, v4Colour.a * fOpacity); }
}
)";

// The frame's values: one matrix, colour and opacity per object, each unlike the last.
struct FrameValues {
  std::vector<d3d9::Matrix> matrices;
  std::vector<float> colours, opacities;
  FrameValues() {
    for (int i = 0; i < kObjects; ++i) {
      d3d9::Matrix m;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = float(i * 16 + r * 4 + c) * 0.001f;
      matrices.push_back(m);
      for (int k = 0; k < 4; ++k) colours.push_back(float((i + k) % 256) / 255.0f);
      opacities.push_back(float(i % 100) / 100.0f);
    }
  }
};

void BM_FrameEffectCommit(benchmark::State& state) {
  std::string error;
  d3d9::Direct3D* d3d = d3d9::CreateDirect3D("gl", &error);
  if (!d3d) {
    state.SkipWithError(error.c_str());
    return;
  }
  d3d9::PresentParameters pp;
  pp.backBufferWidth = 64;
  pp.backBufferHeight = 64;
  pp.backBufferFormat = d3d9::Format::A8R8G8B8;
  d3d9::Device* device = nullptr;
  if (d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, d3d9::create::kHardwareVertexProcessing, &pp, &device) !=
      d3d9::kOk) {
    d3d->Release();
    state.SkipWithError("no GL device");
    return;
  }
  std::vector<std::uint8_t> bytes;
  d3dx9::CompileEffectToBinary("bench.fx", kEffect, {}, nullptr, &bytes, &error);
  auto effect = d3dx9::Effect::Create(device, bytes.data(), bytes.size(), &error);
  if (!effect) {
    state.SkipWithError(error.c_str());
  } else {
    const FrameValues values;
    const d3dx9::Handle mvp = effect->GetParameterByName("m44ModelViewProj");
    const d3dx9::Handle colour = effect->GetParameterByName("v4Colour");
    const d3dx9::Handle opacity = effect->GetParameterByName("fOpacity");
    effect->SetTechnique(effect->GetTechnique(0));
    std::uint32_t passes = 0;
    effect->Begin(&passes);
    effect->BeginPass(0);
    for (auto _ : state) {
      for (int i = 0; i < kObjects; ++i) {
        effect->SetMatrix(mvp, values.matrices[std::size_t(i)]);
        effect->SetVector(colour, &values.colours[std::size_t(i) * 4]);
        effect->SetFloat(opacity, values.opacities[std::size_t(i)]);
        effect->CommitChanges();
      }
      glFinish();  // the device's context is current on this thread
    }
    effect->EndPass();
    effect->End();
    effect.reset();
  }
  device->Release();
  d3d->Release();
}
BENCHMARK(BM_FrameEffectCommit)->Unit(benchmark::kMicrosecond);

void BM_FrameStraightGl(benchmark::State& state) {
  bench::StraightGlContext context;
  if (!context.Ok()) {
    state.SkipWithError("no EGL");
    return;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, bench::CompileShader(GL_VERTEX_SHADER,
                                  "#version 330 core\nuniform mat4 m44ModelViewProj;\n"
                                  "layout(location = 0) in vec3 inPosition;\n"
                                  "void main() { gl_Position = m44ModelViewProj * vec4(inPosition, 1.0); }\n"));
  glAttachShader(program, bench::CompileShader(GL_FRAGMENT_SHADER,
                                  "#version 330 core\nuniform vec4 v4Colour;\nuniform float fOpacity;\n"
                                  "out vec4 outColour;\n"
                                  "void main() { outColour = vec4(v4Colour.rgb, v4Colour.a * fOpacity); }\n"));
  glLinkProgram(program);
  glUseProgram(program);
  const GLint mvp = glGetUniformLocation(program, "m44ModelViewProj");
  const GLint colour = glGetUniformLocation(program, "v4Colour");
  const GLint opacity = glGetUniformLocation(program, "fOpacity");
  const FrameValues values;
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      glUniformMatrix4fv(mvp, 1, GL_FALSE, &values.matrices[std::size_t(i)].m[0][0]);
      glUniform4fv(colour, 1, &values.colours[std::size_t(i) * 4]);
      glUniform1f(opacity, values.opacities[std::size_t(i)]);
    }
    glFinish();
  }
  glDeleteProgram(program);
}
BENCHMARK(BM_FrameStraightGl)->Unit(benchmark::kMicrosecond);

}  // namespace
