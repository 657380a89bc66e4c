/*
 * Turns a numeric constant id into a value computed from the draw context and hands it to a
 * target, which for an effect sets one parameter by handle. Apply is a single switch: it composes
 * matrices from the context's transforms itself and leaves most light, bone, prim and texture
 * values to the helpers above it. When its source is absent, a case either writes a neutral value
 * or writes nothing, and then the parameter keeps what it had. The bone palette and the 12-float
 * bone lights remember in the context what was last written, so an object's parts have to start at
 * part 0.
 */
#include "engine/drawing/_wintel/renderd3d/ZEngineConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/d3dx9/D3dx9Math.h"

namespace vq {

namespace {

using d3d9::Matrix;
namespace pd = primdata;

// Maps a colour byte to 0..1: 255 gives 1 and 128 about 0.502.
constexpr float kInv255 = 0.003921569f;
constexpr float kTwoPi = 6.2831853f;
constexpr std::uint32_t kBoneLightFloats = ZMaterialDrawContext::kBoneLightFloats;
// One light instead of three: the record's last four floats, then the first light's direction and
// its other four floats.
constexpr std::uint32_t kBoneLights11Floats = 12;
// The marker written for bone lights without a record: every byte 0x01.
constexpr std::uint32_t kMarkerBits = 0x01010101u;
// Prim fields of the scatter and water-surface records.
constexpr std::uint32_t kScatterBillboards = 43;  // u8, at most 4
constexpr std::uint32_t kMaxBillboards = 4;
constexpr std::uint32_t kWaterWaves = 72;  // 4 × {dir x, dir z, speed, length, amplitude}
constexpr std::uint32_t kWaterWaveSize = 20;
// Light-prim flag bit 3: the light's shadow is not scaled by the bone shadow multiplier.
constexpr std::uint16_t kLightFullBoneShadow = 1u << 3;

Matrix FromMatPos(const ZMatPos& t) {
  Matrix m;
  ZRenderWintelD3D::PackTransform(m, t.rot, t.pos);
  return m;
}

// Vectors are rows, so a applies first and b second: Mul(W(), V()) goes from object to world to
// view. Swapping the arguments gives a different transform.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix out;
  d3dx9::MatrixMultiply(&out, a, b);
  return out;
}

// The floats are given row by row, so the last four are the translation row, where the bias
// matrices keep their offsets.
Matrix Rows(const float (&rows)[16]) {
  Matrix m;
  std::memcpy(m.m, rows, sizeof rows);
  return m;
}

// Texture space: x and y from -1..1 to 0..1, y down; z dropped, w 1.
Matrix TextureBias() { return Rows({0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 1}); }

// Shadow clip: texture space offset by half a texel of a map of `resolution`.
Matrix ShadowClipBias(std::uint32_t resolution) {
  // A 512-texel map gives 0.5 + 0.5 / 512 = 0.50098. A resolution of 0 counts as 1, which avoids
  // the division by zero and gives 1.0.
  const float o = 0.5f + 0.5f / float(resolution ? resolution : 1);
  return Rows({0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, o, o, 0, 1});
}

// Shadow texels: a 512-texel map and depth in 16 bits.
Matrix ShadowTexelBias() { return Rows({256, 0, 0, 0, 0, -256, 0, 0, 0, 0, 65535, 0, 256.5f, 256.5f, 0, 1}); }

// The current viewport inside render target 0; false when either is not to be had.
bool ViewportBias(Matrix& out) {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return false;
  d3d9::Viewport vp;
  if (device->GetViewport(&vp) != d3d9::kOk) return false;
  d3d9::Surface* target = nullptr;
  if (device->GetRenderTarget(0, &target) != d3d9::kOk || !target) return false;
  d3d9::SurfaceDesc desc;
  const bool described = target->GetDesc(&desc) == d3d9::kOk;
  // GetRenderTarget added a reference. It is dropped here, before the result of GetDesc is looked
  // at, so the failing path releases it too.
  target->Release();
  if (!described || desc.width == 0 || desc.height == 0) return false;
  const float tw = float(desc.width), th = float(desc.height);
  // Scales 0..1 to the viewport's share of the target and moves it to the viewport's corner. A
  // viewport 640 wide at x 320 in a 1280-wide target gives scale 0.5 and offset 0.25, so 1 lands
  // on 0.75.
  out = Rows({float(vp.width) / tw, 0, 0, 0, 0, float(vp.height) / th, 0, 0, 0, 0, 1, 0, float(vp.x) / tw,
              float(vp.y) / th, 0, 1});
  return true;
}

void WriteMatrix(ZEngineConstantTarget& target, const Matrix& m, bool transposed) {
  // Transposing puts each column into four consecutive floats, so a row vector can be transformed
  // with one dot product per group of four.
  if (transposed) {
    Matrix t;
    d3dx9::MatrixTranspose(&t, m);
    target.SetFloats(&t.m[0][0], 16);
  } else {
    target.SetFloats(&m.m[0][0], 16);
  }
}

// The packed order is alpha, red, green, blue from the top byte down, while the output is red,
// green, blue, alpha. 0xFF8000FF becomes about 0.502, 0, 1, 1.
void ColourToFloats(std::uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) * kInv255;
  out[1] = float((argb >> 8) & 0xFF) * kInv255;
  out[2] = float(argb & 0xFF) * kInv255;
  out[3] = float(argb >> 24) * kInv255;
}

