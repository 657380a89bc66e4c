/*
 * Simulates and draws particles from one fixed pool of blocks. Each registered template heads a
 * chain of blocks linked by one-based indices, where 0 ends the chain. A particle is stored not as
 * a position but as a curve over its age t, a + b * e^(-k t) + V * t, with k the template's drag
 * and V its terminal velocity; emitting, bouncing and spawning a child all fit or evaluate that
 * curve. UpdateParticles applies jitter, then collisions, then deaths, and then returns empty
 * blocks to the pool; CustomDraw submits one batch per block that holds particles.
 */
#include "engine/enginedata/particles/ZParticleController.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ZGeomClassEntry& ZParticleController::StaticClassEntry() { return geomclass::ZParticleController; }

namespace {

float ControllerRandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f; }

// 1024 ticks make a second, so tick 1536 is 1.5.
float Seconds(EngineTicks ticks) { return float(ticks) * (1.0f / 1024.0f); }

EngineTicks ControllerNow() {
  ZSceneServices* services = FindSceneServices();
  return services ? services->GetGameTime() : 0;
}

// Null when the reference gives no template. Callers look it up afresh each time because a
// template can go while its particles live.
ZParticleTemplate* ResolveTemplate(ZGEOMREF ref) {
  return dynamic_cast<ZParticleTemplate*>(GetGeomFromRef(ref));
}

}  // namespace

// The pool is raw zeroed memory with no constructors run, and goes back through SysFree. The free
// stack holds zero-based block numbers and is taken from the top, so the last block is handed out
// first.
ZParticleController::ZParticleController() {
  m_pPool = static_cast<ZParticlePool*>(DebugNew(sizeof(ZParticlePool), __FILE__, __LINE__));
  std::memset(static_cast<void*>(m_pPool), 0, sizeof(ZParticlePool));
  for (int i = 0; i < kParticleBlocks; ++i) m_pPool->freeStack[i] = std::uint16_t(i);
  m_pPool->freeCount = kParticleBlocks;
}

ZParticleController::~ZParticleController() {
  if (ZSceneServices* services = FindSceneServices()) {
    // Only the scene's own controller clears the entry; a second one being destroyed must leave
    // the first in place.
    if (services->GetParticleController() == GetRefFromGeom(this)) services->SetParticleController(0);
  }
  SysFree(m_pPool);
}

void ZParticleController::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  ZSceneServices& services = GetSceneServices();
  // A scene file may hold two: the first stays the scene's, the other holds no particles.
  if (ZGEOM* first = GetGeomFromRef(services.GetParticleController()); first && first != this) {
    Log("Particles: \"%s\" is a second particle controller in the scene; \"%s\" stays the scene's",
        m_pBaseGeom->GetDisplayName(), first->GetBaseGeom()->GetDisplayName());
    return;
  }
  if (ZBaseGeom* parent = m_pBaseGeom->GetParent()) {
    const ZVec3& half = parent->GetSize();
    m_pBaseGeom->SetSize(half);
    m_pBaseGeom->SetRadius(ZVec3::Length(half) + 1.0f);
    m_pBaseGeom->SetCenter(parent->GetCenter());
  }
  SetDynamic(true);
  services.SetParticleController(GetRefFromGeom(this));
  m_ActivateMessage = services.RegisterMessageName("Activate");
}

// Returns a one-based index, the same one when a template registers again, and 0 when the table is
// full. Slots fill from the front and no method here clears one, so the first empty slot ends the
// table; the loops over the templates rely on that.
std::uint32_t ZParticleController::RegisterTemplate(ZGEOMREF templateRef) {
  for (int i = 0; i < kParticleTemplates; ++i) {
    if (m_Templates[i].ref == templateRef) return std::uint32_t(i + 1);
    if (m_Templates[i].ref == 0) {
      m_Templates[i].ref = templateRef;
      m_Templates[i].firstBlock = 0;
      return std::uint32_t(i + 1);
    }
  }
  return 0;
}

ZParticleBlock* ZParticleController::Block(std::uint32_t oneBased) {
  VQ_ASSERT_MSG(oneBased >= 1 && oneBased <= std::uint32_t(kParticleBlocks),
                "particle block index out of range");
  return &m_pPool->blocks[oneBased - 1];
}

