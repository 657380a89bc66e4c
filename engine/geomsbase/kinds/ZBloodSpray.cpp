/*
 * Turns queued bursts into short-lived particles at characters' bones and hands them to the draw
 * list. OnInitStage0 must run first, because it points the emitters at their fixed arrays;
 * BindEmitter then ties one to a bone and QueueBurst stores directions. The bone hook finds the
 * emitter, releases its bursts and steps its particles, and AddDynamicPrims passes on the
 * resulting draw records. Live particles fill the front of two parallel arrays, state and draw,
 * which must change together.
 */
#include <algorithm>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZBoneParticle.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace {

// Particle steps are 1/30 s; the clock counts 1/1024 s.
constexpr std::int64_t kStepsPerSecond = 30;
constexpr std::int64_t kTicksPerSecond = 1024;
constexpr float kBurstScale = 32.0f;
constexpr float kMaxBurstLength = 2.0f;
constexpr float kDrag = 0.85f;
constexpr ZVec3 kEmitOffset{15.0f, 0.0f, 4.0f};  // from the bone, x along its right, z forward

// The frame's step in ticks (exact: a step is a whole number of ticks).
std::int32_t FrameStepTicks() { return g_pSys ? SecondsToTicks(g_pSys->FrameSeconds()) : 0; }

}  // namespace

ZGeomClassEntry& ZBloodSpray::StaticClassEntry() { return geomclass::ZBloodSpray; }

// If two emitters share a binding, the one with the lower index is found.
int ZBoneParticle::FindEmitter(ZGEOMREF ref, std::int32_t key) const {
  for (int i = 0; i < m_nEmitters; ++i) {
    const ZBoneParticleEmitter& e = m_pEmitters[i];
    if (e.m_rGeom == ref && e.m_lKey == key) return i;
  }
  return -1;
}

int ZBoneParticle::RunBoneHook(const ZMat3& rotation, const ZVec3& position, ZBaseGeom* character,
                               std::int32_t key) {
  const ZGEOMREF ref = character ? character->GetRef() : 0;
  // Unbound emitters hold reference 0, so a zero reference is turned away before the search could
  // match one of them.
  if (!ref) return -1;
  const int emitter = FindEmitter(ref, key);
  if (emitter < 0) return -1;
  return EmitParticles(emitter, character->GetGeom(), 0, 0, rotation, position);
}

void ZBoneParticle::BoneParticleHook(const ZMat3& rotation, const ZVec3& position, ZBaseGeom* character,
                                     std::int32_t key) {
  RunBoneHook(rotation, position, character, key);
}

bool ZBoneParticle::AddDynamicPrims(ZDrawBufferSimple* draw, ZGEOM* geom, std::int32_t key) {
  const int emitter = FindEmitter(GetRefFromGeom(geom), key);
  if (!draw || emitter < 0) return false;
  ZBoneParticleEmitter& e = m_pEmitters[emitter];
  if (e.m_nParticles <= 0) return false;
  e.m_Batch.count = e.m_nParticles;
  e.m_Batch.records = e.m_pDraw;
  // The particle positions are already in world space, so the batch must not be transformed again.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  draw->AddBatch(0, &e.m_Batch, identity, ZVec3{0.0f, 0.0f, 0.0f}, kDynamicPrimType, 0, 0);
  return false;
}

void ZBloodSpray::OnInitStage0() {
  // Without scene services the name is not published, but the emitters are still set up.
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef("rBloodSpray", GetRefFromGeom(this));
  m_nEmitters = kEmitters;
  m_pEmitters = m_Emitters;
  for (int i = 0; i < kEmitters; ++i) {
    // The reset also clears the array pointers, so they have to be assigned after it.
    m_Emitters[i] = ZBoneParticleEmitter{};
    m_Emitters[i].m_pParticles = m_Particles[i];
    m_Emitters[i].m_pDraw = m_Draw[i];
  }
}

void ZBloodSpray::BindEmitter(int emitter, ZGEOMREF ref, std::int32_t key) {
  VQ_ASSERT(emitter >= 0 && emitter < m_nEmitters);
  ZBoneParticleEmitter& e = m_pEmitters[emitter];
  e.m_rGeom = ref;
  e.m_lKey = key;
  e.m_nParticles = 0;
  e.m_nPendingBursts = 0;
}

bool ZBloodSpray::QueueBurst(int emitter, const ZVec3& direction) {
  VQ_ASSERT(emitter >= 0 && emitter < m_nEmitters);
  VQ_ASSERT(ZVec3::Length(direction) <= kMaxBurstLength);
  ZBoneParticleEmitter& e = m_pEmitters[emitter];
  if (e.m_nPendingBursts >= ZBoneParticleEmitter::kMaxDirections) return false;
  e.m_vBurstDirection[e.m_nPendingBursts++] = direction;
  return true;
}

