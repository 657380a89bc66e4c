/*
 * Converts Standard material vertices to and from their little-endian bytes and supplies the
 * Direct3D 9 declarations that tell a vertex shader where each field lies. The encoders, the
 * decoders and the declaration tables share the header's field offsets, so a moved field changes
 * in all of them together; the lighting offsets in the tables are plain numbers and have to be
 * kept in step by hand. Directions and lighting results are both reduced to one byte per
 * component, but by different conversions: the first truncates, the second rounds. No state is
 * kept between calls.
 */
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"

#include <bit>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace standard_vertex_d3d {

using d3d9::DeclType;
using d3d9::DeclUsage;
using d3d9::VertexElement;
using namespace standard_vertex;

// Maps -1..1 onto 0..255 by truncation: -1 gives 0, 1 gives 255, and 0 gives 127 (from 127.5),
// which reads back as about -0.004. Both range tests come before the cast because converting a
// float outside the byte's range is undefined.
std::uint8_t PackComponent(float v) {
  const float scaled = (v + 1.0f) * 127.5f;
  // Written as a negated comparison because every ordered comparison with NaN is false; `scaled <=
  // 0` would let NaN through to the cast.
  if (!(scaled > 0.0f)) return 0;  // NaN too
  if (scaled >= 255.0f) return 255;
  return std::uint8_t(scaled);
}

// Stores the bit pattern, not a converted number, so LoadLEFloat gets the same float back.
void StoreFloat(std::uint8_t* p, float v) { StoreLE32(p, std::bit_cast<std::uint32_t>(v)); }

constexpr VertexElement E(std::uint16_t stream, std::uint16_t offset, DeclType type, DeclUsage usage,
                          std::uint8_t index) {
  return VertexElement{stream, offset, type, d3d9::kDeclMethodDefault, usage, index};
}

// The mesh vertex's elements on stream 0; `colour` is the usage index the vertex colour takes.
#define VQ_MESH_STREAM0(colour)                                                                            \
  E(0, kPosition, DeclType::Float3, DeclUsage::Position, 0), E(0, kNormal, DeclType::Color, DeclUsage::Normal, 0), \
      E(0, kColour, DeclType::Color, DeclUsage::Color, colour),                                            \
      E(0, kTexCoord, DeclType::Float2, DeclUsage::TexCoord, 0),                                           \
      E(0, kTangent, DeclType::Color, DeclUsage::Tangent, 0), E(0, kBinormal, DeclType::Color, DeclUsage::Binormal, 0)

// Lighting takes the first colour indices and the vertex colour the next free one: here the
// lighting word on stream 1 is Color 0 and the vertex colour Color 1. A usage and index pair may
// occur only once in a declaration.
constexpr VertexElement kSharedLow[] = {
    VQ_MESH_STREAM0(1), E(0, kTexCoord2, DeclType::Short2, DeclUsage::TexCoord, 1),
    E(1, 0, DeclType::Color, DeclUsage::Color, 0), d3d9::kDeclEnd};
// Three lighting words of 4 bytes fill the 12-byte stride of stream 1 as Color 0 to 2, which moves
// the vertex colour to Color 3.
constexpr VertexElement kSharedHigh[] = {
    VQ_MESH_STREAM0(3), E(0, kTexCoord2, DeclType::Short2, DeclUsage::TexCoord, 1),
    E(1, 0, DeclType::Color, DeclUsage::Color, 0), E(1, 4, DeclType::Color, DeclUsage::Color, 1),
    E(1, 8, DeclType::Color, DeclUsage::Color, 2), d3d9::kDeclEnd};
// Same usages as kSharedLow, but the lighting word follows the mesh vertex at byte 40 of stream 0,
// so no second stream is needed.
constexpr VertexElement kMergedLow[] = {
    VQ_MESH_STREAM0(1), E(0, kTexCoord2, DeclType::Short2, DeclUsage::TexCoord, 1),
    E(0, 40, DeclType::Color, DeclUsage::Color, 0), d3d9::kDeclEnd};
constexpr VertexElement kMergedHigh[] = {
    VQ_MESH_STREAM0(3), E(0, kTexCoord2, DeclType::Short2, DeclUsage::TexCoord, 1),
    E(0, 40, DeclType::Color, DeclUsage::Color, 0), E(0, 44, DeclType::Color, DeclUsage::Color, 1),
    E(0, 48, DeclType::Color, DeclUsage::Color, 2), d3d9::kDeclEnd};
