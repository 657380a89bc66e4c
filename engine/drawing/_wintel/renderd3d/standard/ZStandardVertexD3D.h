// The vertex formats of the Standard material, byte for byte (little-endian, no padding):
//
// Mesh vertex, 40 bytes (static, tweened and rigid meshes, in the prim data and in their copies
// in the static vertex buffer):
//    0 3 x f32 position     12 u32 packed normal      16 u32 colour ARGB (alpha in the top byte)
//   20 2 x f32 u, v         28 u32 packed tangent     32 u32 packed binormal
//   36 2 x s16 second texture coordinate
// Weighted vertex, 52 bytes (skinned meshes):
//    0 3 x f32 position     12 3 x f32 blend weights  24 4 x u8 bone indices
//   28 u32 packed normal    32 u32 colour ARGB        36 2 x f32 u, v
//   44 u32 packed tangent   48 u32 packed binormal
// Merged vertex, 44 bytes (low quality) or 52 (high): a mesh vertex moved into world space,
// followed by its lighting words.
//
// Packed direction: x in bits 16-23, y in bits 8-15, z in bits 0-7, top byte 0. A byte b reads
// as b x 2/255 - 1; a component v is stored as trunc((v + 1) x 127.5) clamped to 0..255.
//
// Lighting words (the CPU writes them per vertex, the shaders read them): low quality one
// word, the lit colour ARGB; high quality three words: the lit colour, the dominant light's
// direction (packed), the dominant light's colour with the lit colour's alpha.
//
// Vertex declarations: the five the class makes (shared, merged, tweened, rigid, weighted),
// each in a low and a high form where the lighting words differ.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Types.h"

namespace vq {

namespace standard_vertex {
constexpr std::uint32_t kMeshStride = 40;
constexpr std::uint32_t kPosition = 0;
constexpr std::uint32_t kNormal = 12;
constexpr std::uint32_t kColour = 16;
constexpr std::uint32_t kTexCoord = 20;
constexpr std::uint32_t kTangent = 28;
constexpr std::uint32_t kBinormal = 32;
constexpr std::uint32_t kTexCoord2 = 36;

constexpr std::uint32_t kWeightedStride = 52;
constexpr std::uint32_t kWeightedWeights = 12;
constexpr std::uint32_t kWeightedBones = 24;
constexpr std::uint32_t kWeightedNormal = 28;
constexpr std::uint32_t kWeightedColour = 32;
constexpr std::uint32_t kWeightedTexCoord = 36;
constexpr std::uint32_t kWeightedTangent = 44;
constexpr std::uint32_t kWeightedBinormal = 48;

// Lighting words per vertex and their strides.
constexpr std::uint32_t kLightingWordsLow = 1;
constexpr std::uint32_t kLightingWordsHigh = 3;
constexpr std::uint32_t kLightingStrideLow = 4;
constexpr std::uint32_t kLightingStrideHigh = 12;
// Merged vertices: the mesh vertex, then the lighting words from byte 40.
constexpr std::uint32_t kMergedLighting = 40;
constexpr std::uint32_t kMergedStrideLow = 44;
constexpr std::uint32_t kMergedStrideHigh = 52;

constexpr std::uint32_t LightingStride(bool high) { return high ? kLightingStrideHigh : kLightingStrideLow; }
constexpr std::uint32_t MergedStride(bool high) { return high ? kMergedStrideHigh : kMergedStrideLow; }
}  // namespace standard_vertex

// A unit direction (each component -1..1) as a packed word, and back.
// One component of a packed direction: the low byte of `byte` as -1..1.
inline float UnpackDirectionByte(std::uint32_t byte) { return float(byte & 0xFF) * (2.0f / 255.0f) - 1.0f; }
std::uint32_t PackDirection(float x, float y, float z);
void UnpackDirection(std::uint32_t packed, float& x, float& y, float& z);

struct ZStandardMeshVertex {
  float position[3] = {};
  std::uint32_t normal = 0;  // packed
  std::uint32_t colour = 0;  // ARGB
  float uv[2] = {};
  std::uint32_t tangent = 0;   // packed
  std::uint32_t binormal = 0;  // packed
  std::int16_t uv2[2] = {};
};

struct ZStandardWeightedVertex {
  float position[3] = {};
  float weights[3] = {};
  std::uint8_t bones[4] = {};
  std::uint32_t normal = 0;  // packed
  std::uint32_t colour = 0;  // ARGB
  float uv[2] = {};
  std::uint32_t tangent = 0;   // packed
  std::uint32_t binormal = 0;  // packed
};

// Field by field, little-endian: `out` takes kMeshStride (kWeightedStride) bytes.
void EncodeMeshVertex(const ZStandardMeshVertex& v, std::uint8_t* out);
ZStandardMeshVertex DecodeMeshVertex(const std::uint8_t* in);
void EncodeWeightedVertex(const ZStandardWeightedVertex& v, std::uint8_t* out);
ZStandardWeightedVertex DecodeWeightedVertex(const std::uint8_t* in);

// Every channel of an ARGB word halved (each byte shifted right by one).
constexpr std::uint32_t HalveColour(std::uint32_t argb) { return (argb >> 1) & 0x7F7F7F7Fu; }
// A lighting result channel (0..1) as a byte: trunc(c x 255 + 0.5), clamped to 0..255.
std::uint32_t LightingByte(float c);
// ARGB of an alpha and three channels, each 0..1, by LightingByte.
std::uint32_t LightingWord(float alpha, float red, float green, float blue);

enum class ZStandardDeclaration { Shared, Merged, Tweened, Rigid, Weighted };
constexpr int kStandardDeclarationCount = 5;

// The elements of a declaration in its low or high form (the rigid and weighted ones have
// one form), ending with d3d9::kDeclEnd.
const d3d9::VertexElement* StandardDeclarationElements(ZStandardDeclaration declaration, bool high);

}  // namespace vq
