/*
 * Owns the Direct3D objects of one post filter and rebuilds them as a set when the view rectangle
 * changes. SetRect leads through SetViewRect to a release and a restore, which leaves the palettes
 * at identity and the depth curve unwritten, so contents set earlier must be written again
 * afterwards. Palettes and curve are edited between a lock and an unlock; unlocking a palette
 * table records whether it is still the identity, and CommitDepthCurve records whether the curve
 * has a non-zero byte. That curve flag, the level, bump support and the distortion speed together
 * decide whether a depth pass is needed.
 */
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DScreenQuads.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterProgramsD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "platform/d3dx9/Effect.h"
#include "platform/d3dx9/EffectCompiler.h"

namespace vq {

namespace {

// The filter constructed last. Destroying it leaves null here rather than an older filter that is
// still alive, and destroying an older one leaves this untouched.
ZPostFilterWintelD3D* s_pCurrent = nullptr;

d3d9::Texture* MakeTexture(ZDirect3DDevice& device, std::uint32_t width, std::uint32_t height, bool target,
                           d3d9::Format format) {
  // Starts as null because the result of CreateTexture is not checked here; users test the pointer
  // instead, as Upload and the lock methods do.
  d3d9::Texture* texture = nullptr;
  device.CreateTexture(width, height, 1, target ? d3d9::usage::kRenderTarget : 0u, format,
                       target ? d3d9::Pool::Default : d3d9::Pool::Managed, &texture);
  return texture;
}

// Copies `bytes` rows of `rowBytes` into level 0 of a managed texture.
void Upload(d3d9::Texture* texture, const std::uint8_t* bytes, std::uint32_t rowBytes, std::uint32_t rows) {
  d3d9::LockedRect locked{};
  if (!texture || d3d9::Failed(texture->LockRect(0, &locked, nullptr, 0)) || !locked.bits) return;
  // Rows are copied one at a time because the locked pitch can be larger than rowBytes.
  for (std::uint32_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::size_t(y) * locked.pitch, bytes + std::size_t(y) * rowBytes,
                rowBytes);
  texture->UnlockRect(0);
}

}  // namespace

ZPostFilterWintelD3D::ZPostFilterWintelD3D(ZDirect3DDevice& device, ZRenderWintelD3D* render, float level,
                                           bool frontEnd)
    : m_pDevice(&device),
      m_pRender(render),
      m_fLevel(level),
      m_bFrontEnd(frontEnd),
      m_pStates(std::make_unique<ZD3DScreenQuads>()) {
  // What the constructor leaves differs from the events' zeroed fields: a neutral trail and grain.
  m_Fields.LevelA1 = 1.0f;    // trail mix
  m_Fields.Colour[2] = 1.0f;  // trail scales
  m_Fields.Colour[3] = 1.0f;
  m_Fields.Values6[0] = 1.0f;  // grain scale
  // This reference keeps the device alive until the destructor, which gives it back only after the
  // objects made from it are released.
  m_pDevice->AddRef();
  s_pCurrent = this;
}

ZPostFilterWintelD3D::~ZPostFilterWintelD3D() {
  ReleaseDeviceObjects();
  if (s_pCurrent == this) s_pCurrent = nullptr;
  m_pDevice->Release();
}

ZPostFilterWintelD3D* ZPostFilterWintelD3D::Current() { return s_pCurrent; }

// RestoreDeviceObjects reads this flag to decide on the 32 x 32 offset texture, so a value that
// changes later adds no texture until the next rebuild.
void ZPostFilterWintelD3D::Init() { m_bBump = D3DState().bumpSupported; }

bool ZPostFilterWintelD3D::Gate() const { return m_fLevel != 0.0f || m_bFrontEnd; }

void ZPostFilterWintelD3D::SetRect(int x, int y, int width, int height) {
  // Negative numbers are raised to 0 before the cast, since -1 would otherwise become 4294967295.
  SetViewRect(std::uint32_t(std::max(x, 0)), std::uint32_t(std::max(y, 0)), std::uint32_t(std::max(width, 0)),
              std::uint32_t(std::max(height, 0)));
}

void ZPostFilterWintelD3D::SetViewRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // An unchanged rectangle costs nothing while the objects exist. After a release m_bObjects is
  // false, so the same rectangle builds them again.
  if (m_lRect[0] == x && m_lRect[1] == y && m_lRect[2] == width && m_lRect[3] == height && m_bObjects) return;
  m_lRect[0] = x;
  m_lRect[1] = y;
  m_lRect[2] = width;
  m_lRect[3] = height;
  ReleaseDeviceObjects();
  RestoreDeviceObjects();
}