// Runs when a block is taken, so the copied values hold for as long as the block is in use and
// later template changes reach new blocks only. The colour table and keys are pointers into the
// template's data, not copies.
void ZParticleController::FillBatchHeader(ZParticleBlock& block, const ZParticleTemplate& tmpl) {
  ZParticleBatch& h = block.batch;
  h.count = 0;
  h.reserved = 0;
  h.particles = block.particles;
  h.lifetime = tmpl.m_fLifetime;
  // Size 10 with variation 0.25 and a random 0.8 gives 10 * (1 - 0.2) = 8.
  h.blockSize = tmpl.m_fSize * (1.0f - ControllerRandomUnit() * tmpl.m_fSizeVariation);
  std::memcpy(h.shapeValues, tmpl.m_fShapeValues, sizeof(h.shapeValues));
  h.drag = tmpl.m_fDrag;
  h.batchWord = tmpl.m_BatchWord;
  h.batchFlag = tmpl.m_BatchFlag;
  h.batchWord2 = tmpl.m_BatchWord2;
  h.terminalVelocity = tmpl.m_vTerminalVelocity;
  h.colourTable = tmpl.m_pColourTable;
  h.colourKeys = &tmpl.m_ColourKeys[0][0];
}

// The caller must have unlinked the block and read its next index first, since that is cleared
// here. The count check catches a block freed onto a full stack.
void ZParticleController::FreeBlock(std::uint32_t oneBased) {
  VQ_ASSERT_MSG(oneBased >= 1 && oneBased <= std::uint32_t(kParticleBlocks),
                "freed particle block outside the pool");
  VQ_ASSERT(m_pPool->freeCount < std::uint32_t(kParticleBlocks));
  ZParticleBlock& block = m_pPool->blocks[oneBased - 1];
  block.next = 0;
  block.count = 0;
  block.batch.count = 0;
  m_pPool->freeStack[m_pPool->freeCount++] = std::uint16_t(oneBased - 1);
}

