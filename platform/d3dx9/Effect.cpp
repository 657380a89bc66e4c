// An effect made live on a device (see Effect.h).
#include "platform/d3dx9/Effect.h"

#include <cmath>
#include <cstring>

#include "platform/d3dx9/EffectBinary.h"

namespace vq::d3dx9 {

using d3d9::kErrInvalidCall;
using d3d9::kOk;
using d3d9::Result;

namespace {

// Turns a compiled effect into programs, parameter values and device states, and plays its
// techniques pass by pass. Create reads and checks the data, the constructor lays out the lookup
// tables, and Link builds one program per pass that has them. Callers address everything through
// tagged integer handles, which are checked again on each use. Setters store converted values and
// stamp the parameter from a shared clock; BeginPass and CommitChanges compare those stamps to
// decide what to send again. The order is SetTechnique, Begin, then BeginPass, any CommitChanges
// and EndPass for a pass, and at last End.
constexpr Handle kParameterTag = 0x10000000u, kTechniqueTag = 0x20000000u, kPassTag = 0x30000000u,
                 kAnnotationTag = 0x40000000u, kTagMask = 0xF0000000u;
// These limits follow from the handle layout: below the 4-bit tag a pass handle has 16 bits for
// the technique and 12 for the pass. Raising either would let one field run into the other.
constexpr std::uint32_t kMaxPassesPerTechnique = 0x1000, kMaxTechniques = 0x10000;
// Annotation handles: owner slot in the upper 16 bits of the 28, the index in the lower 12.
constexpr std::uint32_t kAnnotationIndexBits = 12, kMaxAnnotationOwners = 0x10000;

// Truncation toward zero, held within the 32-bit range (NaN gives 0).
std::int32_t Truncate(float f) {
  if (!(f == f)) return 0;
  // As a float, 2147483647 rounds up to 2147483648, so this catches the first value that would
  // overflow the cast; the next float below it, 2147483520, still fits.
  if (f >= 2147483647.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return std::int32_t(f);
}

// The additions need Int1 and Float1 to be followed in the enumeration by their wider forms in
// order: three float columns give Float1 + 2. Textures count as integers because the value
// uploaded for them is a sampler index.
d3d9::UniformType UniformTypeOf(const Parameter& p) {
  using d3d9::UniformType;
  if (p.IsTexture() || p.type == ParamType::Bool) return UniformType::Int1;
  if (p.rows == 4) return UniformType::Matrix4;
  if (p.type == ParamType::Int) return UniformType(std::uint8_t(UniformType::Int1) + p.columns - 1);
  return UniformType(std::uint8_t(UniformType::Float1) + p.columns - 1);
}

// Must agree with UniformTypeOf: this decides how the uniform is declared in the program, that one
// how its data is sent.
std::string GlslType(const Parameter& p) {
  switch (p.type) {
    case ParamType::Texture: return "sampler2D";
    case ParamType::TextureCube: return "samplerCube";
    case ParamType::Bool: return "bool";
    case ParamType::Int: return p.columns == 1 ? "int" : "ivec" + std::to_string(p.columns);
    case ParamType::Float: break;
  }
  if (p.rows == 4) return "mat4";
  return p.columns == 1 ? "float" : "vec" + std::to_string(p.columns);
}

// The parameters' uniform declarations, then the body with its source lines.
std::string ProgramSource(const EffectData& data, const Program& program) {
  std::string s;
  // The uses are parameter indices, so declarations come from the effect's own parameters; a float
  // parameter of 4 columns and 8 elements named `c` becomes `uniform vec4 c[8];`.
  for (std::uint32_t use : program.uses) {
    const Parameter& p = data.parameters[use];
    s += "uniform " + GlslType(p) + " " + p.name;
    if (p.elements) s += "[" + std::to_string(p.elements) + "]";
    s += ";\n";
  }
  // The line directive makes the compiler number the body by its place in the effect source, not
  // by its place after the generated declarations.
  s += "#line " + std::to_string(program.line) + "\n" + program.body + "\n";
  return s;
}

// States straight to the device when the caller gives no state manager.
class DeviceStates final : public EffectStateManager {
 public:
  explicit DeviceStates(d3d9::Device* device) : m_device(device) {}
  Result SetRenderState(std::uint32_t state, std::uint32_t value) override { return m_device->SetRenderState(state, value); }
  Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
    return m_device->SetSamplerState(sampler, type, value);
  }
  Result SetTexture(std::uint32_t sampler, d3d9::BaseTexture* texture) override { return m_device->SetTexture(sampler, texture); }

 private:
  // A plain pointer without a reference; SetState makes this object on the stack for a single
  // state, so it does not outlive the call.
  d3d9::Device* m_device;
};

}  // namespace

std::unique_ptr<Effect> Effect::Create(d3d9::Device* device, const std::uint8_t* bytes, std::size_t size,
                                       std::string* error) {
  EffectData data;
  if (!device) {
    if (error) *error = "no device";
    return nullptr;
  }
  if (!ReadEffectBinary(bytes, size, &data, error)) return nullptr;
  if (data.techniques.size() > kMaxTechniques) {
    if (error) *error = "compiled effect: too many techniques";
    return nullptr;
  }
  // Annotation handles number parameters, techniques and passes in one sequence of owners, so it
  // is their sum that has to fit in 16 bits.
  std::size_t owners = data.parameters.size() + data.techniques.size();
  bool tooMany = false;
  // Exactly 4096 entries are still allowed, because the highest index is then 4095, the largest
  // that 12 bits hold.
  auto checkAnnotations = [&](const std::vector<Annotation>& list) { tooMany |= list.size() > (1u << kAnnotationIndexBits); };
  for (const Parameter& p : data.parameters) checkAnnotations(p.annotations);
  for (const Technique& t : data.techniques) {
    tooMany |= t.passes.size() > kMaxPassesPerTechnique;
    owners += t.passes.size();
    checkAnnotations(t.annotations);
    for (const Pass& p : t.passes) checkAnnotations(p.annotations);
  }
  if (tooMany || owners > kMaxAnnotationOwners) {
    if (error) *error = "compiled effect: more techniques, passes or annotations than an effect can address";
    return nullptr;
  }
  std::unique_ptr<Effect> effect(new Effect(device, std::move(data)));
  // When linking fails, dropping the effect runs its destructor, which destroys the programs built
  // for earlier passes.
  if (!effect->Link(error)) return nullptr;
  return effect;
}

Effect::Effect(d3d9::Device* device, EffectData data)
    : m_device(device), m_host(d3d9::GetProgramHost(device)), m_data(std::move(data)) {
  const std::size_t n = m_data.parameters.size();
  m_offsets.resize(n);
  m_changed.assign(n, m_clock);
  m_textures.assign(n, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const Parameter& p = m_data.parameters[i];
    m_parameterNames.emplace(p.name, std::uint32_t(i));  // the first of a repeated name wins
    // All parameter values lie end to end in m_values, with the start of each kept in m_offsets.
    // Store and Upload reach as far as Slots() from there, so a value parameter's defaults must
    // fill that many slots.
    m_offsets[i] = std::uint32_t(m_values.size());
    m_values.insert(m_values.end(), p.defaults.begin(), p.defaults.end());
  }
  // The order of these pushes is the slot numbering that OwnerSlot computes, so the two must
  // change together. The pointers lead into m_data, whose lists must not be resized afterwards.
  for (const Parameter& p : m_data.parameters) m_owners.push_back(&p.annotations);
  for (const Technique& t : m_data.techniques) m_owners.push_back(&t.annotations);
  for (const Technique& t : m_data.techniques) {
    // Counts the passes of the techniques before this one. With 3 parameters and two techniques of
    // 2 and 1 passes, the bases are 0 and 2, and the last pass gets slot 3 + 2 + 2 + 0 = 7.
    m_passBase.push_back(std::uint32_t(m_owners.size() - n - m_data.techniques.size()));
    for (const Pass& p : t.passes) m_owners.push_back(&p.annotations);
  }
  m_used.resize(m_data.techniques.size(), std::vector<bool>(n, false));
  m_passes.resize(m_data.techniques.size());
  for (std::size_t t = 0; t < m_data.techniques.size(); ++t) {
    const Technique& technique = m_data.techniques[t];
    m_passes[t].resize(technique.passes.size());
    for (std::size_t k = 0; k < technique.passes.size(); ++k) {
      const Pass& pass = technique.passes[k];
      for (const Assignment& a : pass.assignments)
        if (a.fromParameter) m_used[t][a.value] = true;
      // A parameter used by both the vertex and the pixel program is one uniform of the linked
      // program, so it is listed once per pass.
      std::vector<bool> listed(n, false);
      for (std::int32_t index : {pass.vertexProgram, pass.pixelProgram}) {
        if (index == kNoProgram) continue;
        for (std::uint32_t use : m_data.programs[std::size_t(index)].uses) {
          m_used[t][use] = true;
          if (listed[use]) continue;
          listed[use] = true;
          Uniform u;
          u.parameter = use;
          // The uniform of a texture parameter holds the sampler that the pass binds the texture
          // to, found here from its texture assignment; the last match wins.
          for (const Assignment& a : pass.assignments)
            if (a.kind == StateKind::Texture && a.value == use) u.sampler = a.index;
          m_passes[t][k].uniforms.push_back(u);
        }
      }
    }
  }
}

Effect::~Effect() {
  if (m_host) {
    // An effect destroyed between Begin and End may still have its program in use, so that is
    // deselected before the programs are destroyed.
    if (m_begun) m_host->UseProgram(0);
    for (auto& technique : m_passes)
      for (PassRuntime& pass : technique)
        if (pass.program) m_host->DestroyProgram(pass.program);
  }
  // Gives back the references that SetTexture took.
  for (d3d9::BaseTexture* t : m_textures)
    if (t) t->Release();
}

bool Effect::Link(std::string* error) {
  // Without a program host the effect still works: states go to the device, and Upload records
  // uniform values in m_recorded instead of sending them.
  if (!m_host) return true;
  for (std::size_t t = 0; t < m_data.techniques.size(); ++t)
    for (std::size_t k = 0; k < m_data.techniques[t].passes.size(); ++k) {
      const Pass& pass = m_data.techniques[t].passes[k];
      if (pass.vertexProgram == kNoProgram) continue;
      const Program& vs = m_data.programs[std::size_t(pass.vertexProgram)];
      const Program& ps = m_data.programs[std::size_t(pass.pixelProgram)];
      std::string log;
      PassRuntime& runtime = m_passes[t][k];
      runtime.program = m_host->CreateProgram(ProgramSource(m_data, vs), ProgramSource(m_data, ps), &log);
      if (!runtime.program) {
        if (error)
          *error = vs.file + "(" + std::to_string(vs.line) + "): programs '" + vs.name + "' and '" + ps.name + "' (" +
                   ps.file + "(" + std::to_string(ps.line) + ")) of pass '" + pass.name + "' of technique '" +
                   m_data.techniques[t].name + "' do not build: " + log;
        return false;
      }
      // Locations belong to one program, so they are looked up per pass. Upload leaves out a
      // uniform whose location is negative.
      for (Uniform& u : runtime.uniforms) u.location = m_host->GetUniformLocation(runtime.program, m_data.parameters[u.parameter].name.c_str());
    }
  return true;
}

// ---- queries ---------------------------------------------------------------------------------
std::int32_t Effect::ParameterIndex(Handle h) const {
  // Handle 0 carries no tag, so it fails here and can serve as the "not found" result of the
  // getters.
  if ((h & kTagMask) != kParameterTag) return -1;
  const std::uint32_t i = h & ~kTagMask;
  return i < m_data.parameters.size() ? std::int32_t(i) : -1;
}

std::int32_t Effect::TechniqueIndex(Handle h) const {
  if ((h & kTagMask) != kTechniqueTag) return -1;
  const std::uint32_t i = h & ~kTagMask;
  return i < m_data.techniques.size() ? std::int32_t(i) : -1;
}

void Effect::GetDesc(EffectDesc* desc) const {
  desc->parameters = std::uint32_t(m_data.parameters.size());
  desc->techniques = std::uint32_t(m_data.techniques.size());
  desc->programs = std::uint32_t(m_data.programs.size());
}

Handle Effect::GetParameter(std::uint32_t index) const {
  return index < m_data.parameters.size() ? kParameterTag | index : 0;
}

Handle Effect::GetParameterByName(const char* name) const {
  if (!name) return 0;
  auto it = m_parameterNames.find(name);
  // For a repeated name this is the first parameter, as the constructor's emplace keeps the
  // earlier entry.
  return it == m_parameterNames.end() ? 0 : kParameterTag | it->second;
}

Result Effect::GetParameterDesc(Handle parameter, ParameterDesc* desc) const {
  const std::int32_t i = ParameterIndex(parameter);
  if (i < 0 || !desc) return kErrInvalidCall;
  const Parameter& p = m_data.parameters[std::size_t(i)];
  // The name points into the effect's own data, so it is valid only as long as the effect lives;
  // the same goes for technique and pass names.
  desc->name = p.name.c_str();
  // The row test comes first because a matrix has several columns too and would otherwise be
  // reported as a vector.
  desc->cls = p.IsTexture() ? ParameterClass::Object
              : p.rows == 4 ? ParameterClass::Matrix
              : p.columns > 1 ? ParameterClass::Vector
                              : ParameterClass::Scalar;
  desc->type = p.type;
  desc->rows = p.rows;
  desc->columns = p.columns;
  desc->elements = p.elements;
  desc->annotations = std::uint32_t(p.annotations.size());
  desc->bytes = 4 * p.Slots();
  return kOk;
}

bool Effect::IsParameterUsed(Handle parameter, Handle technique) const {
  const std::int32_t p = ParameterIndex(parameter), t = TechniqueIndex(technique);
  return p >= 0 && t >= 0 && m_used[std::size_t(t)][std::size_t(p)];
}

Handle Effect::GetTechnique(std::uint32_t index) const {
  return index < m_data.techniques.size() ? kTechniqueTag | index : 0;
}

Handle Effect::GetTechniqueByName(const char* name) const {
  if (!name) return 0;
  for (std::size_t i = 0; i < m_data.techniques.size(); ++i)
    if (m_data.techniques[i].name == name) return kTechniqueTag | std::uint32_t(i);
  return 0;
}

Result Effect::GetTechniqueDesc(Handle technique, TechniqueDesc* desc) const {
  const std::int32_t t = TechniqueIndex(technique);
  if (t < 0 || !desc) return kErrInvalidCall;
  const Technique& tech = m_data.techniques[std::size_t(t)];
  desc->name = tech.name.c_str();
  desc->passes = std::uint32_t(tech.passes.size());
  desc->annotations = std::uint32_t(tech.annotations.size());
  return kOk;
}

Handle Effect::GetPass(Handle technique, std::uint32_t index) const {
  const std::int32_t t = TechniqueIndex(technique);
  if (t < 0 || index >= m_data.techniques[std::size_t(t)].passes.size()) return 0;
  // Pass 1 of technique 2 is 0x30002001.
  return kPassTag | (std::uint32_t(t) << 12) | index;
}

Result Effect::GetPassDesc(Handle pass, PassDesc* desc) const {
  // AnnotationsOf range-checks the technique and pass numbers, which is what allows the direct
  // indexing below. The tag test is still needed, because it also accepts parameter and technique
  // handles.
  const std::vector<Annotation>* list = AnnotationsOf(pass);
  if ((pass & kTagMask) != kPassTag || !list || !desc) return kErrInvalidCall;
  const Pass& p = m_data.techniques[(pass & ~kTagMask) >> 12].passes[pass & 0xFFF];
  desc->name = p.name.c_str();
  desc->annotations = std::uint32_t(p.annotations.size());
  return kOk;
}

// The annotation list of a parameter, technique or pass handle; null for anything else.
const std::vector<Annotation>* Effect::AnnotationsOf(Handle owner) const {
  if (const std::int32_t p = ParameterIndex(owner); p >= 0) return &m_data.parameters[std::size_t(p)].annotations;
  if (const std::int32_t t = TechniqueIndex(owner); t >= 0) return &m_data.techniques[std::size_t(t)].annotations;
  if ((owner & kTagMask) == kPassTag) {
    const std::uint32_t t = (owner & ~kTagMask) >> 12, k = owner & 0xFFF;
    if (t < m_data.techniques.size() && k < m_data.techniques[t].passes.size())
      return &m_data.techniques[t].passes[k].annotations;
  }
  return nullptr;
}

// An annotation handle: the owner's slot (parameters, then techniques, then passes) and
// the annotation's index.
std::int32_t Effect::OwnerSlot(Handle owner) const {
  if (const std::int32_t p = ParameterIndex(owner); p >= 0) return p;
  const std::int32_t parameters = std::int32_t(m_data.parameters.size());
  if (const std::int32_t t = TechniqueIndex(owner); t >= 0) return parameters + t;
  // AnnotationsOf serves as the range check here, so m_passBase is indexed only for a pass that
  // exists.
  if ((owner & kTagMask) == kPassTag && AnnotationsOf(owner)) {
    const std::uint32_t t = (owner & ~kTagMask) >> 12, k = owner & 0xFFF;
    return parameters + std::int32_t(m_data.techniques.size() + m_passBase[t] + k);
  }
  return -1;
}

Handle Effect::GetAnnotation(Handle owner, std::uint32_t index) const {
  const std::int32_t slot = OwnerSlot(owner);
  if (slot < 0 || index >= m_owners[std::size_t(slot)]->size()) return 0;
  // The annotation at index 3 of owner slot 5 is 0x40005003.
  return kAnnotationTag | (std::uint32_t(slot) << kAnnotationIndexBits) | index;
}

Handle Effect::GetAnnotationByName(Handle owner, const char* name) const {
  const std::vector<Annotation>* list = AnnotationsOf(owner);
  if (!list || !name) return 0;
  for (std::uint32_t i = 0; i < list->size(); ++i)
    if ((*list)[i].name == name) return GetAnnotation(owner, i);
  return 0;
}

Result Effect::GetString(Handle annotation, const char** text) const {
  if ((annotation & kTagMask) != kAnnotationTag || !text) return kErrInvalidCall;
  const std::uint32_t slot = (annotation & ~kTagMask) >> kAnnotationIndexBits;
  const std::uint32_t index = annotation & ((1u << kAnnotationIndexBits) - 1);
  // The handle comes from the caller, so both parts are checked again before the lists are
  // indexed.
  if (slot >= m_owners.size() || index >= m_owners[slot]->size()) return kErrInvalidCall;
  const Annotation& a = (*m_owners[slot])[index];
  if (a.type != AnnotationType::String) return kErrInvalidCall;
  *text = a.text.c_str();
  return kOk;
}

// ---- values ----------------------------------------------------------------------------------
// Stores `count` 32-bit values (floats when fromFloat, else integers) converted to the
// parameter's type; the parameter's clock moves only when a slot changes.
Result Effect::Store(Handle parameter, const void* data, std::uint32_t count, bool fromFloat) {
  const std::int32_t i = ParameterIndex(parameter);
  if (i < 0) return kErrInvalidCall;
  const Parameter& p = m_data.parameters[std::size_t(i)];
  if (p.IsTexture() || (!data && count)) return kErrInvalidCall;
  // Values beyond the parameter's size are ignored, and a shorter input leaves the remaining slots
  // as they were; neither is an error.
  const std::uint32_t n = std::min(count, p.Slots());
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t* values = m_values.data() + m_offsets[std::size_t(i)];
  bool changed = false;
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint32_t v;
    // Copied bytewise because the input may be floats or integers, and v holds just the bits until
    // the switch converts them.
    std::memcpy(&v, bytes + 4 * std::size_t(k), 4);
    switch (p.type) {
      case ParamType::Float:
        // Setting a float parameter to the integer 3 stores the bits of 3.0f, 0x40400000; setting
        // an integer parameter to -2.7f stores -2.
        if (!fromFloat) v = FloatBits(float(std::int32_t(v)));
        break;
      case ParamType::Int:
        if (fromFloat) v = std::uint32_t(Truncate(BitsFloat(v)));
        break;
      default:
        // Textures were rejected above, so this is the bool case: any non-zero input is stored as
        // 1.
        v = fromFloat ? BitsFloat(v) != 0.0f : v != 0;
        break;
    }
    if (values[k] != v) {
      values[k] = v;
      changed = true;
    }
  }
  // One step of the clock covers the whole call. Storing equal bits leaves the stamp alone, so
  // repeating a value costs no upload.
  if (changed) m_changed[std::size_t(i)] = ++m_clock;
  return kOk;
}

