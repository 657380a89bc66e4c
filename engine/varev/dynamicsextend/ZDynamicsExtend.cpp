/*
 * Runs the bodies of one constraint system in fixed steps, with a small state beside each: whether
 * it is awake, its saved-up frame time and how long it has been nearly still. Init makes those
 * states; without them the other calls find no body. Update turns frame time into steps and hands
 * collisions and tears to the derived class.
 */
#include "engine/varev/dynamicsextend/ZDynamicsExtend.h"

#include <algorithm>

#include "common/basic/ZLog.h"

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/varev/particle/ZPhysicsMath.h"

namespace vq {

namespace {

ZVec3 BoundsCentre(ZGEOM& geom) {
  ZVec3 centre;
  GetWorldBoundsCentre(centre, *geom.GetBaseGeom());
  return centre;
}

}  // namespace

// The states are sized from the system's own body count, so an index HasBody accepts is also valid
// for GetBody.
bool ZDynamicsExtend::Init(const ZConstraintDesc& desc, const ZExtendMappers& mappers) {
  if (m_bHasMappers) return true;
  if (!InitMappers(mappers)) return false;
  m_bHasMappers = true;
  if (m_System.Init(desc)) {
    m_BodyStates.assign(m_System.GetBodyCount(), ZExtendBodyState{});
  } else {
    ReleaseMappers();
    m_bHasMappers = false;
  }
  return m_bHasMappers;
}

bool ZDynamicsExtend::ResetBody(std::uint16_t body, ZGEOM& geom) {
  if (!HasBody(body)) return true;
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  b.SetReference(BoundsCentre(geom));
  b.Relax(true, 10);
  return true;
}

bool ZDynamicsExtend::Update(std::uint16_t body, ZGEOM& geom, float frameTime) {
  if (!HasBody(body)) return false;
  ZExtendBodyState& state = m_BodyStates[body];
  if (!state.active) return false;
  const ZVec3 reference = BoundsCentre(geom);
  // A frame time that is not a number carries nothing over.
  if (frameTime > 0.0f) state.accumulator = std::min(state.accumulator + frameTime, kMaxBacklog);
  Varev::ZConstraintBody& b = m_System.GetBody(body);
  // A backlog at its 0.085 s cap pays for five steps (5 / 60 = 0.0833) and leaves about 0.0017 s
  // for the next call.
  while (state.accumulator >= kStep) {
    state.accumulator -= kStep;
    const ZFastBoxColi* triangles = GetCollision(body, geom);
    const ZConstraintStepResult result = b.Step(reference, triangles);
    if (result.restored) {
      // The body is back where it was: it sleeps there rather than fail again each step.
      if (!m_bReportedRestore)
        Log("Dynamics extension: body %u left values that are not numbers; it is put back and sleeps",
            unsigned(body));
      m_bReportedRestore = true;
      state.active = false;
      state.accumulator = 0.0f;
      return true;
    }
    if (result.collided) OnCollision(body, geom);
    if (result.torn) OnTear(body, geom);
    if (m_fSleepEnergy != 0.0f && result.kineticEnergy < m_fSleepEnergy) {
      // The eleventh low step in a row puts the body to sleep, since the count must pass 10; one
      // livelier step starts it again from 0.
      if (++state.lowEnergySteps > kSleepSteps) {
        state.active = false;
        return true;
      }
    } else {
      state.lowEnergySteps = 0;
    }
  }
  return true;
}

// A body already awake keeps its saved time and low-energy count, so waking it every frame does
// not keep it from falling asleep.
ZExtendBodyState* ZDynamicsExtend::WakeBody(std::uint16_t body) {
  if (!HasBody(body)) return nullptr;
  ZExtendBodyState& state = m_BodyStates[body];
  if (!state.active) {
    state.active = true;
    state.accumulator = 0.0f;
    state.lowEnergySteps = 0;
  }
  return &state;
}

void ZDynamicsExtend::Relax(std::uint16_t body, std::uint16_t rounds) {
  if (HasBody(body)) m_System.GetBody(body).Relax(false, rounds);
}

bool ZDynamicsExtend::SaveBody(std::uint16_t body, ZExtendBodySnapshot& out) const {
  if (!HasBody(body)) return false;
  m_System.GetBody(body).SaveState(out.body);
  out.active = m_BodyStates[body].active;
  return true;
}

bool ZDynamicsExtend::RestoreBody(std::uint16_t body, const ZExtendBodySnapshot& snapshot) {
  // The active flag is taken over after the system accepts the snapshot, so a refusal changes
  // nothing here.
  if (!HasBody(body) || !m_System.GetBody(body).RestoreState(snapshot.body)) return false;
  m_BodyStates[body].active = snapshot.active;
  return true;
}

ZExtendBodyState* ZDynamicsExtend::GetBodyState(std::uint16_t body) {
  return HasBody(body) ? &m_BodyStates[body] : nullptr;
}

}  // namespace vq
