/*
 * Registers the sprite material and draws its quads through shared dynamic buffers. The class
 * makes a sub-class by sub type, the sub-class makes a render object for a prim, and the object
 * makes the instance whose Draw does the work. BeginLayer must come before Draw, because it sets
 * the vertex declaration that the streamed vertices rely on. Each Draw gathers its inputs with
 * DrawSetup, fills the binder's state, applies the binder, and sends quads in batches. Snow and
 * rain share one routine that applies the binder again for each volume.
 */
#include "engine/drawing/_wintel/renderd3d/sprites/ZRenderMaterialClassSpritesD3D.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialBindersD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"
#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

namespace material_sprites_d3d {

using namespace spritevertex;
using d3d9::DeclType;
using d3d9::DeclUsage;

ZRenderMaterialClassD3D* CreateSprites(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassSpritesD3D(record);
}

// The record is defined before the registrar that takes it, because statics in one source file are
// constructed in order of definition.
ZMaterialClassRegistration s_SpritesRecord{ZRenderMaterialClassSpritesD3D::kRegisteredName, &CreateSprites};
ZMaterialClassRegistrar s_SpritesRegistrar(s_SpritesRecord);

// Every element is on stream 0 with usage index 0, so a usage can appear only once in a
// declaration.
constexpr d3d9::VertexElement E(std::uint16_t offset, DeclType type, DeclUsage usage) {
  return d3d9::VertexElement{0, offset, type, d3d9::kDeclMethodDefault, usage, 0};
}

// Position 12 bytes, packed colour 4, texture coordinates 8: the elements end at byte 24. The
// offsets must agree with what the vertex writers store.
constexpr d3d9::VertexElement kPlainElements[] = {E(0, DeclType::Float3, DeclUsage::Position),
                                                  E(12, DeclType::Color, DeclUsage::Color),
                                                  E(16, DeclType::Float2, DeclUsage::TexCoord), d3d9::kDeclEnd};
// 12 + 4 + 12 bytes, so the elements end at byte 28.
constexpr d3d9::VertexElement kSnowElements[] = {E(0, DeclType::Float3, DeclUsage::Position),
                                                 E(12, DeclType::Float1, DeclUsage::BlendWeight),
                                                 E(16, DeclType::Float3, DeclUsage::BlendIndices), d3d9::kDeclEnd};
// Same as snow except that the blend weight is four floats wide, which moves the last element to
// byte 28 and the end to byte 40.
constexpr d3d9::VertexElement kRainElements[] = {E(0, DeclType::Float3, DeclUsage::Position),
                                                 E(12, DeclType::Float4, DeclUsage::BlendWeight),
                                                 E(28, DeclType::Float3, DeclUsage::BlendIndices), d3d9::kDeclEnd};


// What every sprite draw needs: the device, the shared buffers, the sprite prim, the entry's
// block and the sprite binder of the current layer. False when any is missing: nothing is
// drawn then.
struct DrawSetup {
  ZDirect3DDevice* device = nullptr;
  ZD3DSharedResources* shared = nullptr;
  ZTextureManagerD3D* textures = nullptr;
  const ZRenderEntrySprite* entry = nullptr;
  // May still be null after Read returns true, as may `textures`; the drawing code tests both
  // before use.
  const primsprite::ZSpriteBlock* block = nullptr;
  ZRenderMaterialBinderSpriteD3DFX* binder = nullptr;
  std::uint16_t textureId = 0;
  std::uint32_t kind = 0;
  std::uint32_t flags = 0;
  ZRenderMaterialSubClassSpritesD3D* subClass = nullptr;

