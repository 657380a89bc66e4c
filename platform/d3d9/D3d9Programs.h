// Programs written in GLSL 330 that a device binds for its draws in place of its own
// fixed-function programs: the hook the effect layer uses. A device that runs no GLSL (the
// null device) has no ProgramHost; GetProgramHost says which.
//
// A vertex program's `main` writes gl_Position in this interface's clip space (depth 0..w,
// y up, pixel centres as the device's fixed-function draws have them); the host adds what
// its own API needs around it. Vertex inputs take the attribute locations of the vertex
// layout: 0 position, 1 normal, 2 diffuse, 3 specular, 4 to 11 texture coordinates 0 to 7,
// 12 blend weights, 13 blend indices (packed colours arrive as their bytes B, G, R, A).
// While a program is bound, the device's textures of samplers 0 to 7 stay bound to units
// 0 to 7 with their sampler states; the render states' alpha test and fog do not apply (a
// pixel program does its own).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

enum class UniformType : std::uint8_t {
  Float1, Float2, Float3, Float4, Matrix4,  // a matrix's 16 floats are column after column
  Int1, Int2, Int3, Int4,                   // bools go as Int1
};

// One upload: `count` elements (an array's length, 1 otherwise) starting at `data`.
struct UniformWrite {
  std::int32_t location = -1;  // -1 is ignored
  UniformType type = UniformType::Float4;
  std::uint32_t count = 1;
  const void* data = nullptr;  // floats or 32-bit integers
};

class ProgramHost {
 public:
  // Compiles and links; the program's id (never 0), or 0 with the driver's log in `log`.
  virtual std::uint32_t CreateProgram(const std::string& vertexSource, const std::string& pixelSource,
                                      std::string* log) = 0;
  virtual void DestroyProgram(std::uint32_t program) = 0;
  // -1 when the program has no such active uniform.
  virtual std::int32_t GetUniformLocation(std::uint32_t program, const char* name) = 0;
  // Draws use `program` until 0 gives them back to the fixed-function programs.
  virtual Result UseProgram(std::uint32_t program) = 0;
  // Uploads values into a program's uniforms (bound or not), in one call.
  virtual Result SetUniforms(std::uint32_t program, const UniformWrite* writes, std::uint32_t count) = 0;

 protected:
  ~ProgramHost() = default;
};

// The device's program host, or null when it runs no GLSL.
inline ProgramHost* GetProgramHost(Device* device) { return dynamic_cast<ProgramHost*>(device); }

}  // namespace vq::d3d9