// The origin of a transform's space seen from its parent: -pos turned back by the rotation.
ZVec3 OriginOf(const ZMatPos& t) {
  // With no rotation and pos (0, 0, 10) the result is (0, 0, -10). For a view transform this is
  // the eye in world space.
  ZVec3 negated, out;
  ZVec3::NegateTo(negated, t.pos);
  ZMat3::InvRotateVec(out, negated, t.rot);
  return out;
}

// A world point in the space of the object transform.
ZVec3 ToObject(const ZMatPos& object, const ZVec3& p) {
  ZVec3 d, out;
  // The translation has to come off before the turn, because the inverse of rotate-then-move
  // undoes the move first.
  ZVec3::Sub(d, p, object.pos);
  ZMat3::InvRotateVec(out, d, object.rot);
  return out;
}

void WritePoint(ZEngineConstantTarget& target, const ZVec3& p) {
  // w is 1 so that a matrix applied to the point also applies its translation.
  const float v[4] = {p.x, p.y, p.z, 1.0f};
  target.SetFloats(v, 4);
}

void WriteScalar(ZEngineConstantTarget& target, float value) { target.SetFloats(&value, 1); }

float EngineSeconds() { return ZEngineConstants::EngineSeconds(); }

// The prim of the object being drawn (an empty view without one).
ZPrimView ObjectPrim(const ZMaterialDrawContext& c) {
  if (!c.m_pCurrentObject || !c.m_pPrims) return {};
  const ZRenderObject* object = c.m_pCurrentObject->GetObject();
  return object ? c.m_pPrims->View(object->GetPrim()) : ZPrimView{};
}

ZPrimView ObjectMesh(const ZMaterialDrawContext& c) {
  const ZPrimView prim = ObjectPrim(c);
  // The whole mesh record is checked here once, so callers test the view for emptiness and then
  // read its fields without further bounds checks.
  return prim.Type() == pd::kTypeMesh && prim.Has(0, pd::mesh::kRecordSize) ? prim : ZPrimView{};
}

// The light being drawn: a light prim of a kind that exists, whole; else an empty view. A
// missing light or one of an unknown kind contributes nothing instead of being read blindly.
ZPrimView CurrentLight(const ZMaterialDrawContext& c) {
  if (!c.m_lLight || !c.m_pPrims) return {};
  const ZPrimView light = c.m_pPrims->View(c.m_lLight);
  // The kind byte has to be in bounds before it can choose the size that the rest of the record is
  // checked against.
  if (light.Type() != pd::kTypeLight || !light.Has(0, pd::light::kKind + 1)) return {};
  const std::uint32_t size = pd::light::SizeOfKind(light.U8(pd::light::kKind));
  return size && light.Has(0, size) ? light : ZPrimView{};
}

d3d9::Texture* WhiteTexture() {
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  return shared ? shared->Textures().white : nullptr;
}

// The texture of texture id `id` (low 16 bits), null when there is no texture manager.
d3d9::BaseTexture* TextureOf(std::uint32_t id) {
  ZTextureManagerD3D* textures = D3DState().textures;
  if (!textures) return nullptr;
  const ZTextureRecord* record = textures->GetTexture(id, 0);
  return record ? record->texture : nullptr;
}

