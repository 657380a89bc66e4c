/*
 * Supplies the values that controller updaters work from and enters the controller types into the
 * manager. The audioctl functions fetch the sound engine or the game data anew at each call and
 * fall back to zero or an empty view when it is absent, so updaters call them without a check of
 * their own. Registration takes two steps: LinkAudioControllerTypes hands the manager class a
 * function, and that function, when given a manager, makes one object per type number and passes
 * over its ownership.
 */
#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

#include <utility>

#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_bindtoroom.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_delay.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_disableautocull.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_distancetolistener.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicpitch.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicstartpitch.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_dynamicstartvolume.h"
#include "audiolib/audiocontrollertypes/exclude/audiocontrollertype_excludefromplatform.h"
#include "audiolib/audiocontrollertypes/exclude/audiocontrollertype_excludefromplatformandscene.h"
#include "audiolib/audiocontrollertypes/exclude/audiocontrollertype_excludefromscene.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_fadein.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_fadeout.h"
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_activateuponactorsstate.h"
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_activateuponintensity.h"
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_intensity.h"
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_musiccontrolled.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_groupcontrolled.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_groupmodifier.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movex.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movey.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_movez.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_prioritybooster.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomloop.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomplay.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomplayonce.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_randompositioned.h"
#include "audiolib/audiocontrollertypes/timing/audiocontrollertype_randomstartoffset.h"
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_roomcontrolled.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_segmentpitch.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_segmentvolume.h"
#include "audiolib/audiocontrollertypes/level/audiocontrollertype_setpriority.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace audioctl {

float Now() {
  ZDllSound* engine = GetSoundEngine();
  // The engine's clock counts 1024 units to the second, so a count of 2560 gives 2.5. Record times
  // are added straight to this result, which is why it must be in seconds.
  return engine ? float(engine->Now()) * (1.0f / 1024.0f) : 0.0f;
}

float FrameTime() {
  ZDllSound* engine = GetSoundEngine();
  return engine ? engine->FrameSeconds() : 0.0f;
}

float Random() { return MathRandomUnit(); }

// Built from the definitions' current block and size at each call; callers take a new view for
// each piece of work instead of keeping one.
ZSoundBlockView Block() {
  ZDllSound* engine = GetSoundEngine();
  if (!engine) return {};
  return ZSoundBlockView(engine->Definitions().Block(), engine->Definitions().Size());
}

std::int32_t GameIntensity() {
  // Either the game data or its statistics may be absent, and both cases read as intensity 0.
  ZGameStats* stats = g_pGameData ? g_pGameData->GetGameStats() : nullptr;
  return stats ? stats->GetIntensity() : 0;
}

}  // namespace audioctl

namespace {

// The comma fold runs left to right, so the manager receives the types in the order of the
// sequence. A number whose ZAudioControllerType<N> is only declared fails to compile here, so each
// number needs its header included above.
template <int... N>
void Make(ZAudioControllerManager& manager, std::integer_sequence<int, N...>) {
  (manager.Register(std::make_unique<ZAudioControllerType<N>>()), ...);
}

}  // namespace

void RegisterAudioControllerTypes(ZAudioControllerManager& manager) {
  // The order is deliberately not numeric: 17 comes before 16, 32 follows 16, and 27 comes before
  // 26. A type left out of this list is never registered, even if its header is included.
  Make(manager, std::integer_sequence<int, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, 32, 5, 6, 7, 25,
                                      27, 26, 28, 29, 30, 18, 19, 24, 31, 21, 22, 23>{});
}

// Only the function's address is passed, as there is no manager here to fill.
void LinkAudioControllerTypes() { ZAudioControllerManager::SetTypeInstaller(&RegisterAudioControllerTypes); }

}  // namespace vq
