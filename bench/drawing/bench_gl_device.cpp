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
//             (the limit). Both frames start with a clear and end by reading the whole target
//             back, so the pixels are drawn on both sides; both run on the calling thread with
//             LP_NUM_THREADS as set (the run below sets 2). Most of this time is Mesa's.
//   OwnWork*  the same 2,000 draws with GL's state and draw entry points replaced by stubs
//             that only count (CountingGl): what is left is each side's own work (the
//             device's state tables, cache and translation against the bare loop), and the
//             counter gl_calls/frame says how many GL calls each side makes for the frame.
// Checks, after the timing: each Frame side's picture against the same picture worked out on
// the CPU (within 3 levels a channel), and each OwnWork side makes one draw call a quad.
// Run: LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2 build/bench/bench_gl_device
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

// The picture both sides must draw, worked out on the CPU: each quad filled with its texture's
// colour times the factor (rounded to 8 bits), blended over what is there by the texture's
// alpha where blending is on. Rows top down, 0xAARRGGBB words.
std::vector<std::uint32_t> ExpectedFrame() {
  std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight, 0xFF000000u);
  const std::uint32_t colors[2] = {0xFFFF8040, 0x8040C0FF};
  auto channel = [](std::uint32_t word, int shift) { return double(word >> shift & 0xFF) / 255.0; };
  for (int i = 0; i < kDraws; ++i) {
    const int x0 = (i * 7) % (kWidth - kQuad), y0 = (i * 13) % (kHeight - kQuad);
    const std::uint32_t t = colors[i & 1], f = Factor(i);
    const bool blend = (i >> 1) & 1;
    double src[4];
    for (int c = 0; c < 3; ++c) src[c] = std::round(channel(t, 8 * c) * channel(f, 8 * c) * 255.0) / 255.0;
    src[3] = channel(t, 24);
    for (int y = y0; y < y0 + kQuad; ++y)
      for (int x = x0; x < x0 + kQuad; ++x) {
        std::uint32_t& d = out[std::size_t(y) * kWidth + x];
        std::uint32_t w = 0;
        for (int c = 0; c < 4; ++c) {
          const double v = blend ? src[c] * src[3] + channel(d, 8 * c) * (1.0 - src[3]) : src[c];
          w |= std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)) << (8 * c);
        }
        d = w;
      }
  }
  return out;
}

// The largest difference of one channel from the expected picture; a side past 3 (rounding
// differs between the GL pipeline and the reference) fails its benchmark.
void CheckFrame(benchmark::State& state, const std::vector<std::uint32_t>& picture) {
  static const std::vector<std::uint32_t> expected = ExpectedFrame();
  int worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int(picture[i] >> (8 * c) & 0xFF) - int(expected[i] >> (8 * c) & 0xFF)));
  state.counters["max_difference"] = worst;
  if (worst > 3) state.SkipWithError("the frame differs from the expected picture");
}

