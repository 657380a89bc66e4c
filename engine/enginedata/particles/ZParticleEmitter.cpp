/*
 * Turns the properties of an emitter geom into births in the scene's particle controller. Scene
 * data fills the fields, the first init stage converts units and registers message ids, and the
 * second resolves the template and its controller index before it starts the emitter. From then on
 * messages switch the per-frame update on and off, and each update works out how many steps are
 * due since the last step tick and emits them along the path travelled. The last step tick, the
 * last position, the pending push and the option bits carry the state from frame to frame.
 */
#include "engine/enginedata/particles/ZParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleMath.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/services/ZAnimationHooks.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ZGeomClassEntry& ZParticleEmitter::StaticClassEntry() { return geomclass::ZParticleEmitter; }

namespace {

// Threshold below which a length, a box half extent or an elapsed time counts as zero.
constexpr float kSmall = 1.0f / 8192.0f;
// The record flag that lets the start message turn the per-frame update on by itself.
constexpr std::uint32_t kStartUpdatesFlag = 0x1000u;
// A key track starts with its first and last frame (two 32-bit words), then its keys.
constexpr std::uint32_t kTrackHeaderBytes = 8;

// Puts the word together byte by byte, so the data needs no alignment and the host's byte order
// does not matter. The bytes 01 02 00 00 give 513.
std::int32_t ReadLE32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}

// Births one emitter makes in a frame at most: the pool's size.
constexpr int kPoolBirthsPerFrame = kParticlesPerBlock * kParticleBlocks;
// A template chain longer than this is taken to loop back on itself.
constexpr int kMaxChainLength = 16;

// Without the system interface each draw is 0, so the code below has to cope with a constant
// result.
float EmitterRandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f; }
float RandomSigned() { return g_pSys ? g_pSys->RandomSigned(__FILE__, __LINE__) : 0.0f; }

EngineTicks EmitterNow() {
  ZSceneServices* services = FindSceneServices();
  return services ? services->GetGameTime() : 0;
}

// Takes any non-zero integer as true. On a value that is not an integer, out keeps what it held.
bool EmitterReadBool(const ZPackedItem& v, bool& out) {
  std::int32_t i = 0;
  if (!sceneprop::AsInt(v, i)) return false;
  out = i != 0;
  return true;
}

// Two unit vectors perpendicular to the unit vector d and to each other.
void PerpendicularBasis(const ZVec3& d, ZVec3& u, ZVec3& w) {
  // The helper must not be near parallel to d, or the cross product shrinks towards zero and
  // cannot be normalised. The y axis serves until d leans to it by 0.9 or more, then the x axis
  // takes over.
  const ZVec3 helper = std::fabs(d.y) < 0.9f ? ZVec3{0.0f, 1.0f, 0.0f} : ZVec3{1.0f, 0.0f, 0.0f};
  ZVec3::Cross(u, helper, d);
  ZVec3::Normalize(u);
  // Needs no normalising: d and u are unit vectors at right angles, so their cross product has
  // length 1 already.
  ZVec3::Cross(w, d, u);
}

}  // namespace

