// The character's side of the player's body disposal, drag and human shield, the least of it:
// the flag words are the ones the player's actions set; the operations record what they were
// asked and log it, as his animations, ragdoll and pushed reaction are not built yet. A carried
// body is held rigidly in its carrier's frame.
#include <string>

#include "common/basic/ZLog.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

namespace vq {

namespace wq3actorbodies {

std::string BodyNameOf(ZWQ3Actor& actor) {
  std::string name;
  actor.GetBaseGeom()->GetPathName(name, false);
  return name;
}

ZMessageId MSG_DRAGSTART("MSG_DRAGSTART");
ZMessageId MSG_DRAGEND("MSG_DRAGEND");

// What moves him: his group (he stands at its origin), or himself without one.
ZBaseGeom* PlacedPart(ZWQ3Actor& actor) {
  ZGROUP* group = actor.GetBaseGeom()->GetParentGroup();
  return group ? group->GetBaseGeom() : actor.GetBaseGeom();
}

ZMatPos WorldOf(ZBaseGeom* geom) {
  ZMatPos t;
  geom->GetWorldTransform(t.rot, t.pos);
  return t;
}

}  // namespace wq3actorbodies

using wq3actorbodies::BodyNameOf;
using wq3actorbodies::PlacedPart;
using wq3actorbodies::WorldOf;

int ZWQ3Actor::OnBodyMessage(std::uint32_t message, std::uint32_t data) {
  if (message == 0) return 0;
  if (message == wq3actorbodies::MSG_DRAGSTART.Id()) {
    AttachToCarrier(ZGEOMREF(data));
    return 1;
  }
  if (message == wq3actorbodies::MSG_DRAGEND.Id()) {
    DropBody();
    return 1;
  }
  return 0;
}

void ZWQ3Actor::AttachToCarrier(ZGEOMREF carrier) {
  ZGEOM* geom = GetGeomFromRef(carrier);
  if (!geom || geom == this) {
    Log("%s: a drag by no one is ignored", BodyNameOf(*this).c_str());
    return;
  }
  m_rCarrier = carrier;
  m_CarriedAt = WorldOf(PlacedPart(*this));
  ZMatPos::ToLocalSafe(WorldOf(geom->GetBaseGeom()), m_CarriedAt.rot, m_CarriedAt.pos);
  Log("%s is dragged by %s", BodyNameOf(*this).c_str(), geom->GetName());
}

void ZWQ3Actor::DropBody() {
  if (m_rCarrier == 0) return;
  m_rCarrier = 0;
  Log("%s is dropped", BodyNameOf(*this).c_str());
}

void ZWQ3Actor::UpdateCarriedBody() {
  if (m_rCarrier == 0) return;
  ZGEOM* carrier = GetGeomFromRef(m_rCarrier);
  if (!carrier) {
    DropBody();
    return;
  }
  ZMatPos at;
  ZMatPos::Compose(at, WorldOf(carrier->GetBaseGeom()), m_CarriedAt);
  PlacedPart(*this)->SetWorldTransform(at.rot, at.pos);
  // His walker goes with him: the walker's tracker is where his locomotion puts his body.
  if (ZHumanBoid* walker = GetBoid()) walker->PlaceAt(GetActorPosition());
}

const char* const ZWQ3Actor::kHostageAnimPaths[kHostageAnimCount] = {
    "/Human_Shield/Walk_Forward",   "/Human_Shield/Walk_Backwards", "/Human_Shield/Walk_Left",
    "/Human_Shield/Walk_Right",     "/Human_Shield/Turn_Left_90",   "/Human_Shield/Turn_Right_90",
    "/Human_Shield/Ambient",        "/Human_Shield/KnockOut",       "/Human_Shield/Reload_Down",
    "/Human_Shield/Reload_Ambient", "/Human_Shield/Reload_Up",
};

void ZWQ3Actor::EndDrag(bool keep) {
  ++m_nDragEnds;
  Log("%s is no longer dragged%s", BodyNameOf(*this).c_str(), keep ? " (he stays)" : "");
}

void ZWQ3Actor::StartDisposalAnimation(std::int32_t variant, const ZMat3& rotation, const ZVec3& position,
                                       std::int32_t flag) {
  m_nDisposalVariant = variant;
  m_nDisposalFlag = flag;
  SetWorldTransform(rotation, position);
  Log("%s is disposed of (variant %d)", BodyNameOf(*this).c_str(), int(variant));
}

void ZWQ3Actor::PrepareHostage() {
  StopWalkCycle();
  if (GetController()) StopAnimations(false);
}

void ZWQ3Actor::ResetReaction() {}

const Animation::Header* ZWQ3Actor::GetHostageAnimation(int which) {
  if (which < 0 || which >= kHostageAnimCount || !GetController()) return nullptr;
  return GetAnimationByName(kHostageAnimPaths[which]);
}

}  // namespace vq
