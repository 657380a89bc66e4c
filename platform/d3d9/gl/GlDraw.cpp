// State translation and drawing of the GL device. Render and sampler states translate
// through the tables below; the device marks groups of states dirty when a value changes and
// each context applies a dirty group once, before its next draw or clear.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/D3d9Formats.h"
#include "platform/d3d9/gl/GlDeviceImpl.h"

namespace vq::d3d9::gl {

namespace {

// Turns the device's stored state into GL calls and issues the draws. The hooks only record that
// something changed, as dirty groups or a new uniform generation; PrepareDraw later brings the
// context up to date in a fixed order: framebuffer, render states, program with its textures,
// streamed vertices, vertex layout. Each ContextRecord remembers what was last applied so that
// repeated work can be skipped, which means other code touching the same GL bindings must keep
// that record true. Draws from caller memory go through a per-context stream buffer, and
// successful draws mark their target surfaces as drawn into.
constexpr std::uint32_t kUnsupported = 0xFFFFFFFFu;

// Each render state the GL device acts on, with the group that applies it. States not
// listed are kept (and read back) but not drawn; setting one away from its default is
// reported once.
struct RenderStateRule {
  std::uint32_t state;
  std::uint32_t group;
};
constexpr RenderStateRule kRenderStateRules[] = {
    {rs::kZEnable, kGroupDepth}, {rs::kZWriteEnable, kGroupDepth}, {rs::kZFunc, kGroupDepth},
    {rs::kFillMode, kGroupRaster}, {rs::kCullMode, kGroupRaster}, {rs::kDepthBias, kGroupRaster},
    {rs::kSlopeScaleDepthBias, kGroupRaster}, {rs::kScissorTestEnable, kGroupRaster},
    {rs::kAlphaBlendEnable, kGroupBlend}, {rs::kSrcBlend, kGroupBlend}, {rs::kDestBlend, kGroupBlend},
    {rs::kBlendOp, kGroupBlend}, {rs::kSeparateAlphaBlendEnable, kGroupBlend}, {rs::kSrcBlendAlpha, kGroupBlend},
    {rs::kDestBlendAlpha, kGroupBlend}, {rs::kBlendOpAlpha, kGroupBlend}, {rs::kBlendFactor, kGroupBlend},
    {rs::kStencilEnable, kGroupStencil}, {rs::kStencilFail, kGroupStencil}, {rs::kStencilZFail, kGroupStencil},
    {rs::kStencilPass, kGroupStencil}, {rs::kStencilFunc, kGroupStencil}, {rs::kStencilRef, kGroupStencil},
    {rs::kStencilMask, kGroupStencil}, {rs::kStencilWriteMask, kGroupStencil},
    {rs::kTwoSidedStencilMode, kGroupStencil}, {rs::kCcwStencilFail, kGroupStencil},
    {rs::kCcwStencilZFail, kGroupStencil}, {rs::kCcwStencilPass, kGroupStencil}, {rs::kCcwStencilFunc, kGroupStencil},
    {rs::kColorWriteEnable, kGroupColorMask},
    {rs::kAlphaTestEnable, kGroupProgram}, {rs::kAlphaFunc, kGroupProgram}, {rs::kAlphaRef, kGroupProgram},
    {rs::kFogEnable, kGroupProgram}, {rs::kFogColor, kGroupProgram}, {rs::kFogTableMode, kGroupProgram},
    {rs::kFogVertexMode, kGroupProgram}, {rs::kFogStart, kGroupProgram}, {rs::kFogEnd, kGroupProgram},
    {rs::kSpecularEnable, kGroupProgram}, {rs::kTextureFactor, kGroupProgram}, {rs::kLighting, kGroupProgram},
    // Accepted with nothing to do: dithering, clipping to the view volume (always on),
    // multisampling switches, the last pixel of lines, shading (Gouraud), values used only
    // by vertex lighting.
    {rs::kDitherEnable, kGroupNone}, {rs::kClipping, kGroupNone}, {rs::kMultiSampleAntiAlias, kGroupNone},
    {rs::kMultiSampleMask, kGroupNone}, {rs::kLastPixel, kGroupNone}, {rs::kColorVertex, kGroupNone},
    {rs::kLocalViewer, kGroupNone}, {rs::kNormalizeNormals, kGroupNone}, {rs::kAmbient, kGroupNone},
    {rs::kDiffuseMaterialSource, kGroupNone}, {rs::kSpecularMaterialSource, kGroupNone},
    {rs::kAmbientMaterialSource, kGroupNone}, {rs::kEmissiveMaterialSource, kGroupNone},
};

// Spreads the rule list into an array indexed by state number, so a state change costs one lookup
// and no search. States without a rule keep kUnsupported, which sets them apart from kGroupNone:
// the first warns, the second is accepted silently.
struct RenderStateGroups {
  std::uint32_t group[rs::kCount];
  RenderStateGroups() {
    std::fill(std::begin(group), std::end(group), kUnsupported);
    for (const RenderStateRule& r : kRenderStateRules) group[r.state] = r.group;
  }
};
// Built at start-up from the constexpr rule list, which is already initialised by then, so the
// order of static construction does not matter.
const RenderStateGroups kGroups;

// Sampler states and the GL sampler parameter each one sets.
struct SamplerRule {
  std::uint32_t type;
  GLenum parameter;
};
constexpr SamplerRule kSamplerRules[] = {
    {samp::kAddressU, GL_TEXTURE_WRAP_S},        {samp::kAddressV, GL_TEXTURE_WRAP_T},
    {samp::kAddressW, GL_TEXTURE_WRAP_R},        {samp::kBorderColor, GL_TEXTURE_BORDER_COLOR},
    {samp::kMagFilter, GL_TEXTURE_MAG_FILTER},   {samp::kMinFilter, GL_TEXTURE_MIN_FILTER},
    {samp::kMipFilter, GL_TEXTURE_MIN_FILTER},   {samp::kMipMapLodBias, GL_TEXTURE_LOD_BIAS},
    {samp::kMaxMipLevel, GL_TEXTURE_MIN_LOD},    {samp::kMaxAnisotropy, GL_TEXTURE_MAX_ANISOTROPY_EXT},
};

bool SamplerStateSupported(std::uint32_t type) {
  for (const SamplerRule& r : kSamplerRules)
    if (r.type == type) return true;
  return false;
}

// The two "both" source factors have no case here, as they set source and destination together;
// ApplyRenderStates handles them after calling this. Unknown values become GL_ONE.
GLenum BlendFactor(std::uint32_t v) {
  switch (v) {
    case blend::kZero: return GL_ZERO;
    case blend::kOne: return GL_ONE;
    case blend::kSrcColor: return GL_SRC_COLOR;
    case blend::kInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case blend::kSrcAlpha: return GL_SRC_ALPHA;
    case blend::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case blend::kDestAlpha: return GL_DST_ALPHA;
    case blend::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case blend::kDestColor: return GL_DST_COLOR;
    case blend::kInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case blend::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case blend::kBlendFactor: return GL_CONSTANT_COLOR;
    case blend::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(std::uint32_t v) {
  switch (v) {
    case blendop::kSubtract: return GL_FUNC_SUBTRACT;
    case blendop::kRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case blendop::kMin: return GL_MIN;
    case blendop::kMax: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum CompareFunc(std::uint32_t v) {
  switch (v) {
    case cmp::kNever: return GL_NEVER;
    case cmp::kLess: return GL_LESS;
    case cmp::kEqual: return GL_EQUAL;
    case cmp::kLessEqual: return GL_LEQUAL;
    case cmp::kGreater: return GL_GREATER;
    case cmp::kNotEqual: return GL_NOTEQUAL;
    case cmp::kGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The names cross over: GL_INCR and GL_DECR stop at the ends of the range, so they serve the
// saturating operations, while the plain device operations wrap and need the _WRAP forms.
GLenum StencilOp(std::uint32_t v) {
  switch (v) {
    case stencilop::kZero: return GL_ZERO;
    case stencilop::kReplace: return GL_REPLACE;
    case stencilop::kIncrSat: return GL_INCR;
    case stencilop::kDecrSat: return GL_DECR;
    case stencilop::kInvert: return GL_INVERT;
    case stencilop::kIncr: return GL_INCR_WRAP;
    case stencilop::kDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum AddressMode(std::uint32_t v) {
  switch (v) {
    case address::kMirror: return GL_MIRRORED_REPEAT;
    case address::kClamp: return GL_CLAMP_TO_EDGE;
    case address::kBorder: return GL_CLAMP_TO_BORDER;
    // Core GL 3.3 has no mirror-once wrap, so this mode shares the clamp to the edge texel.
    case address::kMirrorOnce: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

GLenum PrimitiveMode(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Float-valued states are stored as the bits of the float in a 32-bit integer. Copying the bytes
// recovers the value, where a numeric conversion would not: 0x3F800000 becomes 1.0.
float AsFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Unpacks alpha, red, green, blue from the high byte down into GL's red, green, blue, alpha order:
// 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorToFloats(std::uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// Rows of a times columns of b. With the device's row vectors the left matrix acts first, so
// ApplyProgram multiplies world by view and then by projection; swapping the arguments changes the
// result.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The arguments of glVertexAttribPointer for one element type. A size of 0 marks a type with no GL
// match, which BuildLayout leaves out of the layout.
struct DeclTypeInfo {
  GLint size;
  GLenum type;
  GLboolean normalized;
};
DeclTypeInfo DeclTypeToGl(DeclType t) {
  switch (t) {
    case DeclType::Float1: return {1, GL_FLOAT, GL_FALSE};
    case DeclType::Float2: return {2, GL_FLOAT, GL_FALSE};
    case DeclType::Float3: return {3, GL_FLOAT, GL_FALSE};
    case DeclType::Float4: return {4, GL_FLOAT, GL_FALSE};
    // GL_BGRA in place of a count makes GL swap red and blue on fetch. BuildLayout replaces it
    // with 4 and leaves the swap to the program, so this size does not reach GL from there.
    case DeclType::Color: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::UByte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DeclType::Short2: return {2, GL_SHORT, GL_FALSE};
    case DeclType::Short4: return {4, GL_SHORT, GL_FALSE};
    case DeclType::UByte4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::Short2N: return {2, GL_SHORT, GL_TRUE};
    case DeclType::Short4N: return {4, GL_SHORT, GL_TRUE};
    case DeclType::UShort2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case DeclType::UShort4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    // GL accepts the packed 2_10_10_10 types only with four components (or GL_BGRA), so the size
    // is 4 even though the device type carries three values.
    case DeclType::UDec3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case DeclType::Dec3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case DeclType::Float16x2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case DeclType::Float16x4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {0, GL_FLOAT, GL_FALSE};
  }
}

}  // namespace

// ---- state hooks ---------------------------------------------------------------------------
void GlDevice::OnRenderStateChanged(std::uint32_t state) {
  const std::uint32_t group = kGroups.group[state];
  if (group == kUnsupported) {
    WarnOnce("render state " + std::to_string(state) + " is kept but not drawn");
    return;
  }
  MarkDirty(group);
  if (group == kGroupProgram) ++m_uniformGeneration;
}

void GlDevice::OnSamplerStateSet(std::uint32_t type) {
  if (!SamplerStateSupported(type)) WarnOnce("sampler state " + std::to_string(type) + " is kept but not drawn");
}

// Only the stage constant travels as a uniform. The other stage states are read by MakeProgramKey
// on each fixed-function draw, so they need no mark here.
void GlDevice::OnStageStateSet(std::uint32_t type) {
  if (type == tss::kConstant) ++m_uniformGeneration;
}

// Matrices are not multiplied here: the new generation makes ApplyProgram recompute the products
// at the next draw, so several changes in a row cost one upload.
void GlDevice::OnTransformSet(std::uint32_t state) {
  if (state >= ts::kTexture0 && state < ts::kTexture0 + 8) WarnOnce("texture transforms are kept but not drawn");
  ++m_uniformGeneration;
}

// The viewport is used twice, by glViewport and as uniforms for its rectangle and the half-pixel
// shift, so the dirty mark alone would leave the programs with old values.
void GlDevice::OnViewportChanged() {
  MarkDirty(kGroupViewport | kGroupRaster);
  ++m_uniformGeneration;
}

void GlDevice::OnScissorChanged() { MarkDirty(kGroupRaster); }

void GlDevice::OnExtraRenderTarget() { WarnOnce("only render target 0 is drawn into"); }

void GlDevice::OnLightSet() { WarnOnce("lights are kept but vertex lighting is not drawn"); }

void GlDevice::OnNPatchMode(float segments) {
  if (segments > 0.0f) WarnOnce("N-patches are not drawn");
}

// ---- applying state ------------------------------------------------------------------------
bool GlDevice::BindDrawFramebuffer(ContextRecord& ctx) {
  auto* color = static_cast<MemorySurface*>(m_state.renderTargets[0].Get());
  auto* depth = static_cast<MemorySurface*>(m_state.depthStencil.Get());
  if (!color) return false;
  const SurfaceTarget c = TargetOf(*color);
  const SurfaceTarget d = depth ? TargetOf(*depth) : SurfaceTarget{};
  AppliedState& a = ctx.applied;
  const bool same = a.drawFramebufferColor == c.texture && a.colorTarget == c.target && a.colorLevel == c.level &&
                    a.drawFramebufferDepth == d.texture && a.depthTarget == d.target && a.depthLevel == d.level;
  if (same) return true;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.target, c.texture, c.level);
  // Clearing the combined attachment first removes both depth and stencil. Without this, moving
  // from a depth-stencil surface to a depth-only one would leave the old stencil attached.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  if (depth) {
    const bool stencil = GetFormatInfo(depth->Desc().format).stencilBits != 0;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                           d.target, d.texture, d.level);
  }
  a.drawFramebufferColor = c.texture;
  a.colorTarget = c.target;
  a.colorLevel = c.level;
  a.drawFramebufferDepth = d.texture;
  a.depthTarget = d.target;
  a.depthLevel = d.level;
  a.dirty |= kGroupDepth | kGroupStencil;  // depth testing follows whether a depth surface is there
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    WarnOnce("the render target and depth surface cannot be drawn into together");
    // Forgetting the colour name makes the next call fail the comparison and attach and check
    // again; otherwise it would take the broken pair for one already applied and return true.
    a.drawFramebufferColor = kUnknownName;
    return false;
  }
  return true;
}

// Brings the dirty groups of this context up to date and then clears all dirty bits. It must run
// after BindDrawFramebuffer, which can add the depth and stencil groups and which rejects a null
// render target 0, dereferenced below without a check.
void GlDevice::ApplyRenderStates(ContextRecord& ctx) {
  AppliedState& a = ctx.applied;
  const auto& r = m_state.renderStates;
  if (a.dirty & kGroupBlend) {
    if (r[rs::kAlphaBlendEnable]) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    GLenum src = BlendFactor(r[rs::kSrcBlend]), dst = BlendFactor(r[rs::kDestBlend]);
    // These source values fix both factors and override the destination state. BlendFactor
    // returned its default for the source, so the pair is set here.
    if (r[rs::kSrcBlend] == blend::kBothSrcAlpha) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (r[rs::kSrcBlend] == blend::kBothInvSrcAlpha) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    // Alpha follows the colour factors and equation unless separate alpha blending is on, so the
    // separate GL calls below serve both cases.
    GLenum srcA = src, dstA = dst, opA = BlendEquation(r[rs::kBlendOp]);
    if (r[rs::kSeparateAlphaBlendEnable]) {
      srcA = BlendFactor(r[rs::kSrcBlendAlpha]);
      dstA = BlendFactor(r[rs::kDestBlendAlpha]);
      opA = BlendEquation(r[rs::kBlendOpAlpha]);
    }
    glBlendFuncSeparate(src, dst, srcA, dstA);
    glBlendEquationSeparate(BlendEquation(r[rs::kBlendOp]), opA);
    float c[4];
    ColorToFloats(r[rs::kBlendFactor], c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  }
  if (a.dirty & kGroupDepth) {
    // Without a depth test GL writes no depth either, as the device expects of ZENABLE off.
    if (r[rs::kZEnable] && m_state.depthStencil) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(r[rs::kZWriteEnable] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(r[rs::kZFunc]));
  }
  if (a.dirty & kGroupRaster) {
    // Rows run top down in every target, so clockwise on the device is counter-clockwise here.
    glFrontFace(GL_CCW);
    if (r[rs::kCullMode] == cull::kNone) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      // With the front face set to GL_CCW, triangles that are clockwise on the device are GL's
      // front faces, so culling clockwise ones means GL_FRONT.
      glCullFace(r[rs::kCullMode] == cull::kCw ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, r[rs::kFillMode] == fill::kPoint       ? GL_POINT
                                     : r[rs::kFillMode] == fill::kWireframe ? GL_LINE
                                                                             : GL_FILL);
    const float bias = AsFloat(r[rs::kDepthBias]), slope = AsFloat(r[rs::kSlopeScaleDepthBias]);
    if (bias != 0.0f || slope != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      // The device's bias is in depth values from 0 to 1 while GL counts in smallest depth steps.
      // The factor is 2 to the 24th, one step of a 24-bit buffer: a bias of 0.0001 becomes about
      // 1678 units. The slope needs no scaling.
      glPolygonOffset(slope, bias * 16777216.0f);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    SurfaceDesc d;
    m_state.renderTargets[0]->GetDesc(&d);
    if (r[rs::kScissorTestEnable]) {
      const Rect& s = m_state.scissor;
      // GL rejects a negative width or height and would keep the old rectangle; clamping an
      // inverted rectangle to 0 makes it clip everything. The top edge is passed as it is because
      // rows run top down.
      glScissor(s.left, s.top, std::max(0, s.right - s.left), std::max(0, s.bottom - s.top));
    } else {
      // A scissor test that is off is expressed as a rectangle over the whole target; the GL
      // scissor switch is not touched here.
      glScissor(0, 0, GLsizei(d.width), GLsizei(d.height));
    }
  }
  if (a.dirty & kGroupStencil) {
    if (r[rs::kStencilEnable] && m_state.depthStencil) glEnable(GL_STENCIL_TEST);
    else glDisable(GL_STENCIL_TEST);
    const GLint ref = GLint(r[rs::kStencilRef] & 0xFF);
    glStencilFuncSeparate(GL_FRONT, CompareFunc(r[rs::kStencilFunc]), ref, r[rs::kStencilMask]);
    glStencilOpSeparate(GL_FRONT, StencilOp(r[rs::kStencilFail]), StencilOp(r[rs::kStencilZFail]),
                        StencilOp(r[rs::kStencilPass]));
    // GL's front faces are the device's clockwise ones, so the main stencil states go to GL_FRONT
    // and the counter-clockwise set to GL_BACK. With two-sided mode off, both sides get the main
    // set; reference and masks are shared in either mode.
    if (r[rs::kTwoSidedStencilMode]) {
      glStencilFuncSeparate(GL_BACK, CompareFunc(r[rs::kCcwStencilFunc]), ref, r[rs::kStencilMask]);
      glStencilOpSeparate(GL_BACK, StencilOp(r[rs::kCcwStencilFail]), StencilOp(r[rs::kCcwStencilZFail]),
                          StencilOp(r[rs::kCcwStencilPass]));
    } else {
      glStencilFuncSeparate(GL_BACK, CompareFunc(r[rs::kStencilFunc]), ref, r[rs::kStencilMask]);
      glStencilOpSeparate(GL_BACK, StencilOp(r[rs::kStencilFail]), StencilOp(r[rs::kStencilZFail]),
                          StencilOp(r[rs::kStencilPass]));
    }
    glStencilMask(r[rs::kStencilWriteMask]);
  }
  if (a.dirty & kGroupColorMask) {
    const std::uint32_t m = r[rs::kColorWriteEnable];
    // The four low bits enable red, green, blue and alpha in that order: a mask of 7 writes colour
    // and leaves alpha alone.
    glColorMask(m & 1 ? GL_TRUE : GL_FALSE, m & 2 ? GL_TRUE : GL_FALSE, m & 4 ? GL_TRUE : GL_FALSE,
                m & 8 ? GL_TRUE : GL_FALSE);
  }
  if (a.dirty & kGroupViewport) {
    const Viewport& v = m_state.viewport;
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glDepthRange(v.minZ, v.maxZ);
  }
  a.dirty = 0;
}

// Binds the textures and sets the samplers of the units the key uses. The key must come from
// MakeProgramKey for the current state: a nonzero kind is the only proof that the unit holds a
// texture, and it also decides the cast to the cube or flat class.
void GlDevice::ApplyTextures(ContextRecord& ctx, const ProgramKey& key) {
  AppliedState& a = ctx.applied;
  for (GLuint unit = 0; unit < GLuint(kStages); ++unit) {
    const std::uint8_t kind = key.stages[unit].textureKind;
    if (kind == 0) continue;
    BaseTexture* t = m_state.textures[unit].Get();
    const GLenum target = kind == 2 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const GLuint name = kind == 2 ? static_cast<MemoryCubeTexture*>(t)->handle : static_cast<MemoryTexture*>(t)->handle;
    // Name and target are compared together, since GL keeps separate 2D and cube bindings on each
    // unit. The active unit is switched only when something must be bound.
    if (a.textures[unit] != name || a.textureTargets[unit] != target) {
      if (a.activeUnit != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        a.activeUnit = unit;
      }
      glBindTexture(target, name);
      a.textures[unit] = name;
      a.textureTargets[unit] = target;
    }
    // Sampler parameters from the sampler states of the unit, through the rule table.
    const auto& s = m_state.samplerStates[unit];
    const std::uint32_t minF = s[samp::kMinFilter], magF = s[samp::kMagFilter], mipF = s[samp::kMipFilter];
    // Only point filtering gives GL_NEAREST; linear, anisotropic and other values start from
    // GL_LINEAR. The mip filter then selects the combined form: linear with point mips gives
    // GL_LINEAR_MIPMAP_NEAREST. With no mip filter the plain value stays and GL samples only the
    // base level.
    GLint minFilter = minF == std::uint32_t(TextureFilter::Point) ? GL_NEAREST : GL_LINEAR;
    if (mipF == std::uint32_t(TextureFilter::Point))
      minFilter = minFilter == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    else if (mipF >= std::uint32_t(TextureFilter::Linear))
      minFilter = minFilter == GL_NEAREST ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    const bool anisotropic = minF == std::uint32_t(TextureFilter::Anisotropic) ||
                             magF == std::uint32_t(TextureFilter::Anisotropic);
    // The wanted values sit in fixed slots so that one array comparison tells whether the sampler
    // is current. A new parameter needs its own slot here and a matching call below.
    std::array<GLint, 8> want{};
    for (const SamplerRule& rule : kSamplerRules) {
      switch (rule.parameter) {
        case GL_TEXTURE_WRAP_S: want[0] = GLint(AddressMode(s[samp::kAddressU])); break;
        case GL_TEXTURE_WRAP_T: want[1] = GLint(AddressMode(s[samp::kAddressV])); break;
        case GL_TEXTURE_WRAP_R: want[2] = GLint(AddressMode(s[samp::kAddressW])); break;
        case GL_TEXTURE_MIN_FILTER: want[3] = minFilter; break;
        case GL_TEXTURE_MAG_FILTER: want[4] = magF == std::uint32_t(TextureFilter::Point) ? GL_NEAREST : GL_LINEAR; break;
        case GL_TEXTURE_MAX_ANISOTROPY_EXT:
          // The level is held between 1 and the probe's limit: a state of 16 with a limit of 8
          // gives 8, and 0 gives 1. Without an anisotropic filter it is 1, which turns the effect
          // off whatever the state says.
          want[5] = anisotropic ? GLint(std::clamp<std::uint32_t>(s[samp::kMaxAnisotropy], 1, m_caps.maxAnisotropy)) : 1;
          break;
        // The device's largest mip level to use is a level number counted from the most detailed
        // one, so it becomes GL's lower bound on detail: 2 keeps levels 0 and 1 from being
        // sampled.
        case GL_TEXTURE_MIN_LOD: want[6] = GLint(s[samp::kMaxMipLevel]); break;
        // Holds the bits of a float in an integer slot. They are only compared here; AsFloat turns
        // them back into the bias when the parameter is set.
        case GL_TEXTURE_LOD_BIAS: want[7] = GLint(s[samp::kMipMapLodBias]); break;
        default: break;  // the border colour is compared below
      }
    }
    const GLuint sampler = ctx.samplers[unit];
    if (!a.samplerKnown[unit] || a.samplerParams[unit] != want) {
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, want[0]);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, want[1]);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, want[2]);
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, want[3]);
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, want[4]);
      // The anisotropy parameter comes from an extension; without it the call would raise a GL
      // error, so the limit of 1 from Open skips it.
      if (m_caps.maxAnisotropy > 1) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(want[5]));
      glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(want[6]));
      glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(std::uint32_t(want[7])));
      float border[4];
      ColorToFloats(s[samp::kBorderColor], border);
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
      a.samplerParams[unit] = want;
      a.samplerKnown[unit] = true;
    }
  }
}

// Gathers what selects a generated fixed-function program. Values that only feed uniforms, such as
// colours and the alpha reference, stay out, so changing them does not ask for another program.
ProgramKey GlDevice::MakeProgramKey() const {
  ProgramKey key;
  const auto& r = m_state.renderStates;
  // The byte-order flags start true because vertices described by FVF bits always hold packed
  // colours in device order. A declaration may use another type and overwrites them.
  bool pretransformed = false, diffuse = false, specular = false, diffuseBgra = true, specularBgra = true;
  if (m_state.declaration) {
    for (const VertexElement& e : static_cast<MemoryVertexDeclaration*>(m_state.declaration.Get())->Elements()) {
      pretransformed |= e.usage == DeclUsage::PositionT;
      if (e.usage == DeclUsage::Color && e.usageIndex == 0) diffuse = true, diffuseBgra = e.type == DeclType::Color;
      if (e.usage == DeclUsage::Color && e.usageIndex == 1) specular = true, specularBgra = e.type == DeclType::Color;
    }
  } else {
    pretransformed = (m_state.fvf & fvf::kPositionMask) == fvf::kXyzRhw;
    diffuse = m_state.fvf & fvf::kDiffuse;
    specular = m_state.fvf & fvf::kSpecular;
  }
  // The order flag is cleared when the colour is absent, so vertices without the colour do not
  // produce two keys that differ only in an unused flag.
  key.diffuseBgra = diffuse && diffuseBgra;
  key.specularBgra = specular && specularBgra;
  key.pretransformed = pretransformed;
  key.hasDiffuse = diffuse;
  key.hasSpecular = specular;
  // Zero stands for no alpha test. A test that always passes is folded into it, so both cases
  // share one program.
  key.alphaFunc = r[rs::kAlphaTestEnable] && r[rs::kAlphaFunc] != cmp::kAlways ? std::uint8_t(r[rs::kAlphaFunc]) : 0;
  if (r[rs::kFogEnable]) {
    const bool byDepth = r[rs::kFogTableMode] != fogmode::kNone || r[rs::kFogVertexMode] != fogmode::kNone;
    // Mode 1 is chosen when either the table or the vertex fog mode is set, mode 2 when fog is on
    // and both are none.
    key.fogMode = byDepth ? 1 : 2;
    if ((r[rs::kFogTableMode] != fogmode::kNone && r[rs::kFogTableMode] != fogmode::kLinear) ||
        (r[rs::kFogVertexMode] != fogmode::kNone && r[rs::kFogVertexMode] != fogmode::kLinear))
      WarnOnce("exponential fog is drawn as linear fog");
  }
  key.specularAdd = r[rs::kSpecularEnable] ? 1 : 0;
  for (int i = 0; i < kStages; ++i) {
    const auto& s = m_state.stageStates[i];
    // The first disabled stage ends the chain. Later stages keep the default key even if their
    // states are set, and ApplyTextures skips units whose kind is 0.
    if (s[tss::kColorOp] == top::kDisable) break;
    StageKey& k = key.stages[i];
    k.colorOp = std::uint8_t(s[tss::kColorOp]);
    k.colorArg0 = std::uint8_t(s[tss::kColorArg0]);
    k.colorArg1 = std::uint8_t(s[tss::kColorArg1]);
    k.colorArg2 = std::uint8_t(s[tss::kColorArg2]);
    k.alphaOp = std::uint8_t(s[tss::kAlphaOp]);
    k.alphaArg0 = std::uint8_t(s[tss::kAlphaArg0]);
    k.alphaArg1 = std::uint8_t(s[tss::kAlphaArg1]);
    k.alphaArg2 = std::uint8_t(s[tss::kAlphaArg2]);
    k.resultArg = std::uint8_t(s[tss::kResultArg]);
    // The low three bits select one of eight coordinate sets; the high half holds generation flags
    // and is only reported. A value of 0x00020001 uses set 1 and warns.
    k.texCoord = std::uint8_t(s[tss::kTexCoordIndex] & 7);
    if (s[tss::kTexCoordIndex] & 0xFFFF0000u) WarnOnce("generated texture coordinates are not drawn");
    if (s[tss::kTextureTransformFlags]) WarnOnce("texture transforms are kept but not drawn");
    if (k.colorOp == top::kBumpEnvMap || k.colorOp == top::kBumpEnvMapLuminance || k.colorOp == top::kPreModulate)
      WarnOnce("stage operation " + std::to_string(k.colorOp) + " is not drawn");
    if (BaseTexture* t = m_state.textures[i].Get()) k.textureKind = t->GetType() == ResourceType::CubeTexture ? 2 : 1;
  }
  if (r[rs::kLighting] && !pretransformed) WarnOnce("vertex lighting is not drawn; vertices keep their colours");
  return key;
}

// Fetches the program for the key, makes it current and uploads its uniforms if they are out of
// date. A null program means generation failed; PrepareDraw then stops the draw.
bool GlDevice::ApplyProgram(ContextRecord& ctx, const ProgramKey& key) {
  std::string error;
  const GlProgram* p = m_programs.Get(key, &error);
  if (!p) {
    WarnOnce("a generated program failed: " + error);
    return false;
  }
  if (ctx.applied.program != p->name) {
    glUseProgram(p->name);
    ctx.applied.program = p->name;
  }
  // GL keeps uniform values inside each program, so each has its own record of the last upload. If
  // A and B were both filled at generation 7, switching between them uploads nothing; after a
  // change to 8, each is refilled when next used.
  std::uint64_t& generation = m_programGeneration[p->name];
  if (generation == m_uniformGeneration) return true;
  generation = m_uniformGeneration;
  const Matrix& view = m_state.transforms[0];
  const Matrix& projection = m_state.transforms[1];
  const Matrix& world = m_state.transforms[10];
  const Matrix worldView = Multiply(world, view);
  const Matrix wvp = Multiply(worldView, projection);
  // The matrices go up untransposed. Rows laid out for row vectors are read by GL as columns,
  // which gives the transpose that a column-vector multiply in the program needs.
  glUniformMatrix4fv(p->worldViewProj, 1, GL_FALSE, &wvp.m[0][0]);
  glUniformMatrix4fv(p->worldView, 1, GL_FALSE, &worldView.m[0][0]);
  const Viewport& v = m_state.viewport;
  glUniform4f(p->viewport, float(v.x), float(v.y), float(v.width), float(v.height));
  // Clip space is 2 wide, so one pixel is 2 / width and this is half a pixel: 1/640 for a width of
  // 640. It covers the half-pixel difference between the device's pixel centres and GL's. An empty
  // viewport gives 0 and avoids dividing by zero.
  glUniform2f(p->pixelOffset, v.width ? 1.0f / float(v.width) : 0.0f, v.height ? 1.0f / float(v.height) : 0.0f);
  const auto& r = m_state.renderStates;
  float c[4];
  ColorToFloats(r[rs::kTextureFactor], c);
  glUniform4fv(p->textureFactor, 1, c);
  glUniform1f(p->alphaRef, float(r[rs::kAlphaRef] & 0xFF) / 255.0f);
  ColorToFloats(r[rs::kFogColor], c);
  glUniform4fv(p->fogColor, 1, c);
  glUniform2f(p->fogRange, AsFloat(r[rs::kFogStart]), AsFloat(r[rs::kFogEnd]));
  float constants[kStages * 4];
  for (int i = 0; i < kStages; ++i) ColorToFloats(m_state.stageStates[i][tss::kConstant], constants + 4 * i);
  glUniform4fv(p->stageConstant, kStages, constants);
  return true;
}

// Lists the attributes of the current vertex format, from the declaration if one is set and
// otherwise from the FVF bits. Offsets are relative to a vertex; ApplyLayout adds the stream's
// base and stride.
void GlDevice::BuildLayout(std::vector<AttributeBinding>* layout) const {
  layout->clear();
  if (m_state.declaration) {
    std::uint32_t taken = 0;  // locations bound so far, one bit each
    for (const VertexElement& e : static_cast<MemoryVertexDeclaration*>(m_state.declaration.Get())->Elements()) {
      GLuint location;
      const std::uint32_t index = e.usageIndex;
      switch (e.usage) {
        case DeclUsage::Position:
        case DeclUsage::PositionT:
          if (index > 1) continue;
          location = index ? kAttrPosition1 : kAttrPosition;
          break;
        case DeclUsage::Normal:
          if (index > 1) continue;
          location = index ? kAttrNormal1 : kAttrNormal;
          break;
        case DeclUsage::Color: {
          static constexpr GLuint kColours[8] = {kAttrDiffuse, kAttrSpecular, kAttrColor2,     kAttrColor3,
                                                 kAttrColor4,  kAttrColor4 + 1, kAttrColor4 + 2, kAttrColor4 + 3};
          if (index > 7) continue;
          location = kColours[index];
          break;
        }
        // The index wraps at eight, so texture coordinate set 8 lands on the location of set 0 and
        // is kept only if that one is still free.
        case DeclUsage::TexCoord: location = kAttrTexCoord0 + (index & 7); break;
        case DeclUsage::BlendWeight: location = kAttrBlendWeight; break;
        case DeclUsage::BlendIndices: location = kAttrBlendIndices; break;
        case DeclUsage::PSize: location = kAttrPointSize; break;
        default: continue;
      }
      // The first element to claim a location keeps it; a later one that maps to the same place is
      // dropped, so each location appears once in the layout.
      if (taken & (1u << location)) continue;
      taken |= 1u << location;
      DeclTypeInfo t = DeclTypeToGl(e.type);
      if (t.size == 0) continue;
      // Packed colours (and the packed directions and bone indices of the same type) are
      // fetched as plain bytes and put in order by the program: a byte-swapping vertex fetch
      // costs a software driver a copy of the whole buffer per draw.
      if (e.type == DeclType::Color) t.size = 4;
      layout->push_back({location, t.size, t.type, t.normalized, e.stream, e.offset});
    }
    return;
  }
  // An FVF vertex has a fixed field order: position, normal, point size, diffuse, specular,
  // texture coordinates. The offset is a running sum, so these steps cannot be reordered.
  // Position, normal, diffuse and one two-float set lie at 0, 12, 24 and 28.
  const std::uint32_t f = m_state.fvf;
  std::uint32_t offset = 0;
  switch (f & fvf::kPositionMask) {
    case fvf::kXyzRhw:
    case fvf::kXyzw: layout->push_back({kAttrPosition, 4, GL_FLOAT, GL_FALSE, 0, 0}); offset = 16; break;
    default: {
      layout->push_back({kAttrPosition, 3, GL_FLOAT, GL_FALSE, 0, 0});
      const std::uint32_t weights = (f & fvf::kPositionMask) == fvf::kXyz ? 0 : ((f & fvf::kPositionMask) - fvf::kXyz) / 2;
      if (weights) layout->push_back({kAttrBlendWeight, GLint(std::min<std::uint32_t>(weights, 4)), GL_FLOAT, GL_FALSE, 0, 12});
      offset = 12 + 4 * weights;
      break;
    }
  }
  if (f & fvf::kNormal) layout->push_back({kAttrNormal, 3, GL_FLOAT, GL_FALSE, 0, offset}), offset += 12;
  if (f & fvf::kPSize) layout->push_back({kAttrPointSize, 1, GL_FLOAT, GL_FALSE, 0, offset}), offset += 4;
  if (f & fvf::kDiffuse) layout->push_back({kAttrDiffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, offset}), offset += 4;
  if (f & fvf::kSpecular) layout->push_back({kAttrSpecular, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, offset}), offset += 4;
  const std::uint32_t sets = (f & fvf::kTexCountMask) >> fvf::kTexCountShift;
  for (std::uint32_t i = 0; i < sets && i < 8; ++i) {
    // Two bits per set, from bit 16 up, give the size of that set, and the codes are not in
    // counting order: 0 means two floats, 1 three, 2 four and 3 one. Format bits of zero therefore
    // describe the common two-float case.
    static const GLint kFloats[4] = {2, 3, 4, 1};
    const GLint n = kFloats[(f >> (16 + 2 * i)) & 3];
    layout->push_back({kAttrTexCoord0 + i, n, GL_FLOAT, GL_FALSE, 0, offset});
    offset += 4 * std::uint32_t(n);
  }
}

// Points the vertex attributes at either the bound streams or one streamed block. A nonzero
// upBuffer selects the block, and upBase and upStride then replace the stream's own values.
// Returns false if an element needs a stream with no buffer, or any stream but 0 when drawing from
// caller memory.
bool GlDevice::ApplyLayout(ContextRecord& ctx, std::uint32_t upBuffer, std::uint32_t upBase, std::uint32_t upStride) {
  // The layout is respecified only when what it depends on changed since the last draw.
  std::uint64_t key[8] = {};
  key[0] = (std::uint64_t(m_state.fvf) << 1) | (upBuffer ? 1 : 0);
  key[1] = reinterpret_cast<std::uintptr_t>(m_state.declaration.Get());
  // The base is part of the key because attribute pointers contain it: the same caller vertices
  // streamed to a new place need new pointers.
  key[2] = (std::uint64_t(upBase) << 32) | upStride;
  for (std::uint32_t s = 0; s < kMaxStreams && s < 4; ++s) {
    const StreamBinding& b = m_state.streams[s];
    const GLuint name = b.buffer ? static_cast<MemoryVertexBuffer*>(b.buffer.Get())->Buffer().handle : 0;
    key[3 + s] = (std::uint64_t(name) << 40) ^ (std::uint64_t(b.offset) << 16) ^ b.stride;
  }
  if (ctx.applied.layoutKnown && std::memcmp(key, ctx.applied.layoutKey, sizeof key) == 0) return true;
  std::vector<AttributeBinding> layout;
  BuildLayout(&layout);
  bool enabled[kAttrCount] = {};
  for (const AttributeBinding& b : layout) {
    GLuint buffer;
    std::uint32_t base, stride;
    if (upBuffer) {
      if (b.stream != 0) return false;
      buffer = upBuffer;
      base = upBase;
      stride = upStride;
    } else {
      const StreamBinding& s = m_state.streams[b.stream];
      if (!s.buffer) return false;
      buffer = static_cast<MemoryVertexBuffer*>(s.buffer.Get())->Buffer().handle;
      base = s.offset;
      stride = s.stride;
    }
    // glVertexAttribPointer records whichever buffer is bound at that moment, so the bind has to
    // come before it for each attribute. Elements of different streams thus get different buffers.
    BindArrayBuffer(ctx, buffer);
    glVertexAttribPointer(b.location, b.size, b.type, b.normalized, GLsizei(stride),
                          reinterpret_cast<const void*>(std::uintptr_t(base + b.offset)));
    enabled[b.location] = true;
  }
  // Locations outside the new layout are turned off, or an attribute left from the last format
  // could still read from its old buffer.
  for (GLuint i = 0; i < kAttrCount; ++i) {
    if (enabled[i]) glEnableVertexAttribArray(i);
    else glDisableVertexAttribArray(i);
  }
  std::memcpy(ctx.applied.layoutKey, key, sizeof key);
  ctx.applied.layoutKnown = true;
  return true;
}

// Appends data to the context's stream buffer and returns the byte offset where it begins. Offsets
// are rounded up to 16: after a write ending at 20, the next starts at 32. The stream buffer stays
// bound to GL_ARRAY_BUFFER.
std::uint32_t GlDevice::StreamWrite(ContextRecord& ctx, const void* data, std::uint32_t bytes) {
  std::uint32_t at = (ctx.streamOffset + 15u) & ~15u;
  BindArrayBuffer(ctx, ctx.streamBuffer);
  // Data larger than the buffer doubles its size until it fits, so streamSize must not start at 0:
  // 100 KB into 64 KB gives 128 KB.
  if (bytes > ctx.streamSize) {
    while (ctx.streamSize < bytes) ctx.streamSize *= 2;
    glBufferData(GL_ARRAY_BUFFER, ctx.streamSize, nullptr, GL_STREAM_DRAW);
    at = 0;
  } else if (at + bytes > ctx.streamSize) {
    // Passing null gives the buffer a new store while GL keeps the old one for draws still using
    // it. Writing from 0 again then neither waits for those draws nor overwrites their vertices.
    glBufferData(GL_ARRAY_BUFFER, ctx.streamSize, nullptr, GL_STREAM_DRAW);  // a fresh store
    at = 0;
  }
  glBufferSubData(GL_ARRAY_BUFFER, at, bytes, data);
  ctx.streamOffset = at + bytes;
  return at;
}

// Makes room for several writes ahead of time. If the aligned offset plus bytes does not fit, it
// starts a fresh store now, so that StreamWrite does not swap the store between writes that one
// draw needs together.
void GlDevice::StreamReserve(ContextRecord& ctx, std::uint32_t bytes) {
  if (((ctx.streamOffset + 15u) & ~15u) + bytes <= ctx.streamSize) return;
  BindArrayBuffer(ctx, ctx.streamBuffer);
  while (ctx.streamSize < bytes) ctx.streamSize *= 2;
  glBufferData(GL_ARRAY_BUFFER, ctx.streamSize, nullptr, GL_STREAM_DRAW);
  ctx.streamOffset = 0;
}

// Runs the checks and all state work shared by the draws. With upVertices set, the vertices are
// streamed and upBase receives their offset; otherwise the bound streams are used. Any failure
// means the caller must not issue the draw.
Result GlDevice::PrepareDraw(ContextRecord& ctx, const std::uint8_t* upVertices, std::uint32_t upStride,
                             std::uint32_t upBytes, std::uint32_t* upBase) {
  if (m_state.vertexShader || m_state.pixelShader) {
    WarnOnce("shader programs are not supported yet; the draw is refused");
    return kErrNotAvailable;
  }
  if (!m_state.fvf && !m_state.declaration) return kErrInvalidCall;
  // The framebuffer comes first: it can mark depth and stencil dirty, and ApplyRenderStates would
  // miss those groups if it had already run.
  if (!BindDrawFramebuffer(ctx)) return kErrInvalidCall;
  ApplyRenderStates(ctx);
  // An effect program replaces the generated one, and the fixed-function key and texture setup are
  // passed over with it.
  if (m_effectProgram) {
    if (!ApplyEffectProgram(ctx)) return kErrInvalidCall;
  } else {
    const ProgramKey key = MakeProgramKey();
    if (!ApplyProgram(ctx, key)) return kErrDriverInvalidCall;
    ApplyTextures(ctx, key);
  }
  std::uint32_t base = 0;
  // The write has to come before ApplyLayout, since the attribute pointers include the offset it
  // returns.
  if (upVertices) base = StreamWrite(ctx, upVertices, upBytes);
  if (upBase) *upBase = base;
  if (!ApplyLayout(ctx, upVertices ? ctx.streamBuffer : 0, base, upStride)) return kErrInvalidCall;
  return kOk;
}

// ---- draws ---------------------------------------------------------------------------------
Result GlDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (primitiveCount == 0 || !m_state.streams[0].buffer) return kErrInvalidCall;
  const Result r = PrepareDraw(scope.Context(), nullptr, 0, 0, nullptr);
  if (Failed(r)) return r;
  glDrawArrays(PrimitiveMode(type), GLint(startVertex), GLsizei(VertexCountOf(type, primitiveCount)));
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.renderTargets[0].Get()));
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.depthStencil.Get()));
  return kOk;
}

Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                      std::uint32_t startIndex, std::uint32_t primitiveCount) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (primitiveCount == 0 || !m_state.streams[0].buffer || !m_state.indices) return kErrInvalidCall;
  auto* ib = static_cast<MemoryIndexBuffer*>(m_state.indices.Get());
  const std::uint32_t indexBytes = ib->Buffer().Desc().format == Format::Index32 ? 4 : 2;
  const std::uint32_t count = VertexCountOf(type, primitiveCount);
  // The whole index range must lie inside the buffer. The sum is done in 64 bits so that a large
  // start cannot wrap: start 30 and 36 indices of 2 bytes need 132 bytes.
  if ((std::uint64_t(startIndex) + count) * indexBytes > ib->Buffer().Desc().size) return kErrInvalidCall;
  const Result r = PrepareDraw(scope.Context(), nullptr, 0, 0, nullptr);
  if (Failed(r)) return r;
  // The element buffer binding belongs to the vertex array object, and the last draw may have left
  // another there, so it is bound for each indexed draw.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Buffer().handle);
  // With an element buffer bound, the pointer argument is a byte offset: index 30 of 2 bytes
  // begins at 60. GL adds baseVertex to each index after reading it, so the layout stays the same.
  glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(std::uintptr_t(startIndex) * indexBytes), baseVertex);
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.renderTargets[0].Get()));
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.depthStencil.Get()));
  return kOk;
}

