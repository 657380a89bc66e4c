/*
 * Makes, fills and frees the Direct3D objects that the whole back-end shares, held by one
 * process-wide instance. CreateSharedResources only makes the instance and reads its settings; the
 * device objects come with Create and go with Release, and m_bCreated makes a repeated call to
 * either return at once. Create writes the lookup textures texel by texel on the CPU, while shadow
 * maps and environment cubes are made as render targets and left unfilled. Around a device reset
 * the order is Release, reset, Create, because Direct3D 9 refuses to reset while default-pool
 * objects exist.
 */
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"

#include <cstdlib>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DLookupTextures.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DObjects.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

ZD3DSharedResources* s_pInstance = nullptr;

// Fills every level of a texture from its texel formula at that level's size.
template <class Texel>
void FillLevels(d3d9::Texture* texture, Texel texel) {
  // MakeTexture hands back null when creation fails, so a missing texture is skipped here rather
  // than checked by each caller.
  if (!texture) return;
  for (std::uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    d3d9::SurfaceDesc desc{};
    d3d9::LockedRect locked{};
    // A level that cannot be described or locked stays unfilled, and the remaining levels are
    // still written.
    if (d3d9::Failed(texture->GetLevelDesc(level, &desc)) || d3d9::Failed(texture->LockRect(level, &locked, nullptr, 0)))
      continue;
    auto* bytes = static_cast<std::uint8_t*>(locked.bits);
    for (int j = 0; j < int(desc.height); ++j) {
      // The pitch is in bytes and may exceed width * 4, so each row start is computed from the
      // byte pointer and only then viewed as 32-bit texels.
      auto* row = reinterpret_cast<std::uint32_t*>(bytes + std::ptrdiff_t(j) * locked.pitch);
      for (int i = 0; i < int(desc.width); ++i) row[i] = texel(i, j, int(desc.width), int(desc.height));
    }
    texture->UnlockRect(level);
  }
}

// The cube version of FillLevels: faces are square, so the formula gets a single edge length, and
// each face of each level is locked on its own.
void FillCube(d3d9::CubeTexture* cube) {
  if (!cube) return;
  for (std::uint32_t level = 0; level < cube->GetLevelCount(); ++level) {
    d3d9::SurfaceDesc desc{};
    if (d3d9::Failed(cube->GetLevelDesc(level, &desc))) continue;
    for (int face = 0; face < 6; ++face) {
      d3d9::LockedRect locked{};
      // Only this face is skipped on a failed lock; the other faces of the level are still filled.
      if (d3d9::Failed(cube->LockRect(d3d9::CubeFace(face), level, &locked, nullptr, 0))) continue;
      auto* bytes = static_cast<std::uint8_t*>(locked.bits);
      for (int j = 0; j < int(desc.height); ++j) {
        auto* row = reinterpret_cast<std::uint32_t*>(bytes + std::ptrdiff_t(j) * locked.pitch);
        for (int i = 0; i < int(desc.width); ++i) row[i] = lookup::NormalisationTexel(face, i, j, int(desc.width));
      }
      cube->UnlockRect(d3d9::CubeFace(face), level);
    }
  }
}

// Zero levels asks for the full mip chain, so 128 x 128 gives eight levels down to 1 x 1. The
// creation result is not reported; the pointer starts null so that a failure can be recognised by
// it.
d3d9::Texture* MakeTexture(ZDirect3DDevice& device, std::uint32_t width, std::uint32_t height) {
  d3d9::Texture* texture = nullptr;
  device.CreateTexture(width, height, 0, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed, &texture);
  return texture;
}

}  // namespace

ZD3DSharedResources* ZD3DSharedResources::Get() { return s_pInstance; }

ZD3DSharedResources* ZD3DSharedResources::CreateSharedResources() {
  VQ_ASSERT_MSG(!s_pInstance, "the shared device resources exist already");
  s_pInstance = new ZD3DSharedResources();
  return s_pInstance;
}

void ZD3DSharedResources::DestroySharedResources() {
  VQ_ASSERT_MSG(s_pInstance, "no shared device resources to destroy");
  // Release runs while the instance is still published through Get; the destructor's own Release
  // then finds nothing to do.
  s_pInstance->Release();
  delete s_pInstance;
  s_pInstance = nullptr;
}

// The effect resource receives `this` before the settings below are read and before later members
// such as m_bCreated and m_Textures are initialised, so its constructor must not depend on them.
ZD3DSharedResources::ZD3DSharedResources() : m_pEffects(std::make_unique<ZRenderMaterialResourceD3DFX>(this)) {
  const char* text = nullptr;
  // The presence of the variable is what counts here; its value is not looked at.
  if (g_pSys && g_pSys->GetVariable("DisableDropShadowBlur")) m_bDropShadowBlur = false;
  if (g_pSys && g_pSys->GetVariable("ShadowResolution", &text) && text) {
    // A resolution the device cannot make is its own failure; a negative one is none at all.
    const long value = std::strtol(text, nullptr, 10);
    // Text without a leading number parses as 0 and leaves the default of 256, as do negative
    // values and those above 8192; "1024" is taken as it is.
    if (value > 0 && value <= 8192) m_lShadowResolution = std::uint32_t(value);
  }
  if (g_pSys && g_pSys->GetVariable("RenderUsePartialPrecisionShader")) m_bPartialPrecision = true;
}

