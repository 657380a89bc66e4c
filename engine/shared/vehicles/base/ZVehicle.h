// ZVehicle: a scene object that drives along a path laid out in the level (a curve shape, an
// editor spline or, failing both, a straight line). The vehicle wires three parts it owns:
// the path follower (where on the path, which way), the mover (how far along and how fast)
// and the move model (the vehicle's transform and animation from the mover's place). The plain
// kinds (ZVehicle, ZDriving, ZSailing) have no mover and no model; cars and boats make theirs
// at init stage 0.
//
// Each frame: the previous transform takes the current one, the current the geom's world
// transform, then the mover steps, the model follows it, then the link base's own work.
// "PATHFINISHED" stops the model following the mover; "ProjectileHit" goes to the model.
// The skeleton update's pose hooks go to the model: the local pose to ModelHook, the model
// pose to UpdateAnimation (wheels), the end of the pose to LateUpdate; Hook117 syncs the model
// to the mover.
//
// Saved games: the link base's fields, "m_rPathGeom", then the mover's saved form (which holds
// the follower's) and the model's. A saved form that does not fit this vehicle fails the load
// with a log line naming the vehicle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsextend/animation/linked/ZLinkBase.h"
#include "engine/shared/vehicles/movers/ZMoverOwner.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class BaseMover;
class BaseMoveModel;
class PathFinderIF;

class ZVehicle : public ZLinkBase, public ZMoverOwner {
  VQ_GEOM_CLASS(ZVehicle)

 public:
  static constexpr std::int32_t kClassConstant = 2100157;
  static constexpr float kRange = 800.0f;

  ZVehicle();
  ~ZVehicle() override;

  // --- ZGEOM / ZLinkBase
  void Exchange(ISerializerStream* stream, bool writing) override;
  void OnInitStage0() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void Hook117() override;
  void AfterLocalPose() override;
  void OnModelPose(float* records, int bones) override;
  void AfterModelPose() override;

  // --- Scene values: "m_rPathGeom" (geoms: the path object; none drives in a straight line),
  // then the linked object's.
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;

  // --- ZMoverOwner
  ZGEOM* GetMoverGeom() override { return this; }
  void SetMoveWithPath(bool on) override;
  // Vehicles carry no engine sound list: no variation has a sound.
  std::int32_t GetEngineSound(std::int32_t variation) const override {
    (void)variation;
    return 0;
  }

  // --- Vehicle operations
  // The model's Init, then the mover's obstacles.
  virtual void InitMovement();
  virtual void OnProjectileHit(std::uint32_t data);
  virtual void OnPathFinished();
  // Forwarded through the mover to the follower's SetShape.
  virtual void SetPathObject(ZGEOM* geom);
  // The vehicle at `position` facing `direction`: its transform, then the mover's start and
  // the model's transform.
  using ZLNKOBJ::PlaceAt;
  virtual void PlaceAt(const ZVec3& direction, const ZVec3& position);
  // Stores the transform as the current one and moves the geom there.
  virtual void SetTransform(const ZMat3& matrix, const ZVec3& position);
  virtual void GetVehicleWorldTransform(ZMat3& matrix, ZVec3& position) const;
  // What the range is used for belongs to the game code reading it.
  virtual float GetRange() const { return kRange; }
  virtual int GetSeatCount() const { return 0; }
  virtual void BuildSeatTable() {}
  // GetSeatCount() bone indices, or null for the plain kinds.
  virtual const std::int16_t* GetSeatTable() const {
    return m_SeatTable.empty() ? nullptr : m_SeatTable.data();
  }

  // Chooses the follower for the path object: a shape, an editor spline or (anything else,
  // also none) a straight line; the follower goes to the mover.
  void SetPathGeom(ZGEOM* geom);

  // The path object taken at initialisation (the scene's "m_rPathGeom"); for vehicles made at
  // run time before their init stages.
  void SetPathGeomAtLoad(ZGEOMREF path) { m_rPathGeomAtLoad = path; }

  BaseMover* GetMover() const { return m_pMover; }
  BaseMoveModel* GetMoveModel() const { return m_pMoveModel; }
  PathFinderIF* GetPathFinder() const { return m_pPathFinder.get(); }
  ZGEOMREF GetPathGeomRef() const { return m_rPathGeom; }
  const ZMatPos& GetCurrentTransform() const { return m_Current; }
  const ZMatPos& GetPreviousTransform() const { return m_Previous; }
  const ZMatPos& GetInitialTransform() const { return m_Initial; }
  // The clock this frame: game time in seconds and the frame's step in seconds (0 while
  // paused), taken once at the start of the frame update.
  float GetGameSeconds() const;
  float GetFrameSeconds() const { return m_fFrameSeconds; }
  // For tests and tools that drive the clock themselves.
  void SetFrameSeconds(float seconds) { m_fFrameSeconds = seconds; }

 protected:
  // The kinds with a mover and a model hand them over here (they stay owned by the kind).
  void SetMovement(BaseMover* mover, BaseMoveModel* model) {
    m_pMover = mover;
    m_pMoveModel = model;
  }
  // Takes the frame's step from the clock.
  void TakeFrameTime();
  ZGEOMREF GetPathGeomAtLoad() const { return m_rPathGeomAtLoad; }

  std::vector<std::int16_t> m_SeatTable;  // bone indices, GetSeatCount() of them

 private:
  BaseMover* m_pMover = nullptr;          // owned by the kind; null for the plain kinds
  BaseMoveModel* m_pMoveModel = nullptr;  // owned by the kind; null for the plain kinds
  ZMatPos m_Current{};                    // the geom's world transform this frame
  ZMatPos m_Previous{};                   // last frame's
  ZMatPos m_Initial{};                    // at initialisation
  ZGEOMREF m_rPathGeom = 0;               // the path object followed
  std::unique_ptr<PathFinderIF> m_pPathFinder;
  ZGEOMREF m_rPathGeomAtLoad = 0;  // the path object the scene gives
  float m_fFrameSeconds = 0.0f;
  std::int64_t m_LastFrameTicks = -1;  // without a system clock: the scene time of the last frame
};

}  // namespace vq
