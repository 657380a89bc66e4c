// The GL device against the same calls made straight to OpenGL, on Mesa's llvmpipe.
//
//   Frame*    a frame of 2,000 small textured quads (16 × 16 pixels) into a 320 × 240 target,
//             with state changes between draws: the texture alternates between two every
//             draw, blending is switched every second draw and the texture factor (a
//             multiplier on every quad) changes every fourth. Device: SetTexture,
//             SetRenderState, DrawPrimitive from one static vertex buffer, through the state
//             tables, the generated program and the per-context state cache. Straight GL:
//             one hand-written program doing the same (texture times factor), one vertex
//             buffer of the same vertices, glBindTexture, glEnable/glDisable(GL_BLEND) and
//             glUniform4f when their value changes, and glDrawArrays, with no checks at all
//             (the limit). Both frames
//             start with a clear and end by reading the whole target back, so the pixels are
//             drawn on both sides; both run on the calling thread with LP_NUM_THREADS as set
//             (the run below sets 2).
// Run: LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 build/bench/bench_gl_device
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/BenchStraightGl.h"
#include "platform/d3d9/D3d9Factory.h"

namespace {

using namespace vq::d3d9;

constexpr int kWidth = 320, kHeight = 240, kDraws = 2000, kQuad = 16;

struct Vertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};

// Two triangles of each quad as a list (six vertices), laid along the target in rows.
std::vector<Vertex> FrameVertices() {
  std::vector<Vertex> v;
  for (int i = 0; i < kDraws; ++i) {
    const float x = float((i * 7) % (kWidth - kQuad)) - 0.5f, y = float((i * 13) % (kHeight - kQuad)) - 0.5f;
    const Vertex a{x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0}, b{x + kQuad, y, 0.5f, 1, 0xFFFFFFFF, 1, 0},
        c{x, y + kQuad, 0.5f, 1, 0xFFFFFFFF, 0, 1}, d{x + kQuad, y + kQuad, 0.5f, 1, 0xFFFFFFFF, 1, 1};
    v.insert(v.end(), {a, b, c, b, d, c});
  }
  return v;
}

std::uint32_t Factor(int i) { return 0xFF000000u | std::uint32_t(0x808080 + (i / 4 % 8) * 0x101010); }

void BM_FrameDevice(benchmark::State& state) {
  std::string error;
  Direct3D* d3d = CreateDirect3D("gl", &error);
  if (!d3d) {
    state.SkipWithError(error.c_str());
    return;
  }
  PresentParameters pp;
  pp.backBufferWidth = kWidth;
  pp.backBufferHeight = kHeight;
  pp.backBufferFormat = Format::A8R8G8B8;
  Device* device = nullptr;
  d3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &pp, &device);
  const auto vertices = FrameVertices();
  VertexBuffer* vb = nullptr;
  const std::uint32_t fvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(1);
  device->CreateVertexBuffer(std::uint32_t(vertices.size() * sizeof(Vertex)), usage::kWriteOnly, fvf, Pool::Managed, &vb);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
  vb->Unlock();
  Texture* textures[2] = {};
  const std::uint32_t colors[2] = {0xFFFF8040, 0x8040C0FF};
  for (int t = 0; t < 2; ++t) {
    device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &textures[t]);
    LockedRect lr;
    textures[t]->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, &colors[t], 4);
    textures[t]->UnlockRect(0);
  }
  Surface* back = nullptr;
  Surface* copy = nullptr;
  device->GetRenderTarget(0, &back);
  device->CreateOffscreenPlainSurface(kWidth, kHeight, Format::A8R8G8B8, Pool::SystemMem, &copy);
  device->SetRenderState(rs::kLighting, 0);
  device->SetRenderState(rs::kCullMode, cull::kNone);
  device->SetRenderState(rs::kZEnable, 0);
  device->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
  device->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
  device->SetTextureStageState(0, tss::kColorOp, top::kModulate);
  device->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
  device->SetTextureStageState(0, tss::kColorArg2, ta::kTFactor);
  device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
  device->SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
  device->SetFVF(fvf);
  device->SetStreamSource(0, vb, 0, sizeof(Vertex));
  std::uint32_t sum = 0;
  for (auto _ : state) {
    device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0);
    for (int i = 0; i < kDraws; ++i) {
      device->SetTexture(0, textures[i & 1]);
      device->SetRenderState(rs::kAlphaBlendEnable, (i >> 1) & 1);
      device->SetRenderState(rs::kTextureFactor, Factor(i));
      device->DrawPrimitive(PrimitiveType::TriangleList, std::uint32_t(6 * i), 2);
    }
    device->GetRenderTargetData(back, copy);
    LockedRect lr;
    copy->LockRect(&lr, nullptr, lock::kReadOnly);
    sum += static_cast<const std::uint32_t*>(lr.bits)[kWidth * 120 + 160];
    copy->UnlockRect();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetTexture(0, nullptr);
  copy->Release();
  back->Release();
  for (Texture* t : textures) t->Release();
  vb->Release();
  device->Release();
  d3d->Release();
}
BENCHMARK(BM_FrameDevice)->Unit(benchmark::kMillisecond);

void BM_FrameStraightGl(benchmark::State& state) {
  vq::bench::StraightGlContext context;
  if (!context.Ok()) {
    state.SkipWithError("no EGL");
    return;
  }

  GLuint target, framebuffer, vao, vbo, textures[2];
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  const std::uint32_t colors[2] = {0xFFFF8040, 0x8040C0FF};
  glGenTextures(2, textures);
  for (int t = 0; t < 2; ++t) {
    std::vector<std::uint32_t> texels(64, colors[t]);
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  const auto vertices = FrameVertices();
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  const char* vs =
      "#version 330 core\nlayout(location=0) in vec4 p; layout(location=1) in vec2 t; out vec2 v;\n"
      "void main() { v = t; vec2 n = ((p.xy + 0.5) / vec2(320.0, 240.0)) * 2.0 - 1.0;\n"
      "  gl_Position = vec4(n, p.z * 2.0 - 1.0, 1.0); }\n";
  const char* fs =
      "#version 330 core\nin vec2 v; uniform sampler2D s; uniform vec4 f; out vec4 o;\n"
      "void main() { vec4 t = texture(s, v); o = vec4(t.rgb * f.rgb, t.a); }\n";
  GLuint program = glCreateProgram();
  glAttachShader(program, vq::bench::CompileShader(GL_VERTEX_SHADER, vs));
  glAttachShader(program, vq::bench::CompileShader(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(program);
  glUseProgram(program);
  const GLint factor = glGetUniformLocation(program, "f");
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kWidth, kHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
  std::uint32_t sum = 0;
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    int blending = -1;
    std::uint32_t lastFactor = 0;
    for (int i = 0; i < kDraws; ++i) {
      // Each state is set when it changes, as a program written straight to GL would.
      glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
      if (((i >> 1) & 1) != blending) {
        blending = (i >> 1) & 1;
        if (blending) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
      }
      const std::uint32_t f = Factor(i);
      if (f != lastFactor) {
        lastFactor = f;
        glUniform4f(factor, float((f >> 16) & 0xFF) / 255.0f, float((f >> 8) & 0xFF) / 255.0f,
                    float(f & 0xFF) / 255.0f, 1.0f);
      }
      glDrawArrays(GL_TRIANGLES, 6 * i, 6);
    }
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    sum += pixels[kWidth * 120 + 160];
  }
  benchmark::DoNotOptimize(sum);
  state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameStraightGl)->Unit(benchmark::kMillisecond);

}  // namespace
