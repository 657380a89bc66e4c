/*
 * Simulates and draws a fixed set of particles in one repeating cell. Scene properties must arrive
 * before OnInitStage0, which rescales the velocities, seeds the particle array and runs the motion
 * ahead; after that UpdateParticles steps the particles, and CustomDraw or a cube grid takes draw
 * records that point straight at the array. Each particle is a run of 32-bit words with floats
 * stored as bit patterns, while its velocity and move history sit in m_Velocities under the same
 * index. The fall speed sets the length of that run, so it must not switch between zero and
 * non-zero after init.
 */
#include "engine/enginedata/particles/ZParticleBox.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

ZGeomClassEntry& ZParticleBox::StaticClassEntry() { return geomclass::ZParticleBox; }

namespace {

// Word offsets inside a particle's entry.
constexpr std::uint32_t kPosition = 0;
constexpr std::uint32_t kWord = 3;
constexpr std::uint32_t kPhase = 4;
constexpr std::uint32_t kPhase2 = 5;
constexpr std::uint32_t kPathMask = 6;
constexpr std::uint32_t kPathMaskHigh = 7;
constexpr std::uint32_t kStreak = 8;

// A draw of 0 gives -1 and 32767 gives 1. Without the system interface the result is 0, so
// particles get the plain base velocity and start at the cell's corner.
float Random11() {
  return g_pSys ? float(g_pSys->Random15(__FILE__, __LINE__)) * (2.0f / 32767.0f) - 1.0f : 0.0f;
}

EngineTicks BoxNow() {
  ZSceneServices* services = FindSceneServices();
  return services ? services->GetGameTime() : 0;
}

std::uint32_t FloatWord(float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

float WordFloat(std::uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof(f));
  return f;
}

}  // namespace

ZParticleBox::~ZParticleBox() = default;

static constexpr ZSceneValue kZParticleBoxValueRows[] = {
    {"FallSpeed", ZSceneValueType::kFloat},
    {"DrawSize", ZSceneValueType::kFloat},
    {"ParticleCount", ZSceneValueType::kInt},
    {"ParticleWord", ZSceneValueType::kInt},
    {"Material", ZSceneValueType::kInt},
    {"CellSize", ZSceneValueType::kVec3},
    {"VelocityRange", ZSceneValueType::kVec3},
    {"BaseVelocity", ZSceneValueType::kVec3},
};
const ZSceneValues ZParticleBox::s_SceneValues{kZParticleBoxValueRows, std::size(kZParticleBoxValueRows)};

bool ZParticleBox::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  const std::int32_t k = v.key;
  if (sceneprop::Is(stream, k, "FallSpeed")) return sceneprop::AsFloat(v, m_fFallSpeed);
  if (sceneprop::Is(stream, k, "DrawSize")) return sceneprop::AsFloat(v, m_fDrawSize);
  if (v.kind == ZPackedItem::kInt) {
    if (sceneprop::Is(stream, k, "ParticleCount")) return m_nCount = v.integer, true;
    if (sceneprop::Is(stream, k, "ParticleWord")) return m_ParticleWord = std::uint32_t(v.integer), true;
    if (sceneprop::Is(stream, k, "Material")) return m_Material = std::uint32_t(v.integer), true;
  }
  return false;
}

bool ZParticleBox::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                 const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "CellSize")) return sceneprop::AsVec3(elements, m_vCellSize);
  if (sceneprop::Is(stream, key, "VelocityRange")) return sceneprop::AsVec3(elements, m_vVelocityRange);
  if (sceneprop::Is(stream, key, "BaseVelocity")) return sceneprop::AsVec3(elements, m_vBaseVelocity);
  return false;
}

void ZParticleBox::UpdateBounds() {
  m_pBaseGeom->SetSize(m_vCellSize);
  m_pBaseGeom->SetRadius(ZVec3::Length(m_vCellSize) + 1.0f);
}

void ZParticleBox::CopyFrom(ZGEOM* other) {
  ZGEOM::CopyFrom(other);
  SetControlBit0(true);
}