// GL entry points replaced by stubs that only count, while the object lives: libepoxy calls
// GL through a public function pointer for each entry point, which is swapped and put back.
// Only entry points that return nothing are stubbed; queries and object creation reach GL.
class CountingGl {
 public:
  template <class Fn>
  void Stub(Fn& entry, bool draw = false) {
    m_Saved.push_back({reinterpret_cast<void**>(&entry), reinterpret_cast<void*>(entry)});
    entry = draw ? &Counter<Fn>::Draw : &Counter<Fn>::Call;
  }
  CountingGl() {
    Stub(epoxy_glDrawArrays, true);
    Stub(epoxy_glDrawElements, true);
    Stub(epoxy_glDrawElementsBaseVertex, true);
    Stub(epoxy_glActiveTexture), Stub(epoxy_glBindBuffer), Stub(epoxy_glBindFramebuffer), Stub(epoxy_glBindSampler);
    Stub(epoxy_glBindTexture), Stub(epoxy_glBindVertexArray), Stub(epoxy_glBlendColor);
    Stub(epoxy_glBlendEquationSeparate), Stub(epoxy_glBlendFuncSeparate), Stub(epoxy_glBlendFunc);
    Stub(epoxy_glColorMask), Stub(epoxy_glCullFace), Stub(epoxy_glDepthFunc), Stub(epoxy_glDepthMask);
    Stub(epoxy_glDepthRange), Stub(epoxy_glDisable), Stub(epoxy_glEnable), Stub(epoxy_glDisableVertexAttribArray);
    Stub(epoxy_glEnableVertexAttribArray), Stub(epoxy_glFramebufferTexture2D), Stub(epoxy_glFrontFace);
    Stub(epoxy_glPolygonMode), Stub(epoxy_glPolygonOffset), Stub(epoxy_glSamplerParameterf);
    Stub(epoxy_glSamplerParameterfv), Stub(epoxy_glSamplerParameteri), Stub(epoxy_glScissor);
    Stub(epoxy_glStencilFuncSeparate), Stub(epoxy_glStencilMask), Stub(epoxy_glStencilOpSeparate);
    Stub(epoxy_glUniform1f), Stub(epoxy_glUniform1fv), Stub(epoxy_glUniform1i), Stub(epoxy_glUniform1iv);
    Stub(epoxy_glUniform2f), Stub(epoxy_glUniform2fv), Stub(epoxy_glUniform2iv), Stub(epoxy_glUniform3fv);
    Stub(epoxy_glUniform3iv), Stub(epoxy_glUniform4f), Stub(epoxy_glUniform4fv), Stub(epoxy_glUniform4iv);
    Stub(epoxy_glUniformMatrix4fv), Stub(epoxy_glUseProgram), Stub(epoxy_glVertexAttribPointer);
    Stub(epoxy_glViewport), Stub(epoxy_glBufferData), Stub(epoxy_glBufferSubData);
    s_Calls = s_Draws = 0;
  }
  ~CountingGl() {
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) *it->first = it->second;
  }
  CountingGl(const CountingGl&) = delete;
  CountingGl& operator=(const CountingGl&) = delete;
  static std::int64_t Calls() { return s_Calls; }
  static std::int64_t Draws() { return s_Draws; }

 private:
  template <class Fn>
  struct Counter;
  template <class... A>
  struct Counter<void (*)(A...)> {
    static void Call(A...) { ++s_Calls; }
    static void Draw(A...) {
      ++s_Calls;
      ++s_Draws;
    }
  };
  static inline std::int64_t s_Calls = 0, s_Draws = 0;
  std::vector<std::pair<void**, void*>> m_Saved;
};