Result Effect::SetFloat(Handle parameter, float value) { return Store(parameter, &value, 1, true); }

Result Effect::SetFloatArray(Handle parameter, const float* values, std::uint32_t count) {
  return Store(parameter, values, count, true);
}

// Always offers four floats; Store cuts them to the parameter's size, so a three-column parameter
// takes the first three.
Result Effect::SetVector(Handle parameter, const float values[4]) { return Store(parameter, values, 4, true); }

Result Effect::SetMatrix(Handle parameter, const d3d9::Matrix& matrix) {
  const std::int32_t i = ParameterIndex(parameter);
  // Store would accept a smaller parameter and cut the matrix short, so the shape is checked here.
  // For an array of matrices only the first element is set.
  if (i < 0 || m_data.parameters[std::size_t(i)].rows != 4) return kErrInvalidCall;
  return Store(parameter, &matrix.m[0][0], 16, true);
}

Result Effect::SetInt(Handle parameter, std::int32_t value) { return Store(parameter, &value, 1, false); }

Result Effect::SetIntArray(Handle parameter, const std::int32_t* values, std::uint32_t count) {
  return Store(parameter, values, count, false);
}

Result Effect::SetBool(Handle parameter, bool value) { return SetInt(parameter, value ? 1 : 0); }

Result Effect::SetTexture(Handle parameter, d3d9::BaseTexture* texture) {
  const std::int32_t i = ParameterIndex(parameter);
  if (i < 0) return kErrInvalidCall;
  const Parameter& p = m_data.parameters[std::size_t(i)];
  if (!p.IsTexture()) return kErrInvalidCall;
  if (texture) {
    const d3d9::ResourceType want =
        p.type == ParamType::TextureCube ? d3d9::ResourceType::CubeTexture : d3d9::ResourceType::Texture;
    // A cube texture cannot go into a 2D parameter or the reverse, since the program declares
    // samplerCube or sampler2D by the parameter's type. Null skips this test and clears the
    // parameter.
    if (texture->GetType() != want) return kErrInvalidCall;
  }
  d3d9::BaseTexture*& slot = m_textures[std::size_t(i)];
  if (slot == texture) return kOk;
  // The new texture is referenced before the old one is released, so the release cannot take the
  // new one with it.
  if (texture) texture->AddRef();
  if (slot) slot->Release();
  slot = texture;
  m_changed[std::size_t(i)] = ++m_clock;
  return kOk;
}