Result GlDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                 std::uint32_t stride) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (primitiveCount == 0 || !vertices || stride == 0) return kErrInvalidCall;
  const std::uint32_t count = VertexCountOf(type, primitiveCount);
  std::uint32_t base = 0;
  const Result r = PrepareDraw(scope.Context(), static_cast<const std::uint8_t*>(vertices), stride, count * stride, &base);
  // The draw starts at vertex 0 because ApplyLayout has already put the streamed offset into the
  // attribute pointers; adding base here would count it twice.
  if (Succeeded(r)) glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
  // Drawing from caller memory unsets stream 0, whatever the outcome.
  m_state.streams[0].buffer.Reset();
  // The reset comes after PrepareDraw and the draw, but before the failure return, so a refused
  // draw leaves stream 0 unset as well. The argument checks above return earlier and leave it
  // alone.
  m_state.streams[0].offset = m_state.streams[0].stride = 0;
  if (Failed(r)) return r;
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.renderTargets[0].Get()));
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.depthStencil.Get()));
  return kOk;
}

// Streams vertices and indices into the same buffer and draws from it. Unlike DrawPrimitiveUP it
// also unsets the index buffer afterwards.
Result GlDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t numVertices,
                                        std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, std::uint32_t stride) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  if (primitiveCount == 0 || !vertices || !indices || stride == 0 ||
      (indexFormat != Format::Index16 && indexFormat != Format::Index32))
    return kErrInvalidCall;
  ContextRecord& ctx = scope.Context();
  const std::uint32_t count = VertexCountOf(type, primitiveCount);
  const std::uint32_t indexBytes = indexFormat == Format::Index32 ? 4 : 2;
  // Vertices from 0 to minIndex + numVertices go up; indices address them from the start.
  const std::uint32_t vertexBytes = (minIndex + numVertices) * stride;
  // The reservation must come before PrepareDraw. If the index write had to start a new store, the
  // vertices just written would be gone and the attribute pointers would refer to the wrong data.
  // The extra 32 bytes cover the rounding to 16 before each write, at most 15 bytes a time.
  StreamReserve(ctx, vertexBytes + count * indexBytes + 32);  // both land in one store
  std::uint32_t base = 0;
  Result r = PrepareDraw(ctx, static_cast<const std::uint8_t*>(vertices), stride, vertexBytes, &base);
  if (Succeeded(r)) {
    const std::uint32_t at = StreamWrite(ctx, indices, count * indexBytes);
    // One buffer object serves as both vertex and element source; at tells GL where the indices
    // begin behind the vertices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ctx.streamBuffer);
    glDrawElements(PrimitiveMode(type), GLsizei(count), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(std::uintptr_t(at)));
  }
  m_state.streams[0].buffer.Reset();
  m_state.streams[0].offset = m_state.streams[0].stride = 0;
  m_state.indices.Reset();
  if (Failed(r)) return r;
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.renderTargets[0].Get()));
  MarkDrawnInto(static_cast<MemorySurface*>(m_state.depthStencil.Get()));
  return kOk;
}

}  // namespace vq::d3d9::gl