// The device's side: a device on Mesa with the frame's buffer, textures and fixed states.
class DeviceFrame {
 public:
  explicit DeviceFrame(std::string& error) {
    m_D3d = CreateDirect3D("gl", &error);
    if (!m_D3d) return;
    PresentParameters pp;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = Format::A8R8G8B8;
    m_D3d->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, &pp, &m_Device);
    if (!m_Device) {
      error = "no device";
      return;
    }
    const auto vertices = FrameVertices();
    const std::uint32_t fvf = fvf::kXyzRhw | fvf::kDiffuse | fvf::Tex(1);
    m_Device->CreateVertexBuffer(std::uint32_t(vertices.size() * sizeof(Vertex)), usage::kWriteOnly, fvf, Pool::Managed,
                                 &m_Vb);
    void* p = nullptr;
    m_Vb->Lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
    m_Vb->Unlock();
    const std::uint32_t colors[2] = {0xFFFF8040, 0x8040C0FF};
    for (int t = 0; t < 2; ++t) {
      m_Device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &m_Textures[t]);
      LockedRect lr;
      m_Textures[t]->LockRect(0, &lr, nullptr, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + 4 * x, &colors[t], 4);
      m_Textures[t]->UnlockRect(0);
    }
    m_Device->GetRenderTarget(0, &m_Back);
    m_Device->CreateOffscreenPlainSurface(kWidth, kHeight, Format::A8R8G8B8, Pool::SystemMem, &m_Copy);
    m_Device->SetRenderState(rs::kLighting, 0);
    m_Device->SetRenderState(rs::kCullMode, cull::kNone);
    m_Device->SetRenderState(rs::kZEnable, 0);
    m_Device->SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    m_Device->SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
    m_Device->SetTextureStageState(0, tss::kColorOp, top::kModulate);
    m_Device->SetTextureStageState(0, tss::kColorArg1, ta::kTexture);
    m_Device->SetTextureStageState(0, tss::kColorArg2, ta::kTFactor);
    m_Device->SetTextureStageState(0, tss::kAlphaOp, top::kSelectArg1);
    m_Device->SetTextureStageState(0, tss::kAlphaArg1, ta::kTexture);
    m_Device->SetFVF(fvf);
    m_Device->SetStreamSource(0, m_Vb, 0, sizeof(Vertex));
  }
  ~DeviceFrame() {
    if (m_Device) {
      m_Device->SetStreamSource(0, nullptr, 0, 0);
      m_Device->SetTexture(0, nullptr);
      m_Copy->Release();
      m_Back->Release();
      for (Texture* t : m_Textures) t->Release();
      m_Vb->Release();
      m_Device->Release();
    }
    if (m_D3d) m_D3d->Release();
  }
  bool Ok() const { return m_Device != nullptr; }
  void Clear() { m_Device->Clear(0, nullptr, clear::kTarget, 0xFF000000, 1.0f, 0); }
  void Draws() {
    for (int i = 0; i < kDraws; ++i) {
      m_Device->SetTexture(0, m_Textures[i & 1]);
      m_Device->SetRenderState(rs::kAlphaBlendEnable, (i >> 1) & 1);
      m_Device->SetRenderState(rs::kTextureFactor, Factor(i));
      m_Device->DrawPrimitive(PrimitiveType::TriangleList, std::uint32_t(6 * i), 2);
    }
  }
  std::vector<std::uint32_t> Picture() {
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight);
    m_Device->GetRenderTargetData(m_Back, m_Copy);
    LockedRect lr;
    m_Copy->LockRect(&lr, nullptr, lock::kReadOnly);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&out[std::size_t(y) * kWidth], static_cast<const std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch,
                  kWidth * 4);
    m_Copy->UnlockRect();
    return out;
  }

 private:
  Direct3D* m_D3d = nullptr;
  Device* m_Device = nullptr;
  VertexBuffer* m_Vb = nullptr;
  Texture* m_Textures[2] = {};
  Surface* m_Back = nullptr;
  Surface* m_Copy = nullptr;
};