// Names and types of the scene values. The scalar and string rows are read in SetSceneProperty and
// the three kVec3 rows in SetSceneArray, so a new row needs a matching branch in one of them.
static constexpr ZSceneValue kZParticleEmitterValueRows[] = {
    {"Interval", ZSceneValueType::kFloat},
    {"Duration", ZSceneValueType::kFloat},
    {"ConeMin", ZSceneValueType::kFloat},
    {"ConeMax", ZSceneValueType::kFloat},
    {"SpeedVariation", ZSceneValueType::kFloat},
    {"VelocityInheritance", ZSceneValueType::kFloat},
    {"StartDelay", ZSceneValueType::kFloat},
    {"Repeat", ZSceneValueType::kBool},
    {"RepeatInterval", ZSceneValueType::kFloat},
    {"FitToParent", ZSceneValueType::kBool},
    {"RandomBoxPoint", ZSceneValueType::kBool},
    {"UpdateWhenNotDrawn", ZSceneValueType::kBool},
    {"HideAtStart", ZSceneValueType::kBool},
    {"StayAfterEnd", ZSceneValueType::kBool},
    {"AutoStart", ZSceneValueType::kBool},
    {"ParticlesPerStep", ZSceneValueType::kInt},
    {"Repeats", ZSceneValueType::kInt},
    {"RateTrack", ZSceneValueType::kInt},
    {"VelocityTrack", ZSceneValueType::kInt},
    {"Template", ZSceneValueType::kString},
    {"StartMessage", ZSceneValueType::kString},
    {"BoxHalfExtents", ZSceneValueType::kVec3},
    {"SpreadAngles", ZSceneValueType::kVec3},
    {"StartVelocity", ZSceneValueType::kVec3},
};
const ZSceneValues ZParticleEmitter::s_SceneValues{kZParticleEmitterValueRows, std::size(kZParticleEmitterValueRows)};

// Returns true only when the key is known and its value has a fitting type. The fields take the
// raw scene units here; angles stay in degrees until OnInitStage0.
bool ZParticleEmitter::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  const std::int32_t k = v.key;
  bool flag = false;
  // Sets or clears one bit of m_Options and leaves the others alone. A value that cannot be read
  // changes nothing.
  auto option = [&](std::uint8_t bit) {
    if (!EmitterReadBool(v, flag)) return false;
    m_Options = flag ? std::uint8_t(m_Options | bit) : std::uint8_t(m_Options & ~bit);
    return true;
  };
  if (sceneprop::Is(stream, k, "Interval")) return sceneprop::AsFloat(v, m_fInterval);
  if (sceneprop::Is(stream, k, "Duration")) return sceneprop::AsFloat(v, m_fDuration);
  if (sceneprop::Is(stream, k, "ConeMin")) return sceneprop::AsFloat(v, m_fConeMin);
  if (sceneprop::Is(stream, k, "ConeMax")) return sceneprop::AsFloat(v, m_fConeMax);
  if (sceneprop::Is(stream, k, "SpeedVariation")) return sceneprop::AsFloat(v, m_fSpeedVariation);
  if (sceneprop::Is(stream, k, "VelocityInheritance")) return sceneprop::AsFloat(v, m_fVelocityInheritance);
  if (sceneprop::Is(stream, k, "StartDelay")) return sceneprop::AsFloat(v, m_fStartDelay);
  if (sceneprop::Is(stream, k, "Repeat")) return EmitterReadBool(v, m_bRepeat);
  if (sceneprop::Is(stream, k, "RepeatInterval")) return sceneprop::AsFloat(v, m_fRepeatInterval);
  if (sceneprop::Is(stream, k, "FitToParent")) return EmitterReadBool(v, m_bFitToParent);
  if (sceneprop::Is(stream, k, "RandomBoxPoint")) return EmitterReadBool(v, m_bRandomBoxPoint);
  if (sceneprop::Is(stream, k, "UpdateWhenNotDrawn")) return option(kEmitterUpdateWhenNotDrawn);
  if (sceneprop::Is(stream, k, "HideAtStart")) return option(kEmitterHideAtStart);
  if (sceneprop::Is(stream, k, "StayAfterEnd")) return option(kEmitterStayAfterEnd);
  if (sceneprop::Is(stream, k, "AutoStart")) {
    if (!EmitterReadBool(v, flag)) return false;
    SetAutoStartValue(&flag);
    return true;
  }
  if (v.kind == ZPackedItem::kInt) {
    if (sceneprop::Is(stream, k, "ParticlesPerStep")) {
      // Clamped before the cast, because a plain cast to 16 bits would wrap: 65537 would become 1
      // instead of 65535.
      m_nParticlesPerStep = std::uint16_t(v.integer < 0 ? 0 : (v.integer > 0xFFFF ? 0xFFFF : v.integer));
      return true;
    }
    if (sceneprop::Is(stream, k, "Repeats")) return m_nRepeatsLeft = v.integer, true;
    if (sceneprop::Is(stream, k, "RateTrack")) return m_RateTrack = v.integer, true;
    if (sceneprop::Is(stream, k, "VelocityTrack")) return m_VelocityTrack = v.integer, true;
  }
  if (v.kind == ZPackedItem::kString) {
    if (sceneprop::Is(stream, k, "Template")) return m_TemplateName = v.text, true;
    if (sceneprop::Is(stream, k, "StartMessage")) return m_StartMessageName = v.text, true;
  }
  return false;
}

