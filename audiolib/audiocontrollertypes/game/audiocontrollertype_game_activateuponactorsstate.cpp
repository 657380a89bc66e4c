/*
 * Ties a sound to a count of the actors in its room. Condition walks the room's dynamic geoms,
 * takes one actor from each group and compares the number selected with the record's count.
 * OnPlayBegin stops a start that fails the test, and Update repeats the test to play the sound or
 * fade it out.
 */
#include "audiolib/audiocontrollertypes/game/audiocontrollertype_game_activateuponactorsstate.h"

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/actor/ZActor.h"

namespace vq {

ZAudioControllerType<16>::ZAudioControllerType() {
  AddEvent(kHookPlayBegin);
  AddEvent(kHookUpdate);
}

std::unique_ptr<IAudioControllerType::ZUpdater> ZAudioControllerType<16>::CreateUpdater() {
  return std::make_unique<ZUpdater>(*this);
}

namespace activateuponactorsstate {

constexpr float kFadeSeconds = 2.2f;

// The first actor among a group's children.
const ZActor* FirstActorOf(const ZGROUP& group) {
  for (const ZBaseGeom* child = group.GetFirstChild(); child; child = child->GetNextSibling()) {
    const ZGEOM* geom = child->GetGeom();
    if (geom && geom->IsKindOf<ZActor>()) return static_cast<const ZActor*>(geom);
  }
  return nullptr;
}

}  // namespace activateuponactorsstate

bool ZAudioControllerType<16>::ZUpdater::Condition() const {
  ZGEOM* room = Sound().FindContainingRoom();
  // Without a room the test fails whatever the comparison. A room with no matching actors still
  // counts as 0, so "fewer than 1" passes there.
  if (!room || !room->IsKindOf<ZROOM>()) return false;
  const ZROOM& holder = *static_cast<ZROOM*>(room);
  const std::uint8_t selection = U8(6);
  int count = 0;
  for (int i = 0; i < holder.GetDynamicGeomCount(); ++i) {
    const ZGEOM* geom = GetGeomFromRef(holder.GetDynamicGeomRef(i));
    if (!geom || !geom->IsKindOf<ZGROUP>()) continue;
    // Only a group's first actor is looked at, so a group holding two adds at most one to the
    // count.
    const ZActor* actor = activateuponactorsstate::FirstActorOf(*static_cast<const ZGROUP*>(geom));
    if (!actor) continue;
    const std::int8_t state = actor->GetActorState();
    const bool downOrDead = state == ZActor::kStateDown || state == ZActor::kStateDead;
    if (selection == 0) {
      count += downOrDead;
    } else if (!downOrDead) {
      count += (selection == 1 && !actor->GetMask1Bit4()) || (selection == 2 && actor->GetMask1Bit4());
    }
  }
  switch (U8(4)) {
    case 0:
      return count < U8(5);
    case 1:
      return count == U8(5);
    case 2:
      return count > U8(5);
    default:
      return false;
  }
}

void ZAudioControllerType<16>::ZUpdater::OnPlayBegin() {
  ZSoundInstance& sound = Sound();
  // Cleared before Stop, which could otherwise release the instance and this updater with it;
  // Update needs the instance later to call Play.
  sound.m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  if (!Condition()) sound.Stop();
}

void ZAudioControllerType<16>::ZUpdater::Update() {
  ZSoundInstance& sound = Sound();
  if (Condition()) {
    sound.Play();
  } else {
    sound.FadeOut(activateuponactorsstate::kFadeSeconds, 0.0f, 0.0f);
  }
}

}  // namespace vq