  // Collects the pointers by walking from the instance to its render object, sub-class and class,
  // then reads the prim's fields. The fields set before a false return are not a usable set, so
  // callers must stop on false.
  bool Read(const ZRenderObjectInstance& instance) {
    const auto& object = static_cast<const ZRenderObjectSpritesD3D&>(*instance.GetObject());
    subClass = &object.GetOwner();
    const ZRenderMaterialClassSpritesD3D& owner = subClass->GetSpritesClass();
    device = owner.GetDevice();
    shared = owner.GetShared();
    textures = owner.GetTextures();
    const ZRenderEntry* base = instance.GetEntry();
    // The cast below is unchecked at run time, so it depends on the entry really being of the
    // sprite kind.
    VQ_ASSERT_MSG(!base || base->GetKind() == kRenderEntrySprite, "a sprite drawn from an entry that is no sprite");
    entry = static_cast<const ZRenderEntrySprite*>(base);
    const std::uint8_t* prim = ResolvePrimRef(object.GetPrim());
    // This test has to stay ahead of the loads from `prim`. The two dynamic buffers are tested
    // here because the draw routines dereference them without another check.
    if (!device || !shared || !entry || !prim || !shared->DynamicVertices() || !shared->DynamicIndices16()) return false;
    textureId = LoadLE16(prim + primdata::sprite::kTextureId);
    kind = LoadLE32(prim + primdata::sprite::kKind);
    flags = LoadLE32(prim + primdata::sprite::kFlags);
    block = entry->GetSpriteBlock();
    ZRenderMaterialInstance* material = object.GetMaterial();
    // The binder is looked up by the sub-class's current layer, so the same instance can use a
    // different binder in each layer.
    ZRenderBinderListPair* pair = material ? material->GetBinderPair(subClass->GetCurrentLayer()) : nullptr;
    if (pair && !pair->material.IsEmpty())
      binder = dynamic_cast<ZRenderMaterialBinderSpriteD3DFX*>(pair->material.Get(0));
    // The cast gives null when the first binder is of another type, and that counts as missing
    // too.
    return binder != nullptr;
  }

  d3d9::BaseTexture* Texture(std::uint32_t id) const {
    const ZTextureRecord* record = textures ? textures->GetTexture(id, 0) : nullptr;
    return record ? record->texture : nullptr;
  }
};

// The record of an animated texture's current frame (25 frames a second over the first c - 1
// of its c frames), or the record itself when it has no frame table. A table of fewer than two
// frames shows the record itself: the frame index would be a remainder by zero or less.
const ZTextureRecord* AnimatedFrame(ZTextureManagerD3D& textures, const ZTextureRecord* record, std::int32_t ticks) {
  if (!record || !record->frameTable) return record;
  const std::uint32_t count = record->frameTable[0];
  if (count < 2) return record;
  // The factor is 25 / 1024, so 1024 ticks make one second. With count 5 and 1100 ticks the
  // product is 26.86, the remainder by 4 is 2.86, and the frame is 2, read from frameTable[3].
  const double frame = std::trunc(std::fmod(double(ticks) * 0.0244140625, double(count - 1)));
  // fmod keeps the sign of its first operand, so negative ticks give a frame of 0 or less; these
  // show the first frame instead of wrapping to a huge unsigned index.
  const std::uint32_t index = frame > 0.0 ? std::uint32_t(frame) : 0u;
  // Word 0 of the table is the count, so the frame ids start at word 1.
  const ZTextureRecord* replacement = textures.GetTexture(record->frameTable[1 + index], 0);
  return replacement ? replacement : record;
}

// The binder's 32 floats: matrix B's rows, then matrix A's, each with a fourth value 0.
void SetVolumeMatrices(ZSpriteStateD3DFX& state, const ZSpriteWeatherVolume& volume) {
  // Row r starts at float 4r of its matrix; a[2][1], for example, goes to 16 + 8 + 1 = 25.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      state.boxPositions[r * 4 + c] = c < 3 ? volume.b[r][c] : 0.0f;
      state.boxPositions[16 + r * 4 + c] = c < 3 ? volume.a[r][c] : 0.0f;
    }
}