bool ZParticleEmitter::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "BoxHalfExtents")) return sceneprop::AsVec3(elements, m_vBoxHalfExtents);
  if (sceneprop::Is(stream, key, "SpreadAngles")) return sceneprop::AsVec3(elements, m_vSpreadAngles);
  if (sceneprop::Is(stream, key, "StartVelocity")) return sceneprop::AsVec3(elements, m_vStartVelocity);
  return false;
}

void ZParticleEmitter::DescribeSelf(std::string& out) const {
  if (IsInert()) {
    out += "inert";
    return;
  }
  const ZGEOM* tmpl = GetGeomFromRef(m_Template);
  out += std::string("template=") + (tmpl ? tmpl->GetBaseGeom()->GetDisplayName() : "?");
  if (IsRunning()) out += " running";
}

// A null pointer means no value was given and leaves the option as it is.
void ZParticleEmitter::SetAutoStartValue(const bool* value) {
  if (!value) return;
  m_Options =
      *value ? std::uint8_t(m_Options | kEmitterAutoStart) : std::uint8_t(m_Options & ~kEmitterAutoStart);
}

// Copies the settings and the whole option byte, running bits included. The start tick, last step
// tick, last position, push and controller index are not copied here; OnInitStage1 works out the
// index for each emitter.
void ZParticleEmitter::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  auto* e = dynamic_cast<ZParticleEmitter*>(other);
  if (!e || e == this) return;
  m_vBoxHalfExtents = e->m_vBoxHalfExtents;
  m_nParticlesPerStep = e->m_nParticlesPerStep;
  m_vSpreadAngles = e->m_vSpreadAngles;
  m_fInterval = e->m_fInterval;
  m_fDuration = e->m_fDuration;
  m_fConeMin = e->m_fConeMin;
  m_fConeMax = e->m_fConeMax;
  m_vStartVelocity = e->m_vStartVelocity;
  m_fSpeedVariation = e->m_fSpeedVariation;
  m_fVelocityInheritance = e->m_fVelocityInheritance;
  m_fStartDelay = e->m_fStartDelay;
  m_Template = e->m_Template;
  m_RateTrack = e->m_RateTrack;
  m_VelocityTrack = e->m_VelocityTrack;
  m_bRepeat = e->m_bRepeat;
  m_fRepeatInterval = e->m_fRepeatInterval;
  m_nRepeatsLeft = e->m_nRepeatsLeft;
  m_bFitToParent = e->m_bFitToParent;
  m_bRandomBoxPoint = e->m_bRandomBoxPoint;
  m_StartMessage = e->m_StartMessage;
  m_Options = e->m_Options;
  m_TemplateName = e->m_TemplateName;
  m_StartMessageName = e->m_StartMessageName;
}

