/*
 * Answers the calls geoms and events make on their scene, mostly by passing them to collaborators
 * held as pointers. Each of these may be null: the call then returns 0 or drops the request. One
 * context at a time is installed as the scene services, from construction to destruction.
 */
#include "engine/enginedata/scene/ZSceneContext.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

ZSceneContext::ZSceneContext() {
  VQ_ASSERT_MSG(FindSceneServices() == nullptr, "a second scene context");
  SetSceneServices(this);
}

ZSceneContext::~ZSceneContext() {
  // Leaves the services alone if another object has been installed since.
  if (FindSceneServices() == this) SetSceneServices(nullptr);
}

EngineTicks ZSceneContext::GetGameTime() const { return g_pSys ? g_pSys->GameTicks() : 0; }

float ZSceneContext::TakeUpdatePhase() {
  const float phase = m_fUpdatePhase;
  // Ten calls step from 0 to about 0.9; the tenth wraps the stored phase to 0, so 1 is never
  // returned.
  m_fUpdatePhase += 0.1f;
  if (m_fUpdatePhase >= 1.0f) m_fUpdatePhase = 0.0f;
  return phase;
}

void ZSceneContext::ScheduleEvent(ZEventBase* event) {
  if (m_pScheduler) {
    m_pScheduler->AddEvent(event);
  } else if (!m_bNoSchedulerReported) {
    // The event is not kept for later: a scheduler set afterwards will not know of it.
    Log("Scene: an event asked to be scheduled, but the scene has no scheduled-event manager");
    m_bNoSchedulerReported = true;
  }
}

void ZSceneContext::UnscheduleEvent(ZEventBase* event) {
  if (m_pScheduler) m_pScheduler->RequestDelete(event);
}

std::uint16_t ZSceneContext::RegisterMessageName(const char* name) {
  return m_pMessageNames ? m_pMessageNames->Register(name, 0) : 0;
}

ZEventBase* ZSceneContext::CreateGeomUpdateEvent() {
  ZEventBase* event = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
  if (!event || !KeepNewEvent(event)) return nullptr;
  // Starting at the current time makes the first timed update due without waiting an interval.
  event->m_NextTime = GetGameTime();
  event->m_bGeomUpdate = 1;
  return event;
}

void ZSceneContext::SetLevelRef(const char* name, ZGEOMREF ref) {
  if (m_pLevelValues && !m_pLevelValues->SetIntTyped(name, std::int32_t(ref), kDefineGeomPath))
    Log("Scene: the level value \"%s\" does not fit the level values", name);
}

}  // namespace vq
