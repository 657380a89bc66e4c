#include "engine/eventsbase/services/ZStandardEvents.h"

#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/eventsbase/locations/CRootGroup.h"
#include "engine/eventsbase/locations/ZAdoptVisibility.h"
#include "engine/eventsbase/locations/ZMusicLocations.h"
#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/texanim/ZTextureAnim.h"
#include "engine/eventsbase/texanim/ZVertAnim.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/eventsbase/volumes/CCheckInside.h"

namespace vq {

void LinkStandardEvents() {
  LinkRelays();
  LinkSpin();
  LinkCheckInside();
  LinkMatPosAnim();
  LinkParamAnim();
  LinkTextureAnim();
  LinkVertAnim();
  LinkMusicLocations();
  LinkAdoptVisibility();
  LinkRootGroup();
}

}  // namespace vq