void ZParticleEmitter::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  SetRenderNotify(true);
  // Keeps the two values apart. If both are 0 the interval becomes 0.1 s, which passes the
  // positive interval check in OnInitStage1.
  if (m_fInterval == m_fDuration) m_fInterval += 0.1f;
  // The angles are converted in place, so this may run only once on a given set of values; a
  // second pass would shrink them again.
  m_fConeMin *= kDegToRad;
  m_fConeMax *= kDegToRad;
  ZVec3::Scale(m_vSpreadAngles, kDegToRad);
  ZSceneServices& services = GetSceneServices();
  m_ActivateMessage = services.RegisterMessageName("Activate");
  m_DeactivateMessage = services.RegisterMessageName("Deactivate");
  m_SplashMessage = services.RegisterMessageName("ExplosionSplash");
  if (!m_StartMessageName.empty()) m_StartMessage = services.RegisterMessageName(m_StartMessageName.c_str());
  // A track is a byte offset into the scene data, negative for none. The offset is compared with
  // the size first, so the unsigned subtraction cannot wrap. With 100 bytes of data, offset 92
  // still leaves room for the header and 93 is rejected.
  for (std::int32_t* track : {&m_RateTrack, &m_VelocityTrack}) {
    if (*track < 0) continue;
    std::uint32_t size = 0;
    services.GetSceneDataBlock(size);
    if (std::uint32_t(*track) > size || size - std::uint32_t(*track) < kTrackHeaderBytes) {
      Log("Particles: emitter \"%s\" names a track at %d, outside the scene data (%u bytes); not read",
          m_pBaseGeom->GetDisplayName(), *track, size);
      *track = -1;
    }
  }
}

// Each early return leaves the controller index at 0, the value that stands for no place in the
// controller's table. Restart comes last because Start does nothing on an inert emitter.
void ZParticleEmitter::OnInitStage1() {
  const char* name = GetBaseGeom()->GetDisplayName();
  if (!m_Template && !m_TemplateName.empty()) m_Template = FindParticleTemplate(m_TemplateName.c_str());
  auto* tmpl = dynamic_cast<ZParticleTemplate*>(GetGeomFromRef(m_Template));
  m_ControllerIndex = 0;
  if (!tmpl) {
    Log("Particles: emitter \"%s\" has no particle template (\"%s\"); it stays inert", name,
        m_TemplateName.c_str());
    return;
  }
  // The template may come later in the tree than the emitter: it registers on first use.
  tmpl->OnInitStage1();
  ZSceneServices& services = GetSceneServices();
  m_Controller = services.GetParticleController();
  // Read only after the template's own init call above, which is what gives the template its
  // index.
  m_ControllerIndex = tmpl->m_ControllerIndex;
  if (m_ControllerIndex == 0) {
    Log("Particles: emitter \"%s\": template \"%s\" has no place with a particle controller; it stays inert",
        name, tmpl->GetBaseGeom()->GetDisplayName());
    return;
  }
  if (tmpl->IsInert()) {
    Log("Particles: emitter \"%s\": template \"%s\" has no material; it stays inert", name,
        tmpl->GetBaseGeom()->GetDisplayName());
    m_ControllerIndex = 0;
    return;
  }
  // Written as a negated comparison so that a NaN interval is refused along with zero and negative
  // ones.
  if (!(m_fInterval > 0.0f)) {
    Log("Particles: emitter \"%s\" has an interval of %g s; it stays inert", name, double(m_fInterval));
    m_ControllerIndex = 0;
    return;
  }
  // Adds up the lifetimes of the template and its chain of children: 2 s with a child of 1 s gives
  // 3 s. OnFrameUpdate uses the sum as the furthest it will catch up. The loop limit ends a chain
  // that refers back to itself.
  m_fChainLifetime = 0.0f;
  const ZParticleTemplate* t = tmpl;
  for (int i = 0; t && i < kMaxChainLength; ++i) {
    m_fChainLifetime += t->m_fLifetime;
    t = dynamic_cast<const ZParticleTemplate*>(GetGeomFromRef(t->m_ChildTemplate));
  }
  Restart();
}