// Meant to run once: the two velocity settings are divided in place, so a second run would scale
// them again.
void ZParticleBox::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  UpdateBounds();
  const char* name = m_pBaseGeom->GetDisplayName();
  if (!(m_vCellSize.x != 0.0f && m_vCellSize.y != 0.0f && m_vCellSize.z != 0.0f) ||
      !std::isfinite(m_vCellSize.x) || !std::isfinite(m_vCellSize.y) || !std::isfinite(m_vCellSize.z)) {
    Log("Particles: box \"%s\" has a cell of size %g x %g x %g; it stays empty", name, double(m_vCellSize.x),
        double(m_vCellSize.y), double(m_vCellSize.z));
    m_nCount = 0;
    return;
  }
  if (m_nCount <= 0) {
    Log("Particles: box \"%s\" has no particles", name);
    m_nCount = 0;
    return;
  }
  if (m_nCount > kParticleBoxMaxCount) {
    Log("Particles: box \"%s\" asks for %d particles; %d are made", name, m_nCount, kParticleBoxMaxCount);
    m_nCount = kParticleBoxMaxCount;
  }
  // With sides of 100, a base velocity of -1 becomes -0.01 cells per frame, which is 100 frames to
  // cross a cell.
  for (ZVec3* v : {&m_vVelocityRange, &m_vBaseVelocity}) {
    v->x /= m_vCellSize.x;
    v->y /= m_vCellSize.y;
    v->z /= m_vCellSize.z;
  }
  const std::uint32_t stride = Stride();
  const std::size_t count = std::size_t(m_nCount);
  m_Particles.assign(count * stride, 0u);
  m_Velocities.assign(count, Velocity{});
  // These three fields are written only here, so the particle array must not be resized
  // afterwards; the fields that differ between draws are filled by TakeDrawRecord and its callers.
  for (ZParticleBoxDraw& d : m_Draws) {
    d.count = std::uint32_t(m_nCount);
    d.particles = m_Particles.data();
    d.fallSpeed = m_fFallSpeed;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Velocity& vel = m_Velocities[i];
    vel.v.x = m_vBaseVelocity.x + m_vVelocityRange.x * Random11();
    vel.v.y = m_vBaseVelocity.y + m_vVelocityRange.y * Random11();
    vel.v.z = m_vBaseVelocity.z + m_vVelocityRange.z * Random11();
    vel.history = 0;
    std::uint32_t* p = &m_Particles[i * stride];
    for (std::uint32_t a = 0; a < 3; ++a) p[kPosition + a] = FloatWord(std::fabs(Random11()));
    p[kWord] = m_ParticleWord;
    float phase;
    // Wandering particles take the phases 0, 0.25, 0.5 and 0.75 in turn. Falling ones are weighted
    // towards the low phases: of ten, four get 0, three 0.25, two 0.5 and one 0.75.
    if (m_fFallSpeed == 0.0f) {
      phase = std::fmod(float(i) * 0.25f, 1.0f);
    } else {
      const float at = float(i) / float(count);
      phase = at < 0.4f ? 0.0f : (at < 0.7f ? 0.25f : (at < 0.9f ? 0.5f : 0.75f));
    }
    p[kPhase] = FloatWord(phase);
    p[kPhase2] = FloatWord(phase + 0.25f);
    p[kPathMask] = CellPathMask(0);
    p[kPathMaskHigh] = CellPathMask(0) >> 16;
  }
  const ZVec3& half = m_pBaseGeom->GetSize();
  m_Faces.corner = ZVec3{-half.x, -half.y, -half.z};
  m_Faces.edges[0] = ZVec3{2.0f * half.x, 0.0f, 0.0f};
  m_Faces.edges[1] = ZVec3{0.0f, 2.0f * half.y, 0.0f};
  m_Faces.edges[2] = ZVec3{0.0f, 0.0f, 2.0f * half.z};
  // Running the motion ahead lets particles cross faces, so histories and path masks can already
  // hold moves at the first draw.
  for (int i = 0; i < kParticleBoxInitSteps; ++i) Step(1.0f);
}