Result Effect::GetValue(Handle parameter, std::uint32_t* slots, std::uint32_t count) const {
  const std::int32_t i = ParameterIndex(parameter);
  if (i < 0 || (!slots && count)) return kErrInvalidCall;
  const std::uint32_t n = std::min(count, m_data.parameters[std::size_t(i)].Slots());
  // Copies the stored bits without conversion: a float parameter yields float bits, a bool 0 or 1.
  // The test on n keeps a null pointer with count 0 away from memcpy.
  if (n) std::memcpy(slots, m_values.data() + m_offsets[std::size_t(i)], 4 * std::size_t(n));
  return kOk;
}

// ---- running ---------------------------------------------------------------------------------
Result Effect::SetTechnique(Handle technique) {
  // Refused between Begin and End because BeginPass, CommitChanges and Upload's caller find the
  // current pass through m_technique; a change there could leave m_pass pointing outside the new
  // technique.
  if (TechniqueIndex(technique) < 0 || m_begun) return kErrInvalidCall;
  m_technique = technique;
  return kOk;
}

Result Effect::Begin(std::uint32_t* passes) {
  const std::int32_t t = TechniqueIndex(m_technique);
  if (t < 0 || m_begun) return kErrInvalidCall;
  m_begun = true;
  if (passes) *passes = std::uint32_t(m_data.techniques[std::size_t(t)].passes.size());
  return kOk;
}