void ZParticleEmitter::Restart() {
  if (m_Options & kEmitterHideAtStart) SetHidden(true);
  if (m_Options & kEmitterAutoStart) Start(false);
  // The zero vector stands for "no last position yet"; the next emitting frame then takes the
  // current position, so it inherits no velocity.
  m_vLastPosition = ZVec3{0.0f, 0.0f, 0.0f};
  if (m_bFitToParent) {
    if (ZBaseGeom* parent = m_pBaseGeom->GetParent()) {
      ZMat3 rotation;
      ZVec3 position;
      m_pBaseGeom->GetTransform(rotation, position);
      ZVec3 centre;
      // Moves the parent's box into the emitter's own space: the offset to the parent's centre is
      // turned back by the emitter's rotation. Unrotated, a centre at (0, 0, 10) and an emitter at
      // (0, 0, 4) give (0, 0, 6).
      ZVec3::Sub(centre, parent->GetCenter(), position);
      ZMat3::InvRotateVec(centre, centre, rotation);
      ZMat3 inverse;
      ZMat3::Transpose(inverse, rotation);
      ZVec3 half;
      // The transpose of a rotation is its inverse, so this gives the extents of an axis-aligned
      // box in emitter space that encloses the parent's box.
      ZMat3::RotateExtents(half, inverse, parent->GetSize());
      m_pBaseGeom->SetCenter(centre);
      m_pBaseGeom->SetSize(half);
      // The half diagonal plus a margin of one unit: half extents of (3, 4, 12) give 13 + 1 = 14.
      m_pBaseGeom->SetRadius(ZVec3::Length(half) + 1.0f);
      m_vBoxHalfExtents = half;
    }
  }
}

// Restarts the timing from now; calling it on a running emitter begins a new run. The delay moves
// the start tick but not the activation time, so repeat intervals are counted from the call
// itself.
void ZParticleEmitter::Start(bool fromMessage) {
  if (IsInert()) return;
  const EngineTicks now = EmitterNow();
  m_StartTick = now + SecondsToTicks(m_fStartDelay);
  m_LastStepTick = m_StartTick;
  m_Options = std::uint8_t(m_Options & ~kEmitterEmittedOnce);
  m_fActivationTime = float(now) * (1.0f / 1024.0f);
  // If neither condition holds, the update stays as it was, and the message that a render entry
  // was created switches it on later. That path needs the running bit set below.
  if ((m_Options & kEmitterUpdateWhenNotDrawn) ||
      (fromMessage && (m_pBaseGeom->GetFlags() & kStartUpdatesFlag)))
    EnableGeomUpdate(0x10);
  m_Options |= kEmitterRunning;
  if (fromMessage) m_vPush = ZVec3{0.0f, 0.0f, 0.0f};
}

// Returns 1 for a message that was handled and 0 otherwise; OnFrameUpdate relies on this when it
// sends a repeat.
int ZParticleEmitter::OnMessage(std::uint32_t message, std::uint32_t data) {
  // Id 0 is turned away before the comparisons, so it cannot match a message id that is still
  // zero.
  if (message == 0) return 0;
  if (message == m_StartMessage) {
    Start(true);
    m_vLastPosition = ZVec3{0.0f, 0.0f, 0.0f};
    return 1;
  }
  if (message == m_DeactivateMessage) {
    DisableGeomUpdate(0x10);
    m_Options = std::uint8_t(m_Options & ~kEmitterRunning);
    return 1;
  }
  if (message == m_SplashMessage) {
    const ZVec3* push = ZMessagePayload<ZVec3>::Resolve(data);
    if (!push) {
      Log("Particles: an \"ExplosionSplash\" message without its data is ignored");
      return 0;
    }
    // Only stored here. The next frame that emits turns it into velocity and clears it, and a
    // start by message drops it.
    m_vPush = *push;
    return 1;
  }
  const bool drawnOnly = IsRunning() && !(m_Options & kEmitterUpdateWhenNotDrawn);
  if (message == kMessageRenderEntryRemoved && drawnOnly) {
    // Forgets the position while the emitter is not updated; otherwise the whole distance moved in
    // the meantime would count as one jump and be passed on as velocity. The running bit stays
    // set, so the created message below can resume.
    m_vLastPosition = ZVec3{0.0f, 0.0f, 0.0f};
    DisableGeomUpdate(0x10);
    return 1;
  }
  if (message == kMessageRenderEntryCreated && drawnOnly) {
    EnableGeomUpdate(0x10);
    return 1;
  }
  return 0;
}

