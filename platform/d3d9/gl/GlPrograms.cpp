// GLSL generation for fixed-function stage states, and the program cache.
#include "platform/d3d9/gl/GlPrograms.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d9/D3d9Types.h"

namespace vq::d3d9::gl {

// Turns a ProgramKey into a linked GL program and remembers the result. ProgramCache::Get looks
// the key up by its raw bytes; on a miss VertexSource and FragmentSource write the two shader
// texts, LinkProgram compiles and links them, and Get records the uniform locations and ties
// sampler i to texture unit i. Both generators ask PassesTexCoord which coordinates cross between
// the shaders, so the outputs of one text match the inputs of the other. Compiling, linking and
// Clear need a current GL context; writing the texts needs none.
bool ProgramKey::operator==(const ProgramKey& other) const {
  return std::memcmp(this, &other, sizeof(ProgramKey)) == 0;
}

// Hashes the same bytes that operator== compares, so equal keys hash alike. StageKey's pad takes
// part in both and must stay zero, or keys that mean the same would get separate programs.
std::size_t ProgramKeyHash::operator()(const ProgramKey& key) const {
  // FNV-1a over the key's bytes (the key has no padding of unknown value: every byte is a field).
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&key);
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < sizeof key; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return std::size_t(h);
}

// Stages drawn: those before the first disabled one. Only their texture coordinates, the
// specular colour when there is one and the view depth when fog needs it are passed on, so
// the rasteriser interpolates nothing the program does not read.
static int ActiveStages(const ProgramKey& key) {
  // With stages 0 and 1 in use and stage 2 disabled the result is 2, whatever stage 3 holds.
  int n = 0;
  while (n < kStages && key.stages[n].colorOp != top::kDisable) ++n;
  return n;
}

// Both shader texts declare v_tex of a stage under this one condition. If they disagreed, a
// fragment input could lack its vertex output and the program would not link.
static bool PassesTexCoord(const ProgramKey& key, int stage) {
  return stage < ActiveStages(key) && key.stages[stage].textureKind != 0;
}

std::string VertexSource(const ProgramKey& key) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 a_position;\n";
  s += "layout(location = 2) in vec4 a_diffuse;\n";
  s += "layout(location = 3) in vec4 a_specular;\n";
  for (int i = 0; i < 8; ++i)
    s += "layout(location = " + std::to_string(kAttrTexCoord0 + i) + ") in vec4 a_tex" + std::to_string(i) + ";\n";
  s += "uniform mat4 u_worldViewProj;\nuniform mat4 u_worldView;\n";
  s += "uniform vec4 u_viewport;\nuniform vec2 u_pixelOffset;\n";
  s += "out vec4 v_diffuse;\n";
  if (key.hasSpecular) s += "out vec4 v_specular;\n";
  if (key.fogMode == 1) s += "out float v_viewDepth;\n";
  for (int i = 0; i < kStages; ++i)
    if (PassesTexCoord(key, i)) s += "out vec4 v_tex" + std::to_string(i) + ";\n";
  s += "void main() {\n";
  if (key.pretransformed) {
    // Pixel coordinates (pixel centres at integers) to clip space; w from the reciprocal.
    s += "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n";
    // Pixel 0 of a viewport 640 wide at x 0 gives 0.5 / 640 * 2 - 1 = -0.9984, the centre of the
    // first column. y is not negated here: row 0 already goes to the -1 end, where the other
    // branch's negation puts the top.
    s += "  vec2 ndc = ((a_position.xy + 0.5 - u_viewport.xy) / u_viewport.zw) * 2.0 - 1.0;\n";
    // Multiplying by w cancels the divide GL makes later, so the position stays put while the
    // varyings are still interpolated with perspective. A stored 0.5 gives w = 2; a stored 0 gives
    // w = 1 instead of a division by zero.
    s += "  gl_Position = vec4(ndc * w, (a_position.z * 2.0 - 1.0) * w, w);\n";
    if (key.fogMode == 1) s += "  v_viewDepth = a_position.z;\n";
  } else {
    // Row vectors times the combined matrix; depth 0..w becomes -w..w; y runs down the
    // target's rows; half a pixel moves pixel centres onto integers.
    s += "  vec4 clip = u_worldViewProj * vec4(a_position.xyz, 1.0);\n";
    s += "  clip.z = clip.z * 2.0 - clip.w;\n";
    s += "  clip.y = -clip.y;\n";
    // Scaled by w so that, after the divide, the shift is the same at every depth.
    s += "  clip.xy += clip.w * u_pixelOffset;\n";
    s += "  gl_Position = clip;\n";
    if (key.fogMode == 1) s += "  v_viewDepth = (u_worldView * vec4(a_position.xyz, 1.0)).z;\n";
  }
  // Packed colours come in as their bytes (B, G, R, A): read without conversion by the
  // vertex fetch, put in order here.
  s += !key.hasDiffuse ? "  v_diffuse = vec4(1.0);\n" : key.diffuseBgra ? "  v_diffuse = a_diffuse.bgra;\n" : "  v_diffuse = a_diffuse;\n";
  if (key.hasSpecular) s += key.specularBgra ? "  v_specular = a_specular.bgra;\n" : "  v_specular = a_specular;\n";
  // The varying carries the stage's number, the attribute the set it reads: stage 1 with texCoord
  // 0 writes v_tex1 = a_tex0. The mask keeps the set within a_tex0 to a_tex7.
  for (int i = 0; i < kStages; ++i)
    if (PassesTexCoord(key, i))
      s += "  v_tex" + std::to_string(i) + " = a_tex" + std::to_string(key.stages[i].texCoord & 7) + ";\n";
  s += "}\n";
  return s;
}

