// ZParticleController: the one particle manager of a scene. It owns every live particle of
// every template in one pool of 64 blocks of 64 particles (one allocation, none per particle),
// moves them with the closed-form motion law of ZParticleMath.h (a particle is never
// integrated; a bounce only rewrites its A and B), lets them bounce off a short list of geoms,
// spawns a child when a particle dies and hands each block to the draw list as one batch.
//
// A template registers once and gets a 1-based index into the table of 196 entries; each entry
// holds the chain of blocks its particles live in, newest block first. Blocks move between the
// free stack and the chains as particles are born and die.
//
// The renderer's draw pass calls UpdateParticles once per frame, then CustomDraw.
//
// Records are read by the renderer in place, in the layouts below: fields keep their order and
// 32-bit width; the three references in a batch (particles, colour table, colour keys) are
// pointer-sized.
#pragma once

#include <cstdint>

#include "engine/enginedata/particles/ZParticleMath.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZParticleTemplate;

constexpr int kParticlesPerBlock = 64;
constexpr int kParticleBlocks = 64;
constexpr int kParticleTemplates = 196;
constexpr int kParticleCollisionGeoms = 16;
constexpr int kParticleSearchesPerFrame = 5;
constexpr std::uint32_t kParticleActivateCheck = 0x12345678u;
constexpr int kParticleRenderKind = 7;

// Flag byte of a particle.
constexpr std::uint8_t kParticleCollides = 0x01;
constexpr std::uint8_t kParticleFlagA = 0x02;
constexpr std::uint8_t kParticleFlagB = 0x04;

// x(t) = a + b e^(-k t) + V t, t the age in seconds.
struct ZParticle {
  ZVec3 a;           // position base
  ZVec3 b;           // decay vector
  float birth;       // seconds of game time
  float death;       // seconds of game time
  float startAngle;  // radians
  float size;
  ZVec3 lastTested;  // world position the last collision test ended at
  std::uint8_t flags;
  std::uint8_t random;  // 0..179
  std::uint16_t spare;
};
static_assert(sizeof(ZParticle) == 56, "a particle is fourteen 32-bit words");

// What the renderer gets for one block.
struct ZParticleBatch {
  std::uint32_t count;
  std::uint32_t reserved;
  const ZParticle* particles;  // the block's first record
  float lifetime;              // the template's
  float blockSize;             // the template size, varied once per block
  float shapeValues[5];
  float drag;
  std::uint32_t batchWord;
  std::uint8_t batchFlag;
  std::uint32_t batchWord2;
  ZVec3 terminalVelocity;
  const std::uint32_t* colourTable;  // 128 packed colours
  const float* colourKeys;           // 8 x {red, green, blue, alpha}
};

struct ZParticleBlock {
  std::uint32_t next;   // 1-based index of the next block of the chain, 0 = last
  std::uint32_t count;  // live particles, at most 64
  float earliestDeath;  // seconds; 0 forces a rescan
  ZParticle particles[kParticlesPerBlock];
  ZParticleBatch batch;
};

struct ZParticlePool {
  ZParticleBlock blocks[kParticleBlocks];
  std::uint16_t freeStack[kParticleBlocks];  // block indices (0-based), top at freeCount - 1
  std::uint32_t freeCount;
};

// The data of the "Activate" message, sent as a message payload (ZMessagePayload) whose handle
// the message carries.
struct ZParticleActivateData {
  std::uint32_t check;          // kParticleActivateCheck
  std::uint32_t templateIndex;  // 1-based
  ZVec3 position;
};

class ZParticleController : public ZSTDOBJ, public IGeomDescription {
  VQ_GEOM_CLASS(ZParticleController)

 public:
  ZParticleController();
  ~ZParticleController() override;

  bool HasCustomDraw() const override { return true; }
  void UpdateParticles() override;
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  // Takes the parent group's box, becomes dynamic and the scene's particle controller. A second
  // controller in one scene says so in the log and stays out of use (no template registers
  // with it).
  void OnInitStage0() override;
  // "Activate": one particle of the message's template at its position, at rest, now.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void CopyFrom(ZGEOM* other) override { ZGEOM::CopyFrom(other); }
  // "templates=N live=N blocks=N colliders=N".
  void DescribeSelf(std::string& out) const override;

  // The template's 1-based index (the existing one when listed); 0 when the table is full.
  virtual std::uint32_t RegisterTemplate(ZGEOMREF templateRef);
  // One particle of template `index` born at `tick` (EngineTicks) at a world position with a
  // world velocity. Dropped when no block is free, when the index names no template, or when
  // the template is inert.
  virtual void EmitParticle(std::uint32_t index, const ZVec3& position, const ZVec3& velocity,
                            EngineTicks tick);
  // Tests every colliding particle of the template's chain against the collision geoms.
  void CollideParticles(ZParticleTemplate* tmpl, std::uint32_t firstBlock, float now);

  // --- inspection (tests, tools)
  const ZParticlePool* Pool() const { return m_pPool; }
  std::uint32_t FirstBlock(std::uint32_t index) const {
    return index >= 1 && index <= kParticleTemplates ? m_Templates[index - 1].firstBlock : 0;
  }
  ZGEOMREF TemplateAt(std::uint32_t index) const {
    return index >= 1 && index <= kParticleTemplates ? m_Templates[index - 1].ref : 0;
  }
  std::uint32_t LiveParticles() const;
  int CollisionGeomCount() const { return m_nCollisionGeoms; }
  ZGEOMREF CollisionGeom(int i) const { return m_CollisionGeoms[i].ref; }
  float CollisionGeomUntil(int i) const { return m_CollisionGeoms[i].until; }
  ZParticleRandom& Random() { return m_Random; }
  // A checksum of every live particle record and the pool's links (same state, same value).
  std::uint64_t StateHash() const;

 private:
  struct TemplateEntry {
    ZGEOMREF ref;
    std::uint32_t firstBlock;  // 1-based, 0 = none
  };
  struct CollisionEntry {
    ZGEOMREF ref;  // a geom that may go away: resolved on every use
    float until;   // seconds of game time
  };

  ZParticleBlock* Block(std::uint32_t oneBased);
  void FillBatchHeader(ZParticleBlock& block, const ZParticleTemplate& tmpl);
  void FreeBlock(std::uint32_t oneBased);
  void SearchCollisionGeom(const ZParticleTemplate& tmpl, const ZVec3& start, const ZVec3& end, float death,
                           EngineTicks deathTick);
  void KillDead(ZParticleTemplate& tmpl, std::uint32_t entry, float now);

  TemplateEntry m_Templates[kParticleTemplates] = {};
  ZParticlePool* m_pPool = nullptr;
  int m_nCollisionGeoms = 0;
  CollisionEntry m_CollisionGeoms[kParticleCollisionGeoms] = {};
  ZParticleRandom m_Random;
  std::uint16_t m_ActivateMessage = 0;  // the scene's id of "Activate"
  EngineTicks m_SearchFrame = -1;       // the game time the search count belongs to
  int m_nSearches = 0;
};

}  // namespace vq