// One frame in order: a due repeat, the start delay, the end of the run, the tracks, then the
// steps. The early returns after the tracks leave the last step tick and position untouched, so
// the time is made up later within the limits set below.
void ZParticleEmitter::OnFrameUpdate() {
  const EngineTicks now = EmitterNow();
  if (m_bRepeat && SecondsToTicks(m_fActivationTime + m_fRepeatInterval) < now && m_nRepeatsLeft > 0) {
    // The count drops before the message goes out. With 2 left, the first repeat leaves 1 and the
    // run goes on; the second leaves 0, and the check below ends the emitter once its start delay
    // is over.
    --m_nRepeatsLeft;
    // Handling the message may delete this geom, so the reference is taken beforehand and must
    // still resolve to this object before any member is touched again.
    const ZGEOMREF self = GetRefFromGeom(this);
    if (!HandleMessage(m_ActivateMessage, 0, nullptr) || GetGeomFromRef(self) != this) return;
  }
  if (now < m_StartTick) return;
  // A duration of 0 means no time limit.
  if ((m_fDuration != 0.0f && m_StartTick + SecondsToTicks(m_fDuration) < now) ||
      (m_bRepeat && m_nRepeatsLeft <= 0)) {
    DisableGeomUpdate(0x10);
    m_Options = std::uint8_t(m_Options & ~kEmitterRunning);
    // The object may be gone after this call, so nothing but the return may follow.
    if (!(m_Options & kEmitterStayAfterEnd)) DeleteGeom(this);
    return;
  }
  ReadTracks(now);
  auto* controller = dynamic_cast<ZParticleController*>(GetGeomFromRef(m_Controller));
  // The interval is tested again because ReadTracks can set it to -1 to pause the emission.
  if (!controller || IsInert() || !(m_fInterval > 0.0f)) return;

  const EngineTicks intervalTicks = SecondsToTicks(m_fInterval);
  const EngineTicks oldest = now - SecondsToTicks(m_fChainLifetime);
  // Particles born before this tick would be dead by now, children included, so a long pause is
  // not made up beyond the chain's lifetime.
  if (m_LastStepTick < oldest) m_LastStepTick = oldest;
  // A track can shorten the interval after the last step tick was moved ahead by a long one.
  // Without this limit, a drop from 10 s to 0.1 s would keep the emitter silent for most of the
  // old interval.
  if (m_LastStepTick > now + intervalTicks) m_LastStepTick = now + intervalTicks;
  float elapsed = float(now - m_LastStepTick) * (1.0f / 1024.0f);
  int steps = 0;
  // More births in one frame than the pool holds could never all be kept: a tiny interval or
  // a huge count from the scene data costs at most one pool's worth of births a frame.
  const int perStep = std::min<int>(m_nParticlesPerStep, kPoolBirthsPerFrame);
  // With 100 particles a step this allows 4096 / 100 = 40 steps. The inner maximum avoids a
  // division by zero when a step has no particles.
  const int maxSteps = std::max(1, kPoolBirthsPerFrame / std::max(1, perStep));
  if (m_Options & kEmitterEmittedOnce) {
    const float ratio = std::floor(elapsed / m_fInterval);
    // Compared as a float first, since converting a float too large for an int is undefined.
    steps = ratio >= float(maxSteps) ? maxSteps : int(ratio);
    if (steps < 1) return;
  } else {
    m_Options |= kEmitterEmittedOnce;
    steps = 1;
    // The first step can fall on the start tick itself, and the elapsed time is a divisor below,
    // so a nominal frame time stands in.
    if (elapsed < kSmall) elapsed = 1.0f / 60.0f;
  }

  ZMat3 rotation;
  ZVec3 position;
  ZBaseGeom* parent = m_pBaseGeom->GetParent();
  // GetCarryTransform is asked only when the tests before it pass. If it does not supply the
  // transform, the world transform fills both values.
  const bool carried = (m_pBaseGeom->GetFlags() & kGeomExcluded) && parent && parent->GetGeom() &&
                       GetAnimationHooks().GetCarryTransform(parent->GetGeom(), rotation, position);
  if (!carried) GetWorldTransform(rotation, position);
  if (ZVec3::IsZero(m_vLastPosition)) m_vLastPosition = position;
  ZVec3 inherited;
  ZVec3::Sub(inherited, position, m_vLastPosition);
  // Distance over time, scaled by the inherited share: 2 units in 0.5 s with a share of 0.25 add 1
  // unit per second.
  ZVec3::Scale(inherited, m_fVelocityInheritance / elapsed);

  if (!ZVec3::IsZero(m_vPush)) {
    ZVec3 normal;
    if (m_vBoxHalfExtents.x < kSmall)
      normal = rotation.row2;
    else if (m_vBoxHalfExtents.y < kSmall)
      normal = rotation.row1;
    else if (m_vBoxHalfExtents.z < kSmall)
      normal = rotation.row0;
    else
      ZVec3::NormalizeTo(normal, inherited);
    // Turns the normal against the push, then adds the full length of the push along it. A normal
    // of (0, 0, 1) and a push of (0, 0, 5) add (0, 0, -5).
    if (ZVec3::Dot(normal, m_vPush) > 0.0f) ZVec3::Negate(normal);
    ZVec3::AddScaledTo(inherited, normal, ZVec3::Length(m_vPush));
  }

  for (int s = 0; s < steps; ++s) {
    // Spreads the steps over the path and the time since the last emission. Four steps use 0,
    // 0.25, 0.5 and 0.75; 1 is left out because the next emission starts there.
    const float f = float(s) / float(steps);
    ZVec3 base;
    ZVec3::Lerp(base, m_vLastPosition, position, f);
    for (int i = 0; i < perStep; ++i) {
      EmitStep(rotation, base, inherited, f, elapsed, now);
      // The controller never deletes geoms, but a template may have gone: stop then.
      if (GetGeomFromRef(m_Controller) != controller) return;
    }
  }
  // Advances by whole intervals, not to the current time, so the remainder counts next frame: 0.25
  // s at an interval of 0.1 s makes 2 steps and leaves about 0.05 s. It must follow the loop, as
  // EmitStep dates births from the old value.
  m_LastStepTick += SecondsToTicks(float(steps) * m_fInterval);
  m_vLastPosition = position;
  m_vPush = ZVec3{0.0f, 0.0f, 0.0f};
}

