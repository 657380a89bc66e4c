// The Sprites material, registered as "Sprites": the class that draws sprite prims, batches of
// camera-facing quads that scene objects rewrite every frame (markers, flares, particles) and
// the weather volumes of falling snow and rain.
//
// It takes only sprite descriptions ("OTYP" "Sprites") and gives one sub-class per record kind:
//   sub types 1 Array, 5 ArrayUV, 6 ArrayRaw, 7 ArrayParticle -> ZRenderMaterialSubClassSpritesArrayD3D
//   sub type 3 ArrayBox (snow)                               -> ZRenderMaterialSubClassSpritesArraySnowD3D
//   sub type 4 ArrayBoxScale (rain)                          -> ZRenderMaterialSubClassSpritesArrayRainD3D
// any other gets none. Each sub-class owns its vertex declaration (ZSpriteVertices.h) and sets
// it when a layer with passes begins.
//
// The instances draw the block their sprite entry holds: plain records are built in view space
// on the processor and streamed through the dynamic vertex buffer in batches of at most 2,048
// quads, one draw call each; snow and rain upload their flakes and draw them once per weather
// volume, in batches of the same size so that no batch passes the dynamic buffers or the 16-bit
// index range. The first binder of the current layer's material binders is the sprite binder.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderObjectD3D.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

namespace d3d9 {
class VertexDeclaration;
}
class ZDirect3DDevice;
class ZD3DSharedResources;
class ZRenderMaterialBinderSpriteD3DFX;
class ZTextureManagerD3D;
struct ZMaterialClassRegistration;

class ZRenderMaterialClassSpritesD3D final : public ZRenderMaterialClassD3D {
 public:
  static constexpr const char* kRegisteredName = "Sprites";

  // On the renderer's device, shared resources and texture manager (any may be absent).
  explicit ZRenderMaterialClassSpritesD3D(const ZMaterialClassRegistration& registration);
  ZRenderMaterialClassSpritesD3D(const ZMaterialClassRegistration& registration, ZDirect3DDevice* device,
                                 ZD3DSharedResources* shared, ZTextureManagerD3D* textures);

  // Null for an object type other than sprites (2) or a sub type of no record kind.
  ZRenderMaterialSubClassD3D* CreateSubClass(const char* name, std::uint16_t objectType, std::uint16_t subType,
                                             std::uint32_t value) override;

  ZDirect3DDevice* GetDevice() const { return m_pDevice; }
  ZD3DSharedResources* GetShared() const { return m_pShared; }
  ZTextureManagerD3D* GetTextures() const { return m_pTextures; }

 private:
  ZDirect3DDevice* m_pDevice;
  ZD3DSharedResources* m_pShared;
  ZTextureManagerD3D* m_pTextures;
};

// The three sub-classes differ in their declaration and in the render objects they make.
class ZRenderMaterialSubClassSpritesD3D : public ZRenderMaterialSubClassD3D {
 public:
  ~ZRenderMaterialSubClassSpritesD3D() override;
  // The framework's pass count; when non-zero the declaration is set.
  int BeginLayer(int index, std::uint32_t argument) override;
  ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) override;

  ZRenderMaterialClassSpritesD3D& GetSpritesClass() const;
  d3d9::VertexDeclaration* GetDeclaration() const { return m_pDeclaration; }
  // The declaration of the sub-class whose vertices are `stride` bytes (plain, snow, rain).
  static const d3d9::VertexElement* DeclarationElements(std::uint32_t stride);

 protected:
  ZRenderMaterialSubClassSpritesD3D(const char* name, ZRenderMaterialClassSpritesD3D* owner, std::uint16_t subType,
                                    std::uint32_t value, std::uint32_t stride);

 private:
  d3d9::VertexDeclaration* m_pDeclaration = nullptr;  // owned; null without a device
};

class ZRenderMaterialSubClassSpritesArrayD3D final : public ZRenderMaterialSubClassSpritesD3D {
 public:
  ZRenderMaterialSubClassSpritesArrayD3D(const char* name, ZRenderMaterialClassSpritesD3D* owner,
                                         std::uint16_t subType, std::uint32_t value);
};

class ZRenderMaterialSubClassSpritesArraySnowD3D final : public ZRenderMaterialSubClassSpritesD3D {
 public:
  ZRenderMaterialSubClassSpritesArraySnowD3D(const char* name, ZRenderMaterialClassSpritesD3D* owner,
                                             std::uint32_t value);
};

class ZRenderMaterialSubClassSpritesArrayRainD3D final : public ZRenderMaterialSubClassSpritesD3D {
 public:
  ZRenderMaterialSubClassSpritesArrayRainD3D(const char* name, ZRenderMaterialClassSpritesD3D* owner,
                                             std::uint32_t value);
};

// One render object per sprite prim; it holds no state of its own.
class ZRenderObjectSpritesD3D : public ZRenderObjectD3D {
 public:
  ZRenderObjectSpritesD3D(ZRenderMaterialSubClassSpritesD3D& owner, ZRenderMaterialInstance* material, PrimRef prim)
      : ZRenderObjectD3D(material, prim), m_Owner(owner) {}
  ZRenderMaterialSubClassSpritesD3D& GetOwner() const { return m_Owner; }

 private:
  ZRenderMaterialSubClassSpritesD3D& m_Owner;
};

class ZRenderObjectSpritesArrayD3D final : public ZRenderObjectSpritesD3D {
 public:
  using ZRenderObjectSpritesD3D::ZRenderObjectSpritesD3D;
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

class ZRenderObjectSpritesArraySnowD3D final : public ZRenderObjectSpritesD3D {
 public:
  using ZRenderObjectSpritesD3D::ZRenderObjectSpritesD3D;
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

class ZRenderObjectSpritesArrayRainD3D final : public ZRenderObjectSpritesD3D {
 public:
  using ZRenderObjectSpritesD3D::ZRenderObjectSpritesD3D;
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

// Plain sprites and particles: the entry's block in view space, 2,048 quads a draw.
class ZRenderObjectInstanceSpritesArrayD3D final : public ZRenderObjectInstanceD3D {
 public:
  using ZRenderObjectInstanceD3D::ZRenderObjectInstanceD3D;
  void Draw(ZMaterialDrawContext& context) override;
};

// Snow and rain: the flakes once, drawn once per weather volume.
class ZRenderObjectInstanceSpritesArraySnowD3D final : public ZRenderObjectInstanceD3D {
 public:
  using ZRenderObjectInstanceD3D::ZRenderObjectInstanceD3D;
  void Draw(ZMaterialDrawContext& context) override;
};

class ZRenderObjectInstanceSpritesArrayRainD3D final : public ZRenderObjectInstanceD3D {
 public:
  using ZRenderObjectInstanceD3D::ZRenderObjectInstanceD3D;
  void Draw(ZMaterialDrawContext& context) override;
};

// Keeps the class's registration linked into the program (see LinkBuiltInMaterialClasses).
void LinkSpritesMaterialClass();

}  // namespace vq