void ZParticleController::EmitParticle(std::uint32_t index, const ZVec3& position, const ZVec3& velocity,
                                       EngineTicks tick) {
  // Index 0 is what a full template table hands out: such a template has no particles.
  if (index < 1 || index > std::uint32_t(kParticleTemplates)) return;
  TemplateEntry& entry = m_Templates[index - 1];
  ZParticleTemplate* tmpl = ResolveTemplate(entry.ref);
  if (!tmpl || tmpl->IsInert()) return;

  ZParticleBlock* block = entry.firstBlock ? Block(entry.firstBlock) : nullptr;
  // Only the front block is tried. A full one gets a new block put before it; with the pool empty
  // the particle is dropped without a message.
  if (!block || block->count >= std::uint32_t(kParticlesPerBlock)) {
    if (m_pPool->freeCount == 0) return;
    const std::uint32_t taken = std::uint32_t(m_pPool->freeStack[--m_pPool->freeCount]) + 1;
    block = Block(taken);
    block->next = entry.firstBlock;
    block->count = 0;
    entry.firstBlock = taken;
    FillBatchHeader(*block, *tmpl);
  }
  block->earliestDeath = 0.0f;
  ZParticle& p = block->particles[block->count++];
  block->batch.count = block->count;

  const float lifetime = tmpl->m_fLifetime * (1.0f - ControllerRandomUnit() * tmpl->m_fLifetimeVariation);
  p.size = tmpl->m_fSize * (1.0f - ControllerRandomUnit() * tmpl->m_fSizeVariation);
  p.birth = Seconds(tick);
  const EngineTicks deathTick = tick + SecondsToTicks(lifetime);
  p.death = Seconds(deathTick);

  const float k = tmpl->m_fDrag;
  // At age 0 the curve must give the start position and velocity: a + b = position and V - k * b =
  // velocity. With k = 2, V.y = -10 and velocity.y = 10, b.y is -10 and a.y is position.y + 10.
  // The drag is a divisor, so it must not be 0.
  ZVec3::Sub(p.b, tmpl->m_vTerminalVelocity, velocity);
  ZVec3::Scale(p.b, 1.0f / k);
  ZVec3::Sub(p.a, position, p.b);

  if (tmpl->m_bRandomStartAngle) {
    p.startAngle = kTwoPi * ControllerRandomUnit();
  } else if (tmpl->m_bAngleAlongVelocity) {
    ZVec3 n = velocity;
    if (ZVec3::Normalize(n) > 0.0f) {
      // Rounding can leave n.y just outside -1 to 1, where acos gives NaN. The angle is measured
      // from +y and signed by x: a velocity along +x gives a quarter turn, one along -x minus a
      // quarter turn.
      const float ny = n.y < -1.0f ? -1.0f : (n.y > 1.0f ? 1.0f : n.y);
      p.startAngle = std::acos(ny);
      if (n.x <= 0.0f) p.startAngle = -p.startAngle;
    } else {
      p.startAngle = 0.0f;
    }
  } else {
    p.startAngle = tmpl->m_fStartAngle;
  }

  p.flags = 0;
  if (tmpl->m_bParticleFlagA) p.flags |= kParticleFlagA;
  if (tmpl->m_bParticleFlagB) p.flags |= kParticleFlagB;
  // From the system interface's recorded generator, so a replay gives the same byte.
  p.random = g_pSys ? std::uint8_t(g_pSys->Random15(__FILE__, __LINE__) % 180) : 0;
  // StateHash reads whole particles as bytes, so a value left from the slot's last use would make
  // equal states hash differently.
  p.spare = 0;
  p.lastTested = position;

  const float chance = tmpl->m_fCollisionChance;
  if (chance <= 0.0f) return;
  if (chance < 1.0f && !(ControllerRandomUnit() < chance)) return;
  p.lastTested = position;
  tmpl->GetBaseGeom()->LocalToWorldPoint(p.lastTested);
  p.flags |= kParticleCollides;

  if (m_nCollisionGeoms >= kParticleCollisionGeoms) return;
  const EngineTicks now = ControllerNow();
  if (now != m_SearchFrame) {
    m_SearchFrame = now;
    m_nSearches = 0;
  }
  if (m_nSearches >= kParticleSearchesPerFrame) return;
  ++m_nSearches;
  // The end point is the curve at the end of the particle's life; the search runs along the
  // straight line to it, not along the curve.
  const float d = FastExpNeg(k * lifetime);
  ZVec3 end;
  ZVec3::AddScaled(end, p.a, p.b, d);
  ZVec3::AddScaledTo(end, tmpl->m_vTerminalVelocity, lifetime);
  SearchCollisionGeom(*tmpl, position, end, p.death, deathTick);
}

void ZParticleController::SearchCollisionGeom(const ZParticleTemplate&, const ZVec3& start, const ZVec3& end,
                                              float death, EngineTicks deathTick) {
  ZCollisionHit hit;
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  if (!GetCollisionWorld().LineTest(0, start, delta, 0, 3, 1, 0, hit)) return;
  if (!(hit.fraction >= 0.0f && hit.fraction <= 1.0f) || !hit.record) return;
  ZGEOM* geom = hit.record->GetGeom();
  if (geom && geom->IsKindOf<ZParticleEmitter>()) return;
  const ZGEOMREF ref = hit.record->GetRef();
  for (int i = 0; i < m_nCollisionGeoms; ++i) {
    if (m_CollisionGeoms[i].ref != ref) continue;
    // One entry per geom: a later death extends its time, an earlier one leaves it as it is.
    if (ParticleTimeBeforeTick(m_CollisionGeoms[i].until, deathTick)) m_CollisionGeoms[i].until = death;
    return;
  }
  if (m_nCollisionGeoms >= kParticleCollisionGeoms) return;
  m_CollisionGeoms[m_nCollisionGeoms].ref = ref;
  m_CollisionGeoms[m_nCollisionGeoms].until = death;
  ++m_nCollisionGeoms;
}