// Overwrites the interval and the start velocity from the key tracks. A track that is missing, has
// not begun or cannot be evaluated leaves its field alone.
void ZParticleEmitter::ReadTracks(EngineTicks now) {
  if (m_RateTrack < 0 && m_VelocityTrack < 0) return;
  std::uint32_t size = 0;
  const std::uint8_t* block = GetSceneServices().GetSceneDataBlock(size);
  if (!block) return;
  // Tracks run at 25 frames a second from the start tick, and a second is 1024 ticks: 2048 ticks
  // give frame 50.
  float frame = float(now - m_StartTick) * (25.0f / 1024.0f);
  auto read = [&](std::int32_t track, float* out, int count) {
    if (track < 0 || std::uint32_t(track) > size || size - std::uint32_t(track) < kTrackHeaderBytes)
      return false;
    const std::uint8_t* at = block + track;
    const float first = float(ReadLE32(at)), last = float(ReadLE32(at + 4));
    if (frame < first) return false;
    // Past its last frame a track holds its final value.
    const float f = frame > last ? last : frame;
    return GetAnimationHooks().EvaluateKeyTrack(
        at + kTrackHeaderBytes, size - std::uint32_t(track) - kTrackHeaderBytes, f, out, count);
  };
  float rate = 0.0f;
  // The track holds steps per second: 4 gives 0.25 s. Rates under 0.01 become -1, which avoids
  // dividing by zero and makes OnFrameUpdate skip the emission.
  if (read(m_RateTrack, &rate, 1)) m_fInterval = rate < 0.01f ? -1.0f : 1.0f / rate;
  float velocity[3];
  if (read(m_VelocityTrack, velocity, 3)) m_vStartVelocity = ZVec3{velocity[0], velocity[1], velocity[2]};
}

