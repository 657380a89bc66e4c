// ZParticleBox: a fixed set of particles that wander or fall inside a unit cell which repeats
// over space (rain, snow, dust). Positions are kept in cell units, [0, 1) on each axis, and wrap
// at the cell's faces; each particle remembers its last ten moves across faces (three bits each)
// so that the renderer can tell from its path mask which of the 3 x 3 x 3 neighbouring cells its
// streak passed through. The box steps once per frame (dt in 60 Hz frames) and hands the
// renderer draw records: one for its own draw, more when cube grids show it; four a frame at most.
//
// Settings come from the scene's property data: vec3 "CellSize" (100 each by default), float
// "FallSpeed" (0: wander), int "ParticleCount", int "ParticleWord", float "DrawSize", int
// "Material" (0: not drawn), vec3 "VelocityRange" (0 by default), vec3 "BaseVelocity" ((0, -1,
// 0) by default); velocities are per frame, in world units until init turns them into cell
// units. A box whose cell size has a zero side, or with no particles, stays empty with a message.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

constexpr int kParticleBoxDrawRecords = 4;
constexpr int kParticleBoxDrawEntries = 32;
constexpr int kParticleBoxRenderKind = 9;
constexpr int kParticleBoxInitSteps = 100;
constexpr std::int32_t kParticleBoxMaxCount = 65536;

// The box's corner and the three edges of its record's box, in its own frame.
struct ZParticleBoxFaces {
  ZVec3 corner;
  ZVec3 edges[3];
};

// What the renderer reads for one draw.
struct ZParticleBoxDraw {
  std::uint32_t count;  // particles
  std::uint32_t reserved;
  const std::uint32_t* particles;  // the particle array (stride 8 words, 11 in fall mode)
  float ten;                       // the constant 10.0
  float drawSize;
  const void* gridFaces;  // the face data of a grid draw; null for the box's own
  std::int32_t colour;    // -1 for the box's own draw
  float fallSpeed;
  std::uint32_t entries;
  const void* entry[kParticleBoxDrawEntries];  // own draw: the face data; grid: cell records
};

class ZParticleBox : public ZSTDOBJ, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZParticleBox)

 public:
  ~ZParticleBox() override;

  // Half size = cell size, radius = its length + 1.
  void UpdateBounds() override;
  bool HasCustomDraw() const override { return true; }
  // One step a frame, dt = the frame's step in seconds x 60.
  void UpdateParticles() override;
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  void OnInitStage0() override;
  // The events, then control bit 0 set.
  void CopyFrom(ZGEOM* other) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;

  // Moves every particle by its velocity x dt (60 Hz frames), wrapping at the faces.
  void Step(float dt);
  // The draw record for this frame, or null when the frame's four are given out.
  ZParticleBoxDraw* TakeDrawRecord();
  // The cells of a 3 x 3 x 3 block reached by replaying up to ten moves (newest first, each code
  // in three bits: x 1 up, 0 down; y 3 up, 2 down; z 5 up, 4 down) backwards from the centre,
  // as bits x + 3y + 9z; 0x7fffffff when no move was replayed.
  static std::uint32_t CellPathMask(std::uint32_t history);

  std::uint32_t Stride() const { return m_fFallSpeed != 0.0f ? 11u : 8u; }
  ZVec3 ParticlePosition(std::int32_t i) const;
  // The Stride() words of particle i: position (3 floats), particle word, phase, phase + 0.25,
  // path mask, path mask >> 16, in fall mode the streak (3 floats).
  const std::uint32_t* ParticleWords(std::int32_t i) const { return &m_Particles[std::size_t(i) * Stride()]; }
  std::uint32_t History(std::int32_t i) const { return m_Velocities[std::size_t(i)].history; }
  const ZParticleBoxFaces& Faces() const { return m_Faces; }

  // --- settings
  ZVec3 m_vCellSize{100.0f, 100.0f, 100.0f};
  float m_fFallSpeed = 0.0f;
  std::int32_t m_nCount = 0;
  std::uint32_t m_ParticleWord = 0;
  float m_fDrawSize = 1.0f;
  std::uint32_t m_Material = 0;
  ZVec3 m_vVelocityRange{0.0f, 0.0f, 0.0f};
  ZVec3 m_vBaseVelocity{0.0f, -1.0f, 0.0f};

 private:
  struct Velocity {
    ZVec3 v;                // cells per frame
    std::uint32_t history;  // three bits a move, newest lowest
  };

  EngineTicks m_DrawFrame = -1;  // the frame the draws below belong to
  int m_nDraws = 0;
  EngineTicks m_StepFrame = -1;
  ZParticleBoxFaces m_Faces{};
  std::vector<std::uint32_t> m_Particles;  // Stride() words a particle
  std::vector<Velocity> m_Velocities;
  ZParticleBoxDraw m_Draws[kParticleBoxDrawRecords] = {};
};

}  // namespace vq