void ZParticleController::UpdateParticles() {
  const float now = Seconds(ControllerNow());
  const float dt = g_pSys ? g_pSys->FrameSeconds() : 0.0f;

  for (int i = 0; i < m_nCollisionGeoms;) {
    // The last entry fills the gap and i stays put, so the moved entry is checked next.
    if (m_CollisionGeoms[i].until < now || !GetBaseGeomFromRef(m_CollisionGeoms[i].ref)) {
      m_CollisionGeoms[i] = m_CollisionGeoms[--m_nCollisionGeoms];
    } else {
      ++i;
    }
  }

  for (int entry = 0; entry < kParticleTemplates && m_Templates[entry].ref; ++entry) {
    ZParticleTemplate* tmpl = ResolveTemplate(m_Templates[entry].ref);
    if (!tmpl) {
      // The template went: its particles go with it, and their blocks back to the pool.
      for (std::uint32_t b = m_Templates[entry].firstBlock; b;) {
        const std::uint32_t next = Block(b)->next;
        FreeBlock(b);
        b = next;
      }
      m_Templates[entry].firstBlock = 0;
      continue;
    }
    if (!m_Templates[entry].firstBlock || tmpl->IsInert()) continue;

    for (std::uint32_t b = m_Templates[entry].firstBlock; b; b = Block(b)->next) {
      ZParticleBlock& block = *Block(b);
      for (std::uint32_t j = 0; j < block.count; ++j) {
        // Jitter shifts a, which moves the whole remaining curve and leaves its slope as it was.
        // It comes before the collision test so that the shift is tested as well.
        ZVec3 w = m_Random.Direction();
        ZVec3::Scale(w, tmpl->m_fJitterAmount);
        ZVec3::AddTo(w, tmpl->m_vJitterOffset);
        ZVec3::AddScaledTo(block.particles[j].a, w, dt);
      }
    }
    // Collisions come before deaths, so a child is born from the position after a bounce.
    if (tmpl->m_fCollisionChance > 0.0f) CollideParticles(tmpl, m_Templates[entry].firstBlock, now);
    KillDead(*tmpl, std::uint32_t(entry), now);

    // KillDead leaves empty blocks in the chain because it is still walking it; they are unlinked
    // here, with prev as the last block kept.
    std::uint32_t prev = 0;
    for (std::uint32_t b = m_Templates[entry].firstBlock; b;) {
      ZParticleBlock& block = *Block(b);
      const std::uint32_t next = block.next;
      block.batch.count = block.count;
      if (block.count == 0) {
        if (prev)
          Block(prev)->next = next;
        else
          m_Templates[entry].firstBlock = next;
        FreeBlock(b);
      } else {
        prev = b;
      }
      b = next;
    }
  }
}

void ZParticleController::KillDead(ZParticleTemplate& tmpl, std::uint32_t entry, float now) {
  ZParticleTemplate* child = ResolveTemplate(tmpl.m_ChildTemplate);
  const std::uint32_t childIndex = child ? child->m_ControllerIndex : 0;
  const float k = tmpl.m_fDrag;
  const ZVec3 V = tmpl.m_vTerminalVelocity;
  for (std::uint32_t b = m_Templates[entry].firstBlock; b; b = Block(b)->next) {
    ZParticleBlock& block = *Block(b);
    if (!(block.earliestDeath <= now)) continue;
    float earliest = now + tmpl.m_fLifetime;
    // Backwards, so a particle moved into a hole has been looked at already and a child born
    // into this block during the walk is not looked at in this frame.
    for (std::uint32_t j = block.count; j-- > 0;) {
      ZParticle& p = block.particles[j];
      if (p.death > now) {
        if (p.death < earliest) earliest = p.death;
        continue;
      }
      // The copy is needed because the last particle takes this slot, and a child may then be
      // written into the freed one.
      const ZParticle dying = p;
      p = block.particles[--block.count];
      if (childIndex && ControllerRandomUnit() < tmpl.m_fChildChance) {
        const float age = now - dying.birth;
        const float d = FastExpNeg(k * age);
        ZVec3 x, v;
        ZVec3::AddScaled(x, dying.a, dying.b, d);
        ZVec3::AddScaledTo(x, V, age);
        // The slope of the curve: the child starts with the velocity V - k * b * e^(-k * age) of
        // the dying particle.
        ZVec3::AddScaled(v, V, dying.b, -k * d);
        EmitParticle(childIndex, x, v, SecondsToTicks(now));
      }
    }
    block.earliestDeath = earliest;
  }
}

