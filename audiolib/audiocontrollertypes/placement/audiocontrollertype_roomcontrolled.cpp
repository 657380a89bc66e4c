/*
 * Makes a sound follow how well its kind of room, outside or inside, can be heard from where the
 * listener is. Factor reduces that to one number: 1 in such a room, less through a portal, 0 when
 * cut off. OnPlay uses it to set the first volume or stop the sound; Update uses it to fade out,
 * resume, or follow the changing level. m_iPitchOffset remembers the pitch change this controller
 * has made, so that it can be taken back.
 */
#include "audiolib/audiocontrollertypes/placement/audiocontrollertype_roomcontrolled.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq {

ZAudioControllerType<30>::ZAudioControllerType() {
  AddEvent(kHookPlay);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<30>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace roomcontrolled {

constexpr float kFadeOutSeconds = 3.0f;
constexpr float kStreamFadeInSeconds = 2.0f;
constexpr float kFadeSeconds = 0.3f;
constexpr float kReachSq = 1210000.0f;  // 1,100 units
constexpr float kFullSq = 1170000.0f;
constexpr float kStep = 0.15f;
constexpr std::uint8_t kPortalSkip = 0x1;  // a portal sound does not take

bool IsStreamedOfCategory(const ZSoundInstance& sound) {
  return sound.m_iCategory != 0 && sound.IsStreamed();
}

}  // namespace roomcontrolled

// 1 in a room of the wanted kind; from a room of the other kind, what comes through the
// nearest open portal into one, by the listener's distance to it; else 0.
float ZAudioControllerType<30>::ZUpdater::Factor() const {
  ZDllSound* engine = GetSoundEngine();
  if (!engine || engine->GetFrameCounter() == 0) return 0.0f;
  const ELocation wanted = U8(4) != 0 ? eOUTSIDE : eINSIDE;
  ZGEOM* listener = engine->GetListenerGeom();
  ZGEOM* holder = engine->GetRoomHolder(listener);
  const ZROOM* room = holder && holder->IsKindOf<ZROOM>() ? static_cast<const ZROOM*>(holder) : nullptr;
  if (room && room->m_eLocation == wanted) return 1.0f;
  const ZSoundInstance& sound = Sound();
  // Such a sound is all or nothing: it does not come through portals, so its factor is only ever 0
  // or 1.
  if (roomcontrolled::IsStreamedOfCategory(sound)) return 0.0f;
  if (!listener || !listener->GetBaseGeom() || !listener->GetBaseGeom()->GetParentGroup()) return 0.0f;
  ZSoundGraph* graph = engine->GetSoundGraph();
  if (!room || !graph) return 0.0f;
  ZVec3 position;
  listener->GetWorldPosition(position);
  const ZSoundGraphNode* nearest = nullptr;
  float nearestSq = 0.0f;
  for (std::uint32_t i = 0; i < room->GetPortalCount(); ++i) {
    const ZRoomPortal* portal = room->GetPortal(i);
    if (!portal || (portal->flags & roomcontrolled::kPortalSkip)) continue;
    // The same index picks the room's portal and its graph node, so the two lists must keep the
    // same order.
    const ZSoundGraphNode* node = graph->GetPortalOfRoom(room->m_lSoundGraphNode, std::int32_t(i));
    // A closed portal is passed over here so that it cannot hide an open one farther off.
    if (!node || node->opening == 0.0f) continue;
    const ZGEOM* other = GetGeomFromRef(portal->target);
    if (!other || !other->IsKindOf<ZROOM>() || static_cast<const ZROOM*>(other)->m_eLocation != wanted)
      continue;
    const float d2 = ZVec3::DistanceSq(node->centre, position);
    // Distance alone decides: a near portal that is barely open wins over a wide one farther away.
    // On a tie the earlier portal stays.
    if (!nearest || d2 < nearestSq) {
      nearest = node;
      nearestSq = d2;
    }
  }
  return nearest ? PortalFactor(nearest->opening, nearestSq) : 0.0f;
}

float ZAudioControllerType<30>::ZUpdater::PortalFactor(float opening, float distanceSq) {
  if (distanceSq > roomcontrolled::kReachSq) return 0.0f;
  // At 500 units (1,170,000 - 250,000) / 1,210,000 is about 0.76, less 0.15 is 0.61; a portal with
  // opening 0.5 then gives about 0.305.
  float v = (roomcontrolled::kFullSq - distanceSq) * (1.0f / roomcontrolled::kReachSq);
  if (v > roomcontrolled::kStep) v -= roomcontrolled::kStep;
  return std::max(opening * v, 0.0f);
}

void ZAudioControllerType<30>::ZUpdater::OnPlay() {
  ZSoundInstance& sound = Sound();
  m_iPitchOffset = 0;
  // A loop has to survive being stopped, since Update plays it again once the factor rises above
  // 0.
  if (sound.m_uFlags & ZSoundInstance::kLooping)
    sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  sound.m_uFlags =
      (sound.m_uFlags | ZSoundInstance::kDirectWithoutRoom) & ~std::uint32_t(ZSoundInstance::kAutoCull);
  const float factor = Factor();
  if (factor == 0.0f) {
    sound.m_nBaseVolume = 0;
    // Only an instance that does not loop can still have this flag here; it is marked as stopping
    // before the stop itself.
    if (sound.m_uFlags & ZSoundInstance::kFreeOnStop) sound.m_iState = ZSoundInstance::kStateStopping;
    sound.Stop();
    return;
  }
  sound.SetVolume(factor, 0);
}

void ZAudioControllerType<30>::ZUpdater::Update() {
  ZSoundInstance& sound = Sound();
  const float factor = Factor();
  const std::uint32_t flags = sound.m_uFlags;
  if (factor == 0.0f) {
    if ((flags & ZSoundInstance::kStarted) && sound.m_iState == ZSoundInstance::kStatePlaying)
      sound.FadeOut(roomcontrolled::kFadeOutSeconds, 0.0f, 0.0f);
    return;
  }
  // Either a stopped loop or a sound still fading down is picked up again; a one-shot that has
  // ended stays ended.
  const bool resume = (!(flags & ZSoundInstance::kStarted) && (flags & ZSoundInstance::kLooping)) ||
                      (flags & ZSoundInstance::kFadingDown);
  if (resume && sound.Play()) {
    if (roomcontrolled::IsStreamedOfCategory(sound)) {
      // A fade-out may still be running; it is dropped first so that the fade-in starts from
      // silence.
      sound.ClearFade();
      sound.SetVolume(0.0f, 0);
      sound.FadeIn(roomcontrolled::kStreamFadeInSeconds, 0.0f, 1.0f);
    } else {
      m_iPitchOffset = 0;
      sound.SetVolume(factor, 0);
    }
  }
  if (roomcontrolled::IsStreamedOfCategory(sound)) return;
  // With an opening of at most 1 a portal gives at most about 0.817, so exactly 1 means the
  // listener is in a room of the wanted kind. The muffling offset is then taken off the pitch.
  if (factor == 1.0f) {
    sound.SetPitch(sound.m_iPitch - m_iPitchOffset);
    m_iPitchOffset = 0;
    sound.FadeIn(roomcontrolled::kFadeSeconds, 0.0f, 1.0f);
    return;
  }
  sound.FadeTo(roomcontrolled::kFadeSeconds, 0.0f, factor);
  if (sound.m_uFlags & ZSoundInstance::kLooping) {
    // Farther from the portal is lower as well as quieter.
    const std::int16_t offset = std::int16_t(std::trunc((0.93f - factor) * -800.0f));
    // The last offset comes off before the new one goes on, so offsets do not pile up over updates
    // and the rest of the pitch is kept. A factor of 0.5 lowers the pitch by about 344 cents.
    sound.SetPitch(sound.m_iPitch - m_iPitchOffset + offset);
    m_iPitchOffset = offset;
  }
}

}  // namespace vq