// The shadow map of the context's channel; a channel beyond the maps binds none.
d3d9::BaseTexture* ShadowMap(const ZMaterialDrawContext& c) {
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!shared || c.m_lShadowChannel >= std::uint32_t(std::size(shared->Textures().shadowMaps)))
    return nullptr;
  return shared->Textures().shadowMaps[c.m_lShadowChannel];
}

d3d9::BaseTexture* LightAttenuation(const ZPrimView& light) {
  // White leaves a product unchanged, so it serves when there is no light, when the light's own
  // texture is not found, and for kinds without a built-in shape.
  d3d9::Texture* white = WhiteTexture();
  if (!light) return white;
  const std::uint32_t texture = light.U32(pd::light::kTexture);
  if (texture) {
    d3d9::BaseTexture* t = TextureOf(texture);
    return t ? t : white;
  }
  const std::uint8_t kind = light.U8(pd::light::kKind);
  if (kind != pd::light::kKindCone && kind != pd::light::kKindProjector) return white;
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!shared) return nullptr;
  const float outer = light.F32(pd::light::kOuter), inner = light.F32(pd::light::kInner);
  // A cone without an outer angle has no soft edge to speak of: the narrow-edge texture.
  const float ratio = outer > 0.0f ? inner / outer : 1.0f;
  // Picks the built-in texture by how much of the cone the inner angle fills: inner 20 and outer
  // 50 give 0.4 and index 0, inner 40 gives 0.8 and index 1. Exactly 0.5 takes index 1.
  const int which = ratio < 0.5f ? 0 : 1;
  const ZD3DSharedTextures& t = shared->Textures();
  return kind == pd::light::kKindCone ? t.radialAttenuation[which] : t.boxAttenuation[which];
}

void WriteLightAttributes(ZEngineConstantTarget& target, const ZPrimView& light) {
  // Without a light the four zeros are still written, so the previous light's values do not stay
  // in the parameter.
  float v[4] = {0, 0, 0, 0};
  if (light) {
    const std::uint8_t kind = light.U8(pd::light::kKind);
    const float intensity = light.F32(pd::light::kIntensity);
    if (kind <= pd::light::kKindProjector) {
      const float n = light.F32(pd::light::kNear), r = light.F32(pd::light::kRange);
      // The first two values are chosen so that v[0] - (d * v[1])² is 1 at the near distance and 0
      // at the range. Near 3 and range 5 give span 16, v[0] = 1.5625 and v[1] = 0.25: at d = 3
      // that is 1.5625 - 0.5625 = 1, at d = 5 it is 0.
      const float span = r * r - n * n;
      // A range not beyond the near range (or none) would divide by zero: no falloff then.
      v[0] = span > 0.0f ? 1.0f + n * n / span : 1.0f;
      v[1] = span > 0.0f ? 1.0f / std::sqrt(span) : 0.0f;
      v[2] = intensity;
      v[3] = r > 0.0f ? 1.0f / r : 0.0f;
    } else {
      // v[1] stays 0 for these kinds, so the same expression is 1 at every distance.
      v[0] = 1.0f;
      v[2] = intensity;
      v[3] = 0.000016666667f;
    }
  }
  target.SetFloats(v, 4);
}