int ZBloodSpray::EmitParticles(int emitter, ZGEOM* /*geom*/, std::uint32_t /*a*/, std::uint32_t /*b*/,
                               const ZMat3& orientation, const ZVec3& position) {
  VQ_ASSERT(emitter >= 0 && emitter < m_nEmitters);
  ZBoneParticleEmitter& e = m_pEmitters[emitter];
  // A burst waits while the emitter could not take its six particles.
  while (e.m_nPendingBursts > 0 && e.m_nParticles <= ZBoneParticleEmitter::kMaxParticles - kBurstParticles) {
    // With two bursts pending the index is 1 and then 0, so the newest direction goes first. An
    // empty emitter takes both in one call, reaching 12 particles.
    --e.m_nPendingBursts;
    // Bursts beyond the stored directions reuse the last one.
    const int index = std::min(e.m_nPendingBursts, ZBoneParticleEmitter::kMaxDirections - 1);
    AddBurst(e, emitter, e.m_vBurstDirection[index], orientation, position);
  }
  if (e.m_nParticles > 0) {
    // A step is about 34.13 ticks. At 17 ticks a frame, the first two calls give 0 steps and carry
    // 17 and 34; the third has 51, gives 1 step worth 34 ticks and carries 17.
    const std::int64_t ticks = std::int64_t(FrameStepTicks()) + m_lTickRemainder;
    const std::int64_t steps = ticks > 0 ? ticks * kStepsPerSecond / kTicksPerSecond : 0;
    m_lTickRemainder = std::int32_t(ticks - steps * kTicksPerSecond / kStepsPerSecond);
    StepParticles(e, int(std::min<std::int64_t>(steps, 1 << 20)));
  }
  return e.m_nParticles;
}

// Does not check for room itself: the caller must make sure that six more particles fit.
void ZBloodSpray::AddBurst(ZBoneParticleEmitter& e, int index, const ZVec3& direction,
                           const ZMat3& orientation, const ZVec3& position) {
  VQ_ASSERT(ZVec3::Length(direction) <= kMaxBurstLength);
  // The stored direction stays as queued: a copy is scaled, so a reused one is not scaled twice.
  ZVec3 push;
  ZVec3::ScaleTo(push, direction, kBurstScale);
  ZVec3 emitPoint;
  ZMat3::RotateVec(emitPoint, kEmitOffset, orientation);
  ZVec3::AddTo(emitPoint, position);
  const float scale = m_fEmitterScale[index];
  for (int k = 0; k < kBurstParticles; ++k) {
    ZBoneParticleState& p = e.m_pParticles[e.m_nParticles];
    ZBoneParticleDraw& d = e.m_pDraw[e.m_nParticles];
    ++e.m_nParticles;
    p.age = 0.0f;
    // At scale 1 a particle lives 15 steps, half a second, or 7.5 steps with the flag set. A scale
    // of 0.2 would give 3, which the lower limit raises to 4.
    p.life = 15.0f * scale;
    if (m_bEmitterFlag[index]) p.life *= 0.5f;
    p.life = std::max(p.life, 4.0f);
    p.growth = (3.0f + 0.5f * MathRandomUnit()) * scale;
    p.velocity.x = (2.0f * MathRandomUnit() - 1.0f) * 2.0f + push.x;
    p.velocity.y = (2.0f * MathRandomUnit() - 1.0f) * 2.0f + push.y;
    p.velocity.z = (2.0f * MathRandomUnit() - 1.0f) * 2.0f + push.z;
    // The first two particles of a burst fly backwards at half speed, push included.
    if (k < 2) ZVec3::Scale(p.velocity, -0.5f);
    p.position = emitPoint;
    p.start = emitPoint;
    // StepParticles fills in the position and colour later in the same EmitParticles call, even
    // when no whole step has passed.
    d.position = ZVec3{0.0f, 0.0f, 0.0f};
    d.size = 12.0f + 4.0f * MathRandomUnit();
    d.colour = 0;
    d.spare = 0;
  }
}

void ZBloodSpray::StepParticles(ZBoneParticleEmitter& e, int steps) {
  int i = 0;
  while (i < e.m_nParticles) {
    ZBoneParticleState& p = e.m_pParticles[i];
    ZBoneParticleDraw& d = e.m_pDraw[i];
    if (p.life <= 0.0f) {
      // The last particle replaces the expired one in both arrays, and i stays so that the moved
      // particle is handled too.
      const int last = --e.m_nParticles;
      p = e.m_pParticles[last];
      d = e.m_pDraw[last];
      continue;
    }
    d.size += float(steps) * p.growth;
    // The fraction of the life is cut off: 15 gives 0xF0FFFFFF and 7.5 gives 0x70FFFFFF.
    d.colour = 0x00FFFFFFu | ((std::uint32_t(std::int32_t(p.life)) & 0xFu) << 28);
    for (int s = 0; s < steps; ++s) {
      ZVec3::AddTo(p.position, p.velocity);
      // Slowing down after the move gives a speed of 10 moves of 10, 8.5 and 7.225. Looping over
      // single steps keeps the path the same however the steps are split between frames.
      ZVec3::Scale(p.velocity, kDrag);
    }
    d.position = p.position;
    p.life -= float(steps);
    ++i;
  }
}

}  // namespace vq