void ZParticleController::CollideParticles(ZParticleTemplate* tmpl, std::uint32_t firstBlock, float now) {
  const float k = tmpl->m_fDrag;
  const float e = tmpl->m_fBounce;
  const ZVec3 V = tmpl->m_vTerminalVelocity;
  ZCollisionBase& world = GetCollisionWorld();
  for (std::uint32_t b = firstBlock; b; b = Block(b)->next) {
    ZParticleBlock& block = *Block(b);
    for (std::uint32_t j = 0; j < block.count; ++j) {
      ZParticle& p = block.particles[j];
      if (!(p.flags & kParticleCollides)) continue;
      const float a = now - p.birth;
      const float d = FastExpNeg(k * a);
      ZVec3 pos;
      ZVec3::AddScaled(pos, p.a, p.b, d);
      ZVec3::AddScaledTo(pos, V, a);

      // The radius is half the grown size. Size 2, shape values 1 and 0.5, age 2: 2 + 2 * (1 +
      // 0.5) = 5, so r = 2.5.
      const float r = (p.size + a * (tmpl->m_fShapeValues[0] + a * tmpl->m_fShapeValues[1] * 0.5f)) * 0.5f;
      ZVec3 seg;
      ZVec3::Sub(seg, pos, p.lastTested);
      const float length = ZVec3::Length(seg);
      // A slow particle still tests one radius ahead, so it meets a surface before its centre
      // does; a particle that has not moved keeps a zero segment.
      if (length > 0.0f && length < r) ZVec3::Scale(seg, r / length);

      ZCollisionHit hit;
      ZBaseGeom* hitRecord = nullptr;
      for (int g = 0; g < m_nCollisionGeoms; ++g) {
        ZBaseGeom* record = GetBaseGeomFromRef(m_CollisionGeoms[g].ref);
        if (!record) continue;
        ZVec3 start = p.lastTested, delta = seg;
        record->WorldToLocal(start, delta);
        if (world.LineTestRecord(record, start, delta, 0, 0xFFFFFFFFu, hit)) hitRecord = record;
      }

      if (hitRecord) {
        ZVec3 e1, e2, n;
        ZVec3::Sub(e1, hit.corners[2], hit.corners[0]);
        ZVec3::Sub(e2, hit.corners[1], hit.corners[0]);
        // The corner order decides the side: corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give a normal
        // along (0, 0, -1).
        ZVec3::Cross(n, e1, e2);
        hitRecord->LocalToWorldDirection(n);
        ZVec3::Normalize(n);
        ZVec3 hitPoint = hit.point;
        hitRecord->LocalToWorldPoint(hitPoint);
        ZVec3 dir = seg;
        ZVec3::Normalize(dir);
        ZVec3 c;
        ZVec3::AddScaled(c, hitPoint, dir, -r);
        ZVec3 cp;
        ZVec3::Sub(cp, c, pos);
        ZVec3 corrected;
        // Take a floor at height 0, a straight fall, r = 1, pos at -2 and bounce 0.5: the centre
        // touched at c = 1, so pos rises by 3 * 1.5 to 2.5, which is half the overshoot above c.
        ZVec3::AddScaled(corrected, pos, n, ZVec3::Dot(cp, n) * (1.0f + e));
        ZVec3 v;
        ZVec3::AddScaled(v, V, p.b, -k * d);
        ZVec3 reflected;
        // With the same bounce, a speed of -10 into the floor becomes -10 + 15 = 5.
        ZVec3::AddScaled(reflected, v, n, -ZVec3::Dot(v, n) * (1.0f + e));
        ZVec3 b;
        // Fits the curve again at the current age: b gives the reflected velocity, and a is then
        // set so that the curve passes through the corrected point. Birth and death stay as they
        // were.
        ZVec3::Sub(b, V, reflected);
        ZVec3::Scale(b, 1.0f / (k * d));
        if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) {
          p.b = b;
          ZVec3::AddScaled(p.a, corrected, p.b, -d);
        } else {
          // Late in a strongly dragged life e^(-k t) has reached 0 in float: the motion has
          // settled at the terminal velocity, and the bounce cannot be carried by a term that
          // no longer exists. The particle goes on from the corrected point at V.
          p.b = ZVec3{0.0f, 0.0f, 0.0f};
          p.a = corrected;
        }
        ZVec3::AddScaledTo(p.a, V, -a);
        pos = corrected;
      }
      // The next segment starts here, hit or not, so successive tests join up without gaps.
      p.lastTested = pos;
    }
  }
}