// Uploads each batch of particles once and then draws it for each volume. Volumes with the full
// mask share one index list; each other volume gets its own list, holding just the particles its
// mask selects.
void DrawWeather(const ZRenderObjectInstance& instance, ZMaterialDrawContext& context, std::uint32_t kind) {
  DrawSetup s;
  if (!s.Read(instance)) return;
  ZSpriteStateD3DFX& state = s.binder->State();
  state.flags = s.flags;
  state.diffuseOverride = s.Texture(s.textureId);
  // For snow and rain the entry's block pointer refers to a weather block, which has a different
  // layout from the plain block, so this routine must only be reached from those two kinds.
  const auto* block = reinterpret_cast<const ZSpriteWeatherBlock*>(s.block);
  if (!block || block->header.count == 0 || !block->header.records) return;
  // `stride` is the size of a vertex sent to the device, while `recordSize` is the size of a
  // particle record in memory; the two are not interchangeable.
  const std::uint32_t stride = kind == kKindRain ? kRainStride : kSnowStride;
  const std::size_t recordSize = kind == kKindRain ? sizeof(ZRainDropRecord) : sizeof(ZSnowFlakeRecord);
  const auto* records = static_cast<const std::uint8_t*>(block->header.records);
  state.boxFar = block->boxFar;
  state.boxColour = block->boxColour;
  const std::uint32_t volumes = std::min(block->volumeCount, ZSpriteWeatherBlock::kMaxVolumes);
  ZD3DDynamicBuffer& vertexBuffer = *s.shared->DynamicVertices();
  ZD3DDynamicBuffer& indexBuffer = *s.shared->DynamicIndices16();
  // The cap keeps the conversion to int from turning a huge count negative.
  const int total = int(std::min<std::uint32_t>(block->header.count, 0x7FFFFFFFu));
  // Flakes go in batches: one lock of every flake of a large block would pass the dynamic
  // vertex buffer and the 16-bit index range.
  for (int first = 0; first < total; first += kMaxBatchQuads) {
    // The last batch takes the remainder: 5,000 flakes in batches of 2,048 go as 2,048, 2,048 and
    // 904.
    const int n = std::min(kMaxBatchQuads, total - first);
    std::uint32_t firstVertex = 0;
    auto* vertices = static_cast<std::uint8_t*>(vertexBuffer.LockVertices(std::uint32_t(4 * n), stride, firstVertex));
    // A failed lock ends the whole draw; batches already sent stay drawn.
    if (!vertices) return;
    // The writer gets a pointer already advanced to the batch's first record, whereas
    // WriteWeatherIndices below takes the whole array together with `first`.
    WriteWeatherVertices(vertices, kind, records + std::size_t(first) * recordSize, n);
    vertexBuffer.Unlock();
    // The stream starts at this batch's first vertex, given in bytes. Indices can therefore count
    // from 0 in each batch, and the draw calls pass a base vertex of 0.
    s.device->SetStreamSource(0, static_cast<d3d9::VertexBuffer*>(vertexBuffer.GetBuffer()), firstVertex * stride,
                              stride);
    std::uint32_t fullFirst = 0;
    auto* full = static_cast<std::uint16_t*>(indexBuffer.LockIndices16(std::uint32_t(6 * n), fullFirst));
    if (!full) return;
    WriteWeatherIndices(full, kind, records, first, n, kFullVolumeMask);
    indexBuffer.Unlock();
    // This binding also serves the second volume loop, whose lists come from the same index buffer
    // and differ only in their first index.
    s.device->SetIndices(static_cast<d3d9::IndexBuffer*>(indexBuffer.GetBuffer()));
    for (std::uint32_t v = 0; v < volumes; ++v) {
      const ZSpriteWeatherVolume* volume = block->volumes[v];
      if (!volume || (volume->mask & kFullVolumeMask) != kFullVolumeMask) continue;
      // The matrices are part of the binder's state, so they must be set before Apply, and Apply
      // must be repeated for each volume.
      SetVolumeMatrices(state, *volume);
      s.binder->Apply(context);
      s.device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, std::uint32_t(4 * n), fullFirst,
                                     std::uint32_t(2 * n));
    }
    for (std::uint32_t v = 0; v < volumes; ++v) {
      const ZSpriteWeatherVolume* volume = block->volumes[v];
      if (!volume || (volume->mask & kFullVolumeMask) == kFullVolumeMask) continue;
      SetVolumeMatrices(state, *volume);
      s.binder->Apply(context);
      std::uint32_t listFirst = 0;
      // Room is locked for all n quads because the number selected is known only after the list is
      // written.
      auto* list = static_cast<std::uint16_t*>(indexBuffer.LockIndices16(std::uint32_t(6 * n), listFirst));
      if (!list) return;
      const int selected = WriteWeatherIndices(list, kind, records, first, n, volume->mask);
      indexBuffer.Unlock();
      // A volume whose mask selects no particle of this batch issues no draw call.
      if (selected > 0)
        s.device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, std::uint32_t(4 * n), listFirst,
                                       std::uint32_t(2 * selected));
    }
  }
}

// Draws `quads` quads of four vertices from the vertex at which stream 0 was set, as the
// triangles (0, 1, 3) and (1, 2, 3) of each, through the 16-bit dynamic index buffer; 0 draws
// nothing. At most a batch of quads a call.
void DrawQuadList(ZDirect3DDevice& device, ZD3DSharedResources& shared, std::uint32_t quads) {
  ZD3DDynamicBuffer* indices = shared.DynamicIndices16();
  if (quads == 0 || !indices) return;
  // This calls the function of the outer namespace, which takes the index buffer itself. Quads
  // beyond one batch are not drawn, so callers must split larger counts first.
  vq::DrawQuadList(device, *indices, std::min<std::uint32_t>(quads, std::uint32_t(kMaxBatchQuads)));
}

}  // namespace material_sprites_d3d

using namespace material_sprites_d3d;

