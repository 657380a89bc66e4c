// What geoms and events need of the scene database that holds them: the clock, the event
// lists of the world tick, the update phase that spreads timers, the event stage a new event
// is brought to, the exclusive event, the scheduled-event manager, the scene data block, the
// root group, the init stage count and the modes of a load (deferred updates, restoring a
// saved game, plain creation).
// The scene database implements it (engine/enginedata) and installs itself with
// SetSceneServices while a scene exists; geoms and events reach it through GetSceneServices.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class CSharedCom;

class ZEventBase;
class ZGEOM;

class ZSceneServices {
 public:
  virtual ~ZSceneServices() = default;

  // Game time now.
  virtual EngineTicks GetGameTime() const = 0;
  // True once the current scene has finished loading.
  virtual bool IsSceneLoaded() const = 0;
  // The loaded scene data block: names and data inside it are used in place. Null and 0 when
  // there is none.
  virtual const std::uint8_t* GetSceneDataBlock(std::uint32_t& size) const = 0;

  // A new event joins the idle list and is counted; a destroyed one leaves its list.
  virtual void AddEvent(ZEventBase* event) = 0;
  virtual void RemoveEvent(ZEventBase* event) = 0;
  // To the front of update list GetUpdatePriority (0 to 8); back to the idle list.
  virtual void MoveToPriorityList(ZEventBase* event) = 0;
  virtual void MoveToIdleList(ZEventBase* event) = 0;

  // The phase of the next new timer (0 to 0.9), then advanced by 0.1 and wrapped to 0 at 1.0.
  virtual float TakeUpdatePhase() = 0;
  // The stage (0 to 5) a new or loaded event is advanced to.
  virtual int GetEventStage() const = 0;

  // While set, the world tick updates this event only (null: none).
  virtual ZEventBase* GetExclusiveEvent() const = 0;
  virtual void SetExclusiveEvent(ZEventBase* event) = 0;

  // Files the event with the scene's scheduled-event manager; asks for its entry to go.
  virtual void ScheduleEvent(ZEventBase* event) = 0;
  virtual void UnscheduleEvent(ZEventBase* event) = 0;

  // The scene's root group (null while none).
  virtual ZGEOM* GetRootGeom() const = 0;
  // The init stage count geoms are brought to (0 to 5).
  virtual int GetInitStageCount() const = 0;
  // While set, bounds do not grow up the tree and moved records are not indexed.
  virtual bool IsDeferringUpdates() const = 0;
  // Set while a saved game's scene state is being restored.
  virtual bool IsRestoringSavedGame() const = 0;
  // Set while clones are made as plain copies of their class (no source-driven creation).
  virtual bool IsPlainCreation() const = 0;
  // A plain event (no routine class) with its geom-update byte set and its next time now, not
  // attached to any geom; null when the event buffer is full.
  virtual ZEventBase* CreateGeomUpdateEvent() = 0;
  // The path of the open scene's package; empty while none is open.
  virtual const char* GetOpenScenePath() const { return ""; }
  // The scene's id of a message name (names compared without regard to case), given out on
  // first use; 0 when the scene has no message registry or it is full.
  virtual std::uint16_t RegisterMessageName(const char* /*name*/) { return 0; }
  // The scene's one particle controller (0 = none yet).
  virtual ZGEOMREF GetParticleController() const { return 0; }
  virtual void SetParticleController(ZGEOMREF /*ref*/) {}
  // The scene's level values (its "ZDefines" and what code publishes there), by name; null
  // while none exist.
  virtual CSharedCom* GetLevelValues() const { return nullptr; }
  // Stores a geom reference as the scene's named value `name` (replacing a value of that
  // name): how a scene-wide manager geom makes itself known. Nothing without a database.
  virtual void SetLevelRef(const char* /*name*/, ZGEOMREF /*ref*/) {}
  // A named value of the level read as an integer (its first element); false when the level
  // does not define it.
  virtual bool FindLevelInt(const char* /*name*/, std::int32_t& /*value*/) const { return false; }
  // The scene database's preview byte: set while the scene is flown through with a preview
  // camera instead of played.
  virtual bool IsPreview() const { return false; }
  // Asks the scene database to switch to the named scene once the frame is done (an empty
  // name: the database's own choice). Nothing without a database.
  virtual void RequestNextScene(const char* /*name*/) {}
};

// Installs (or with null removes) the scene's services; returns the previous ones.
ZSceneServices* SetSceneServices(ZSceneServices* services);
// The installed services; none is a programming error.
ZSceneServices& GetSceneServices();
// The installed services or null.
ZSceneServices* FindSceneServices();
// The scene's game time, 0 while there is no scene.
EngineTicks SceneGameTime();
// The geom at a scene path below the scene's root (names separated by '/' or '\\'); null for
// an empty path, a path that names no geom, or while there is no scene.
ZGEOM* FindGeomByScenePath(const std::string& path);

}  // namespace vq
