#include "engine/shared/vehicles/movers/BaseMover.h"

namespace vq {

BaseMover::BaseMover(ZMoverOwner* owner) : m_pOwner(owner) {}
BaseMover::~BaseMover() = default;
void BaseMover::InitObstacles() {}
bool BaseMover::Serialize(ISerializerStream&) { return false; }
void BaseMover::Update() {}
int BaseMover::GetWantedObstacles() const { return 0; }
void BaseMover::UpdateObstacles() {}
void BaseMover::StartEngineLoop() {}
void BaseMover::StartEngine() {}
void BaseMover::StopEngine() {}
void BaseMover::KeepTurnSound() {}
ZGEOM* BaseMover::OwnerGeom() const { return nullptr; }
float BaseMover::GameSeconds() { return 0.0f; }
float BaseMover::FrameSeconds() { return 0.0f; }

}  // namespace vq
