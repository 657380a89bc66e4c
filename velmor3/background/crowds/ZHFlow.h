// ZHFlow, a crowd: a geom that fills a rectangular area of a level with cheap background
// people who stand, stroll, march in a parade, panic and die without being actors.
//
// The area is width x depth metres in the flow's local frame (x across the width, y along the
// depth, z up). The people live on the crowd grid (ZHFlowGrid), a block of the scene's data
// found through the value "m_lGrid"; without a grid that loads the crowd stays inert. A world
// point maps to grid space by gx = (local.x / (width * 100) + 0.5) * W, gz = (local.y /
// (depth * 100) + 0.5) * H, height = local.z.
//
// Every person has a state (ZHFlow::ZStateBase, indexed by its state byte): the scheduler
// updates walkers every frame, standers about once a second and the dead every 32 frames; a
// person's timer counts seconds and hands it to OnPersonTimer when it runs out. Other code
// reaches the crowd through the level value "rCrowd": Explode and Panic act on the square of
// cells around a point, and bullets kill through LineTest.
//
// Invariants: every person stands on a cell of the grid whose value is not 0 (a move into a 0
// cell or off the grid is not taken); a person is in exactly one scheduler slot; all memory is
// taken once at initialisation. Drawing (the animation sets, the instance pool and the draw
// itself) is the crowd's draw side, ZHFlowDraw.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZCrowdTarget.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/background/crowds/ZHFlowGrid.h"
#include "velmor3/background/crowds/ZHFlowInstance.h"
#include "velmor3/background/crowds/ZHFlowScheduler.h"

namespace vq {

class ZAnimBufferControler;
class ZHFlowLnkObj;
struct ZHFlowDrawData;
struct ZSceneValues;

// A box of a template's body in the frame of a person's draw instance (row order of ZMat3:
// forward, up, right), which the crowd's line tests hit.
struct ZHFlowBoneBox {
  ZMatPos transform;  // box frame in the person's frame
  ZVec3 halfSize;
};

// The crowd classes take class constants from 0x200500 (standard objects) and 0x100500 (groups).
class ZHFlow : public ZSTDOBJ, public IScenePropertyTarget, public ICrowdTarget {
  VQ_GEOM_CLASS(ZHFlow)

 public:
  static constexpr std::int32_t kClassConstant = 0x200500;
  static constexpr int kMaxBoxes = 16;
  static constexpr int kMaxTemplates = 16;
  static constexpr int kMaxUsedTemplates = 8;
  static constexpr int kStates = 16;
  static constexpr int kAnimSets = 2;
  static constexpr int kMaxAccessoryRecords = 100;
  static constexpr int kSpeedEntries = 512;
  static constexpr int kNearest = 64;
  // Persons are linked by int16 1-based indices (spatial hash, saved schedule links).
  static constexpr std::uint32_t kMaxPersons = 32767;
  static constexpr std::uint32_t kPersonSaveBytes = 14;

  // State indices.
  enum : std::uint8_t {
    kStateNone = 0,
    kStateStand = 1,
    kStateWalk = 2,
    kStateDance = 3,
    kStatePanic = 4,
    kStateParade = 5,
    kStateDead = 6,
    kStateBeerStand = 7,
  };
  // Animation groups.
  enum : std::uint8_t {
    kGroupStand = 1,
    kGroupWalk = 2,
    kGroupDance = 3,
    kGroupPanic = 4,
    kGroupDie = 6,
    kGroupDrink = 7,
  };

  class ZStateBase;
  class ZStateStand;
  class ZStateWalk;
  class ZStatePanic;
  class ZStateParade;
  class ZStateDead;
  class ZStateBalconyDance;
  class ZStateBeerStand;

  ZHFlow();
  ~ZHFlow() override;

  // --- Geom operations
  // The geom's own exchange, then (saved games) the persons as the blob "FlowInstances" and
  // the scheduler; a blob that does not fit the crowd fails the load.
  void Exchange(ISerializerStream* stream, bool writing) override;
  // In the flow's frame: centre (0, 0, 100), half size (width * 50, depth * 50, 100).
  void UpdateBounds() override;
  bool HasCustomDraw() const override { return true; }
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  // With 0 (the first crowd a scene load makes) the shared animation cache is made.
  virtual void OnInstanceCreated(std::int32_t count);
  // With a grid: the flow becomes the level value "rCrowd".
  void OnInitStage0() override;
  // Copies the world transform; with a grid: states, templates, scheduler, animation sets,
  // persons and spatial hash, then the memory used is printed.
  void OnInitStage1() override;
  // Animation sets, player position, scheduler step, moving boxes, separation, spatial hash.
  void OnFrameUpdate() override;
  // Kills the person the segment hits first (see LineQuery); true on a hit.
  bool LineTest(ZLineTest& test) override;
  // The geom default: copies only the events.
  void CopyFrom(ZGEOM* other) override { ZGEOM::CopyFrom(other); }

