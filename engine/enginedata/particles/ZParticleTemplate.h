// ZParticleTemplate: one kind of particle. It holds what every particle of the kind shares:
// motion (constant acceleration, linear drag k, hence the terminal velocity V = acceleration /
// k), lifetime and size with their random variation, start angle rules, drift, collision
// chance and bounce, the colour over life (8 keys, spread into a 128-entry table), the render
// material and an optional child kind that a dying particle may spawn.
//
// Settings come from the scene's property data before the init stages. Stage 0 converts the
// angles to radians, clamps chances to [0, 1], raises the drag to at least 0.01, builds the
// colour table and resolves the child by name; stage 1 registers the template with the scene's
// particle controller. A template without a material is inert: its particles are neither moved
// nor drawn (a message says so at init).
//
// Scene properties (names the scene description uses): vec3 "Acceleration", float "Drag",
// "Lifetime", "LifetimeVariation", "Size", "SizeVariation", floats "ShapeValues" (a rate, then
// four angles in degrees), bool "RandomStartAngle", "AngleAlongVelocity", int "BatchFlag",
// float "StartAngle", int "BatchWord", vec3 "JitterOffset", float "JitterAmount",
// "CollisionChance", "Bounce", int "BatchWord2", bool "ParticleFlagA", "ParticleFlagB", int
// "Material", string "ColourFile", "ChildName", float "ChildChance", floats "ColourKeys" (up to
// 8 x 4 values, red, green, blue, alpha in 0..255).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/zstdlib/text/ZInternString.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

constexpr int kParticleColourKeys = 8;
constexpr int kParticleColourTableSize = 128;

class ZParticleTemplate : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZParticleTemplate)

 public:
  // Joins the scene's particle-template list.
  ZParticleTemplate();
  ~ZParticleTemplate() override;

  void OnInitStage0() override;
  void OnInitStage1() override;
  // The template's emitter: its 1-based index in the scene's particle controller (registering it
  // there first when it is not yet), with the controller's reference in `controller`; 0 (and
  // 0) without a controller or when its table is full.
  std::uint32_t GetEmitter(ZGEOMREF& controller);
  // Templates are not cloned.
  ZGEOM* CloneAt(ZGROUP* group, const ZMat3* matrix, const ZVec3* position, const char* name,
                 std::uint32_t argument) override;
  // Every setting, name and colour key of another template.
  void CopyFrom(ZGEOM* other) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;

  // The colour table from the keys: entry i interpolates the keys at i * 7 / 127.
  void BuildColourTable();
  // Reads the colour file (the project path followed by the name) into the keys.
  void LoadColourFile();
  // Parses "r,g,b,a" lines into keys 0, 1, 2 ... for at most 8 lines; a line that does not hold
  // four numbers leaves its key as it was. Reads no byte past `size`. Returns the number of
  // keys set; `message` describes what was wrong (empty when nothing was).
  static int ParseColourKeys(const char* text, std::size_t size, float keys[kParticleColourKeys][4],
                             std::string& message);

  bool IsInert() const { return m_Material == 0; }
  // "index=N" (its place with the controller) and "child=NAME", or "inert".
  void DescribeSelf(std::string& out) const override;

  // --- settings
  ZVec3 m_vAcceleration{0.0f, 0.0f, 0.0f};
  float m_fDrag = 0.0f;  // per second, at least 0.01 after init
  float m_fLifetime = 1.0f;
  float m_fLifetimeVariation = 0.0f;  // lifetime x (1 - random x variation)
  float m_fSize = 1.0f;
  float m_fSizeVariation = 0.0f;
  float m_fShapeValues[5] = {};  // a rate, then four angles (degrees in the data, radians after init)
  bool m_bRandomStartAngle = false;
  bool m_bAngleAlongVelocity = false;
  std::uint8_t m_BatchFlag = 0;
  float m_fStartAngle = 0.0f;
  std::uint32_t m_BatchWord = 0;
  ZVec3 m_vJitterOffset{0.0f, 0.0f, 0.0f};  // drift per second
  float m_fJitterAmount = 0.0f;             // length of the random drift per second
  float m_fCollisionChance = 0.0f;          // [0, 1]; 0: particles never collide
  float m_fBounce = 0.0f;                   // restitution, [0, 1]
  std::uint32_t m_BatchWord2 = 0;
  bool m_bParticleFlagA = false;
  bool m_bParticleFlagB = false;
  ZGEOMREF m_ChildTemplate = 0;
  std::uint32_t m_Material = 0;  // render material; 0: inert
  ZInternString m_ColourFile;
  ZInternString m_ChildName;
  float m_fChildChance = 0.0f;
  float m_ColourKeys[kParticleColourKeys][4] = {};
  std::uint32_t* m_pColourTable = nullptr;  // 128 packed colours, owned
  ZVec3 m_vTerminalVelocity{0.0f, 0.0f, 0.0f};
  std::uint32_t m_ControllerIndex = 0;  // 1-based in the controller's table; 0 before registration
};

// The first template of the scene whose record name equals `name` exactly (a record without a
// name compares as "<NONAME>"), in the order the game data listed them; without game data, the
// first in the scene's tree. 0 when none.
ZGEOMREF FindParticleTemplate(const char* name);

}  // namespace vq
