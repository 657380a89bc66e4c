#include "engine/shared/vehicles/movers/PathMover.h"

namespace vq {

PathMover::PathMover(ZMoverOwner* owner) : BaseMover(owner) {}
bool PathMover::Serialize(ISerializerStream&) { return false; }
void PathMover::SetStartPosition(const ZVec3&) {}
void PathMover::SetPathObject(ZGEOM*) {}
void PathMover::Update() {}
void PathMover::StartPath(const ZVec3&, bool) {}
void PathMover::SetDefaults(float, float, float, float) {}
void PathMover::TempStop(float) {}
ZVec3 PathMover::GetPathPosition() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
ZVec3 PathMover::GetPathDirection() const { return ZVec3{0.0f, 0.0f, 0.0f}; }
float PathMover::GetDirectionFactor() const { return 1.0f; }
void PathMover::Resume() {}
void PathMover::SetSpeedFactor(float, float) {}
void PathMover::Step(float) {}

}  // namespace vq
