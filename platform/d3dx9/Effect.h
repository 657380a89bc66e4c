// An effect: a compiled effect (EffectBinary.h) made live on a device. It holds the values of
// the parameters, answers queries about parameters, techniques, passes and annotations, and
// runs the passes of the current technique: Begin, then BeginPass / CommitChanges / EndPass
// per pass, then End. A pass sets its state assignments through the state manager and, on a
// device that runs GLSL (d3d9::ProgramHost), binds the pass's linked program and uploads the
// parameters its programs read. On a device without programs (the null device) the effect
// records what it would upload, per pass, for whoever checks it.
//
// Values are uploaded lazily: a setter only stores the value; BeginPass and CommitChanges
// upload what changed since that pass's program last received it (a program keeps its values
// between passes), and re-apply the state assignments that read a changed parameter.
//
// Handles are 32-bit values, 0 being none; a handle of one effect means nothing to another.
// The device must outlive the effect; textures set on parameters are referenced until
// replaced or until the effect goes. Not for use from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/D3d9Device.h"
#include "platform/d3d9/D3d9Programs.h"
#include "platform/d3dx9/EffectData.h"
#include "platform/d3dx9/EffectStateManager.h"

namespace vq::d3dx9 {

using Handle = std::uint32_t;

enum class ParameterClass : std::uint8_t { Scalar, Vector, Matrix, Object };

struct EffectDesc {
  std::uint32_t parameters = 0, techniques = 0, programs = 0;
};
struct ParameterDesc {
  const char* name = nullptr;  // valid while the effect lives
  ParameterClass cls = ParameterClass::Scalar;
  ParamType type = ParamType::Float;
  std::uint32_t rows = 0, columns = 0, elements = 0, annotations = 0;
  std::uint32_t bytes = 0;  // of the value (4 per slot; textures none)
};
struct TechniqueDesc {
  const char* name = nullptr;
  std::uint32_t passes = 0, annotations = 0;
};
struct PassDesc {
  const char* name = nullptr;
  std::uint32_t annotations = 0;
};

// One upload the effect made (or on the null device would have made) for the current pass:
// the parameter and its value slots; for a texture, the sampler its program reads it from.
struct RecordedUpload {
  std::string parameter;
  std::vector<std::uint32_t> values;
};

class Effect {
 public:
  // The effect of a compiled effect's bytes on `device`; null with the reason in `error` when
  // the bytes are not sound, or (on a device that runs GLSL) when a pass's programs do not
  // compile or link: then the message names the program's file and line and gives the
  // driver's log.
  static std::unique_ptr<Effect> Create(d3d9::Device* device, const std::uint8_t* bytes, std::size_t size,
                                        std::string* error);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // ---- queries
  void GetDesc(EffectDesc* desc) const;
  Handle GetParameter(std::uint32_t index) const;
  Handle GetParameterByName(const char* name) const;
  d3d9::Result GetParameterDesc(Handle parameter, ParameterDesc* desc) const;
  // True when a state assignment or a program of a pass of the technique reads the parameter.
  bool IsParameterUsed(Handle parameter, Handle technique) const;
  Handle GetTechnique(std::uint32_t index) const;
  Handle GetTechniqueByName(const char* name) const;
  d3d9::Result GetTechniqueDesc(Handle technique, TechniqueDesc* desc) const;
  Handle GetPass(Handle technique, std::uint32_t index) const;
  d3d9::Result GetPassDesc(Handle pass, PassDesc* desc) const;
  // Annotations of a parameter, technique or pass: by index or by exact name.
  Handle GetAnnotation(Handle owner, std::uint32_t index) const;
  Handle GetAnnotationByName(Handle owner, const char* name) const;
  // The text of a string annotation (kErrInvalidCall for any other handle).
  d3d9::Result GetString(Handle annotation, const char** text) const;