void WriteBones(ZEngineConstantTarget& target, ZMaterialDrawContext& c) {
  // Later parts compare only the palette pointer, not its contents, so a palette must stay
  // unchanged while the parts of one object are drawn.
  if (c.m_lPartIndex == 0) c.m_bPaletteWritten = false;
  // Only a palette already written for this object is skipped: the first part of an object
  // always writes, so an object without a palette never draws with the previous one's.
  if (c.m_bPaletteWritten && c.m_pLastBonePalette == c.m_pBonePalette) return;
  c.m_bPaletteWritten = true;
  c.m_pLastBonePalette = c.m_pBonePalette;
  float palette[ZEngineConstants::kBoneFloats] = {};
  if (!c.m_pBonePalette) {
    // Without a palette every bone becomes the identity: twelve floats are three rows of four,
    // with ones at 0, 5 and 10. Bone 1 has them at 12, 17 and 22.
    for (std::uint32_t b = 0; b < ZEngineConstants::kBoneFloats / 12; ++b) {
      palette[b * 12 + 0] = palette[b * 12 + 5] = palette[b * 12 + 10] = 1.0f;
    }
    target.SetFloats(palette, ZEngineConstants::kBoneFloats);
    return;
  }
  const std::uint32_t available = c.m_lBonePaletteFloats;
  std::uint32_t written = 0;
  // Appends a range of the palette behind what is already packed. The early return keeps available
  // - first from wrapping below zero. In a palette of 120 floats, first 96 with count 48 copies
  // only 24.
  auto copy = [&](std::uint32_t first, std::uint32_t count) {
    if (first >= available) return;
    count = std::min({count, available - first, ZEngineConstants::kBoneFloats - written});
    std::memcpy(palette + written, c.m_pBonePalette + first, count * sizeof(float));
    written += count;
  };
  const ZPrimView mesh = ObjectMesh(c);
  const ZPrimView shading = mesh && c.m_pPrims ? c.m_pPrims->View(mesh.U32(pd::mesh::kShading)) : ZPrimView{};
  if (shading.Has(pd::mesh::kShadingRangeCount, 4)) {
    // Ranges are data: each is clamped to the palette it reads and to the shader's 312 floats.
    const std::uint32_t ranges = shading.U32(pd::mesh::kShadingRangeCount);
    // The stored count may exceed the table, so the loop also ends when the output is full or an
    // entry lies outside the prim.
    for (std::uint32_t i = 0; i < ranges && written < ZEngineConstants::kBoneFloats; ++i) {
      const std::uint32_t at = pd::mesh::kShadingRanges + i * pd::mesh::kShadingRangeSize;
      if (!shading.Has(at, pd::mesh::kShadingRangeSize)) break;
      // A table entry holds the count first and the starting float at offset 4, the reverse of the
      // argument order of copy.
      copy(shading.U32(at + 4), shading.U32(at));
    }
  } else {
    copy(0, ZEngineConstants::kBoneFloats);  // no table: the palette as it lies
  }
  // Only the packed floats are sent, so bones beyond them keep earlier values. Nothing is sent
  // when no range yielded data.
  if (written) target.SetFloats(palette, written);
}

void WriteMarker(ZEngineConstantTarget& target, std::uint32_t count) {
  float v[kBoneLightFloats];
  // The bytes are copied because assigning the integer would convert its value to a float and lose
  // the bit pattern.
  for (std::uint32_t i = 0; i < count; ++i) std::memcpy(&v[i], &kMarkerBits, 4);
  target.SetFloats(v, count);
}

// A light output record with no light in it: what an entry without lights gathers.
const float* NoLights() {
  // Three lights of eight floats each, then four more floats. The directions are (0, 1, 0) rather
  // than zero, so they still have unit length after being turned, and everything else is zero.
  static const float kNone[kBoneLightFloats] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                                0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kNone;
}

void TurnDirection(const ZMatPos& object, const float* in, float* out) {
  ZVec3 d{in[0], in[1], in[2]}, local;
  // A direction is only turned, never moved. The fourth output is forced to 0, so the fourth input
  // float is dropped.
  ZMat3::InvRotateVec(local, d, object.rot);
  out[0] = local.x, out[1] = local.y, out[2] = local.z, out[3] = 0.0f;
}

void WriteBoneLights(ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  if (c.m_bBoneLightsMarker) return WriteMarker(target, kBoneLightFloats);
  const float* in = c.m_pBoneLights ? c.m_pBoneLights : NoLights();
  float v[kBoneLightFloats];
  // Each light has its direction at offset 0 and four further floats at offset 4. Only the
  // direction depends on the object's space, so the rest is copied unchanged.
  for (int l = 0; l < 3; ++l) {
    TurnDirection(c.m_ObjectTransform, in + l * 8, v + l * 8);
    std::memcpy(v + l * 8 + 4, in + l * 8 + 4, 4 * sizeof(float));
  }
  std::memcpy(v + 24, in + 24, 4 * sizeof(float));
  target.SetFloats(v, kBoneLightFloats);
}

