// The GL device's program host: GLSL programs of the effect layer bound for draws in place of
// the generated fixed-function programs. The host wraps the vertex program's main so that its
// clip-space position meets GL's conventions exactly as the fixed-function programs' do.
#include <cstring>

#include "platform/d3d9/gl/GlDeviceImpl.h"

namespace vq::d3d9::gl {

namespace {

// The program's own main runs first; then depth 0..w becomes -w..w, y runs down the
// target's rows and half a pixel moves pixel centres onto integers.
std::string WrapVertex(const std::string& source) {
  return "#version 330 core\n#define main vq_program_main\n" + source +
         "\n#undef main\n"
         "uniform vec2 vq_pixelOffset;\n"
         "void main() {\n"
         "  vq_program_main();\n"
         "  gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
         "  gl_Position.y = -gl_Position.y;\n"
         "  gl_Position.xy += gl_Position.w * vq_pixelOffset;\n"
         "}\n";
}

}  // namespace

std::uint32_t GlDevice::CreateProgram(const std::string& vertexSource, const std::string& pixelSource, std::string* log) {
  Scope scope(this);
  if (!scope.Ok()) {
    if (log) *log = "no GL context on this thread";
    return 0;
  }
  std::string error;
  const GLuint name = LinkProgram(WrapVertex(vertexSource), "#version 330 core\n" + pixelSource, &error);
  if (!name) {
    if (log) *log = error;
    return 0;
  }
  const std::uint32_t id = m_nextEffectProgram++;
  m_effectPrograms[id] = {name, glGetUniformLocation(name, "vq_pixelOffset")};
  return id;
}

void GlDevice::DestroyProgram(std::uint32_t program) {
  Scope scope(this);
  auto it = m_effectPrograms.find(program);
  if (it == m_effectPrograms.end()) return;
  if (scope.Ok()) {
    if (scope.Context().applied.program == it->second.name) {
      glUseProgram(0);
      scope.Context().applied.program = 0;
    }
    glDeleteProgram(it->second.name);
  }
  if (m_effectProgram == program) m_effectProgram = 0;
  m_effectPrograms.erase(it);
}

std::int32_t GlDevice::GetUniformLocation(std::uint32_t program, const char* name) {
  Scope scope(this);
  auto it = m_effectPrograms.find(program);
  if (!scope.Ok() || it == m_effectPrograms.end()) return -1;
  return glGetUniformLocation(it->second.name, name);
}

Result GlDevice::UseProgram(std::uint32_t program) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (program && !m_effectPrograms.count(program)) return kErrInvalidCall;
  m_effectProgram = program;
  return kOk;
}

Result GlDevice::SetUniforms(std::uint32_t program, const UniformWrite* writes, std::uint32_t count) {
  Scope scope(this);
  if (!scope.Ok()) return kErrInvalidDevice;
  auto it = m_effectPrograms.find(program);
  if (it == m_effectPrograms.end()) return kErrInvalidCall;
  ContextRecord& ctx = scope.Context();
  // GL 3.3 uploads into the bound program only.
  if (ctx.applied.program != it->second.name) {
    glUseProgram(it->second.name);
    ctx.applied.program = it->second.name;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const UniformWrite& w = writes[i];
    if (w.location < 0 || !w.data || !w.count) continue;
    const auto* f = static_cast<const GLfloat*>(w.data);
    const auto* n = static_cast<const GLint*>(w.data);
    const GLsizei c = GLsizei(w.count);
    switch (w.type) {
      case UniformType::Float1: glUniform1fv(w.location, c, f); break;
      case UniformType::Float2: glUniform2fv(w.location, c, f); break;
      case UniformType::Float3: glUniform3fv(w.location, c, f); break;
      case UniformType::Float4: glUniform4fv(w.location, c, f); break;
      case UniformType::Matrix4: glUniformMatrix4fv(w.location, c, GL_FALSE, f); break;
      case UniformType::Int1: glUniform1iv(w.location, c, n); break;
      case UniformType::Int2: glUniform2iv(w.location, c, n); break;
      case UniformType::Int3: glUniform3iv(w.location, c, n); break;
      case UniformType::Int4: glUniform4iv(w.location, c, n); break;
    }
  }
  return kOk;
}

bool GlDevice::ApplyEffectProgram(ContextRecord& ctx) {
  auto it = m_effectPrograms.find(m_effectProgram);
  if (it == m_effectPrograms.end()) return false;
  if (ctx.applied.program != it->second.name) {
    glUseProgram(it->second.name);
    ctx.applied.program = it->second.name;
  }
  const Viewport& v = m_state.viewport;
  glUniform2f(it->second.pixelOffset, v.width ? 1.0f / float(v.width) : 0.0f, v.height ? 1.0f / float(v.height) : 0.0f);
  const auto& r = m_state.renderStates;
  if (r[rs::kAlphaTestEnable] || r[rs::kFogEnable])
    WarnOnce("alpha test and fog render states do not apply to effect programs");
  // The textures of samplers 0 to 7, whatever their stage operations say.
  ProgramKey key;
  for (int i = 0; i < kStages; ++i)
    if (BaseTexture* t = m_state.textures[i].Get()) key.stages[i].textureKind = t->GetType() == ResourceType::CubeTexture ? 2 : 1;
  ApplyTextures(ctx, key);
  return true;
}

}  // namespace vq::d3d9::gl
