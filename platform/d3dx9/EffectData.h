// What an effect holds once compiled: parameters, techniques with their passes, and the GLSL
// program bodies the passes name. The compiler makes it from source text, the binary form
// stores it, and an effect object runs it. Indexes between the parts (a pass's programs, an
// assignment's parameter, a program's parameter uses) are checked whenever data arrives
// from outside (EffectBinary.h), so an effect may trust them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vq::d3dx9 {

// Value slots hold floats as their IEEE bits.
inline std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

enum class ParamType : std::uint8_t {
  Float = 0,
  Int = 1,
  Bool = 2,
  Texture = 3,      // a 2D texture
  TextureCube = 4,  // a cube texture
};
constexpr std::uint8_t kParamTypeCount = 5;

enum class AnnotationType : std::uint8_t { String = 0, Float = 1, Int = 2, Bool = 3 };
constexpr std::uint8_t kAnnotationTypeCount = 4;

struct Annotation {
  std::string name;
  AnnotationType type = AnnotationType::String;
  std::string text;         // String
  std::uint32_t bits = 0;   // Float (IEEE bits), Int, Bool (0 or 1)
};

struct Parameter {
  std::string name;
  ParamType type = ParamType::Float;
  std::uint8_t rows = 1;      // 1, or 4 for a matrix
  std::uint8_t columns = 1;   // 1 to 4
  std::uint32_t elements = 0; // array length; 0 = not an array
  std::vector<Annotation> annotations;
  // Initial values, one 32-bit slot each (float bits, integers, 0/1), Slots() of them;
  // empty for textures.
  std::vector<std::uint32_t> defaults;

  bool IsTexture() const { return type == ParamType::Texture || type == ParamType::TextureCube; }
  // 32-bit value slots: rows × columns per element; textures have none.
  std::uint32_t Slots() const {
    return IsTexture() ? 0 : std::uint32_t(rows) * columns * (elements ? elements : 1);
  }
};

enum class StateKind : std::uint8_t {
  Render = 0,   // state: render-state number
  Sampler = 1,  // state: sampler-state number, index: sampler
  Texture = 2,  // index: sampler; the value is always a texture parameter
};
constexpr std::uint8_t kStateKindCount = 3;

struct Assignment {
  StateKind kind = StateKind::Render;
  std::uint32_t state = 0;
  std::uint32_t index = 0;
  bool fromParameter = false;   // value is a parameter index, read when the pass applies
  bool isFloat = false;         // the state takes a float: the value is its IEEE bits
  std::uint32_t value = 0;
};

constexpr std::int32_t kNoProgram = -1;
constexpr std::uint32_t kMaxSamplers = 8;  // Texture[0] .. Texture[7]

struct Pass {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<Assignment> assignments;
  std::int32_t vertexProgram = kNoProgram;  // index into the programs, or kNoProgram
  std::int32_t pixelProgram = kNoProgram;
};

struct Technique {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<Pass> passes;
};

enum class ProgramStage : std::uint8_t { Vertex = 0, Pixel = 1 };

struct Program {
  std::string name;
  ProgramStage stage = ProgramStage::Vertex;
  std::string file;         // where the body starts, for messages
  std::uint32_t line = 0;
  std::string body;         // GLSL 330, without the parameters' uniform declarations
  std::vector<std::uint32_t> uses;  // parameters named in the body, ascending, no repeats
};

struct EffectData {
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;
  std::vector<Program> programs;
};

}  // namespace vq::d3dx9