Result Effect::BeginPass(std::uint32_t pass) {
  const std::int32_t t = TechniqueIndex(m_technique);
  // While m_begun is set t is valid, since Begin checked it and SetTechnique cannot change it;
  // testing m_begun first therefore guards the indexing.
  if (!m_begun || m_pass >= 0 || pass >= m_passes[std::size_t(t)].size()) return kErrInvalidCall;
  // Has to be set before the states are applied, as ApplyAssignments finds its pass through it.
  m_pass = std::int32_t(pass);
  m_recorded.clear();
  // Entering a pass sends its whole state list, as the device may hold anything from earlier
  // passes. Uniforms go by their stamps instead, which relies on a program keeping its values
  // between uses.
  ApplyAssignments(false);
  PassRuntime& runtime = m_passes[std::size_t(t)][pass];
  if (m_host) m_host->UseProgram(runtime.program);
  Upload(runtime, false);
  return kOk;
}

Result Effect::CommitChanges() {
  if (m_pass < 0) return kErrInvalidCall;
  // Brings parameter changes made inside an open pass to the device; without this call they wait
  // until a later BeginPass.
  ApplyAssignments(true);
  Upload(m_passes[std::size_t(TechniqueIndex(m_technique))][std::size_t(m_pass)], false);
  return kOk;
}