void WriteBoneLights11(ZEngineConstantTarget& target, ZMaterialDrawContext& c) {
  // The written direction is turned by the object transform, so the next object has to write again
  // even when it shares the same light record.
  if (c.m_lPartIndex == 0) c.m_bBoneLightsWritten = false;
  // The marker flag is compared as well as the pointer, because it can change what is written
  // while the pointer stays the same.
  if (c.m_bBoneLightsWritten && c.m_pLastBoneLights == c.m_pBoneLights &&
      c.m_bLastBoneLightsMarker == c.m_bBoneLightsMarker)
    return;
  c.m_bBoneLightsWritten = true;
  c.m_pLastBoneLights = c.m_pBoneLights;
  c.m_bLastBoneLightsMarker = c.m_bBoneLightsMarker;
  if (c.m_bBoneLightsMarker) return WriteMarker(target, kBoneLights11Floats);
  const float* in = c.m_pBoneLights ? c.m_pBoneLights : NoLights();
  float v[kBoneLights11Floats];
  // The order differs from the record: its floats 24 to 27 come first, then the turned direction
  // of light 0, then floats 4 to 7.
  std::memcpy(v, in + 24, 4 * sizeof(float));
  TurnDirection(c.m_ObjectTransform, in, v + 4);
  std::memcpy(v + 8, in + 4, 4 * sizeof(float));
  target.SetFloats(v, kBoneLights11Floats);
}

void WriteTweenFactor(ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  const ZPrimView mesh = ObjectMesh(c);
  const ZRenderEntry* entry = c.m_pCurrentObject ? c.m_pCurrentObject->GetEntry() : nullptr;
  if (!mesh || !entry || !c.m_pObjects) return;
  const float start = float(mesh.U16(pd::mesh::kAnim1)), length = float(mesh.U16(pd::mesh::kAnim2));
  // A mesh without a tween length does not tween: it shows its first frame.
  const float h = length > 0.0f ? (c.m_pObjects->GetTweenTime(*entry) - start) / length : 0.0f;
  // Keeps the fraction, so the tween repeats. Start 10, length 20 and time 45 give 1.75 and so
  // 0.75. Floor rather than truncation keeps times before the start positive: time 5 gives -0.25,
  // which also becomes 0.75.
  WriteScalar(target, h - std::floor(h));
}

void WriteDebugWireFrame(ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  const ZPrimView mesh = ObjectMesh(c);
  if (!mesh) return;
  std::uint32_t colour = mesh.U32(pd::mesh::kDebugColour) & 0xFFFFFF;
  // The current object needs no null test here, since a mesh view is only non-empty when there is
  // one.
  if (c.m_pObjects && (c.m_pObjects->GetOwnerControlWord(c.m_pCurrentObject->GetOwner()) & (1u << 4)))
    colour = 0x1F1F1F;
  float v[4];
  ColourToFloats(colour, v);
  v[3] = 0.0f;
  if (c.m_pRenderer) {
    // The two words are merged before the test, so bit 0 may come from one and bit 1 from the
    // other. The fourth float is 1 only when both bits are present.
    const std::uint32_t either = c.m_pRenderer->m_lDebugDraw[0] | c.m_pRenderer->m_lDebugDraw[1];
    if ((either & 2) && (either & 1)) v[3] = 1.0f;
  }
  target.SetFloats(v, 4);
}

void WriteScatterBillboard(ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  const ZPrimView prim = ObjectPrim(c);
  if (!prim.Has(kScatterBillboards, 1)) return;
  // The count is data; the constant holds four billboards.
  const std::uint32_t n = std::min<std::uint32_t>(prim.U8(kScatterBillboards), kMaxBillboards);
  // Zeroed first, so billboards beyond the count have all corners at the same point. A count of 0
  // skips the loop, and with it the division by n, and writes 64 zeros.
  float v[64] = {};
  for (std::uint32_t k = 0; k < n; ++k) {
    // Splits the texture width evenly between the billboards: with two of them, the second runs
    // from 0.5 to 1.
    const float u0 = float(k) / float(n), u1 = float(k + 1) / float(n);
    const float corners[4][2] = {{u0, 0.96f}, {u0, 0.04f}, {u1, 0.04f}, {u1, 0.96f}};
    for (int i = 0; i < 4; ++i) {
      v[(k * 4 + i) * 4 + 0] = corners[i][0];
      v[(k * 4 + i) * 4 + 1] = corners[i][1];
    }
  }
  target.SetFloats(v, 64);
}