void ZPostFilterWintelD3D::SetDistortionSpeed(float value) {
  m_fDistortionSpeed = value;
  UpdateDepthPassFlag();
}

bool ZPostFilterWintelD3D::UpdateDepthPassFlag() {
  // Only level 2 can ask for the depth pass, and then either a non-zero curve or running
  // distortion is enough. With level 2, an all-zero curve and speed 0.5, the answer depends on
  // bump support alone. Whatever changes one of these inputs has to call this again, because the
  // result is stored.
  m_bNeedsDepthPass = m_fLevel == 2.0f && (m_bCurveNonZero || (m_bBump && m_fDistortionSpeed > 0.0f));
  return m_bNeedsDepthPass;
}

void ZPostFilterWintelD3D::RestoreDeviceObjects() {
  // Each early return leaves m_bObjects as it was. Coming from SetViewRect that is false, so a
  // later call with the same rectangle tries again, for example once the device reset is over.
  if (D3DState().resetting) return;
  if (m_pRender && m_pRender->GetDeviceCaps().pixelShaderVersion == 0) return;
  if (m_fLevel == 0.0f && !m_bFrontEnd) return;
  const std::uint32_t w = m_lRect[2], h = m_lRect[3];
  VQ_ASSERT_MSG(w > 0 && h > 0, "a post filter's view rectangle is empty");
  if (m_pRender) {
    const d3d9::PresentParameters& present = m_pRender->GetPresentParameters();
    VQ_ASSERT_MSG(m_lRect[0] + w <= present.backBufferWidth && m_lRect[1] + h <= present.backBufferHeight,
                  "a post filter's view rectangle lies beyond the render size");
  }
  // Needed for callers that come here directly: the assignments below would overwrite live
  // pointers and leak their references.
  ReleaseDeviceObjects();
  ZDirect3DDevice& device = *m_pDevice;
  const d3d9::Format argb = d3d9::Format::A8R8G8B8;
  // 1. The full-size pair and glow target, the half-size pyramid turns, the quarter trail.
  m_pTargetA = MakeTexture(device, w, h, true, argb);
  m_pTargetB = MakeTexture(device, w, h, true, argb);
  m_pGlow = MakeTexture(device, w, h, true, argb);
  // A view one pixel wide would halve to 0, so each side is kept at 1 or more.
  for (d3d9::Texture*& half : m_pHalf) half = MakeTexture(device, std::max(w / 2, 1u), std::max(h / 2, 1u), true, argb);
  m_pTrail = MakeTexture(device, std::max(w / 4, 1u), std::max(h / 4, 1u), true, argb);
  // 2. The grain distribution.
  m_pGrainDistribution = MakeTexture(device, 256, 256, false, d3d9::Format::L8);
  {
    std::vector<std::uint8_t> table(65536);
    postfilter::FillGrainDistribution(table.data());
    Upload(m_pGrainDistribution, table.data(), 256, 256);
  }
  // 3. Ramp, noise, offsets and curve, empty.
  m_pBloomRamp = MakeTexture(device, 256, 1, false, argb);
  m_pGrainNoise = MakeTexture(device, 64, 64, false, d3d9::Format::A8);
  if (m_bBump) m_pDistortionOffsets = MakeTexture(device, 32, 32, false, d3d9::Format::V8U8);
  m_pDepthCurve = MakeTexture(device, 256, 1, false, d3d9::Format::L8);
  // 4. The palettes, identity.
  for (auto& palette : m_pPalettes) {
    palette[0] = MakeTexture(device, 1, 256, false, argb);
    palette[1] = MakeTexture(device, 256, 1, false, argb);
    palette[2] = MakeTexture(device, 1, 256, false, argb);
  }
  // Goes through LockTable and UnlockTable, which also sets the identity flags that the release
  // cleared.
  ResetPalettes();
  // The curve texture is new and nothing has been written to it, so a flag kept from the old one
  // would ask for a depth pass without a curve. The flag must be cleared before
  // UpdateDepthPassFlag reads it.
  m_bCurveNonZero = false;
  UpdateDepthPassFlag();
  // 5. The glow surface; offsets and blur brightness back to zero.
  if (m_pGlow) m_pGlow->GetSurfaceLevel(0, &m_pGlowSurface);
  std::fill(std::begin(m_Fields.Values5), std::end(m_Fields.Values5), 0.0f);
  m_cBlurBrightness = 0;
  // 6. The programs and the quad's vertex layout.
  const d3d9::VertexElement elements[] = {
      {0, 0, d3d9::DeclType::Float3, d3d9::kDeclMethodDefault, d3d9::DeclUsage::Position, 0},
      {0, 12, d3d9::DeclType::Color, d3d9::kDeclMethodDefault, d3d9::DeclUsage::Color, 0},
      {0, 16, d3d9::DeclType::Float2, d3d9::kDeclMethodDefault, d3d9::DeclUsage::TexCoord, 0},
      {0, 24, d3d9::DeclType::Float2, d3d9::kDeclMethodDefault, d3d9::DeclUsage::TexCoord, 1},
      {0, 32, d3d9::DeclType::Float2, d3d9::kDeclMethodDefault, d3d9::DeclUsage::TexCoord, 2},
      {0, 40, d3d9::DeclType::Float2, d3d9::kDeclMethodDefault, d3d9::DeclUsage::TexCoord, 3},
      d3d9::kDeclEnd};
  device.CreateVertexDeclaration(elements, &m_pDeclaration);
  std::vector<std::uint8_t> bytes;
  std::string error;
  // Compiling and creating share one error string, so the log below covers either failure. The
  // textures stay in that case and m_bObjects still becomes true, so callers cannot take it as
  // proof that m_pEffect exists.
  if (d3dx9::CompileEffectToBinary("post filter", postfilter::ProgramsEffectText(), {}, nullptr, &bytes, &error))
    m_pEffect = d3dx9::Effect::Create(device.GetDevice(), bytes.data(), bytes.size(), &error);
  if (m_pEffect) {
    m_pEffect->SetStateManager(&device);
    for (int i = 0; i < int(Program::Count); ++i)
      m_Techniques[i] = m_pEffect->GetTechniqueByName(postfilter::ProgramTechniques()[i]);
    const char* names[4] = {"tTex0", "tTex1", "tTex2", "tTex3"};
    for (int i = 0; i < 4; ++i) m_Params[i] = m_pEffect->GetParameterByName(names[i]);
    m_BumpParam = m_pEffect->GetParameterByName("v4Bump");
  } else {
    Log("post filter: the programs are not made: %s\n", error.c_str());
  }
  // The ramp and offset textures were just remade empty, so the parameters remembered for the old
  // contents no longer describe them.
  m_fCachedStrength = -1.0f;
  m_fCachedBloomFloor = -12345678.0f;
  m_fCachedBloomRange = -12345678.0f;
  m_iGrainColumns = m_iGrainRows = 0;
  m_bObjects = true;
}

