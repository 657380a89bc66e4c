// Generated GLSL 330 programs that stand for the fixed-function pipeline. A program is keyed
// by the parts of the device state that change its code: the vertex layout (pre-transformed
// positions, colours, texture coordinate sets), each enabled texture stage's operations and
// arguments, the alpha test, fog and specular. Values that only change numbers (matrices,
// texture factor, alpha reference, fog colour and range) are uniforms. Programs are made once
// per key and kept in a cache for the device's life.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vq::d3d9::gl {

constexpr int kStages = 8;

// Vertex attribute locations shared by every generated program and the vertex setup: the 16
// GL promises. The first 15 are those of the fixed-function pipeline; the usages that
// declarations add (a second key frame, more colours) share the locations of usages they do
// not come with: COLOR2 takes 15, COLOR3 the point size's, POSITION1 and NORMAL1 the blend
// weights' and indices', COLOR4 to COLOR7 texture coordinates 4 to 7. An element whose
// location an earlier element of its declaration took stays unbound, as do tangents and
// binormals (no program reads them).
enum AttributeLocation : std::uint32_t {
  kAttrPosition = 0,
  kAttrNormal = 1,
  kAttrDiffuse = 2,    // COLOR0
  kAttrSpecular = 3,   // COLOR1
  kAttrTexCoord0 = 4,  // 4..11
  kAttrBlendWeight = 12,
  kAttrBlendIndices = 13,
  kAttrPointSize = 14,
  kAttrColor2 = 15,
  kAttrCount = 16,
  kAttrColor3 = kAttrPointSize,
  kAttrPosition1 = kAttrBlendWeight,
  kAttrNormal1 = kAttrBlendIndices,
  kAttrColor4 = kAttrTexCoord0 + 4,  // COLOR4 .. COLOR7: 8 .. 11
};

struct StageKey {
  std::uint8_t colorOp = 1, colorArg0 = 1, colorArg1 = 2, colorArg2 = 1;
  std::uint8_t alphaOp = 1, alphaArg0 = 1, alphaArg1 = 2, alphaArg2 = 1;
  std::uint8_t resultArg = 1;
  std::uint8_t texCoord = 0;     // coordinate set feeding the stage
  std::uint8_t textureKind = 0;  // 0 none, 1 2D, 2 cube
  std::uint8_t pad = 0;
};

struct ProgramKey {
  std::uint8_t pretransformed = 0;  // positions in pixels with a reciprocal w
  std::uint8_t hasDiffuse = 0;
  std::uint8_t hasSpecular = 0;
  std::uint8_t alphaFunc = 0;       // 0 = no alpha test, else the compare function
  std::uint8_t fogMode = 0;         // 0 off, 1 linear by view depth, 2 from specular alpha
  std::uint8_t specularAdd = 0;
  std::uint8_t diffuseBgra = 0;     // the colour arrives as bytes B, G, R, A (a packed colour)
  std::uint8_t specularBgra = 0;
  StageKey stages[kStages];

  bool operator==(const ProgramKey& other) const;
};

struct ProgramKeyHash {
  std::size_t operator()(const ProgramKey& key) const;
};

// Uniform locations of a generated program.
struct GlProgram {
  std::uint32_t name = 0;
  std::int32_t worldViewProj = -1, worldView = -1, viewport = -1, pixelOffset = -1;
  std::int32_t textureFactor = -1, alphaRef = -1, fogColor = -1, fogRange = -1;
  std::int32_t stageConstant = -1;
};

// The GLSL texts of a key (exposed for tests and diagnostics).
std::string VertexSource(const ProgramKey& key);
std::string FragmentSource(const ProgramKey& key);

// Compiles and links a vertex and a fragment source; the program, or 0 with the driver's log
// in `error`. Needs a current context.
std::uint32_t LinkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* error);

// The cache; must be used with a current context of the device's share group.
class ProgramCache {
 public:
  ~ProgramCache();
  // The program of a key, compiled on first use; null with the log in `error` when the
  // driver refuses it.
  const GlProgram* Get(const ProgramKey& key, std::string* error);
  std::size_t Size() const { return m_programs.size(); }
  void Clear();

 private:
  std::unordered_map<ProgramKey, GlProgram, ProgramKeyHash> m_programs;
};

}  // namespace vq::d3d9::gl
