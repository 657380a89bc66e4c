/*
 * Wraps the steps item actions take on their character and turns their pointers into numbers that
 * can be saved. The serializers work on a local copy, pass it through the stream, and on loading
 * assign the caller's variable last, so a false return leaves it untouched. References that get
 * resolved here are checked for range or kind first. A hand needs its character and a channel its
 * object, so those have to be loaded earlier.
 */
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace itemaction {

ZMessageId MSG_Reload("Reload");
ZMessageId MSG_ReloadDone("ReloadDone");
ZMessageId MSG_ChamberDone("ChamberDone");

// The saved ids of the two hands.
constexpr std::uint32_t kRightHandId = 1;
constexpr std::uint32_t kLeftHandId = 2;
// The saved channel index of no channel.
constexpr std::uint32_t kNoChannel = 0xFFFFFFFFu;

EngineTicks GameTicks() {
  // Without a scene the clock reads 0.
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetGameTime() : 0;
}

// The clock runs at 1024 ticks a second: 1536 ticks give 1.5 s.
float GameSeconds() { return float(GameTicks()) / 1024.0f; }

ZItem* HandItem(const ZIKHAND* hand) { return hand ? hand->GetItem() : nullptr; }

ZItemWeapon* HandWeapon(const ZIKHAND* hand) {
  ZItem* item = HandItem(hand);
  // The cast itself checks nothing, so the kind test has to come first.
  return item && item->IsKindOf<ZItemWeapon>() ? static_cast<ZItemWeapon*>(item) : nullptr;
}

bool IsLeftHand(ZLNKWHANDS& character, const ZIKHAND* hand) { return hand == character.GetLeftHandIK(); }

void ReleaseHand(ZLNKWHANDS& character, ZIKHAND* hand) {
  if (hand) hand->BlendOut(character, 0.0f, nullptr);
}

void AddActionCallback(Animation::ActiveAnimation* channel, float frame) {
  // The callback is given as an id, not a function pointer. ZIKLNKOBJ::GetCallbackById maps that
  // id to the thunk that passes the event to the character's dispatcher.
  if (channel) channel->AddFrameCallback(frame, ZIKLNKOBJ::kCallbackActionAnimEvent, 0);
}

void SendToCharacter(ZLNKWHANDS& character, const ZMessageId& message) {
  character.HandleMessage(message.Id(), 0, &character);
}

bool SerializeCharacterRef(ISerializerStream& stream, const char* key, bool saving, ZLNKWHANDS*& character) {
  std::uint32_t ref = saving ? GetRefFromGeom(character) : 0;
  if (!SerializeKeyedUInt(stream, key, ref)) return false;
  if (saving) return true;
  ZGEOM* geom = GetGeomFromRef(ref);
  // The ref may resolve to nothing or to a geom of another class, and both must be ruled out
  // before the cast below.
  if (!geom || !geom->IsKindOf<ZLNKWHANDS>()) {
    Log("Saved action: \"%s\" names no character with hands", key);
    return false;
  }
  // The action was made by its own character; a save that names another is damaged.
  if (character && character != geom) {
    Log("Saved action: \"%s\" names another character than the one it belongs to", key);
    return false;
  }
  character = static_cast<ZLNKWHANDS*>(geom);
  return true;
}

bool SerializeItemRef(ISerializerStream& stream, const char* key, ZGEOMREF& item) {
  // The loaded number is stored as read; the geom behind it is not looked up here, so users of the
  // ref have to resolve it themselves.
  std::uint32_t ref = item;
  if (!SerializeKeyedUInt(stream, key, ref)) return false;
  item = ref;
  return true;
}

bool SerializeAnimationRef(ISerializerStream& stream, const char* key, bool saving, const Animation::Header*& anim) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  std::uint32_t id = 0;
  // With no animation the id stays 0, which loads back as null.
  if (saving && anim) {
    VQ_ASSERT_MSG(db && db->GetHeaderIndex(anim) >= 0, "a saved animation outside the level's animations");
    id = std::uint32_t(db->GetHeaderId(anim));
  }
  if (!SerializeKeyedUInt(stream, key, id)) return false;
  if (saving) return true;
  // Without a database the count is 0, so only id 0 gets past the check and db is not dereferenced
  // below. With 40 headers, ids 0 to 40 pass and 41 is refused.
  const std::uint32_t count = db ? std::uint32_t(db->GetHeaderCount()) : 0;
  if (id > count) {
    Log("Saved action: \"%s\" names animation %u of %u", key, id, count);
    return false;
  }
  anim = id == 0 ? nullptr : db->GetHeaderById(int(id));
  return true;
}