void ZPostFilterWintelD3D::ReleaseDeviceObjects() {
  ReleaseD3DObject(m_pGlowSurface);
  for (d3d9::Texture** t : {&m_pTargetA, &m_pTargetB, &m_pGlow, &m_pTrail, &m_pGrainDistribution, &m_pBloomRamp,
                            &m_pGrainNoise, &m_pDistortionOffsets, &m_pDepthCurve})
    ReleaseD3DObject(*t);
  for (d3d9::Texture*& half : m_pHalf) ReleaseD3DObject(half);
  for (auto& palette : m_pPalettes)
    for (d3d9::Texture*& table : palette) ReleaseD3DObject(table);
  for (int p = 0; p < kPalettes; ++p)
    for (int t = 0; t < 3; ++t) {
      // The flags and pointers describe textures that are gone; a kept pointer would make
      // UnlockTable read memory of a released texture.
      m_bIdentityTable[p][t] = false;
      m_pLockedTable[p][t] = nullptr;
    }
  ReleaseD3DObject(m_pDeclaration);
  m_pEffect.reset();
  m_pSource = m_pDest = nullptr;
  m_GrainVertices.clear();
  m_GrainIndices.clear();
  m_iGrainColumns = m_iGrainRows = 0;
  m_bObjects = false;
}