// Starts at the middle cell (1, 1, 1). A history of 3, one move up in y, steps back to (1, 0, 1),
// which is bit 1 + 0 + 9 = 10, so the mask is 0x400.
std::uint32_t ZParticleBox::CellPathMask(std::uint32_t history) {
  int x = 1, y = 1, z = 1;
  std::uint32_t mask = 0;
  // Ten codes take 30 bits; the two bits above them are left over from an older move and must not
  // be read as a code.
  for (int i = 0; i < 10 && history != 0; ++i, history >>= 3) {
    const std::uint32_t code = history & 7u;
    // Back along the move: a particle that went up came from the cell below.
    switch (code) {
      case 0:
        ++x;
        break;
      case 1:
        --x;
        break;
      case 2:
        ++y;
        break;
      case 3:
        --y;
        break;
      case 4:
        ++z;
        break;
      case 5:
        --z;
        break;
      default:
        // Step never writes codes 6 and 7; meeting one ends the replay.
        i = 10;
        continue;
    }
    if (x < 0 || x > 2 || y < 0 || y > 2 || z < 0 || z > 2) break;
    mask |= 1u << (x + 3 * y + 9 * z);
  }
  return mask ? mask : 0x7fffffffu;
}

void ZParticleBox::Step(float dt) {
  const std::uint32_t stride = Stride();
  const bool fall = m_fFallSpeed != 0.0f;
  for (std::size_t i = 0; i < m_Velocities.size(); ++i) {
    Velocity& vel = m_Velocities[i];
    std::uint32_t* p = &m_Particles[i * stride];
    const float v[3] = {vel.v.x, vel.v.y, vel.v.z};
    for (std::uint32_t a = 0; a < 3; ++a) {
      float c = WordFloat(p[kPosition + a]) + v[a] * dt;
      // A long frame can carry a particle across several cells: it wraps as often as it
      // crossed, each crossing one move (the history keeps the last ten).
      float crossed = 0.0f;
      std::uint32_t code = 0;
      // c = 2.3 crosses two faces and ends at 0.3; c = -0.25 crosses one and ends at 0.75. Exactly
      // 1 is left alone.
      if (c > 1.0f) {
        crossed = std::ceil(c) - 1.0f;
        code = 2u * a + 1u;
      } else if (c < 0.0f) {
        crossed = -std::floor(c);
        code = 2u * a;
      }
      if (crossed > 0.0f) {
        c += code & 1u ? -crossed : crossed;
        // Older moves would be shifted out anyway, and the cap comes before the conversion because
        // a huge float does not fit an int.
        const int moves = crossed < 10.0f ? int(crossed) : 10;
        for (int m = 0; m < moves; ++m) vel.history = vel.history * 8u + code;
      }
      p[kPosition + a] = FloatWord(c);
      if (fall) p[kStreak + a] = FloatWord(v[a] * m_fFallSpeed);
    }
    const std::uint32_t mask = CellPathMask(vel.history);
    p[kPathMask] = mask;
    p[kPathMaskHigh] = mask >> 16;
  }
}

ZVec3 ZParticleBox::ParticlePosition(std::int32_t i) const {
  const std::uint32_t* p = &m_Particles[std::size_t(i) * Stride()];
  return ZVec3{WordFloat(p[0]), WordFloat(p[1]), WordFloat(p[2])};
}

// Several calls at one game time make a single step, and a standing clock makes none. A frame of
// 1/30 second gives dt = 2.
void ZParticleBox::UpdateParticles() {
  const EngineTicks now = BoxNow();
  if (now == m_StepFrame) return;
  m_StepFrame = now;
  const float dt = g_pSys ? g_pSys->FrameSeconds() * 60.0f : 0.0f;  // in 60 Hz frames
  Step(dt);
}

// The record lives in the box and is used again in a later frame. An empty box gives none, since
// init has left its records without a particle array.
ZParticleBoxDraw* ZParticleBox::TakeDrawRecord() {
  const EngineTicks now = BoxNow();
  if (now != m_DrawFrame) {
    m_DrawFrame = now;
    m_nDraws = 0;
  }
  if (m_nDraws >= kParticleBoxDrawRecords || m_nCount == 0) return nullptr;
  ZParticleBoxDraw* d = &m_Draws[m_nDraws++];
  d->ten = 10.0f;
  d->drawSize = m_fDrawSize;
  d->entries = 0;
  return d;
}

bool ZParticleBox::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView*) {
  if (!draw || m_Material == 0) return false;
  ZParticleBoxDraw* d = TakeDrawRecord();
  if (!d) return false;
  d->gridFaces = nullptr;
  d->colour = -1;
  d->entries = 1;
  d->entry[0] = &m_Faces;
  ZMat3 rotation;
  ZVec3 position;
  GetWorldTransform(rotation, position);
  draw->AddBatch(m_Material, d, rotation, position, kParticleBoxRenderKind, 1, 0);
  return true;
}

}  // namespace vq