// Touching the record gives other code a symbol to call in this object file. A linker may leave
// out a library member that nothing refers to, and the static registrar would go with it.
void LinkSpritesMaterialClass() { (void)s_SpritesRecord.name; }

// --- class

ZRenderMaterialClassSpritesD3D::ZRenderMaterialClassSpritesD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassSpritesD3D(registration, D3DState().device, ZD3DSharedResources::Get(),
                                     D3DState().textures) {}

// Stores the pointers as given, nulls included, and takes no reference; the code that uses them
// tests them.
ZRenderMaterialClassSpritesD3D::ZRenderMaterialClassSpritesD3D(const ZMaterialClassRegistration& registration,
                                                               ZDirect3DDevice* device, ZD3DSharedResources* shared,
                                                               ZTextureManagerD3D* textures)
    : ZRenderMaterialClassD3D(registration), m_pDevice(device), m_pShared(shared), m_pTextures(textures) {}

ZRenderMaterialSubClassD3D* ZRenderMaterialClassSpritesD3D::CreateSubClass(const char* name, std::uint16_t objectType,
                                                                           std::uint16_t subType,
                                                                           std::uint32_t value) {
  if (objectType != ZRenderMaterialRecord::kObjectSprites) return nullptr;
  // The four plain kinds share a sub-class because they share a vertex layout. Their differences
  // are settled in Draw, from the kind stored in the prim.
  switch (subType) {
    case kKindQuad:
    case kKind2D:
    case kKind3D:
    case kKindParticle: return new ZRenderMaterialSubClassSpritesArrayD3D(name, this, subType, value);
    case kKindSnow: return new ZRenderMaterialSubClassSpritesArraySnowD3D(name, this, value);
    case kKindRain: return new ZRenderMaterialSubClassSpritesArrayRainD3D(name, this, value);
    default: return nullptr;
  }
}

// --- sub-classes

ZRenderMaterialSubClassSpritesD3D::ZRenderMaterialSubClassSpritesD3D(const char* name,
                                                                     ZRenderMaterialClassSpritesD3D* owner,
                                                                     std::uint16_t subType, std::uint32_t value,
                                                                     std::uint32_t stride)
    : ZRenderMaterialSubClassD3D(name, owner, ZRenderMaterialRecord::kObjectSprites, subType, 0, value) {
  // With no device, or when creation fails, the declaration stays null, which the destructor
  // allows for.
  if (ZDirect3DDevice* device = owner->GetDevice())
    if (device->CreateVertexDeclaration(DeclarationElements(stride), &m_pDeclaration) != d3d9::kOk) m_pDeclaration = nullptr;
}

// Any stride other than the snow and rain ones gets the plain elements, so a new vertex layout
// needs its own test here.
const d3d9::VertexElement* ZRenderMaterialSubClassSpritesD3D::DeclarationElements(std::uint32_t stride) {
  if (stride == kSnowStride) return kSnowElements;
  if (stride == kRainStride) return kRainElements;
  return kPlainElements;
}

ZRenderMaterialSubClassSpritesD3D::~ZRenderMaterialSubClassSpritesD3D() {
  // Gives back the reference obtained from CreateVertexDeclaration.
  if (m_pDeclaration) m_pDeclaration->Release();
}

ZRenderMaterialClassSpritesD3D& ZRenderMaterialSubClassSpritesD3D::GetSpritesClass() const {
  // The cast holds because the constructor accepts only a sprites class as owner.
  return *static_cast<ZRenderMaterialClassSpritesD3D*>(GetClass());
}

int ZRenderMaterialSubClassSpritesD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  ZDirect3DDevice* device = GetSpritesClass().GetDevice();
  // A layer without passes leaves the device's current declaration untouched.
  if (passes && device) device->SetVertexDeclaration(m_pDeclaration);
  return passes;
}

ZRenderObject* ZRenderMaterialSubClassSpritesD3D::CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) {
  switch (GetSubType()) {
    case kKindSnow: return new ZRenderObjectSpritesArraySnowD3D(*this, &instance, prim);
    case kKindRain: return new ZRenderObjectSpritesArrayRainD3D(*this, &instance, prim);
    default: return new ZRenderObjectSpritesArrayD3D(*this, &instance, prim);
  }
}

ZRenderMaterialSubClassSpritesArrayD3D::ZRenderMaterialSubClassSpritesArrayD3D(const char* name,
                                                                               ZRenderMaterialClassSpritesD3D* owner,
                                                                               std::uint16_t subType,
                                                                               std::uint32_t value)
    : ZRenderMaterialSubClassSpritesD3D(name, owner, subType, value, kPlainStride) {}