// Returns 1 once the data has passed its checks, even when EmitParticle then drops the particle.
// The particle starts at rest and is born at the current time.
int ZParticleController::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message == 0 || message != m_ActivateMessage) return 0;
  const ZParticleActivateData* payload = ZMessagePayload<ZParticleActivateData>::Resolve(data);
  if (!payload) {
    Log("Particles: an \"Activate\" message without its data is ignored");
    return 0;
  }
  const ZParticleActivateData& activate = *payload;
  if (activate.check != kParticleActivateCheck) {
    Log("Particles: an \"Activate\" message with a wrong check word (0x%08x) is ignored", activate.check);
    return 0;
  }
  EmitParticle(activate.templateIndex, activate.position, ZVec3{0.0f, 0.0f, 0.0f}, ControllerNow());
  return 1;
}

bool ZParticleController::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  if (!draw) return false;
  if (view) {
    const ZVec3 axes[3] = {view->rotation.row0, view->rotation.row1, view->rotation.row2};
    // The sign of the triple product is the handedness of the view's axes; views with a positive
    // one show no particles.
    if (TripleProductPositive(axes)) return false;
  }
  ZMat3 rotation;
  ZVec3 position;
  GetWorldTransform(rotation, position);
  bool drew = false;
  for (int entry = 0; entry < kParticleTemplates && m_Templates[entry].ref; ++entry) {
    ZParticleTemplate* tmpl = ResolveTemplate(m_Templates[entry].ref);
    if (!tmpl || tmpl->IsInert()) continue;
    for (std::uint32_t b = m_Templates[entry].firstBlock; b; b = Block(b)->next) {
      ZParticleBlock& block = *Block(b);
      if (block.count == 0) continue;
      block.batch.count = block.count;
      draw->AddBatch(tmpl->m_Material, &block.batch, rotation, position, kParticleRenderKind, 0, 0);
      drew = true;
    }
  }
  return drew;
}

void ZParticleController::DescribeSelf(std::string& out) const {
  int templates = 0;
  while (templates < kParticleTemplates && m_Templates[templates].ref) ++templates;
  out += "templates=" + std::to_string(templates) + " live=" + std::to_string(LiveParticles()) +
         " blocks=" + std::to_string(kParticleBlocks - int(m_pPool->freeCount)) +
         " colliders=" + std::to_string(m_nCollisionGeoms);
}

std::uint32_t ZParticleController::LiveParticles() const {
  std::uint32_t n = 0;
  for (const auto& entry : m_Templates) {
    if (!entry.ref) break;
    for (std::uint32_t b = entry.firstBlock; b; b = m_pPool->blocks[b - 1].next)
      n += m_pPool->blocks[b - 1].count;
  }
  return n;
}

std::uint64_t ZParticleController::StateHash() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  for (const auto& entry : m_Templates) {
    if (!entry.ref) break;
    mix(&entry.firstBlock, sizeof(entry.firstBlock));
    for (std::uint32_t b = entry.firstBlock; b; b = m_pPool->blocks[b - 1].next) {
      const ZParticleBlock& block = m_pPool->blocks[b - 1];
      mix(&block.count, sizeof(block.count));
      mix(block.particles, sizeof(ZParticle) * block.count);
    }
  }
  // Jitter draws from this generator, so two runs with equal particles but different states would
  // part at the next update.
  const std::uint32_t state = m_Random.State();
  mix(&state, sizeof(state));
  return h;
}

}  // namespace vq
