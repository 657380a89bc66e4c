// Defaults of a fresh device and the shared range checks.
#include "platform/d3d9/D3d9State.h"

#include <cstring>

namespace vq::d3d9 {

// Puts a device's state block into its starting condition and answers the small questions that
// state and draw calls raise about their arguments. SetDefaults rewrites render, sampler and stage
// states, transforms, bindings and shader constants in one pass, taking only the target size and
// the presence of an automatic depth buffer from its caller. The other functions keep no state:
// they map a transform to its slot, test indices against table bounds, and work out vertex sizes
// and counts. Float-valued render states are stored as raw 32-bit patterns, which FloatBits
// produces by copying bytes, since a numeric cast would turn 1.0f into 1.
static std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Packs the sparse transform identifiers into slots 0 to 10: view, projection, eight texture
// matrices, then world. For example, ts::kTexture0 + 3 gives slot 5. Any other state gives -1, so
// check the result before using it as an index.
int TransformSlot(std::uint32_t state) {
  if (state == ts::kView) return 0;
  if (state == ts::kProjection) return 1;
  if (state >= ts::kTexture0 && state < ts::kTexture0 + 8) return 2 + int(state - ts::kTexture0);
  if (state == ts::kWorld) return 10;
  return -1;
}

void DeviceState::SetDefaults(std::uint32_t width, std::uint32_t height, bool autoDepth) {
  // Clearing comes first, so every render state not assigned below starts at 0.
  renderStates.fill(0);
  auto& r = renderStates;
  r[rs::kZEnable] = autoDepth ? 1 : 0;
  r[rs::kFillMode] = fill::kSolid;
  r[rs::kShadeMode] = 2;  // Gouraud
  r[rs::kZWriteEnable] = 1;
  r[rs::kLastPixel] = 1;
  // One and zero as blend factors make the source replace the destination if blending is switched
  // on without choosing factors.
  r[rs::kSrcBlend] = blend::kOne;
  r[rs::kDestBlend] = blend::kZero;
  r[rs::kCullMode] = cull::kCcw;
  r[rs::kZFunc] = cmp::kLessEqual;
  r[rs::kAlphaFunc] = cmp::kAlways;
  r[rs::kFogEnd] = FloatBits(1.0f);
  r[rs::kFogDensity] = FloatBits(1.0f);
  r[rs::kStencilFail] = stencilop::kKeep;
  r[rs::kStencilZFail] = stencilop::kKeep;
  r[rs::kStencilPass] = stencilop::kKeep;
  r[rs::kStencilFunc] = cmp::kAlways;
  r[rs::kStencilMask] = 0xFFFFFFFFu;
  r[rs::kStencilWriteMask] = 0xFFFFFFFFu;
  r[rs::kTextureFactor] = 0xFFFFFFFFu;
  r[rs::kClipping] = 1;
  r[rs::kLighting] = 1;
  r[rs::kColorVertex] = 1;
  r[rs::kLocalViewer] = 1;
  r[rs::kDiffuseMaterialSource] = 1;
  r[rs::kSpecularMaterialSource] = 2;
  r[rs::kPointSize] = FloatBits(1.0f);
  r[rs::kPointSizeMax] = FloatBits(64.0f);
  r[rs::kMultiSampleAntiAlias] = 1;
  r[rs::kMultiSampleMask] = 0xFFFFFFFFu;
  r[rs::kColorWriteEnable] = 0xF;
  r[rs::kColorWriteEnable1] = 0xF;
  r[rs::kColorWriteEnable2] = 0xF;
  r[rs::kColorWriteEnable3] = 0xF;
  r[rs::kBlendOp] = blendop::kAdd;
  r[rs::kCcwStencilFail] = stencilop::kKeep;
  r[rs::kCcwStencilZFail] = stencilop::kKeep;
  r[rs::kCcwStencilPass] = stencilop::kKeep;
  r[rs::kCcwStencilFunc] = cmp::kAlways;
  r[rs::kBlendFactor] = 0xFFFFFFFFu;
  r[rs::kSrcBlendAlpha] = blend::kOne;
  r[rs::kDestBlendAlpha] = blend::kZero;
  r[rs::kBlendOpAlpha] = blendop::kAdd;

  for (auto& s : samplerStates) {
    s.fill(0);
    s[samp::kAddressU] = s[samp::kAddressV] = s[samp::kAddressW] = address::kWrap;
    s[samp::kMagFilter] = s[samp::kMinFilter] = std::uint32_t(TextureFilter::Point);
    s[samp::kMipFilter] = std::uint32_t(TextureFilter::None);
    s[samp::kMaxAnisotropy] = 1;
  }
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    auto& s = stageStates[stage];
    s.fill(0);
    // Only stage 0 starts active: colour is texture times current, alpha is the texture's alone.
    // Later stages stay disabled until set.
    s[tss::kColorOp] = stage == 0 ? top::kModulate : top::kDisable;
    s[tss::kColorArg1] = ta::kTexture;
    s[tss::kColorArg2] = ta::kCurrent;
    s[tss::kAlphaOp] = stage == 0 ? top::kSelectArg1 : top::kDisable;
    s[tss::kAlphaArg1] = ta::kTexture;
    s[tss::kAlphaArg2] = ta::kCurrent;
    // Each stage reads the coordinate set of its own number.
    s[tss::kTexCoordIndex] = stage;
    s[tss::kColorArg0] = s[tss::kAlphaArg0] = s[tss::kResultArg] = ta::kCurrent;
  }
  for (Matrix& m : transforms) {
    // Zeroing before writing the diagonal leaves an identity matrix.
    m = Matrix{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  }
  for (auto& t : textures) t.Reset();
  for (auto& s : streams) {
    s.buffer.Reset();
    s.offset = s.stride = 0;
  }
  for (auto& t : renderTargets) t.Reset();
  depthStencil.Reset();
  indices.Reset();
  declaration.Reset();
  vertexShader.Reset();
  pixelShader.Reset();
  fvf = 0;
  // Viewport and scissor both cover the whole width by height area, with the full 0 to 1 depth
  // range.
  viewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
  scissor = Rect{0, 0, std::int32_t(width), std::int32_t(height)};
  material = Material{};
  vsConstF.fill(0);
  psConstF.fill(0);
  vsConstI.fill(0);
  psConstI.fill(0);
  vsConstB.fill(0);
  psConstB.fill(0);
  nPatchSegments = 0.0f;
}

bool IsValidRenderState(std::uint32_t state) { return state < rs::kCount; }
bool IsValidSamplerState(std::uint32_t sampler, std::uint32_t type) {
  // Type 0 is refused, as sampler state types start at 1.
  return sampler < kMaxSamplers && type >= 1 && type < samp::kCount;
}
bool IsValidStageState(std::uint32_t stage, std::uint32_t type) {
  return stage < kMaxTextureStages && type < tss::kCount;
}

// Adds up the bytes of one vertex. Position, normal, diffuse and one two-float coordinate set give
// 12 + 12 + 4 + 8 = 36. An unrecognised position format returns 0 whatever other bits are set.
std::uint32_t FvfStride(std::uint32_t fvf) {
  std::uint32_t bytes = 0;
  switch (fvf & fvf::kPositionMask) {
    case fvf::kXyz: bytes = 12; break;
    case fvf::kXyzRhw: bytes = 16; break;
    case fvf::kXyzw: bytes = 16; break;
    case fvf::kXyzB1: bytes = 16; break;
    case fvf::kXyzB2: bytes = 20; break;
    case fvf::kXyzB3: bytes = 24; break;
    case fvf::kXyzB4: bytes = 28; break;
    case fvf::kXyzB5: bytes = 32; break;
    default: return 0;
  }
  if (fvf & fvf::kNormal) bytes += 12;
  if (fvf & fvf::kPSize) bytes += 4;
  if (fvf & fvf::kDiffuse) bytes += 4;
  if (fvf & fvf::kSpecular) bytes += 4;
  const std::uint32_t sets = (fvf & fvf::kTexCountMask) >> fvf::kTexCountShift;
  for (std::uint32_t i = 0; i < sets; ++i) {
    // Indexed by a set's two-bit size code, which is not the float count: code 0 means two floats
    // and code 3 means one.
    static const std::uint32_t kFloats[4] = {2, 3, 4, 1};
    bytes += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
  }
  return bytes;
}

// Turns a primitive count into the vertices a draw reads. Strips and fans share vertices, so 2
// triangles need 4 there but 6 in a list; zero primitives need none, hence the test before adding
// the lead-in vertices.
std::uint32_t VertexCountOf(PrimitiveType type, std::uint32_t n) {
  switch (type) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return 2 * n;
    case PrimitiveType::LineStrip: return n ? n + 1 : 0;
    case PrimitiveType::TriangleList: return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n ? n + 2 : 0;
  }
  return 0;
}

}  // namespace vq::d3d9