void WriteWaterWaves(ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  const ZPrimView prim = ObjectPrim(c);
  if (!prim.Has(kWaterWaves, 4 * kWaterWaveSize)) return;
  const float t = EngineSeconds();
  float v[16];
  for (std::uint32_t w = 0; w < 4; ++w) {
    const std::uint32_t at = kWaterWaves + w * kWaterWaveSize;
    const float length = prim.F32(at + 12);
    // Radians per unit of length. A wave of length 0 gets k = 0, which makes its direction and
    // phase terms zero instead of dividing by zero.
    const float k = length != 0.0f ? kTwoPi / length : 0.0f;
    // Values are grouped by quantity, not by wave: each group of four floats holds one quantity
    // for waves 0 to 3.
    v[0 + w] = prim.F32(at + 0) * k;
    v[4 + w] = prim.F32(at + 4) * k;
    v[8 + w] = prim.F32(at + 16);
    // The distance travelled, as an angle: speed 2 and length 4 after one second give 2 * 1.5708 =
    // 3.1416, half a wave.
    v[12 + w] = prim.F32(at + 8) * t * k;
  }
  target.SetFloats(v, 16);
}

bool Projector(const ZMaterialDrawContext& c, ZProjectorLink& link) {
  const ZRenderEntry* entry = c.m_pCurrentObject ? c.m_pCurrentObject->GetEntry() : nullptr;
  return entry && c.m_pObjects && c.m_pObjects->GetProjector(*entry, c.m_lProjectorIndex, link);
}

void WriteProjector(std::uint32_t id, ZEngineConstantTarget& target, const ZMaterialDrawContext& c) {
  ZProjectorLink link;
  if (!Projector(c, link)) return;
  switch (id) {
    case 64:
      return WriteMatrix(target, link.projection, false);
    case 65: {
      const float w = link.weight;
      // Blends from white to the projector's colour by weight. Weight 0 gives 1 in each channel,
      // and weight 0.5 with a channel of 0.2 gives 0.6.
      const float v[4] = {1 - w + w * link.colour[0], 1 - w + w * link.colour[1], 1 - w + w * link.colour[2],
                          1.0f};
      return target.SetFloats(v, 4);
    }
    case 66:
      return WritePoint(target, ToObject(c.m_ObjectTransform, link.position));
    default: {
      if (ZDirect3DDevice* device = D3DState().device) {
        // The top two bits of the texture word choose the addressing in u and v, 1 for wrap and 3
        // for clamp, and the low 16 bits are the texture id. This changes sampler 0 on the device
        // itself, beyond the value handed to the target.
        device->SetSamplerState(0, d3d9::samp::kAddressU, (link.textureWord & 0x80000000u) ? 1 : 3);
        device->SetSamplerState(0, d3d9::samp::kAddressV, (link.textureWord & 0x40000000u) ? 1 : 3);
      }
      return target.SetTexture(TextureOf(link.textureWord & 0xFFFF));
    }
  }
}

}  // namespace

void ZEffectConstantTarget::SetFloats(const float* values, std::uint32_t count) {
  m_Effect.SetFloatArray(m_Handle, values, count);
}

void ZEffectConstantTarget::SetTexture(d3d9::BaseTexture* texture) { m_Effect.SetTexture(m_Handle, texture); }

