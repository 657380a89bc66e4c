// ZBoneParticle: the base of particle effects bound to characters' bones. It keeps a table of
// emitters, each bound to one (geom reference, key) pair; the character's bone hook calls the
// effect once a frame per bound bone with the bone's world orientation and position, and the
// draw list asks it for the emitter's particles, which it receives as one batch of render
// kind 8 (no material, identity rotation, zero offset). The effect draws itself, so
// HasCustomDraw is true.
//
// ZBloodSpray: the blood spray, four emitters of at most 12 particles. A pending burst adds six
// particles along its stored direction (at most two directions are stored per emitter), but
// only while the emitter holds at most six. Particles grow, fade by their life and slow down
// in steps of 1/30 s of game time; the fraction of a step left over carries to the next call.
// At init stage 0 the spray publishes itself as the scene's named value "rBloodSpray".
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

// One particle, in the frame of the world.
struct ZBoneParticleState {
  float age;
  float life;    // 1/30-s steps left; removed at 0 or less
  float growth;  // draw-size growth per step
  ZVec3 velocity;
  ZVec3 position;
  ZVec3 start;
};

// The draw record of one particle, as the renderer reads a batch of render kind 8.
struct ZBoneParticleDraw {
  ZVec3 position;
  float size;
  std::uint32_t colour;  // white, the low four bits of the whole life steps on top
  std::uint32_t spare;
};
static_assert(sizeof(ZBoneParticleDraw) == 24);

// What the draw list receives for an emitter's particles (render kind 8): the draw records,
// read in place while the frame is drawn.
struct ZBoneParticleBatch {
  std::int32_t count = 0;
  const ZBoneParticleDraw* records = nullptr;
};

struct ZBoneParticleEmitter {
  static constexpr int kMaxParticles = 12;
  static constexpr int kMaxDirections = 2;
  std::int32_t m_nPendingBursts = 0;
  std::int32_t m_lKey = 0;
  ZGEOMREF m_rGeom = 0;                        // the geom it is bound to; 0 = unbound
  ZBoneParticleState* m_pParticles = nullptr;  // kMaxParticles, owned by the effect object
  std::int32_t m_nParticles = 0;
  ZBoneParticleDraw* m_pDraw = nullptr;  // kMaxParticles, parallel to m_pParticles
  ZVec3 m_vBurstDirection[kMaxDirections] = {};
  ZBoneParticleBatch m_Batch;  // handed to the draw list, kept alive with the emitter
};

class ZBoneParticle : public ZSTDOBJ {
 public:
  // The render kind of the particles' batch.
  static constexpr int kDynamicPrimType = 8;

  // The emitter bound to (ref, key), or -1.
  int FindEmitter(ZGEOMREF ref, std::int32_t key) const;
  // Emits and steps the particles of the emitter bound to (the character's reference, key);
  // the emitter's particle count, or -1 when no emitter is bound to that bone.
  int RunBoneHook(const ZMat3& rotation, const ZVec3& position, ZBaseGeom* character, std::int32_t key);
  void BoneParticleHook(const ZMat3& rotation, const ZVec3& position, ZBaseGeom* character,
                        std::int32_t key) override;
  bool HasCustomDraw() const override { return true; }
  // Hands the particles of the emitter of (geom, key) to the draw list; always false.
  bool AddDynamicPrims(ZDrawBufferSimple* draw, ZGEOM* geom, std::int32_t key) override;
  // The base's stage 0 does nothing; the effect sets up its emitters in its own.
  void OnInitStage0() override {}
  // Emits the emitter's pending bursts from (orientation, position) and steps its particles;
  // returns its particle count.
  virtual int EmitParticles(int emitter, ZGEOM* geom, std::uint32_t a, std::uint32_t b,
                            const ZMat3& orientation, const ZVec3& position) = 0;

  std::int32_t m_nEmitters = 0;
  ZBoneParticleEmitter* m_pEmitters = nullptr;  // the effect's own table
};

class ZBloodSpray : public ZBoneParticle {
  VQ_GEOM_CLASS(ZBloodSpray)

 public:
  static constexpr int kEmitters = 4;
  static constexpr int kBurstParticles = 6;

  // Publishes "rBloodSpray" and sets up the four emitters, empty and unbound.
  void OnInitStage0() override;
  int EmitParticles(int emitter, ZGEOM* geom, std::uint32_t a, std::uint32_t b, const ZMat3& orientation,
                    const ZVec3& position) override;
  // Binds an emitter to (ref, key) with no particles and no pending bursts.
  void BindEmitter(int emitter, ZGEOMREF ref, std::int32_t key);
  // Queues a burst along `direction` (length at most 2); false when the emitter already holds
  // as many pending bursts as it can store directions.
  bool QueueBurst(int emitter, const ZVec3& direction);

  ZBoneParticleEmitter m_Emitters[kEmitters];
  ZBoneParticleState m_Particles[kEmitters][ZBoneParticleEmitter::kMaxParticles] = {};
  ZBoneParticleDraw m_Draw[kEmitters][ZBoneParticleEmitter::kMaxParticles] = {};
  std::int32_t m_lTickRemainder = 0;  // 1/1024-s ticks not yet turned into steps
  float m_fEmitterScale[kEmitters] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::uint8_t m_bEmitterFlag[kEmitters] = {};  // set: particles live half as long

 private:
  void AddBurst(ZBoneParticleEmitter& e, int index, const ZVec3& direction, const ZMat3& orientation,
                const ZVec3& position);
  void StepParticles(ZBoneParticleEmitter& e, int steps);
};

}  // namespace vq
