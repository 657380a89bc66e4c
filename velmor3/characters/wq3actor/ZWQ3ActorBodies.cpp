// The character's side of the player's body disposal and human shield, the least of it: the
// flag words are the ones the player's actions set; the operations record what they were asked
// and log it, as his drag, animations and pushed reaction are not built yet.
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

namespace vq {

namespace wq3actorbodies {

std::string BodyNameOf(ZWQ3Actor& actor) {
  std::string name;
  actor.GetBaseGeom()->GetPathName(name, false);
  return name;
}

}  // namespace wq3actorbodies

using wq3actorbodies::BodyNameOf;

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
