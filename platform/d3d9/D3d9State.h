// The state a device holds between calls: render, sampler and texture-stage states by value,
// transforms, viewport, scissor, bound objects and program constants, with the defaults a
// freshly made or reset device starts from. Every backend keeps its state here, so what one
// backend reads back is what another would; bound objects hold a reference while bound.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

// A counted reference to an object of this layer (null allowed).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : m_p(other.m_p) { if (m_p) m_p->AddRef(); }
  Ref& operator=(const Ref& other) { Reset(other.m_p); return *this; }
  ~Ref() { if (m_p) m_p->Release(); }
  // Binds `p`, adding a reference to it and dropping the one held before.
  void Reset(T* p = nullptr) {
    if (p) p->AddRef();
    if (m_p) m_p->Release();
    m_p = p;
  }
  // Takes over a reference the caller already holds.
  void Adopt(T* p) {
    if (m_p) m_p->Release();
    m_p = p;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

constexpr std::uint32_t kMaxTextureStages = 8;   // fixed-function stages
constexpr std::uint32_t kMaxSamplers = 16;       // pixel samplers
constexpr std::uint32_t kMaxStreams = 4;
constexpr std::uint32_t kMaxRenderTargets = 4;
constexpr std::uint32_t kMaxVertexConstantsF = 256;
constexpr std::uint32_t kMaxPixelConstantsF = 224;
constexpr std::uint32_t kMaxConstantsI = 16;
constexpr std::uint32_t kMaxConstantsB = 16;
constexpr std::uint32_t kTransformSlots = 11;  // view, projection, texture 0..7, world

// Slot of a transform state in DeviceState::transforms; -1 for an unknown state.
int TransformSlot(std::uint32_t state);

struct StreamBinding {
  Ref<VertexBuffer> buffer;
  std::uint32_t offset = 0;
  std::uint32_t stride = 0;
};

struct DeviceState {
  std::array<std::uint32_t, rs::kCount> renderStates{};
  std::array<std::array<std::uint32_t, samp::kCount>, kMaxSamplers> samplerStates{};
  std::array<std::array<std::uint32_t, tss::kCount>, kMaxTextureStages> stageStates{};
  std::array<Matrix, kTransformSlots> transforms{};
  std::array<Ref<BaseTexture>, kMaxSamplers> textures;
  std::array<StreamBinding, kMaxStreams> streams;
  std::array<Ref<Surface>, kMaxRenderTargets> renderTargets;
  Ref<Surface> depthStencil;
  Ref<IndexBuffer> indices;
  Ref<VertexDeclaration> declaration;
  Ref<VertexShader> vertexShader;
  Ref<PixelShader> pixelShader;
  std::uint32_t fvf = 0;
  Viewport viewport;
  Rect scissor;
  Material material;
  std::array<float, kMaxVertexConstantsF * 4> vsConstF{};
  std::array<float, kMaxPixelConstantsF * 4> psConstF{};
  std::array<std::int32_t, kMaxConstantsI * 4> vsConstI{}, psConstI{};
  std::array<std::int32_t, kMaxConstantsB> vsConstB{}, psConstB{};
  float nPatchSegments = 0.0f;

  // Every value back to a fresh device's: states to their defaults, nothing bound, identity
  // transforms, viewport and scissor over a `width` × `height` target. Depth testing starts
  // on when the device was made with an automatic depth surface.
  void SetDefaults(std::uint32_t width, std::uint32_t height, bool autoDepth);
};

// Range checks shared by every backend's setters (kErrInvalidCall when out of range).
bool IsValidRenderState(std::uint32_t state);
bool IsValidSamplerState(std::uint32_t sampler, std::uint32_t type);
bool IsValidStageState(std::uint32_t stage, std::uint32_t type);

// Bytes of one vertex of an FVF; 0 when the FVF has no position.
std::uint32_t FvfStride(std::uint32_t fvf);
// Vertices of `primitiveCount` primitives of a type.
std::uint32_t VertexCountOf(PrimitiveType type, std::uint32_t primitiveCount);

}  // namespace vq::d3d9
