#include "engine/eventsbase/services/ZStandardEvents.h"

#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/eventsbase/volumes/CCheckInside.h"

namespace vq {

void LinkStandardEvents() {
  LinkRelays();
  LinkSpin();
  LinkCheckInside();
}

}  // namespace vq
