#include "engine/shared/vehicles/cars/ZCar.h"

namespace vq {

ZCar::ZCar() : m_Model(this), m_Mover(this) {}

// The mover and the model are members: the vehicle must not reach them once they are gone.
ZCar::~ZCar() { SetMovement(nullptr, nullptr); }

void ZCar::OnInitStage0() {
  ZVehicle::OnInitStage0();
  if (IsLeavingAfterInitStage()) return;
  m_Bones.Read(GetSkeleton());
  SetMovement(&m_Mover, &m_Model);
  BuildSeatTable();
  InitMovement();
  SetPathGeom(GetGeomFromRef(GetPathGeomAtLoad()));
  const ZMatPos& initial = GetInitialTransform();
  PlaceAt(initial.rot.row0, initial.pos);
}

void ZCar::BuildSeatTable() {
  m_SeatTable = {m_Bones.bones[ZCarBoneTable::kSeatFrontLeft], m_Bones.bones[ZCarBoneTable::kSeatFrontRight],
                 m_Bones.bones[ZCarBoneTable::kSeatBackLeft], m_Bones.bones[ZCarBoneTable::kSeatBackRight]};
}

}  // namespace vq