// Gives one stage argument as a vec4 text. The modifiers wrap the chosen source: both of them on
// the texture of stage 0 give (vec4(1.0) - vec4(t0.a)).
static std::string Arg(std::uint8_t arg, int stage) {
  std::string v;
  switch (arg & ta::kSelectMask) {
    case ta::kDiffuse: v = "v_diffuse"; break;
    case ta::kCurrent: v = "current"; break;
    case ta::kTexture: v = "t" + std::to_string(stage); break;
    case ta::kTFactor: v = "u_textureFactor"; break;
    case ta::kSpecular: v = "v_specular"; break;
    case ta::kTemp: v = "temp"; break;
    case ta::kConstant: v = "u_stageConstant[" + std::to_string(stage) + "]"; break;
    default: v = "current"; break;
  }
  if (arg & ta::kAlphaReplicate) v = "vec4(" + v + ".a)";
  if (arg & ta::kComplement) v = "(vec4(1.0) - " + v + ")";
  return v;
}

// The expression of an operation on arguments a1, a2, a0 (vec4 texts).
static std::string Op(std::uint8_t op, const std::string& a1, const std::string& a2,
                      const std::string& a0, int stage) {
  const std::string t = "t" + std::to_string(stage);
  switch (op) {
    case top::kSelectArg1: return a1;
    case top::kSelectArg2: return a2;
    // Results may leave 0..1 here; FragmentSource clamps them when it stores the stage's result.
    case top::kModulate: return "(" + a1 + " * " + a2 + ")";
    case top::kModulate2x: return "(" + a1 + " * " + a2 + " * 2.0)";
    case top::kModulate4x: return "(" + a1 + " * " + a2 + " * 4.0)";
    case top::kAdd: return "(" + a1 + " + " + a2 + ")";
    case top::kAddSigned: return "(" + a1 + " + " + a2 + " - 0.5)";
    case top::kAddSigned2x: return "((" + a1 + " + " + a2 + " - 0.5) * 2.0)";
    case top::kSubtract: return "(" + a1 + " - " + a2 + ")";
    case top::kAddSmooth: return "(" + a1 + " + " + a2 + " * (vec4(1.0) - " + a1 + "))";
    // mix(a2, a1, f) weights the first argument by f, hence the reversed order: an alpha of 0.25
    // takes a quarter of a1 and three quarters of a2.
    case top::kBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case top::kBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case top::kBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", u_textureFactor.a)";
    case top::kBlendTextureAlphaPm: return "(" + a1 + " + " + a2 + " * (1.0 - " + t + ".a))";
    case top::kBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case top::kModulateAlphaAddColor: return "(" + a1 + " + vec4(" + a1 + ".a) * " + a2 + ")";
    case top::kModulateColorAddAlpha: return "(" + a1 + " * " + a2 + " + vec4(" + a1 + ".a))";
    case top::kModulateInvAlphaAddColor: return "(vec4(1.0 - " + a1 + ".a) * " + a2 + " + " + a1 + ")";
    case top::kModulateInvColorAddAlpha: return "((vec4(1.0) - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a))";
    case top::kDotProduct3:
      // Channels are spread from 0..1 to -1..1 before the product. Two arguments of (0.5, 0.5,
      // 1.0) give 1.0, which the vec4 copies into all four channels.
      return "vec4(clamp(dot((" + a1 + ".rgb - 0.5) * 2.0, (" + a2 + ".rgb - 0.5) * 2.0), 0.0, 1.0))";
    case top::kMultiplyAdd: return "(" + a0 + " + " + a1 + " * " + a2 + ")";
    case top::kLerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current";
  }
}