// Streams 0 and 1 carry the first key frame and its lighting, streams 2 and 3 the second. The
// second frame repeats only what can differ between frames, with usage index 1; texture
// coordinates come from the first frame alone.
constexpr VertexElement kTweenedLow[] = {
    VQ_MESH_STREAM0(1),
    E(1, 0, DeclType::Color, DeclUsage::Color, 0),
    E(2, kPosition, DeclType::Float3, DeclUsage::Position, 1),
    E(2, kNormal, DeclType::Color, DeclUsage::Normal, 1),
    E(2, kColour, DeclType::Color, DeclUsage::Color, 3),
    E(2, kTangent, DeclType::Color, DeclUsage::Tangent, 1),
    E(2, kBinormal, DeclType::Color, DeclUsage::Binormal, 1),
    E(3, 0, DeclType::Color, DeclUsage::Color, 2),
    d3d9::kDeclEnd};
// Stream 3 supplies two of its lighting words, as Color 4 and 5. That makes 16 elements before the
// end mark, as many as a Direct3D 9 vertex shader has input registers, so one more would find no
// register.
constexpr VertexElement kTweenedHigh[] = {
    VQ_MESH_STREAM0(3),
    E(1, 0, DeclType::Color, DeclUsage::Color, 0),
    E(1, 4, DeclType::Color, DeclUsage::Color, 1),
    E(1, 8, DeclType::Color, DeclUsage::Color, 2),
    E(2, kPosition, DeclType::Float3, DeclUsage::Position, 1),
    E(2, kNormal, DeclType::Color, DeclUsage::Normal, 1),
    E(2, kColour, DeclType::Color, DeclUsage::Color, 7),
    E(2, kTangent, DeclType::Color, DeclUsage::Tangent, 1),
    E(2, kBinormal, DeclType::Color, DeclUsage::Binormal, 1),
    E(3, 0, DeclType::Color, DeclUsage::Color, 4),
    E(3, 4, DeclType::Color, DeclUsage::Color, 5),
    d3d9::kDeclEnd};
// No lighting words here, so the vertex colour itself is Color 0.
constexpr VertexElement kRigid[] = {
    VQ_MESH_STREAM0(0), E(0, kTexCoord2, DeclType::Short2, DeclUsage::TexCoord, 1), d3d9::kDeclEnd};
// The blend weights and bone indices push every later field back, so only the position shares its
// offset with the mesh vertex. The bone bytes use the Color type, which reaches the shader scaled
// to 0..1 and with bytes 0 and 2 swapped: bones[2] arrives in x and bones[0] in z.
constexpr VertexElement kWeighted[] = {
    E(0, kPosition, DeclType::Float3, DeclUsage::Position, 0),
    E(0, kWeightedWeights, DeclType::Float3, DeclUsage::BlendWeight, 0),
    E(0, kWeightedBones, DeclType::Color, DeclUsage::BlendIndices, 0),
    E(0, kWeightedNormal, DeclType::Color, DeclUsage::Normal, 0),
    E(0, kWeightedColour, DeclType::Color, DeclUsage::Color, 0),
    E(0, kWeightedTexCoord, DeclType::Float2, DeclUsage::TexCoord, 0),
    E(0, kWeightedTangent, DeclType::Color, DeclUsage::Tangent, 0),
    E(0, kWeightedBinormal, DeclType::Color, DeclUsage::Binormal, 0),
    d3d9::kDeclEnd};

#undef VQ_MESH_STREAM0

}  // namespace standard_vertex_d3d

using namespace standard_vertex_d3d;

// The Color element type delivers bits 16-23 as x, so the components reach the shader in order.
// Example: (0, 0, 1) packs to 0x007F7FFF.
std::uint32_t PackDirection(float x, float y, float z) {
  return (std::uint32_t(PackComponent(x)) << 16) | (std::uint32_t(PackComponent(y)) << 8) | PackComponent(z);
}

// No masking is needed after the shifts, since UnpackDirectionByte keeps only the low byte; the
// top byte of `packed` is ignored. The result is not normalised again.
void UnpackDirection(std::uint32_t packed, float& x, float& y, float& z) {
  x = UnpackDirectionByte(packed >> 16);
  y = UnpackDirectionByte(packed >> 8);
  z = UnpackDirectionByte(packed);
}

// Writes all 40 bytes and nothing past them, so in a merged vertex the lighting words from byte 40
// stay untouched.
void EncodeMeshVertex(const ZStandardMeshVertex& v, std::uint8_t* out) {
  for (int i = 0; i < 3; ++i) StoreFloat(out + kPosition + 4 * i, v.position[i]);
  StoreLE32(out + kNormal, v.normal);
  StoreLE32(out + kColour, v.colour);
  StoreFloat(out + kTexCoord, v.uv[0]);
  StoreFloat(out + kTexCoord + 4, v.uv[1]);
  StoreLE32(out + kTangent, v.tangent);
  StoreLE32(out + kBinormal, v.binormal);
  StoreLE16(out + kTexCoord2, std::uint16_t(v.uv2[0]));
  StoreLE16(out + kTexCoord2 + 2, std::uint16_t(v.uv2[1]));
}

