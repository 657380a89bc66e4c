#include "engine/shared/vehicles/boats/ZBoat.h"

namespace vq {

ZBoat::ZBoat() : m_Model(this), m_Mover(this) {}

// The mover and the model are members: the vehicle must not reach them once they are gone.
ZBoat::~ZBoat() { SetMovement(nullptr, nullptr); }

void ZBoat::OnInitStage0() {
  ZVehicle::OnInitStage0();
  if (IsLeavingAfterInitStage()) return;
  m_Bones.Read(GetSkeleton());
  SetMovement(&m_Mover, &m_Model);
  SetPathGeom(GetGeomFromRef(GetPathGeomAtLoad()));
  const ZMatPos& initial = GetInitialTransform();
  PlaceAt(initial.rot.row0, initial.pos);
  InitMovement();
  BuildSeatTable();
}

void ZBoat::BuildSeatTable() {
  m_SeatTable.assign(std::begin(m_Bones.bones) + ZBoatBoneTable::kSeatFrontLeft, std::end(m_Bones.bones));
}

}  // namespace vq