  // --- Scene values: "m_fWidth", "m_fDepth" (metres), "m_lGrid" (offset of the grid in the
  // scene data), "m_lPersonCount", and the geom lists "m_Templates", "m_Spotlights",
  // "m_LineBoxes", "m_MovingBoxes".
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // --- The crowd's own operations
  virtual void ResetAnimationCache();
  virtual void UpdateBlendedPalettes();
  // Picks the person the segment start .. start + segment hits first (its height strictly
  // between 0 and 200 over the grid) and fills the record; true on a hit. Kills nobody.
  virtual bool LineQuery(ZLineTest& test);
  virtual void BeginInstanceFill();
  virtual void EndInstanceFill();
  // Every living person in the square of cells around the point whose state allows it dies;
  // then Panic (position, 1000).
  void Explode(const ZVec3& worldPosition, float radius) override;
  // Every living, calm person in the square of cells around the point whose state allows it
  // panics. The first panic that moves anyone is logged, once per crowd.
  void Panic(const ZVec3& worldPosition, float radius) override;
  virtual void SetSpotlights(const std::vector<ZGEOMREF>& geoms) { (void)geoms; }
  virtual void CreatePersons();
  // Up to `max` cells (x + z * W) where a person may spawn, x outer and z inner; the count.
  virtual int ListSpawnCells(std::vector<std::int32_t>& out, int max);
  virtual void MakeWayForActors();
  virtual void SeparatePersons();
  virtual void AllocateSpatialHash();
  virtual void RebuildSpatialHash();
  // The person's timer ran out: it walks.
  virtual void OnPersonTimer(ZHFlowInstance& person);
  // Makes the state objects still missing: 1 stand, 2 walk, 6 dead, 4 panic, 5 parade.
  virtual void CreateStates();

  // Nothing when the state is the person's; else the current state's CanLeave must allow it
  // (false otherwise) and its Leave runs, then the new state's Enter. A state index without a
  // state object is refused (false).
  bool ChangePersonState(ZHFlowInstance& person, std::uint8_t state);

  // --- Grid space
  // A world point in grid coordinates (x, z cells; y the height above the flow's origin).
  void WorldToGrid(const ZVec3& world, ZVec3& grid) const;
  // A grid position in the flow's local frame (x across, y along the depth, z up).
  void GridToLocal(float x, float z, float height, ZVec3& local) const;
  // Cells per world unit, the average of both axes.
  float CellsPerUnit() const;
  // Persons in the square of cells -(n - 1) .. n - 1 around (x, z) whose height is within 100
  // of `height`, except `except`; at most `max`, the count.
  int CollectNearby(float x, float z, float height, int n, const ZHFlowInstance* except, ZHFlowInstance** out,
                    int max) const;
  // Pushes people near grid point p out to radius R (cells) by the factor f.
  void MakeWay(float px, float pz, float height, float radius, float factor, const ZHFlowInstance* except);
  // Makes way for the actors among the geoms (at most 128 are looked at).
  void MakeWayForActors(ZGEOM* const* geoms, int count);
  // Whether a grid point lies on the grid and at most 100 units above or below it.
  bool IsOnGrid(const ZVec3& grid) const;
  // A world radius as the half side of a square of cells, at most the grid's width + height.
  int RadiusInCells(float radius) const;
  // Moves the people on the moving boxes to their spots on them.
  void PlaceMovingBoxes();

  // The scheduler step with frame time `dt` (seconds).
  void StepScheduler(float dt);
  // The person the segment (world) hits first among the living, null for none; `fraction`
  // takes the hit's fraction.
  ZHFlowInstance* PickPerson(const ZVec3& start, const ZVec3& segment, float& fraction);
  // PickPerson on the record's segment; on a hit the record is filled (point, fraction, the
  // template's surface id in result[0], the kind 2 in result[1], the template as the hit
  // geom) and the person returned.
  ZHFlowInstance* FillLineHit(ZLineTest& test);
  // The save blob of the persons (kPersonSaveBytes each).
  void FillSaveBlob(std::vector<std::uint8_t>& blob) const;
  // The persons rebuilt from a blob of their size: false (persons untouched) when a schedule
  // link leaves the crowd.
  bool RestoreFromBlob(const std::vector<std::uint8_t>& blob, std::string& error);
  // False when a person is reached twice from the scheduler's slots.
  bool CheckSchedule(std::string& error) const;

  // --- Draw side (ZHFlowDraw.cpp): animation sets, palettes and clips.
  // The palette of an animation (group, mode) for the person, null for the default pose.
  const ZHFlowPalette* GetPersonPalette(ZHFlowInstance& person, int group, int mode);
  // The held last frame of (group, mode) once the person's play of it completed, the live
  // palette before.
  const ZHFlowPalette* GetHeldPersonPalette(ZHFlowInstance& person, int group, int mode);
  // Chooses the death pose: the person's last variant and play count.
  void ChooseDeathPose(ZHFlowInstance& person);
  // Per template: accessory count, male, the animation set its clip block uses (0 or 1).
  int GetTemplateAccessoryCount(int templateIndex) const;
  bool IsTemplateMale(int templateIndex) const;
  int GetTemplateSetNumber(int templateIndex) const;
  // The bytes the first animation set holds (0 without one).
  std::uint32_t GetAnimationSetBytes() const;
  // Up to `max` geoms of the current renderer's draw list; the count.
  int GetDrawnGeoms(ZGEOM** out, int max) const;