ZStandardMeshVertex DecodeMeshVertex(const std::uint8_t* in) {
  ZStandardMeshVertex v;
  for (int i = 0; i < 3; ++i) v.position[i] = LoadLEFloat(in + kPosition + 4 * i);
  v.normal = LoadLE32(in + kNormal);
  v.colour = LoadLE32(in + kColour);
  v.uv[0] = LoadLEFloat(in + kTexCoord);
  v.uv[1] = LoadLEFloat(in + kTexCoord + 4);
  v.tangent = LoadLE32(in + kTangent);
  v.binormal = LoadLE32(in + kBinormal);
  // The cast restores the sign: the stored word 0xFFFF becomes -1, not 65535.
  v.uv2[0] = std::int16_t(LoadLE16(in + kTexCoord2));
  v.uv2[1] = std::int16_t(LoadLE16(in + kTexCoord2 + 2));
  return v;
}

void EncodeWeightedVertex(const ZStandardWeightedVertex& v, std::uint8_t* out) {
  for (int i = 0; i < 3; ++i) StoreFloat(out + kPosition + 4 * i, v.position[i]);
  for (int i = 0; i < 3; ++i) StoreFloat(out + kWeightedWeights + 4 * i, v.weights[i]);
  // Bone indices are single bytes and are copied in array order, without any byte-order step.
  for (int i = 0; i < 4; ++i) out[kWeightedBones + i] = v.bones[i];
  StoreLE32(out + kWeightedNormal, v.normal);
  StoreLE32(out + kWeightedColour, v.colour);
  StoreFloat(out + kWeightedTexCoord, v.uv[0]);
  StoreFloat(out + kWeightedTexCoord + 4, v.uv[1]);
  StoreLE32(out + kWeightedTangent, v.tangent);
  StoreLE32(out + kWeightedBinormal, v.binormal);
}

ZStandardWeightedVertex DecodeWeightedVertex(const std::uint8_t* in) {
  ZStandardWeightedVertex v;
  for (int i = 0; i < 3; ++i) v.position[i] = LoadLEFloat(in + kPosition + 4 * i);
  for (int i = 0; i < 3; ++i) v.weights[i] = LoadLEFloat(in + kWeightedWeights + 4 * i);
  for (int i = 0; i < 4; ++i) v.bones[i] = in[kWeightedBones + i];
  v.normal = LoadLE32(in + kWeightedNormal);
  v.colour = LoadLE32(in + kWeightedColour);
  v.uv[0] = LoadLEFloat(in + kWeightedTexCoord);
  v.uv[1] = LoadLEFloat(in + kWeightedTexCoord + 4);
  v.tangent = LoadLE32(in + kWeightedTangent);
  v.binormal = LoadLE32(in + kWeightedBinormal);
  return v;
}

// Adding 0.5 before truncating rounds to the nearest byte: 0.5 gives 128 and 1 gives 255. Values
// outside 0..1 are clamped, so an overbright channel saturates and does not wrap.
std::uint32_t LightingByte(float c) {
  const float scaled = c * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;  // NaN too
  if (scaled >= 255.0f) return 255;
  return std::uint32_t(scaled);
}

// Each byte is at most 255, so no channel spills into its neighbour. Example: alpha 1, red 0.5,
// green 0, blue 1 gives 0xFF8000FF.
std::uint32_t LightingWord(float alpha, float red, float green, float blue) {
  return (LightingByte(alpha) << 24) | (LightingByte(red) << 16) | (LightingByte(green) << 8) | LightingByte(blue);
}

// Returns a pointer to a constant table that lives as long as the program, so the caller must not
// free it and has to read up to the end mark for its length.
const d3d9::VertexElement* StandardDeclarationElements(ZStandardDeclaration declaration, bool high) {
  switch (declaration) {
    case ZStandardDeclaration::Shared: return high ? kSharedHigh : kSharedLow;
    case ZStandardDeclaration::Merged: return high ? kMergedHigh : kMergedLow;
    case ZStandardDeclaration::Tweened: return high ? kTweenedHigh : kTweenedLow;
    case ZStandardDeclaration::Rigid: return kRigid;
    case ZStandardDeclaration::Weighted: return kWeighted;
  }
  // Reached only by a value outside the enumeration; the caller still gets a terminated list.
  return kRigid;
}

}  // namespace vq