// Emits one particle. The caller must have checked that m_Controller resolves to a
// ZParticleController, because the cast at the end is unchecked.
void ZParticleEmitter::EmitStep(const ZMat3& rotation, const ZVec3& base, const ZVec3& inherited, float f,
                                float elapsed, EngineTicks now) {
  ZVec3 spread;
  // Maps a draw from 0..1 to -1..1 of the angle: 0.75 with a spread of 0.2 gives 0.1 radians. One
  // draw per statement also fixes the order of the draws, which C++ leaves open for function
  // arguments.
  spread.x = (2.0f * EmitterRandomUnit() - 1.0f) * m_vSpreadAngles.x;
  spread.y = (2.0f * EmitterRandomUnit() - 1.0f) * m_vSpreadAngles.y;
  spread.z = (2.0f * EmitterRandomUnit() - 1.0f) * m_vSpreadAngles.z;
  ZMat3 r = rotation;
  ZMat3::RotateEuler(r, spread);

  ZVec3 point;
  // The first branch picks a point anywhere in the box. The other normalises it, so after scaling
  // it lies on the ellipsoid whose half axes are the box extents. A draw too short to normalise is
  // replaced by the x axis.
  if (m_bRandomBoxPoint) {
    point.x = RandomSigned();
    point.y = RandomSigned();
    point.z = RandomSigned();
  } else {
    point.x = RandomSigned();
    point.y = RandomSigned();
    point.z = RandomSigned();
    if (ZVec3::Normalize(point) < kSmall) point = ZVec3{1.0f, 0.0f, 0.0f};
  }
  ZVec3::Mul(point, m_vBoxHalfExtents);
  // Uses the matrix with the spread in it, so the random turn moves the birth point as well as the
  // direction.
  ZMat3::RotateVec(point, point, r);
  ZVec3::AddTo(point, base);

  // The variation only slows particles down: length 10 with a variation of 0.5 gives speeds from 5
  // to 10.
  const float speed = ZVec3::Length(m_vStartVelocity) * (1.0f - EmitterRandomUnit() * m_fSpeedVariation);
  ZVec3 d;
  ZMat3::RotateVec(d, m_vStartVelocity, r);
  // Without a start velocity there is no direction to normalise, yet the basis below needs a unit
  // vector.
  if (ZVec3::Normalize(d) < kSmall) d = r.row1;
  ZVec3 u, w;
  PerpendicularBasis(d, u, w);
  // Uniform in the angle rather than over the cone's surface, so directions crowd towards the axis
  // when the minimum is 0.
  const float polar = m_fConeMin + EmitterRandomUnit() * (m_fConeMax - m_fConeMin);
  const float azimuth = kTwoPi * EmitterRandomUnit();
  ZVec3 direction;
  // Cosine along d and sine across it keep the direction at unit length, so the speed alone sets
  // the magnitude. A polar angle of 0 gives d itself.
  ZVec3::ScaleTo(direction, d, std::cos(polar));
  ZVec3::AddScaledTo(direction, u, std::sin(polar) * std::cos(azimuth));
  ZVec3::AddScaledTo(direction, w, std::sin(polar) * std::sin(azimuth));
  ZVec3 velocity;
  ZVec3::AddScaled(velocity, inherited, direction, speed);

  EngineTicks birth = m_LastStepTick + SecondsToTicks(f * elapsed);
  // Keeps rounding in the tick conversion from dating a birth in the future.
  if (birth > now) birth = now;
  auto* controller = static_cast<ZParticleController*>(GetGeomFromRef(m_Controller));
  controller->EmitParticle(m_ControllerIndex, point, velocity, birth);
}

}  // namespace vq