// Compares the pixel's alpha a with the reference r, both declared by FragmentSource. Equality
// accepts half of a 1/255 step, about 0.00196, to absorb rounding: with r = 128/255 = 0.50196,
// 0.5030 counts as equal and 0.5050 does not.
static const char* CompareText(std::uint8_t func) {
  switch (func) {
    case cmp::kNever: return "false";
    case cmp::kLess: return "a < r";
    case cmp::kEqual: return "abs(a - r) < 0.5 / 255.0";
    case cmp::kLessEqual: return "a <= r + 0.5 / 255.0";
    case cmp::kGreater: return "a > r";
    case cmp::kNotEqual: return "abs(a - r) >= 0.5 / 255.0";
    case cmp::kGreaterEqual: return "a >= r - 0.5 / 255.0";
    default: return "true";
  }
}

std::string FragmentSource(const ProgramKey& key) {
  std::string s = "#version 330 core\n";
  s += "in vec4 v_diffuse;\n";
  s += key.hasSpecular ? "in vec4 v_specular;\n" : "const vec4 v_specular = vec4(0.0);\n";
  if (key.fogMode == 1) s += "in float v_viewDepth;\n";
  for (int i = 0; i < kStages; ++i)
    if (PassesTexCoord(key, i)) s += "in vec4 v_tex" + std::to_string(i) + ";\n";
  for (int i = 0; i < kStages; ++i) {
    if (key.stages[i].textureKind == 1) s += "uniform sampler2D s" + std::to_string(i) + ";\n";
    if (key.stages[i].textureKind == 2) s += "uniform samplerCube s" + std::to_string(i) + ";\n";
  }
  s += "uniform vec4 u_textureFactor;\nuniform float u_alphaRef;\nuniform vec4 u_fogColor;\n";
  s += "uniform vec2 u_fogRange;\nuniform vec4 u_stageConstant[8];\n";
  s += "out vec4 o_color;\n";
  // A first stage that reads current gets the diffuse colour, and temp has a defined value before
  // any stage writes it.
  s += "void main() {\n  vec4 current = v_diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < kStages; ++i) {
    const StageKey& st = key.stages[i];
    if (st.colorOp == top::kDisable) break;
    const std::string n = std::to_string(i);
    if (st.textureKind == 1) s += "  vec4 t" + n + " = texture(s" + n + ", v_tex" + n + ".xy);\n";
    else if (st.textureKind == 2) s += "  vec4 t" + n + " = texture(s" + n + ", v_tex" + n + ".xyz);\n";
    else s += "  vec4 t" + n + " = vec4(1.0);\n";  // a stage without a texture reads white
    const std::string color = Op(st.colorOp, Arg(st.colorArg1, i), Arg(st.colorArg2, i), Arg(st.colorArg0, i), i);
    // A disabled alpha operation keeps the alpha of current while the colour operation still runs.
    const std::string alpha = st.alphaOp == top::kDisable
                                  ? "current"
                                  : Op(st.alphaOp, Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), Arg(st.alphaArg0, i), i);
    const std::string target = (st.resultArg & ta::kSelectMask) == ta::kTemp ? "temp" : "current";
    // Colour and alpha are both worked out before the target is written, so an alpha expression
    // that reads current sees its value from before this stage. The braces let each stage declare
    // its own c and a.
    s += "  {\n    vec3 c = clamp((" + color + ").rgb, 0.0, 1.0);\n";
    s += "    float a = clamp((" + alpha + ").a, 0.0, 1.0);\n";
    s += "    " + target + " = vec4(c, a);\n  }\n";
  }
  if (key.specularAdd) s += "  current.rgb = clamp(current.rgb + v_specular.rgb, 0.0, 1.0);\n";
  // A factor of 1 means no fog. With a range of 100 to 300, a depth of 200 gives (300 - 200) / 200
  // = 0.5. The max keeps the division defined when start and end are equal.
  if (key.fogMode == 1)
    s += "  float fog = clamp((u_fogRange.y - v_viewDepth) / max(u_fogRange.y - u_fogRange.x, 1e-6), 0.0, 1.0);\n"
         "  current.rgb = mix(u_fogColor.rgb, current.rgb, fog);\n";
  if (key.fogMode == 2) s += "  current.rgb = mix(u_fogColor.rgb, current.rgb, v_specular.a);\n";
  if (key.alphaFunc) {
    s += "  { float a = current.a; float r = u_alphaRef;\n";
    s += std::string("    if (!(") + CompareText(key.alphaFunc) + ")) discard; }\n";
  }
  s += "  o_color = current;\n}\n";
  return s;
}

