// ZMaterialDrawContext: the record a pass draws with. The command interpreter fills it (view,
// lights, shadow matrices, projections), the render entries and materials write the object
// being drawn (current object, object transform, part index, bone palette and bone lights)
// and the render-state binder the depth scale; the engine-constant binders read it and write
// the engine's shader constants (ZEngineConstants.h). One context per renderer, main thread.
//
// Pointers borrow; none is owned. 64-bit: the light is a prim reference (resolved through the
// prim control), never a pointer squeezed into a word, and the bone lights' "no record, write
// the marker bytes" case is a flag of its own, not an address.
//
// Matrices (d3d9::Matrix) are row-major and transform row vectors; ZMatPos fields are the
// engine's rotation (rows forward, up, right) and position.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZMat.h"
#include "platform/d3d9/D3d9Types.h"

namespace vq {

class IView;
class ZPrimControlWintel;
class ZRenderEntry;
class ZRenderObjectInstance;
class ZRenderWintelD3D;

// The projector a render entry's light link gives: what the texture-projection constants read.
struct ZProjectorLink {
  d3d9::Matrix projection;        // written as stored
  float colour[3] = {1, 1, 1};    // 0..1 per channel
  ZVec3 position;                 // world space
  std::uint32_t textureWord = 0;  // low 16 bits the texture id; bit 31 wrap U, bit 30 wrap V, bit 29 additive
  float weight = 0.0f;            // the link's weight, 0..1
};

// What the constants read of the scene around the object being drawn: the render entry's
// tween time and light links, and the owner geom's control word. The render entries answer
// through this; without a reader the constants that need it write nothing.
class ZMaterialObjectReader {
 public:
  virtual ~ZMaterialObjectReader() = default;
  // The entry's tween time (its animation position, in the tween units of the mesh prim).
  virtual float GetTweenTime(const ZRenderEntry& entry) const = 0;
  // The projector of the entry's light link `index`; false when the entry has no such link.
  virtual bool GetProjector(const ZRenderEntry& entry, std::uint32_t index, ZProjectorLink& out) const = 0;
  // The control word of the geom that owns an object instance (0 without a geom).
  virtual std::uint16_t GetOwnerControlWord(std::uint32_t owner) const = 0;
};

class ZMaterialDrawContext {
 public:
  static constexpr std::uint32_t kBoneLightFloats = 28;  // the light output record

  // --- written by the command interpreter and the passes
  IView* m_pView = nullptr;
  ZRenderWintelD3D* m_pRenderer = nullptr;
  // --- written per object by DrawObjects
  ZRenderObjectInstance* m_pCurrentObject = nullptr;
  // --- the current light
  float m_vLightFirst[3] = {};
  float m_vLightSecond[3] = {};  // x, y: the light's bounds along its axis (v4LightBoundsObject)
  PrimRef m_lLight = 0;          // the light prim being drawn, 0 none
  // --- transforms (world to the named space; the object transform is the part's world transform)
  ZMatPos m_ObjectTransform = Identity();
  ZMatPos m_ViewTransform = Identity();
  ZMatPos m_LightA = Identity();
  ZMatPos m_LightB = Identity();
  ZMatPos m_Shadow = Identity();
  ZMatPos m_ShadowColour = Identity();
  std::uint32_t m_lShadowColour = 0;        // ARGB
  std::uint32_t m_lShadowChannel = 0;       // index of the shadow-map texture
  float m_vCameraPlane[4] = {};             // normal, distance
  std::uint32_t m_lShadowSamplingMode = 0;  // 0..5
  std::uint8_t m_bLightEnable = 0;
  // --- skinning, written by the render entry that prepares the part
  const float* m_pBonePalette = nullptr;   // null: the identity palette
  std::uint32_t m_lBonePaletteFloats = 0;  // floats readable at m_pBonePalette
  const float* m_pBoneLights = nullptr;    // a light output record of 28 floats, or null
  bool m_bBoneLightsMarker = false;        // no record: write 28 floats of bytes 0x01
  std::uint32_t m_lPartIndex = 0;
  float m_fBoneShadowMultiplier = 1.0f;
  std::uint32_t m_lProjectorIndex = 0;  // light link of the current object's entry, 0..3
  float m_fDepthScale = 1.0f;           // written by the render-state binder
  // --- projections
  d3d9::Matrix m_Projection = IdentityMatrix();
  d3d9::Matrix m_LightAProjection = IdentityMatrix();
  d3d9::Matrix m_LightBProjection = IdentityMatrix();
  d3d9::Matrix m_ShadowProjection = IdentityMatrix();

  // --- what the constants reach through (borrowed; set with the renderer)
  ZPrimControlWintel* m_pPrims = nullptr;             // resolves the object's prim and the light
  const ZMaterialObjectReader* m_pObjects = nullptr;  // entries and owner geoms; null: none

  // --- frame statistics the batched draws add to (the frame resets them)
  std::uint32_t m_lDrawCalls = 0;
  std::uint32_t m_lPrimitives = 0;
  std::uint32_t m_lBatchedInstances = 0;

  // --- the bone palette and bone lights last written (reset at part 0, see ZEngineConstants)
  bool m_bPaletteWritten = false;
  const float* m_pLastBonePalette = nullptr;
  bool m_bBoneLightsWritten = false;
  const float* m_pLastBoneLights = nullptr;
  bool m_bLastBoneLightsMarker = false;

  static ZMatPos Identity() {
    ZMatPos t;
    ZMat3::SetIdentity(t.rot);
    t.pos = ZVec3{0, 0, 0};
    return t;
  }
  static d3d9::Matrix IdentityMatrix() {
    d3d9::Matrix m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
  }
};

}  // namespace vq