void ZPostFilterWintelD3D::ResetPalettes() {
  for (int p = 0; p < kPalettes; ++p) {
    for (int c = 0; c < 3; ++c) {
      std::uint32_t* table = LockTable(p, c);
      if (!table) continue;
      // Table 0 holds red in bits 16 to 23, table 1 green in bits 8 to 15 and table 2 blue in bits
      // 0 to 7. Level 200 gives 0x00C80000, 0x0000C800 and 0x000000C8, so adding the three lookups
      // returns the source colour. Alpha stays 0 because the palette programs read only rgb.
      for (std::uint32_t j = 0; j < 256; ++j) table[j] = j << (16 - 8 * c);
      UnlockTable(p, c);
    }
  }
}

std::uint32_t* ZPostFilterWintelD3D::LockTable(int palette, int table) {
  VQ_ASSERT_MSG(palette >= 0 && palette < kPalettes && table >= 0 && table < 3, "no such post-filter palette");
  d3d9::Texture* texture = m_pPalettes[palette][table];
  d3d9::LockedRect locked{};
  if (!texture || d3d9::Failed(texture->LockRect(0, &locked, nullptr, 0)) || !locked.bits) return nullptr;
  // The one-texel-wide tables give 256 words only when their rows are packed.
  if (table != 1 && locked.pitch != 4) {
    // The lock has already succeeded here, so it must be undone before null is returned; callers
    // skip UnlockTable on null.
    texture->UnlockRect(0);
    Log("post filter: a palette table's rows are not packed; it is not written\n");
    return nullptr;
  }
  m_pLockedTable[palette][table] = static_cast<std::uint32_t*>(locked.bits);
  return m_pLockedTable[palette][table];
}

bool ZPostFilterWintelD3D::UnlockTable(int palette, int table) {
  VQ_ASSERT_MSG(palette >= 0 && palette < kPalettes && table >= 0 && table < 3, "no such post-filter palette");
  // The words are compared before UnlockRect, after which the pointer is no longer valid. Without
  // a preceding LockTable there is no pointer, and the identity flag keeps its value.
  if (const std::uint32_t* words = m_pLockedTable[palette][table]) {
    bool identity = true;
    for (std::uint32_t j = 0; j < 256 && identity; ++j) identity = words[j] == j << (16 - 8 * table);
    m_bIdentityTable[palette][table] = identity;
    m_pLockedTable[palette][table] = nullptr;
  }
  d3d9::Texture* texture = m_pPalettes[palette][table];
  return texture && d3d9::Succeeded(texture->UnlockRect(0));
}

bool ZPostFilterWintelD3D::IsPaletteIdentity(int palette) const {
  VQ_ASSERT_MSG(palette >= 0 && palette < kPalettes, "no such post-filter palette");
  const bool(&tables)[3] = m_bIdentityTable[palette];
  return tables[0] && tables[1] && tables[2];
}

// Every non-null result must be paired with UnlockDepthCurve; the curve is 256 bytes in a single
// row, so pitch does not matter.
std::uint8_t* ZPostFilterWintelD3D::LockDepthCurve() {
  d3d9::LockedRect locked{};
  if (!m_pDepthCurve || d3d9::Failed(m_pDepthCurve->LockRect(0, &locked, nullptr, 0))) return nullptr;
  return static_cast<std::uint8_t*>(locked.bits);
}

bool ZPostFilterWintelD3D::UnlockDepthCurve() { return m_pDepthCurve && d3d9::Succeeded(m_pDepthCurve->UnlockRect(0)); }

void ZPostFilterWintelD3D::CommitDepthCurve() {
  // Call this after the writer has unlocked the curve, because it takes its own lock to read the
  // bytes back. One non-zero byte among the 256 sets the flag; if the lock fails, the earlier flag
  // stands.
  if (const std::uint8_t* curve = LockDepthCurve()) {
    m_bCurveNonZero = std::any_of(curve, curve + 256, [](std::uint8_t b) { return b != 0; });
    UnlockDepthCurve();
  }
  UpdateDepthPassFlag();
}

}  // namespace vq