ZD3DSharedResources::~ZD3DSharedResources() {
  Release();
  m_Draw.Shutdown();
}

void ZD3DSharedResources::Create(ZDirect3DDevice& device) {
  if (m_bCreated) return;
  // Set before anything is made, so that Release still cleans up when some of the creations below
  // fail.
  m_bCreated = true;
  m_pEffects->SetDevice(&device);
  using namespace d3d9::usage;
  std::uint32_t staticVertexUsage, staticIndexUsage, dynamicVertexUsage, dynamicIndexUsage;
  if (m_bSoftwareVertexProcessing) {
    staticVertexUsage = staticIndexUsage = kWriteOnly | kSoftwareProcessing;
    dynamicVertexUsage = dynamicIndexUsage = kDynamic | kSoftwareProcessing | kWriteOnly;
  } else {
    staticVertexUsage = kWriteOnly;
    staticIndexUsage = kWriteOnly | kDoNotClip;
    dynamicVertexUsage = kDynamic | kWriteOnly;
    dynamicIndexUsage = kDynamic | kDoNotClip | kWriteOnly;
  }
  const std::uint32_t staticVertexBytes =
      g_pSys && g_pSys->GetVariable("ExpandVertexBuffers") ? kExpandedStaticVertexBytes : kStaticVertexBytes;
  // Managed buffers are restored by Direct3D after a reset. The dynamic buffers below stay in the
  // default pool in both cases, since Direct3D 9 does not allow dynamic usage in the managed pool.
  const d3d9::Pool staticPool = m_bMultiGpu ? d3d9::Pool::Managed : d3d9::Pool::Default;
  m_pStaticVertices = std::make_unique<ZD3DStaticBuffer>(device, ZD3DStaticBuffer::Kind::Vertex, staticVertexBytes,
                                                         staticVertexUsage, staticPool);
  m_pStaticIndices = std::make_unique<ZD3DStaticBuffer>(device, ZD3DStaticBuffer::Kind::Index16, kStaticIndexBytes,
                                                        staticIndexUsage, staticPool);
  m_pDynamicVertices = std::make_unique<ZD3DDynamicBuffer>(device, ZD3DDynamicBuffer::Kind::Vertex,
                                                           kDynamicVertexBytes, dynamicVertexUsage, d3d9::Pool::Default);
  m_pDynamicIndices16 = std::make_unique<ZD3DDynamicBuffer>(
      device, ZD3DDynamicBuffer::Kind::Index16, kDynamicIndex16Bytes, dynamicIndexUsage, d3d9::Pool::Default);
  m_pDynamicIndices32 = std::make_unique<ZD3DDynamicBuffer>(
      device, ZD3DDynamicBuffer::Kind::Index32, kDynamicIndex32Bytes, dynamicIndexUsage, d3d9::Pool::Default);
  // The static vertex buffer is new after each Create, so the touch is requested again every time.
  m_bFirstTouch = true;
  // Made once and kept, so ranges already handed out keep their offsets in the buffers made after
  // a reset. The index allocator counts 16-bit indices, not bytes: 0x400000 bytes are 0x200000
  // units.
  if (!m_pStaticVertexAllocator) {
    m_pStaticVertexAllocator = std::make_unique<ZStaticBufferAllocator>(staticVertexBytes);
    m_pStaticIndexAllocator = std::make_unique<ZStaticBufferAllocator>(kStaticIndexUnits);
  }
  m_Quads.CreateQuadBuffers(device);

  const d3d9::VertexElement position[] = {
      {0, 0, d3d9::DeclType::Float3, d3d9::kDeclMethodDefault, d3d9::DeclUsage::Position, 0}, d3d9::kDeclEnd};
  device.CreateVertexDeclaration(position, &m_pDeclaration);

  // The white texture: one texel.
  if (d3d9::Succeeded(device.CreateTexture(1, 1, 1, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed, &m_Textures.white)))
    FillLevels(m_Textures.white, [](int, int, int, int) { return 0xFFFFFFFFu; });

  // With an edge of 128 and the full chain there are eight levels, each computed at its own size
  // instead of being filtered down from the one above.
  device.CreateCubeTexture(128, 0, 0, d3d9::Format::A8R8G8B8, d3d9::Pool::Managed, &m_Textures.normalisationCube);
  FillCube(m_Textures.normalisationCube);
  m_Textures.scatterLookup = MakeTexture(device, 128, 128);
  FillLevels(m_Textures.scatterLookup, lookup::ScatterTexel);
  m_Textures.phaseLookup = MakeTexture(device, 128, 128);
  // The value depends on the row alone, so every texel of a row is equal; the refraction table
  // below varies by column instead.
  FillLevels(m_Textures.phaseLookup, [](int, int j, int, int h) { return lookup::PhaseTexel(j, h); });
  m_Textures.refractionLookup = MakeTexture(device, 128, 128);
  FillLevels(m_Textures.refractionLookup, [](int i, int, int w, int) { return lookup::RefractionTexel(i, w); });
  const float inner[2] = {0.25f, 0.75f};
  for (int k = 0; k < 2; ++k) {
    const float e = inner[k];
    m_Textures.radialAttenuation[k] = MakeTexture(device, 32, 32);
    FillLevels(m_Textures.radialAttenuation[k],
               [e](int i, int j, int w, int h) { return lookup::RadialAttenuationTexel(i, j, w, h, e); });
    m_Textures.boxAttenuation[k] = MakeTexture(device, 32, 32);
    FillLevels(m_Textures.boxAttenuation[k],
               [e](int i, int j, int w, int h) { return lookup::BoxAttenuationTexel(i, j, w, h, e); });
  }

  if (!g_pSys || g_pSys->m_iShadowDetail != 0) {
    const std::uint32_t r = m_lShadowResolution;
    // Larger maps are fewer: the default 256 gives four, 512 gives two, and 1024 or more gives
    // one. Release walks the same count.
    m_iShadowMapCount = r >= 1024 ? 1 : r >= 512 ? 2 : 4;
    for (int i = 0; i < m_iShadowMapCount; ++i)
      device.CreateTexture(r, r, 1, kRenderTarget, m_ShadowMapFormat, d3d9::Pool::Default, &m_Textures.shadowMaps[i]);
    // One depth surface serves all the shadow maps, which works because they share its size;
    // Direct3D 9 needs depth at least as large as the target.
    device.CreateDepthStencilSurface(r, r, d3d9::Format::D16, d3d9::MultiSampleType::None, 0, true, &m_pShadowDepth);
  }
  if (m_bDropShadowBlur) {
    // The size is set first so that it is known when the blur makes its device objects.
    m_Blur.SetSize(m_lShadowResolution, m_lShadowResolution);
    m_Blur.RestoreDeviceObjects(device);
  }

  for (int channel = 0; channel < kEnvironmentCubes; ++channel) {
    // A reference to the member slot, so that the creation call stores the cube directly in the
    // array.
    d3d9::CubeTexture*& cube = m_pEnvironmentCubes[channel];
    if (d3d9::Failed(device.CreateCubeTexture(64, 1, kRenderTarget, d3d9::Format::A8R8G8B8, d3d9::Pool::Default, &cube)))
      continue;
    // Each call takes a reference of its own, up to 24 over the four cubes, and Release has to
    // give back every one.
    for (int face = 0; face < 6; ++face) cube->GetCubeMapSurface(d3d9::CubeFace(face), 0, &m_pEnvironmentFaces[channel][face]);
  }
  // Sized to the 64-texel cube edge, so one depth surface can be used with any face of any
  // channel.
  device.CreateDepthStencilSurface(64, 64, d3d9::Format::D24S8, d3d9::MultiSampleType::None, 0, true,
                                   &m_pEnvironmentDepth);
}

