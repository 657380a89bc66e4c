/*
 * Keeps the process-wide shadow tables behind the device wrapper's state filter: builds them at
 * compile time from two lists of defaults, and forces those defaults onto the device when a scene
 * begins or on request. A state is tracked when its table entry has a name, and only the lists
 * give names, so they also decide which render and sampler states the filter accepts. The tables
 * are static and therefore shared by every wrapper object, while the device pointer and reference
 * count belong to each one.
 */
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"

#include "common/basic/ZAssert.h"

namespace vq {

namespace {

namespace rs = d3d9::rs;
namespace samp = d3d9::samp;

// One row of a default list: the position in the table, the name that marks the entry as tracked,
// and the value to force.
struct NamedDefault {
  std::uint32_t index;
  const char* name;
  std::uint32_t value;
};

// A render state missing from this list is refused by SetRenderState, so a newly needed state has
// to be added here with its default.
constexpr NamedDefault kRenderDefaults[] = {
    {rs::kAlphaBlendEnable, "D3DRS_ALPHABLENDENABLE", 0},
    {rs::kSrcBlend, "D3DRS_SRCBLEND", d3d9::blend::kOne},
    {rs::kDestBlend, "D3DRS_DESTBLEND", d3d9::blend::kZero},
    {rs::kBlendOp, "D3DRS_BLENDOP", d3d9::blendop::kAdd},
    {rs::kAlphaTestEnable, "D3DRS_ALPHATESTENABLE", 0},
    {rs::kAlphaFunc, "D3DRS_ALPHAFUNC", d3d9::cmp::kAlways},
    {rs::kAlphaRef, "D3DRS_ALPHAREF", 0},
    {rs::kCullMode, "D3DRS_CULLMODE", d3d9::cull::kCw},
    {rs::kFillMode, "D3DRS_FILLMODE", d3d9::fill::kSolid},
    {rs::kZEnable, "D3DRS_ZENABLE", 1},
    {rs::kZWriteEnable, "D3DRS_ZWRITEENABLE", 1},
    {rs::kZFunc, "D3DRS_ZFUNC", d3d9::cmp::kLessEqual},
    {rs::kDepthBias, "D3DRS_DEPTHBIAS", 0},
    {rs::kColorWriteEnable, "D3DRS_COLORWRITEENABLE", 15},
    {rs::kLighting, "D3DRS_LIGHTING", 0},
    {rs::kFogEnable, "D3DRS_FOGENABLE", 0},
    {rs::kFogColor, "D3DRS_FOGCOLOR", 0},
    {rs::kFogStart, "D3DRS_FOGSTART", 0},
    // The integer one, not the bit pattern of 1.0.
    {rs::kFogEnd, "D3DRS_FOGEND", 1},
    {rs::kFogVertexMode, "D3DRS_FOGVERTEXMODE", 0},
    {rs::kFogTableMode, "D3DRS_FOGTABLEMODE", 0},
    {rs::kStencilEnable, "D3DRS_STENCILENABLE", 0},
    {rs::kStencilMask, "D3DRS_STENCILMASK", 0xFFFFFFFFu},
    {rs::kStencilWriteMask, "D3DRS_STENCILWRITEMASK", 0xFFFFFFFFu},
    {rs::kStencilRef, "D3DRS_STENCILREF", 1},
    {rs::kStencilFunc, "D3DRS_STENCILFUNC", d3d9::cmp::kAlways},
    {rs::kStencilPass, "D3DRS_STENCILPASS", d3d9::stencilop::kReplace},
    {rs::kStencilFail, "D3DRS_STENCILFAIL", d3d9::stencilop::kReplace},
    {rs::kStencilZFail, "D3DRS_STENCILZFAIL", d3d9::stencilop::kReplace},
    {rs::kScissorTestEnable, "D3DRS_SCISSORTESTENABLE", 0},
    {rs::kTextureFactor, "D3DRS_TEXTUREFACTOR", 0},
    {rs::kSpecularEnable, "D3DRS_SPECULARENABLE", 0},
};

// These ten rows are repeated for each of the eight samplers, giving 80 tracked entries out of
// 104.
constexpr NamedDefault kSamplerDefaults[] = {
    {samp::kAddressU, "D3DSAMP_ADDRESSU", 1},      {samp::kAddressV, "D3DSAMP_ADDRESSV", 1},
    {samp::kAddressW, "D3DSAMP_ADDRESSW", 1},      {samp::kBorderColor, "D3DSAMP_BORDERCOLOR", 0},
    {samp::kMagFilter, "D3DSAMP_MAGFILTER", 2},    {samp::kMinFilter, "D3DSAMP_MINFILTER", 2},
    {samp::kMipFilter, "D3DSAMP_MIPFILTER", 2},    {samp::kMipMapLodBias, "D3DSAMP_MIPMAPLODBIAS", 0},
    {samp::kMaxMipLevel, "D3DSAMP_MAXMIPLEVEL", 0}, {samp::kMaxAnisotropy, "D3DSAMP_MAXANISOTROPY", 1},
};

using Tables = ZDirect3DDevice::Tables;

// Every listed state lies in its table and is listed once.
template <std::size_t N>
constexpr bool ListedOnceWithin(const NamedDefault (&list)[N], std::uint32_t limit) {
  // Each row is compared with the earlier ones only, which finds every duplicate pair. A duplicate
  // would let the later default silently replace the earlier one in MakeTables.
  for (std::size_t i = 0; i < N; ++i) {
    if (list[i].index >= limit) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (list[j].index == list[i].index) return false;
  }
  return true;
}
static_assert(ListedOnceWithin(kRenderDefaults, ZDirect3DDevice::kRenderStates));
static_assert(ListedOnceWithin(kSamplerDefaults, ZDirect3DDevice::kSamplerStates));

// Sets the held value as well as the default, but tells the device nothing; table and device agree
// only once ForceDefaults has run.
constexpr void Fill(ZD3DStateEntry& entry, const NamedDefault& d) {
  entry.name = d.name;
  entry.defaultValue = d.value;
  entry.current = d.value;
}

// Sampler entries lie one sampler after another, 13 to each: sampler 2, type 5 is entry 2 * 13 + 5
// = 31. Entries that no row names keep a null name and stay untracked.
constexpr Tables MakeTables() {
  Tables t{};
  for (const NamedDefault& d : kRenderDefaults) Fill(t.render[d.index], d);
  for (int s = 0; s < ZDirect3DDevice::kSamplers; ++s)
    for (const NamedDefault& d : kSamplerDefaults) Fill(t.samplers[s * ZDirect3DDevice::kSamplerStates + d.index], d);
  for (ZDirect3DDevice::StageRecord& stage : t.stages)
    for (std::uint32_t& value : stage.states) value = ZDirect3DDevice::kUnsetStageState;
  return t;
}

}  // namespace

// Made at compile time: the inline filter reads it without a first-use check.
constinit ZDirect3DDevice::Tables ZDirect3DDevice::s_Tables = MakeTables();

// fetch_sub returns the count before the subtraction, hence the extra - 1. The result is kept in a
// local because no member may be read after the delete. Counting starts at 0, so an owner must
// call AddRef before its Release, or the count wraps round and nothing is deleted.
std::uint32_t ZDirect3DDevice::Release() {
  const std::uint32_t left = m_Refs.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// Where execution continues past the assertion, the caller gets an ordinary Direct3D error code.
d3d9::Result ZDirect3DDevice::Refuse(const char* what) {
  VQ_ASSERT_MSG(false, what);
  return d3d9::kErrInvalidCall;
}

d3d9::Result ZDirect3DDevice::BeginSceneAndReset() {
  const d3d9::Result result = m_pDevice->BeginScene();
  // When the scene cannot begin, the statistics and the held states stay as they were.
  if (d3d9::Failed(result)) return result;
  Tables& t = s_Tables;
  // Only the two statistics are cleared; the held value is dealt with by ForceDefaults below.
  for (ZD3DStateEntry& entry : t.render) entry.setRequests = entry.changes = 0;
  for (std::uint32_t& counter : t.counters) counter = 0;
  for (ZD3DStateEntry& entry : t.samplers) entry.setRequests = entry.changes = 0;
  ForceDefaults();
  return d3d9::kOk;
}

void ZDirect3DDevice::ApplyDefaultStates() { ForceDefaults(); }

// Writes to the device directly, not through the filter: the filter would drop each default the
// table already holds, even where the device has come to differ, as after a reset.
void ZDirect3DDevice::ForceDefaults() {
  Tables& t = s_Tables;
  for (std::uint32_t state = 0; state < kRenderStates; ++state) {
    ZD3DStateEntry& entry = t.render[state];
    // An entry without a name has no default to force, so the device keeps whatever value it has
    // there.
    if (!entry.name) continue;
    entry.current = entry.defaultValue;
    m_pDevice->SetRenderState(state, entry.defaultValue);
  }
  for (StageRecord& stage : t.stages) {
    stage.texture = nullptr;
    // Stage states have no defaults to force. The marker is put in place of the held value, so the
    // next ordinary request for a state differs from it and reaches the device.
    for (std::uint32_t& value : stage.states) value = kUnsetStageState;
  }
  for (std::uint32_t sampler = 0; sampler < kSamplers; ++sampler)
    for (std::uint32_t type = 0; type < kSamplerStates; ++type) {
      ZD3DStateEntry& entry = t.samplers[sampler * kSamplerStates + type];
      if (!entry.name) continue;
      entry.current = entry.defaultValue;
      m_pDevice->SetSamplerState(sampler, type, entry.defaultValue);
    }
}

// These accessors check no range, unlike the filter; the caller must keep each index inside its
// table.
const ZD3DStateEntry& ZDirect3DDevice::RenderState(std::uint32_t state) { return s_Tables.render[state]; }
const ZD3DStateEntry& ZDirect3DDevice::SamplerState(std::uint32_t sampler, std::uint32_t type) {
  return s_Tables.samplers[sampler * kSamplerStates + type];
}
// Returns kUnsetStageState when nothing was requested since the last time the defaults were
// forced.
std::uint32_t ZDirect3DDevice::StageState(std::uint32_t stage, std::uint32_t type) { return s_Tables.stages[stage].states[type]; }
d3d9::BaseTexture* ZDirect3DDevice::StageTexture(std::uint32_t stage) { return s_Tables.stages[stage].texture; }
// Points at the four live counters, not a copy, so the numbers go on changing and return to zero
// with the next scene.
const std::uint32_t* ZDirect3DDevice::StageCounters() { return s_Tables.counters; }

}  // namespace vq