Result Effect::EndPass() {
  if (m_pass < 0) return kErrInvalidCall;
  // Only closes the pass: the states it set stay on the device, and its program stays selected
  // until the next pass or End.
  m_pass = -1;
  return kOk;
}

Result Effect::End() {
  if (!m_begun || m_pass >= 0) return kErrInvalidCall;
  m_begun = false;
  if (m_host) m_host->UseProgram(0);
  return kOk;
}

Result Effect::SetState(const Assignment& a) {
  DeviceStates direct(m_device);
  EffectStateManager& states = m_manager ? *m_manager : static_cast<EffectStateManager&>(direct);
  // For a texture assignment a.value is the parameter's index, and a null texture is passed on
  // like any other.
  if (a.kind == StateKind::Texture) return states.SetTexture(a.index, m_textures[a.value]);
  std::uint32_t value = a.value;
  if (a.fromParameter) {
    const Parameter& p = m_data.parameters[a.value];
    const std::uint32_t v = m_values[m_offsets[a.value]];
    // The parameter's type and the state's type can differ. A float parameter of 2.9 gives an
    // integer state 2, and an integer parameter of 1 gives a float state the bits 0x3F800000. Only
    // the parameter's first slot is read.
    if (p.type == ParamType::Float) value = a.isFloat ? v : std::uint32_t(Truncate(BitsFloat(v)));
    else value = a.isFloat ? FloatBits(float(std::int32_t(v))) : v;
  }
  if (a.kind == StateKind::Sampler) return states.SetSamplerState(a.index, a.state, value);
  return states.SetRenderState(a.state, value);
}

