// ZCar: a driving vehicle with sprung wheels and turning front wheels (OrgCarMoveModel) and a
// PathMover, both its own. At init stage 0 it reads its bone table, wires mover and model,
// builds its seat table (the four seat bones), initialises the movement, chooses its path
// follower from the scene's path object and places itself at its initial transform: the car's
// front axle there, facing its forward row.
#pragma once

#include "engine/shared/vehicles/base/ZDriving.h"
#include "engine/shared/vehicles/movers/PathMover.h"
#include "engine/shared/vehicles/cars/OrgCarMoveModel.h"
#include "engine/shared/vehicles/cars/ZCarBoneTable.h"

namespace vq {

class ZCar : public ZDriving, public ZCarMoveModelIF {
  VQ_GEOM_CLASS(ZCar)

 public:
  static constexpr std::int32_t kClassConstant = 2100159;
  static constexpr int kSeats = 4;

  ZCar();
  ~ZCar() override;

  void OnInitStage0() override;
  float GetRange() const override { return 1000.0f; }
  int GetSeatCount() const override { return kSeats; }
  // SEAT_FRONT_LEFT, SEAT_FRONT_RIGHT, SEAT_BACK_LEFT, SEAT_BACK_RIGHT (0 for a missing one).
  void BuildSeatTable() override;

  const ZCarBoneTable& GetBoneTable() const { return m_Bones; }
  OrgCarMoveModel& GetModel() { return m_Model; }
  PathMover& GetPathMover() { return m_Mover; }

 private:
  ZCarBoneTable m_Bones;
  OrgCarMoveModel m_Model;
  PathMover m_Mover;
};

}  // namespace vq
