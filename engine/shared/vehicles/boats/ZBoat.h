// ZBoat: a sailing vehicle that follows its path with ZBoatMoveModel (the hull on the path
// point, facing the path) and a PathMover, both its own. It has six seats and no suspension.
// At init stage 0: the vehicle's initialisation, the bone table, mover and model wired, the
// path follower from the scene's path object, the boat placed at its initial transform, the
// movement initialised, then the seat table.
#pragma once

#include "engine/shared/vehicles/base/ZSailing.h"
#include "engine/shared/vehicles/movers/PathMover.h"
#include "engine/shared/vehicles/boats/ZBoatBoneTable.h"
#include "engine/shared/vehicles/boats/ZBoatMoveModel.h"

namespace vq {

class ZBoat : public ZSailing, public ZBoatMoveModelIF {
  VQ_GEOM_CLASS(ZBoat)

 public:
  static constexpr std::int32_t kClassConstant = 2100162;
  static constexpr int kSeats = 6;

  ZBoat();
  ~ZBoat() override;

  void OnInitStage0() override;
  float GetRange() const override { return 1000.0f; }
  int GetSeatCount() const override { return kSeats; }
  // The six seat bones front to back, left before right (0 for a missing one).
  void BuildSeatTable() override;
  // Takes two arguments and does nothing: no boat uses it.
  virtual void BoatHook(std::uint32_t a, std::uint32_t b) { (void)a, (void)b; }

  const ZBoatBoneTable& GetBoneTable() const { return m_Bones; }
  ZBoatMoveModel& GetModel() { return m_Model; }
  PathMover& GetPathMover() { return m_Mover; }

 private:
  ZBoatBoneTable m_Bones;
  ZBoatMoveModel m_Model;
  PathMover m_Mover;
};

}  // namespace vq
