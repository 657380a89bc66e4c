// Parts of the player character that are not built yet, in their least form: the questions
// answer no and the starts start nothing, each saying so in the log once (per kind, for the
// program's life), so an offered operation that needs one is never taken for done.
#include <atomic>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace velmor3standins {

// One log line for each not-built operation.
bool Refuse(std::atomic<bool>& said, const char* what) {
  if (!said.exchange(true)) Log("Player: %s is not built yet; the player refuses it\n", what);
  return false;
}

std::atomic<bool> s_Balcony;

}  // namespace velmor3standins

using namespace velmor3standins;

bool ZVelmor3::StartBalconyJump(ZAction*) { return Refuse(s_Balcony, "the balcony jump"); }

}  // namespace vq