void ZEngineConstants::Apply(std::uint32_t id, ZMaterialDrawContext& c, ZEngineConstantTarget& target) {
  // Built per use, on the stack: most ids need one or two of these.
  const auto W = [&c] { return FromMatPos(c.m_ObjectTransform); };
  const auto V = [&c] { return FromMatPos(c.m_ViewTransform); };
  const Matrix& P = c.m_Projection;
  switch (id) {
    case 1: {
      Matrix scale;
      // The scale sits between view and projection. Under a perspective projection a uniform scale
      // cancels out of x/w and y/w, so the object keeps its place on the screen and only its depth
      // shifts.
      d3dx9::MatrixScaling(&scale, c.m_fDepthScale, c.m_fDepthScale, c.m_fDepthScale);
      return WriteMatrix(target, Mul(Mul(Mul(W(), V()), scale), P), false);
    }
    case 2:
      return WriteMatrix(target, Mul(V(), P), true);
    case 3:
      return WriteMatrix(target, V(), true);
    case 4:
    case 15:
      return WriteMatrix(target, W(), true);
    case 5:
      return WriteMatrix(target, Mul(W(), V()), true);
    case 6:
      return WriteMatrix(target, P, false);
    case 7:
    case 68: {
      Matrix viewport;
      if (!ViewportBias(viewport)) return;
      // Runs from world space through clip and texture space to the viewport's part of the render
      // target. Id 7 puts the object transform in front, and id 68 starts from world space.
      const Matrix VPTR = Mul(Mul(Mul(V(), P), TextureBias()), viewport);
      return WriteMatrix(target, id == 7 ? Mul(W(), VPTR) : VPTR, true);
    }
    case 8:
      return WriteMatrix(target, Mul(W(), FromMatPos(c.m_LightA)), true);
    case 9:
      return WriteMatrix(target, Mul(W(), FromMatPos(c.m_LightB)), true);
    case 10:
      return WriteMatrix(target, Mul(Mul(W(), FromMatPos(c.m_LightA)), c.m_LightAProjection), true);
    case 14: {
      const ZPrimView light = CurrentLight(c);
      // A point light gets the identity instead of a projected shadow matrix. The identity is its
      // own transpose, so the flag makes no difference here.
      if (light && light.U8(pd::light::kKind) == pd::light::kKindPoint)
        return WriteMatrix(target, ZMaterialDrawContext::IdentityMatrix(), false);
      ZD3DSharedResources* shared = ZD3DSharedResources::Get();
      const Matrix clip = ShadowClipBias(shared ? shared->m_lShadowResolution : 1);
      return WriteMatrix(target, Mul(Mul(Mul(W(), FromMatPos(c.m_LightA)), c.m_LightAProjection), clip),
                         true);
    }
    case 11:
      return WriteMatrix(target, Mul(Mul(W(), FromMatPos(c.m_Shadow)), c.m_ShadowProjection), true);
    case 63:
      return WriteMatrix(
          target, Mul(Mul(Mul(W(), FromMatPos(c.m_Shadow)), c.m_ShadowProjection), ShadowTexelBias()), true);
    case 12:
      return WriteMatrix(target, Mul(W(), FromMatPos(c.m_ShadowColour)), true);
    case 13:
      return WriteMatrix(target, Mul(W(), FromMatPos(c.m_Shadow)), true);
    case 16:
      // The eye is first found in world space from the view transform and then brought into the
      // object's space. Id 17 stops after the first step.
      return WritePoint(target, ToObject(c.m_ObjectTransform, OriginOf(c.m_ViewTransform)));
    case 17:
      return WritePoint(target, OriginOf(c.m_ViewTransform));
    case 18:
      return WritePoint(target, ToObject(c.m_ObjectTransform, OriginOf(c.m_LightA)));
    case 19: {
      const float a = c.m_vLightSecond[0], b = c.m_vLightSecond[1];
      // Bounds of no extent would divide by zero: then no gradient at all.
      const float f = b != a ? 1.0f / (b - a) : 0.0f;
      // The first two values form a ramp that is 0 at a and 1 at b. With a = 2 and b = 4, f is 0.5
      // and the values are -1, 0.5, 1.25 and 2, so -1 + 0.5 * 4 = 1.
      const float v[4] = {-a * f, f, 2.5f * f, a};
      return target.SetFloats(v, 4);
    }
    case 20:
      return WriteLightAttributes(target, CurrentLight(c));
    case 21: {
      const ZPrimView light = CurrentLight(c);
      float v[4] = {0, 0, 0, 0};
      if (light) ColourToFloats(light.U32(pd::light::kColour), v);
      return target.SetFloats(v, 4);
    }
    case 22: {
      const float v[4] = {0.1f, 0.1f, 0.1f, 1.0f};
      return target.SetFloats(v, 4);
    }
    case 29:
      return target.SetTexture(ShadowMap(c));
    case 31: {
      d3d9::BaseTexture* map = ShadowMap(c);
      ZD3DSharedResources* shared = ZD3DSharedResources::Get();
      // The blurred map replaces only the map it was made from, or a missing one. Another
      // channel's map is bound as it is, since the blur does not belong to it.
      if (shared && shared->m_bDropShadowBlur && !g_bNoShadowBlur && shared->m_pBlurResult &&
          (!map || map == shared->m_pBlurSource))
        map = shared->m_pBlurResult;
      return target.SetTexture(map);
    }
    case 34:
    case 35:
    case 36:
    case 37: {
      ZD3DSharedResources* shared = ZD3DSharedResources::Get();
      return target.SetTexture(shared ? shared->EnvironmentCube(int(id - 34)) : nullptr);
    }
    case 38:
    case 39:
      if (c.m_pRenderer) target.SetTexture(c.m_pRenderer->GetPostFilterTexture(int(id - 38)));
      return;
    case 40:
      return target.SetTexture(LightAttenuation(CurrentLight(c)));
    case 41:
      return WriteBones(target, c);
    case 44:
      return WriteBoneLights(target, c);
    case 46:
      return WriteBoneLights11(target, c);
    case 47: {
      const ZPrimView light = CurrentLight(c);
      // The flag belongs to the light, so without a current light the multiplier applies.
      const bool full = light && (light.U16(pd::light::kLightFlags) & kLightFullBoneShadow);
      return WriteScalar(target, full ? 1.0f : c.m_fBoneShadowMultiplier);
    }
    case 48:
      return WriteTweenFactor(target, c);
    case 49:
      return WriteScalar(target, EngineSeconds());
    case 51:
      return WriteScalar(target, c.m_bLightEnable ? 1.0f : 0.0f);
    case 52: {
      const ZMatPos& w = c.m_ObjectTransform;
      ZVec3 n{c.m_vCameraPlane[0], c.m_vCameraPlane[1], c.m_vCameraPlane[2]}, local, q;
      ZMat3::InvRotateVec(local, n, w.rot);
      ZMat3::InvRotateVec(q, w.pos, w.rot);
      // Moves the plane into object space: the normal is turned back, and the distance grows by
      // the normal's dot product with the object's position. Plane (0, 1, 0, -5) and an unrotated
      // object at (0, 3, 0) give -2, so local y = 2 lies on the plane, which is world y = 5.
      const float v[4] = {local.x, local.y, local.z, c.m_vCameraPlane[3] + ZVec3::Dot(local, q)};
      return target.SetFloats(v, 4);
    }
    case 54: {
      const bool off = c.m_pRenderer && (c.m_pRenderer->m_lDebugFlags & 2);
      return WriteScalar(target, off ? 0.0f : 1.0f);
    }
    case 55:
      return WriteDebugWireFrame(target, c);
    case 56: {
      const ZPrimView mesh = ObjectMesh(c);
      if (!mesh) return;
      float v[4];
      ColourToFloats(mesh.U32(pd::mesh::kStaticShadowColour), v);
      // Only red, green and blue come from the prim; its alpha byte is overridden.
      v[3] = 1.0f;
      return target.SetFloats(v, 4);
    }
    case 57: {
      const ZPrimView mesh = ObjectMesh(c);
      // A non-empty mesh implies that the prim control exists, so it is used without a test.
      const ZPrimView shading = mesh ? c.m_pPrims->View(mesh.U32(pd::mesh::kShading)) : ZPrimView{};
      // The matrix takes 64 bytes, sixteen floats, and is passed on in its stored order without a
      // transpose. A shorter prim leaves the parameter alone.
      if (!shading.Has(pd::mesh::kShadingProjection, 64)) return;
      float v[16];
      for (std::uint32_t i = 0; i < 16; ++i) v[i] = shading.F32(pd::mesh::kShadingProjection + 4 * i);
      return target.SetFloats(v, 16);
    }
    case 58: {
      float v[4];
      ColourToFloats(c.m_lShadowColour, v);
      return target.SetFloats(v, 4);
    }
    case 59:
      return WriteScatterBillboard(target, c);
    case 60:
      return WriteWaterWaves(target, c);
    case 64:
    case 65:
    case 66:
    case 67:
      return WriteProjector(id, target, c);
    default:
      return;  // the ids without a value, and ids beyond the table
  }
}

// There are 1024 ticks to a second, so 512 ticks give 0.5. Without the system interface, time
// stands at 0.
float ZEngineConstants::EngineSeconds() { return g_pSys ? float(g_pSys->GameTicks()) * (1.0f / 1024.0f) : 0.0f; }

void ZEngineConstants::Apply(std::uint32_t id, ZMaterialDrawContext& context, d3dx9::Effect& effect,
                             d3dx9::Handle handle) {
  // The target lives only for this call, binding one effect handle so that the shared switch need
  // not know about effects.
  ZEffectConstantTarget target(effect, handle);
  Apply(id, context, target);
}

}  // namespace vq