// Sub type and stride are fixed together here and for rain below: the first selects the render
// object, the second the declaration, and they must describe the same kind.
ZRenderMaterialSubClassSpritesArraySnowD3D::ZRenderMaterialSubClassSpritesArraySnowD3D(
    const char* name, ZRenderMaterialClassSpritesD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassSpritesD3D(name, owner, kKindSnow, value, kSnowStride) {}

ZRenderMaterialSubClassSpritesArrayRainD3D::ZRenderMaterialSubClassSpritesArrayRainD3D(
    const char* name, ZRenderMaterialClassSpritesD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassSpritesD3D(name, owner, kKindRain, value, kRainStride) {}

// --- render objects

ZRenderObjectInstance* ZRenderObjectSpritesArrayD3D::CreateInstance(std::uint32_t owner) {
  // The instance type chosen here decides which Draw runs; the snow and rain versions below both
  // lead to DrawWeather.
  return new ZRenderObjectInstanceSpritesArrayD3D(*this, owner);
}
ZRenderObjectInstance* ZRenderObjectSpritesArraySnowD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceSpritesArraySnowD3D(*this, owner);
}
ZRenderObjectInstance* ZRenderObjectSpritesArrayRainD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceSpritesArrayRainD3D(*this, owner);
}

// --- instances

void ZRenderObjectInstanceSpritesArrayD3D::Draw(ZMaterialDrawContext& context) {
  DrawSetup s;
  if (!s.Read(*this)) return;
  // Read once, so the texture frame and the particles of every batch use the same time.
  const std::int32_t ticks = EffectBinderEngineTicks();
  ZSpriteStateD3DFX& state = s.binder->State();
  state.flags = s.flags;
  // A non-zero view key makes the sprite show that view's colour texture, with the sprite's own
  // texture as the mask. If the view is not found or its surface is of another type, the override
  // is null.
  if (const std::uint8_t viewKey = s.entry->GetSpriteViewKey()) {
    IView* view = s.shared->Draw().FindView(viewKey);
    auto* surface = view ? dynamic_cast<ZDrawSurfaceD3D*>(view->GetDrawSurface()) : nullptr;
    state.diffuseOverride = surface ? surface->GetColourTexture() : nullptr;
    state.maskOverride = s.Texture(s.textureId);
  } else {
    const ZTextureRecord* record = s.textures ? s.textures->GetTexture(s.textureId, 0) : nullptr;
    if (s.textures) record = AnimatedFrame(*s.textures, record, ticks);
    // Without a view, one texture, animated if it has a frame table, serves as both diffuse and
    // mask.
    state.diffuseOverride = state.maskOverride = record ? record->texture : nullptr;
  }
  // Applied once before the batches, since nothing in the state changes between them. It also runs
  // when the block turns out to be empty.
  s.binder->Apply(context);
  if (!s.block || s.block->count == 0 || !s.block->records) return;

  const ZMatPos toView = ObjectToView(context.m_ObjectTransform, context.m_ViewTransform);
  ZD3DDynamicBuffer& buffer = *s.shared->DynamicVertices();
  const int total = int(std::min<std::uint32_t>(s.block->count, 0x7FFFFFFFu));
  for (int first = 0; first < total; first += kMaxBatchQuads) {
    const int n = std::min(kMaxBatchQuads, total - first);
    std::uint32_t firstVertex = 0;
    auto* out = static_cast<std::uint8_t*>(buffer.LockVertices(std::uint32_t(4 * n), kPlainStride, firstVertex));
    if (!out) return;
    // Particles need their whole block and the time, while the other kinds need only the record
    // array. Both writers return the number of quads to draw, which is used below instead of n.
    const int quads = s.kind == kKindParticle
                          ? WriteParticles(out, *reinterpret_cast<const ZSpriteParticleBlock*>(s.block), first, n,
                                           toView, ticks)
                          : WritePlainSprites(out, s.kind, s.block->records, first, n, toView);
    // The buffer is unlocked before the device draws from it.
    buffer.Unlock();
    s.device->SetStreamSource(0, static_cast<d3d9::VertexBuffer*>(buffer.GetBuffer()), firstVertex * kPlainStride,
                              kPlainStride);
    DrawQuadList(*s.device, *s.shared, std::uint32_t(quads));
  }
}

void ZRenderObjectInstanceSpritesArraySnowD3D::Draw(ZMaterialDrawContext& context) {
  DrawWeather(*this, context, kKindSnow);
}

void ZRenderObjectInstanceSpritesArrayRainD3D::Draw(ZMaterialDrawContext& context) {
  DrawWeather(*this, context, kKindRain);
}

}  // namespace vq
