// ZEngineGeomControl, the scene's geom control: the queue of records whose transform changed
// since the last world update. A setter of a record's transform tells it (through the scene
// hooks); once a frame the world tick flushes the queue, so every moved record is re-placed
// exactly once per frame however often it moved: a dynamic record with a category bit moves
// its spatial-index item (and a roaming one finds its rooms again), any other record grows its
// ancestors' bounds. Lights among the moved records, and lights below moved groups, then get
// their light lists recomputed (while the scene has a light-list manager).
//
// The queue holds references, not pointers: a record deleted while queued is dropped at the
// flush. A queued record carries the flag 0x20000000 (kGeomQueued); queuing also marks it
// light list changed and to update (0x03000000). At most 128 records wait; the 129th move
// flushes first.
//
// While it exists, the control sits in front of the scene hooks installed before it and passes
// every other call on to them; hooks installed after it must be removed before it goes.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ISceneRender;

// Recomputes the light lists of a light. The control's own does it through the scene's
// light-list manager (ZBaseGeom::UpdateAffectedLightLists), and nothing without one.
class ILightListUpdater {
 public:
  virtual ~ILightListUpdater() = default;
  virtual void UpdateLightList(ZBaseGeom* light) = 0;
};

class ZEngineGeomControl final : public ZSceneHooksRelay {
 public:
  static constexpr int kQueueSize = 128;
  static constexpr int kMaxLights = 128;

  // Installs itself in front of the current scene hooks.
  ZEngineGeomControl();
  // Puts the previous hooks back (when it is still the installed one).
  ~ZEngineGeomControl() override;
  ZEngineGeomControl(const ZEngineGeomControl&) = delete;
  ZEngineGeomControl& operator=(const ZEngineGeomControl&) = delete;

  // Queues a moved record (when enabled and not queued yet); true while enabled.
  bool NotifyMoved(ZBaseGeom* record);
  // The per-frame flush.
  void Update();
  // Forgets the queue (the records keep their queued flag until a flush would clear it).
  void Reset() { m_nCount = 0; }
  // The lights among the queued records and below queued groups, to UpdateLights in batches
  // of at most 128.
  void CollectLights();
  // Every record must be a light; each gets its lists recomputed by the updater.
  void UpdateLights(ZBaseGeom* const* lights, int count);

  void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  bool IsEnabled() const { return m_bEnabled; }
  // Null puts the control's own updater back.
  void SetLightListUpdater(ILightListUpdater* updater);
  int QueuedCount() const { return m_nCount; }

  // The renderer that deleted records are reported to, looked up at each deletion (the scene's
  // render module may change while the scene lives); empty: none.
  void SetSceneRender(std::function<ISceneRender*()> lookup) { m_SceneRender = std::move(lookup); }

  // --- ZSceneHooks: moves come here; a deleted record goes to the renderer, then on, as
  // everything else does.
  bool OnRecordMoved(ZBaseGeom* record) override { return NotifyMoved(record); }
  void OnRecordDeleted(ZBaseGeom* record) override;

 private:

  ZGEOMREF m_Queue[kQueueSize] = {};
  int m_nCount = 0;
  bool m_bEnabled = true;
  ILightListUpdater* m_pLightUpdater;
  std::function<ISceneRender*()> m_SceneRender;
};

}  // namespace vq
