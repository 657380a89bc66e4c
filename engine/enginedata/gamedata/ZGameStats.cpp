/*
 * Times an activity by the system's frame clock, which counts 1024 ticks to the second and reads
 * as 0 without g_pSys, and turns the elapsed time into a rating.
 */
#include "engine/enginedata/gamedata/ZGameStats.h"

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

std::int32_t FrameTicks() { return g_pSys ? g_pSys->FrameTime() : 0; }

}  // namespace

void ZGameStats::Start() {
  ++m_nActive;
  m_fStartTime = static_cast<float>(FrameTicks()) / 1024.0f;
}

void ZGameStats::Stop() { --m_nActive; }

int ZGameStats::GetTimeRating() const {
  if (m_fStartTime == kNoStart) return 0;
  const std::int32_t startTicks = static_cast<std::int32_t>(m_fStartTime * 1024.0f);
  float elapsed = static_cast<float>(FrameTicks() - startTicks) / 1024.0f;
  if (elapsed > 55.0f) elapsed = 55.0f;
  // After 30 seconds, 25 × 1.8181819 is about 45.45, cut to 45, which the floor below raises to
  // 50.
  int rating = static_cast<int>((55.0f - elapsed) * 1.8181819f);
  const IGamePlayer* player = g_pGameData ? g_pGameData->GetPlayer(0) : nullptr;
  const bool floorLifted = player && (player->GetStateFlags() & kPlayerNoRatingFloor);
  if (rating < 50 && !floorLifted) rating = 50;
  return rating;
}

}  // namespace vq
