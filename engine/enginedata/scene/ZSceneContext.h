// The part of the scene database that geoms and events reach while a scene exists: the game
// clock, the event lists, the update phase that spreads new timers over ten 10-ms steps, the
// event stage new events are brought to, the exclusive event, the link to the scheduled-event
// manager, the geom control (moved records, see ZEngineGeomControl), the scene data block and
// whether the scene has finished loading. Constructing one installs it as the scene's services
// and its geom control in front of the scene hooks; destroying it removes both again.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/enginedata/database/ZEngineGeomControl.h"
#include "engine/enginedata/scene/ZEventLists.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

class ZMessageNameRegistry;

// The scheduled-event manager as the events see it.
class IEventScheduler {
 public:
  virtual ~IEventScheduler() = default;
  virtual void AddEvent(ZEventBase* event) = 0;
  // Its entry goes at the manager's next filing.
  virtual void RequestDelete(ZEventBase* event) = 0;
};

class ZSceneContext : public ZSceneServices {
 public:
  ZSceneContext();
  ~ZSceneContext() override;
  ZSceneContext(const ZSceneContext&) = delete;
  ZSceneContext& operator=(const ZSceneContext&) = delete;

  // The system interface's game ticks (0 without one).
  EngineTicks GetGameTime() const override;
  bool IsSceneLoaded() const override { return m_bSceneLoaded; }
  const std::uint8_t* GetSceneDataBlock(std::uint32_t& size) const override {
    size = m_nSceneDataSize;
    return m_pSceneData;
  }
  void AddEvent(ZEventBase* event) override { m_EventLists.Add(event); }
  void RemoveEvent(ZEventBase* event) override { m_EventLists.Remove(event); }
  void MoveToPriorityList(ZEventBase* event) override { m_EventLists.MoveToPriorityList(event); }
  void MoveToIdleList(ZEventBase* event) override { m_EventLists.MoveToIdleList(event); }
  float TakeUpdatePhase() override;
  int GetEventStage() const override { return m_nEventStage; }
  ZEventBase* GetExclusiveEvent() const override { return m_pExclusiveEvent; }
  void SetExclusiveEvent(ZEventBase* event) override { m_pExclusiveEvent = event; }
  // Without a manager the request is refused with a message (once per scene).
  void ScheduleEvent(ZEventBase* event) override;
  void UnscheduleEvent(ZEventBase* event) override;

  ZGEOM* GetRootGeom() const override { return m_pRoot; }
  int GetInitStageCount() const override { return m_nInitStageCount; }
  bool IsDeferringUpdates() const override { return m_nDeferUpdates > 0; }
  bool IsRestoringSavedGame() const override { return m_bRestoringSavedGame; }
  bool IsPlainCreation() const override { return m_bPlainCreation; }
  bool IsPreview() const override { return m_bPreview; }
  ZEventBase* CreateGeomUpdateEvent() override;
  std::uint16_t RegisterMessageName(const char* name) override;
  ZGEOMREF GetParticleController() const override { return m_ParticleController; }
  void SetParticleController(ZGEOMREF ref) override { m_ParticleController = ref; }
  // The registry message names are given ids by (borrowed; null: none).
  void SetMessageRegistry(ZMessageNameRegistry* registry) { m_pMessageNames = registry; }
  CSharedCom* GetLevelValues() const override { return m_pLevelValues; }
  // Into the level store as a value of type 16 (one geom reference); dropped without a store,
  // logged when the store has no room.
  void SetLevelRef(const char* name, ZGEOMREF ref) override;
  // Through the lookup the scene database gives (SetLevelIntLookup); false without one.
  bool FindLevelInt(const char* name, std::int32_t& value) const override {
    return m_LevelIntLookup && m_LevelIntLookup(name, value);
  }

  void SetRootGeom(ZGEOM* root) { m_pRoot = root; }
  void SetInitStageCount(int count) { m_nInitStageCount = count; }
  // Nested: updates resume when every Begin has had its End.
  void BeginDeferUpdates() { ++m_nDeferUpdates; }
  void EndDeferUpdates() { --m_nDeferUpdates; }
  void SetRestoringSavedGame(bool on) { m_bRestoringSavedGame = on; }
  void SetPlainCreation(bool on) { m_bPlainCreation = on; }
  void SetPreview(bool on) { m_bPreview = on; }
  void SetSceneLoaded(bool loaded) { m_bSceneLoaded = loaded; }
  void SetSceneDataBlock(const std::uint8_t* data, std::uint32_t size) {
    m_pSceneData = data;
    m_nSceneDataSize = size;
  }
  void SetEventStage(int stage) { m_nEventStage = stage; }
  void SetScheduler(IEventScheduler* scheduler) { m_pScheduler = scheduler; }
  void SetLevelValues(CSharedCom* values) { m_pLevelValues = values; }
  // How FindLevelInt reads the level's named values (name, value out → defined).
  using LevelIntLookup = std::function<bool(const char* name, std::int32_t& value)>;
  void SetLevelIntLookup(LevelIntLookup lookup) { m_LevelIntLookup = std::move(lookup); }
  // Who carries out RequestNextScene (the scene database).
  using NextSceneRequest = std::function<void(const char* name)>;
  void SetNextSceneRequest(NextSceneRequest request) { m_NextSceneRequest = std::move(request); }
  void RequestNextScene(const char* name) override {
    if (m_NextSceneRequest) m_NextSceneRequest(name);
  }
  float GetUpdatePhase() const { return m_fUpdatePhase; }
  ZEventLists& EventLists() { return m_EventLists; }
  ZEngineGeomControl& GeomControl() { return m_GeomControl; }

 private:
  NextSceneRequest m_NextSceneRequest;
  ZEventLists m_EventLists;
  ZEngineGeomControl m_GeomControl;
  float m_fUpdatePhase = 0.0f;
  int m_nEventStage = 0;
  ZEventBase* m_pExclusiveEvent = nullptr;
  IEventScheduler* m_pScheduler = nullptr;
  CSharedCom* m_pLevelValues = nullptr;  // the database's
  const std::uint8_t* m_pSceneData = nullptr;
  std::uint32_t m_nSceneDataSize = 0;
  bool m_bSceneLoaded = false;
  ZGEOM* m_pRoot = nullptr;
  int m_nInitStageCount = 0;
  int m_nDeferUpdates = 0;
  bool m_bRestoringSavedGame = false;
  bool m_bPlainCreation = false;
  bool m_bPreview = false;
  bool m_bNoSchedulerReported = false;
  ZMessageNameRegistry* m_pMessageNames = nullptr;
  ZGEOMREF m_ParticleController = 0;
  LevelIntLookup m_LevelIntLookup;
};

}  // namespace vq