// On failure the shader is deleted and `error` gets at most 2047 characters of the log; on success
// `error` is left as it was.
static GLuint Compile(GLenum type, const std::string& source, std::string* error) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

ProgramCache::~ProgramCache() = default;

std::uint32_t LinkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked for deletion; GL frees them along with the program, so the
  // caller owns just the program name.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The returned pointer survives later insertions, since unordered_map does not move its elements,
// but not Clear. A key that fails is not stored, so asking again compiles again.
const GlProgram* ProgramCache::Get(const ProgramKey& key, std::string* error) {
  auto it = m_programs.find(key);
  if (it != m_programs.end()) return &it->second;
  GlProgram p;
  p.name = LinkProgram(VertexSource(key), FragmentSource(key), error);
  if (!p.name) return nullptr;
  p.worldViewProj = glGetUniformLocation(p.name, "u_worldViewProj");
  p.worldView = glGetUniformLocation(p.name, "u_worldView");
  p.viewport = glGetUniformLocation(p.name, "u_viewport");
  p.pixelOffset = glGetUniformLocation(p.name, "u_pixelOffset");
  p.textureFactor = glGetUniformLocation(p.name, "u_textureFactor");
  p.alphaRef = glGetUniformLocation(p.name, "u_alphaRef");
  p.fogColor = glGetUniformLocation(p.name, "u_fogColor");
  p.fogRange = glGetUniformLocation(p.name, "u_fogRange");
  p.stageConstant = glGetUniformLocation(p.name, "u_stageConstant");
  // glUniform1i acts on the program in use, so the new one must be bound first. It stays bound
  // afterwards, unlike on a cache hit, where the binding is not touched.
  glUseProgram(p.name);
  for (int i = 0; i < kStages; ++i) {
    const GLint sampler = glGetUniformLocation(p.name, ("s" + std::to_string(i)).c_str());
    if (sampler >= 0) glUniform1i(sampler, i);
  }
  return &m_programs.emplace(key, p).first->second;
}

void ProgramCache::Clear() {
  for (auto& [key, program] : m_programs) glDeleteProgram(program.name);
  m_programs.clear();
}

}  // namespace vq::d3d9::gl