void Effect::ApplyAssignments(bool onlyChanged) {
  const Pass& pass = m_data.techniques[std::size_t(TechniqueIndex(m_technique))].passes[std::size_t(m_pass)];
  for (const Assignment& a : pass.assignments) {
    // Constant assignments cannot have changed since BeginPass applied them. If states were
    // applied at clock 7 and a setter then stamps a parameter 8, only assignments reading that
    // parameter are sent, and m_appliedAt becomes 8.
    if (onlyChanged && (!a.fromParameter || m_changed[a.value] <= m_appliedAt)) continue;
    SetState(a);
  }
  m_appliedAt = m_clock;
}

void Effect::Upload(PassRuntime& pass, bool all) {
  m_writes.clear();
  // An uploadedAt of 0 means the pass was never uploaded. This needs m_clock to be above 0 from
  // the start, or the defaults stamped by the constructor would look already sent.
  const bool first = pass.uploadedAt == 0;
  for (Uniform& u : pass.uniforms) {
    const Parameter& p = m_data.parameters[u.parameter];
    // A texture's uniform is its sampler index, fixed since construction, so the first upload is
    // enough; a new texture reaches the device through the pass's assignments. Other parameters
    // are skipped when their stamp is no newer than this pass's last upload.
    if (p.IsTexture() ? !first && !all : !all && m_changed[u.parameter] <= pass.uploadedAt) continue;
    const std::uint32_t* data = p.IsTexture() ? &u.sampler : m_values.data() + m_offsets[u.parameter];
    if (m_host) {
      if (pass.program && u.location >= 0)
        m_writes.push_back({u.location, UniformTypeOf(p), p.elements ? p.elements : 1, data});
    } else {
      const std::uint32_t n = p.IsTexture() ? 1 : p.Slots();
      m_recorded.push_back({p.name, std::vector<std::uint32_t>(data, data + n)});
    }
  }
  if (m_host && pass.program && !m_writes.empty())
    m_host->SetUniforms(pass.program, m_writes.data(), std::uint32_t(m_writes.size()));
  // Kept per pass, because each pass has its own program: a value already sent to one may still be
  // due in another.
  pass.uploadedAt = m_clock;
}

}  // namespace vq::d3dx9