  // ---- values (kErrInvalidCall for a handle that is no parameter of a fitting type)
  // Numbers are converted to the parameter's type (to integers by truncation toward zero,
  // to bools by being non-zero); an array setter writes at most the parameter's slots.
  d3d9::Result SetFloat(Handle parameter, float value);
  d3d9::Result SetFloatArray(Handle parameter, const float* values, std::uint32_t count);
  d3d9::Result SetVector(Handle parameter, const float values[4]);
  d3d9::Result SetMatrix(Handle parameter, const d3d9::Matrix& matrix);  // float4x4 only
  d3d9::Result SetInt(Handle parameter, std::int32_t value);
  d3d9::Result SetIntArray(Handle parameter, const std::int32_t* values, std::uint32_t count);
  d3d9::Result SetBool(Handle parameter, bool value);
  d3d9::Result SetTexture(Handle parameter, d3d9::BaseTexture* texture);  // 2D or cube, as declared
  // The value slots as stored (float bits, integers, 0/1); at most `count`.
  d3d9::Result GetValue(Handle parameter, std::uint32_t* slots, std::uint32_t count) const;

  // ---- running (kErrInvalidCall when out of order)
  d3d9::Result SetTechnique(Handle technique);
  Handle GetCurrentTechnique() const { return m_technique; }
  // Starts the current technique; `passes` receives its pass count. The effect saves and
  // restores no device state: what the passes set stays set.
  d3d9::Result Begin(std::uint32_t* passes);
  d3d9::Result BeginPass(std::uint32_t pass);
  d3d9::Result CommitChanges();
  d3d9::Result EndPass();
  d3d9::Result End();

  // Borrowed; null sets states on the device.
  void SetStateManager(EffectStateManager* manager) { m_manager = manager; }
  EffectStateManager* GetStateManager() const { return m_manager; }

  // What the current pass uploaded since it began (cleared by BeginPass).
  const std::vector<RecordedUpload>& Recorded() const { return m_recorded; }

 private:
  struct Uniform {
    std::uint32_t parameter = 0;
    std::int32_t location = -1;
    std::uint32_t sampler = 0;  // textures: the unit the pass binds them to
  };
  struct PassRuntime {
    std::uint32_t program = 0;  // host program, 0 = none
    std::vector<Uniform> uniforms;
    std::uint64_t uploadedAt = 0;  // clock of the last upload into the program
  };

  Effect(d3d9::Device* device, EffectData data);
  bool Link(std::string* error);
  std::int32_t ParameterIndex(Handle h) const;
  std::int32_t TechniqueIndex(Handle h) const;
  const std::vector<Annotation>* AnnotationsOf(Handle owner) const;
  std::int32_t OwnerSlot(Handle owner) const;
  d3d9::Result Store(Handle parameter, const void* data, std::uint32_t count, bool fromFloat);
  void ApplyAssignments(bool onlyChanged);
  void Upload(PassRuntime& pass, bool all);
  d3d9::Result SetState(const Assignment& a);

  d3d9::Device* m_device;
  d3d9::ProgramHost* m_host;
  EffectData m_data;
  std::unordered_map<std::string, std::uint32_t> m_parameterNames;
  std::vector<std::uint32_t> m_offsets;    // per parameter: first slot in m_values
  std::vector<std::uint32_t> m_values;
  std::vector<std::uint64_t> m_changed;    // per parameter: clock of its last change
  std::vector<d3d9::BaseTexture*> m_textures;  // per parameter (textures only), referenced
  std::vector<const std::vector<Annotation>*> m_owners;  // annotation lists by owner slot
  std::vector<std::uint32_t> m_passBase;   // per technique: its first pass's slot among passes
  std::vector<std::vector<bool>> m_used;   // per technique, per parameter
  std::vector<std::vector<PassRuntime>> m_passes;  // per technique, per pass
  std::uint64_t m_clock = 1;
  std::uint64_t m_appliedAt = 0;           // clock of the current pass's last state apply
  EffectStateManager* m_manager = nullptr;
  Handle m_technique = 0;
  bool m_begun = false;
  std::int32_t m_pass = -1;
  std::vector<RecordedUpload> m_recorded;
  std::vector<d3d9::UniformWrite> m_writes;
};

}  // namespace vq::d3dx9
