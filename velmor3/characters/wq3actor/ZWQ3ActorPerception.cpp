// What the guard stand-in perceives of the player: his perceived state as the vision system and
// the player report it, and whether the guard notices him at all.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"

namespace vq {

namespace wq3actorperception {

ZVelmor3* AsPlayer(std::uint32_t ref) {
  ZGEOM* geom = GetGeomFromRef(ref);
  return geom && geom->IsKindOf<ZVelmor3>() ? static_cast<ZVelmor3*>(geom) : nullptr;
}

std::int32_t NowTicks() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? std::int32_t(scene->GetGameTime()) : 0;
}

}  // namespace wq3actorperception

using namespace wq3actorperception;

int ZWQ3Actor::OnPerceptionMessage(std::uint32_t message, std::uint32_t data) {
  std::uint32_t seen = 0;
  if (message == ZCheckVisible::kMsgSeen || message == ZCheckVisible::kMsgLost) {
    const ZSightMessage* sight = ZMessagePayload<ZSightMessage>::Resolve(data);
    seen = sight ? sight->seeable : 0;
  } else if (message == seenstate::kMessage) {
    const ZVelmorSeenState* state = ZMessagePayload<ZVelmorSeenState>::Resolve(data);
    seen = state ? state->player : 0;
  } else {
    return 0;
  }
  // Only an actor that may perceive takes the player in.
  if (!GetMask1Bit19()) return 0;
  ZVelmor3* player = AsPlayer(seen);
  if (!player) return 0;
  if (message == ZCheckVisible::kMsgLost) {
    m_bSeesPlayer = false;
    m_nSeenPlayerFlags1 = seenstate::kBase;
    m_nSeenPlayerFlags2 = 0;
    m_tLastSeenPlayer = 0;
    return 0;
  }
  // The record's words may be stale (the vision system sends none): the player's own count.
  m_bSeesPlayer = true;
  m_nSeenPlayerFlags1 = player->m_nSeenFlags1;
  m_nSeenPlayerFlags2 = player->m_nSeenFlags2;
  m_tLastSeenPlayer = NowTicks();
  const std::int8_t reading = TakesNoticeOf(m_nSeenPlayerFlags1) ? 1 : 0;
  if (reading != m_nPlayerReading) {
    m_nPlayerReading = reading;
    std::string name;
    GetBaseGeom()->GetPathName(name, false);
    Log("%s sees the player %s (perceived state 0x%08X): %s", name.c_str(), PostureOf(m_nSeenPlayerFlags1),
        unsigned(m_nSeenPlayerFlags1), reading ? "takes notice of him" : "takes no notice");
  }
  return 0;
}

bool ZWQ3Actor::TakesNoticeOf(std::uint32_t flags1) { return (flags1 & seenstate::kConspicuous) != 0; }

const char* ZWQ3Actor::PostureOf(std::uint32_t flags1) {
  using namespace seenstate;
  // The most telling bit first: what draws notice, then how he keeps out of it.
  if (flags1 & kHostage) return "holding a hostage";
  if (flags1 & kViolent) return "acting violently";
  if (flags1 & kDragging) return "dragging a body";
  if (flags1 & kRunning) return "running";
  if (flags1 & kHidden) return "hiding";
  if (flags1 & kClimbing) return "climbing";
  if (flags1 & kSneaking) return "sneaking";
  if (flags1 & kCrouchedStill) return "crouching";
  return "walking or standing";
}

bool ZWQ3Actor::IsAwareOfPlayer() const {
  if (m_bSeesPlayer) return true;
  ZVelmor3* player = ZVelmor3::GetGamePlayer();
  if (!player) return true;
  if (player->m_nSeenFlags1 & seenstate::kConspicuous) return true;
  ZVec3 at, mine;
  player->GetWorldPosition(at);
  GetWorldPosition(mine);
  const float dx = at.x - mine.x, dy = at.y - mine.y, dz = at.z - mine.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d < 1.0f) d = 1.0f;
  return player->m_fExposure * m_fVisionRange / d >= 1.0f;
}

}  // namespace vq