  // --- Accessors
  const ZHFlowGrid* GetGrid() const { return m_pGrid.get(); }
  ZHFlowGrid* GetGrid() { return m_pGrid.get(); }
  std::vector<ZHFlowInstance>& Persons() { return m_Persons; }
  const std::vector<ZHFlowInstance>& Persons() const { return m_Persons; }
  std::uint32_t PersonIndex(const ZHFlowInstance& person) const {
    return std::uint32_t(&person - m_Persons.data());
  }
  ZHFlowScheduler* GetScheduler() { return m_pScheduler.get(); }
  ZStateBase* GetState(int index) const { return index > 0 && index < kStates ? m_apStates[index] : nullptr; }
  // Installs a state object at an index (a derived crowd's CreateStates); the flow owns it.
  void SetState(int index, std::unique_ptr<ZStateBase> state);
  const ZMatPos& GetFlowTransform() const { return m_Transform; }
  const ZVec3& GetPlayerGridPosition() const { return m_vPlayerGrid; }
  void SetPlayerGridPosition(const ZVec3& grid) { m_vPlayerGrid = grid; }
  // Speed table index: variant | mode << 3 | group << 5 | set << 8; cells per 1/30 second.
  float GetSpeed(int index) const { return m_afSpeed[index & (kSpeedEntries - 1)]; }
  void SetSpeed(int index, float cellsPerTick) { m_afSpeed[index & (kSpeedEntries - 1)] = cellsPerTick; }
  std::uint32_t GetMemoryUsed() const { return m_nMemory; }
  float GetWidth() const { return m_fWidth; }
  float GetDepth() const { return m_fDepth; }

  // The random byte of the scheduler for a person index.
  std::uint8_t RandomByte(std::uint32_t personIndex) const;
  // A random unit value of the system interface (0.5 without one).
  static float RandomUnit();
  // Frames per second the standers' updates are spread over.
  static constexpr std::uint8_t kReferenceFrameRate = 60;

  // --- Editor values
  float m_fWidth = 0.0f;  // metres
  float m_fDepth = 0.0f;  // metres
  std::uint32_t m_nGridOffset = 0;
  bool m_bGridSet = false;
  std::uint32_t m_nPersonCount = 0;
  ZGEOMREF m_arTemplates[kMaxTemplates] = {};
  int m_nTemplates = 0;
  ZGEOMREF m_arLineBoxes[kMaxBoxes] = {};
  int m_nLineBoxes = 0;
  ZGEOMREF m_arMovingBoxes[kMaxBoxes] = {};
  int m_nMovingBoxes = 0;
  std::vector<ZGEOMREF> m_Spotlights;

  // --- Draw side state (filled by ZHFlowDraw.cpp)
  ZAnimBufferControler* m_apAnimSets[kAnimSets] = {};
  std::uint32_t m_nLastRenderedFrame = 0;
  ZHFlowInstance* m_apNearest[kNearest] = {};
  int m_nNearest = 0;
  // Per template: the boxes its bones give its body (from its mesh's bone table).
  std::vector<ZHFlowBoneBox> m_TemplateBoxes[kMaxTemplates];
  // The animation sets, instance pool, accessory records and draw buffers (owned).
  ZHFlowDrawData* m_pDrawData = nullptr;

 protected:
  // Frame time in seconds (0 without a system interface).
  static float FrameSeconds();
  // The grid position of player 0, (0, 0, 0) without one.
  void UpdatePlayerGridPosition();
  // Draw side: make and load the animation sets, fill the speed table, advance the sets,
  // free them.
  void LoadAnimationSets();
  void FillSpeedTable();
  void AdvanceAnimationSets();
  void FreeDrawData();

  std::unique_ptr<ZHFlowGrid> m_pGrid;
  ZMatPos m_Transform{};
  std::unique_ptr<ZHFlowScheduler> m_pScheduler;
  ZStateBase* m_apStates[kStates] = {};
  std::vector<std::unique_ptr<ZStateBase>> m_OwnedStates;
  ZVec3 m_vPlayerGrid{0, 0, 0};
  std::vector<ZHFlowInstance> m_Persons;
  float m_afSpeed[kSpeedEntries] = {};
  std::vector<std::int16_t> m_SpatialHash;  // per cell: 1-based index of the first person, 0 = empty
  std::uint32_t m_nMemory = 4;
  bool m_bPanicLogged = false;  // the crowd's first panic has been logged
};

// Keeps the crowd classes linked into a program (their registry rows register themselves
// during static initialisation).
void LinkCrowdClasses();

}  // namespace vq