bool SerializeTime(ISerializerStream& stream, const char* key, float& value) {
  float v = value;
  if (!SerializeKeyedFloat(stream, key, v)) return false;
  // Catches infinities as well as NaN. The test is not limited to loading: a non-finite value
  // being saved also answers false, after it has gone to the stream.
  if (!std::isfinite(v)) {
    Log("Saved action: \"%s\" is not a number", key);
    return false;
  }
  value = v;
  return true;
}

bool SerializeStartTime(ISerializerStream& stream, const char* key, float& value, float latest) {
  float v = value;
  if (!SerializeTime(stream, key, v)) return false;
  // SerializeTime has already refused NaN, which would slip through this comparison. With a latest
  // start of 12.5 s, a loaded 12.5 passes and 12.6 is refused.
  if (!stream.IsWriting() && v > latest) {
    Log("Saved action: \"%s\" (%g s) lies after the latest start the action can have (%g s)", key, double(v),
        double(latest));
    return false;
  }
  value = v;
  return true;
}

}  // namespace itemaction

bool SerializeHandRef(ISerializerStream& stream, bool saving, ZLNKWHANDS& character, ZIKHAND*& hand) {
  std::uint32_t id = 0;
  if (saving) {
    VQ_ASSERT_MSG(hand == character.GetRightHandIK() || hand == character.GetLeftHandIK(),
                  "a saved hand that is not one of the character's");
    // Whatever is not the right hand is saved as the left, which is why the assertion above has to
    // hold.
    id = hand == character.GetRightHandIK() ? itemaction::kRightHandId : itemaction::kLeftHandId;
  }
  if (!SerializeKeyedUInt(stream, "handID", id)) return false;
  if (saving) return true;
  // Checked before the mapping below, which would take every id but 1 for the left hand.
  if (id != itemaction::kRightHandId && id != itemaction::kLeftHandId) {
    Log("Saved action: hand %u is neither hand", id);
    return false;
  }
  hand = id == itemaction::kRightHandId ? character.GetRightHandIK() : character.GetLeftHandIK();
  return true;
}

bool SerializeActiveAnimationRef(ISerializerStream& stream, bool saving, ZLNKOBJ& object,
                                 Animation::ActiveAnimation*& channel) {
  std::uint32_t index = itemaction::kNoChannel;
  // An object without a controller has no channels, so on loading only the no-channel value is
  // accepted.
  const int channels = object.GetController() ? ZLnkAnimController::kChannels : 0;
  // A pointer means nothing in a later run, so the channel is searched for by address. One that is
  // not among the object's own is saved as no channel.
  if (saving)
    for (int i = 0; i < channels; ++i)
      if (object.GetChannel(i) == channel) index = std::uint32_t(i);
  if (!SerializeKeyedUInt(stream, "activeAnimIndex", index)) return false;
  if (saving) return true;
  if (index == itemaction::kNoChannel) {
    channel = nullptr;
    return true;
  }
  if (index >= std::uint32_t(channels)) {
    Log("Saved action: animation channel %u of %d", index, channels);
    return false;
  }
  // Yields what the object has at that index right now, so its channels must be restored before
  // this call.
  channel = object.GetChannel(int(index));
  return true;
}

int FindAnimationEventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  // The header holds only an offset into the database's events, so the search needs both of them.
  return db->FindEvent(anim->m_EventOffset, key, nullptr);
}

}  // namespace vq