void ZD3DSharedResources::Release() {
  if (!m_bCreated) return;
  m_bCreated = false;
  m_pEffects->ReleaseAll();
  m_pStaticVertices.reset();
  m_pStaticIndices.reset();
  m_pDynamicVertices.reset();
  m_pDynamicIndices16.reset();
  m_pDynamicIndices32.reset();
  m_Quads.ReleaseQuadBuffers();
  m_Blur.ReleaseDeviceObjects();
  // Both pointers are borrowed, so they are cleared without a release; otherwise they could still
  // name textures that go away here.
  m_pBlurSource = nullptr;
  m_pBlurResult = nullptr;
  // The pointer is cleared only when this release drops the last reference.
  if (m_pDeclaration && m_pDeclaration->Release() == 0) m_pDeclaration = nullptr;
  ReleaseD3DObject(m_Textures.white);
  ReleaseD3DObject(m_Textures.normalisationCube);
  ReleaseD3DObject(m_Textures.scatterLookup);
  ReleaseD3DObject(m_Textures.phaseLookup);
  ReleaseD3DObject(m_Textures.refractionLookup);
  for (int k = 0; k < 2; ++k) {
    ReleaseD3DObject(m_Textures.radialAttenuation[k]);
    ReleaseD3DObject(m_Textures.boxAttenuation[k]);
  }
  for (int i = 0; i < m_iShadowMapCount; ++i) ReleaseD3DObject(m_Textures.shadowMaps[i]);
  ReleaseD3DObject(m_pShadowDepth);
  for (int channel = 0; channel < kEnvironmentCubes; ++channel) {
    if (!m_pEnvironmentCubes[channel]) continue;
    // The faces go as well as the cube: a surface still held keeps its default-pool cube alive,
    // and the device reset would then fail.
    for (d3d9::Surface*& face : m_pEnvironmentFaces[channel]) ReleaseD3DObject(face);
    ReleaseD3DObject(m_pEnvironmentCubes[channel]);
  }
  ReleaseD3DObject(m_pEnvironmentDepth);
}

}  // namespace vq