// The straight side: one program, one buffer, the same textures, a target texture.
class StraightFrame {
 public:
  StraightFrame() {
    if (!m_Context.Ok()) return;
    glGenTextures(1, &m_Target);
    glBindTexture(GL_TEXTURE_2D, m_Target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Target, 0);
    const std::uint32_t colors[2] = {0xFFFF8040, 0x8040C0FF};
    glGenTextures(2, m_Textures);
    for (int t = 0; t < 2; ++t) {
      std::vector<std::uint32_t> texels(64, colors[t]);
      glBindTexture(GL_TEXTURE_2D, m_Textures[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    const auto vertices = FrameVertices();
    GLuint vao, vbo;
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
    const GLuint program = glCreateProgram();
    glAttachShader(program, vq::bench::CompileShader(GL_VERTEX_SHADER, vs));
    glAttachShader(program, vq::bench::CompileShader(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    glUseProgram(program);
    m_FactorUniform = glGetUniformLocation(program, "f");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWidth, kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Ok = true;
  }
  bool Ok() const { return m_Ok; }
  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Draws() {
    int blending = -1;
    std::uint32_t lastFactor = 0;
    for (int i = 0; i < kDraws; ++i) {
      // Each state is set when it changes, as a program written straight to GL would.
      glBindTexture(GL_TEXTURE_2D, m_Textures[i & 1]);
      if (((i >> 1) & 1) != blending) {
        blending = (i >> 1) & 1;
        if (blending) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
      }
      const std::uint32_t f = Factor(i);
      if (f != lastFactor) {
        lastFactor = f;
        glUniform4f(m_FactorUniform, float((f >> 16) & 0xFF) / 255.0f, float((f >> 8) & 0xFF) / 255.0f,
                    float(f & 0xFF) / 255.0f, 1.0f);
      }
      glDrawArrays(GL_TRIANGLES, 6 * i, 6);
    }
  }
  // GL's rows run bottom up and the quads' y up: row r read back is the device's row r.
  std::vector<std::uint32_t> Picture() {
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

 private:
  vq::bench::StraightGlContext m_Context;
  bool m_Ok = false;
  GLuint m_Target = 0, m_Framebuffer = 0, m_Textures[2] = {};
  GLint m_FactorUniform = -1;
};

// A whole frame on Mesa: clear, the draws, the picture read back; then the picture checked.
template <class Side>
void RunFrames(benchmark::State& state, Side& side) {
  std::uint32_t sum = 0;
  std::vector<std::uint32_t> picture;
  for (auto _ : state) {
    side.Clear();
    side.Draws();
    picture = side.Picture();
    sum += picture[kWidth * 120 + 160];
  }
  benchmark::DoNotOptimize(sum);
  state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
  CheckFrame(state, picture);
}

// The draws alone with GL's entry points counting instead of drawing (after one real frame, so
// that programs and objects exist): each side's own work, and the GL calls it makes a frame.
// Both must make kDraws draw calls a frame.
template <class Side>
void RunOwnWork(benchmark::State& state, Side& side) {
  side.Clear();
  side.Draws();
  benchmark::DoNotOptimize(side.Picture());
  std::int64_t calls = 0, draws = 0, frames = 0;
  {
    CountingGl counting;
    for (auto _ : state) side.Draws();
    calls = CountingGl::Calls();
    draws = CountingGl::Draws();
    frames = std::int64_t(state.iterations());
  }
  state.counters["draws/s"] = benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
  state.counters["gl_calls/frame"] = double(calls) / double(std::max<std::int64_t>(frames, 1));
  if (draws != frames * kDraws) state.SkipWithError("a frame made other than one draw call a quad");
}

void BM_FrameDevice(benchmark::State& state) {
  std::string error;
  DeviceFrame side(error);
  if (!side.Ok()) {
    state.SkipWithError(error.c_str());
    return;
  }
  RunFrames(state, side);
}
BENCHMARK(BM_FrameDevice)->Unit(benchmark::kMillisecond);

void BM_FrameStraightGl(benchmark::State& state) {
  StraightFrame side;
  if (!side.Ok()) {
    state.SkipWithError("no EGL");
    return;
  }
  RunFrames(state, side);
}
BENCHMARK(BM_FrameStraightGl)->Unit(benchmark::kMillisecond);

void BM_OwnWorkDevice(benchmark::State& state) {
  std::string error;
  DeviceFrame side(error);
  if (!side.Ok()) {
    state.SkipWithError(error.c_str());
    return;
  }
  RunOwnWork(state, side);
}
BENCHMARK(BM_OwnWorkDevice)->Unit(benchmark::kMicrosecond);

void BM_OwnWorkStraightGl(benchmark::State& state) {
  StraightFrame side;
  if (!side.Ok()) {
    state.SkipWithError("no EGL");
    return;
  }
  RunOwnWork(state, side);
}
BENCHMARK(BM_OwnWorkStraightGl)->Unit(benchmark::kMicrosecond);

}  // namespace
