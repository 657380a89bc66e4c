// What the item actions share: the saved forms of their references (the character, a hand, an
// item, an animation, a playing channel), the animation steps they take on the character, the
// messages they send it, and the game clock they run on.
//
// Saved forms: the character and items as geom references ("pActor", "pItem"); a hand as
// 1 = the character's right hand, 2 = its left ("handID"); an animation as its 1-based index in
// the level's animation headers, 0 = none; a playing channel as its index among the
// character's four channels ("activeAnimIndex", 0xFFFFFFFF = none). A load refuses a value no
// save could hold (a hand id, header index or channel out of range, a character that is not
// one or not the action's own) and answers false; what the action held stays as it was.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ISerializerStream;
class ZIKHAND;
class ZItem;
class ZItemWeapon;
class ZLNKOBJ;
class ZLNKWHANDS;
class ZMessageId;

namespace Animation {
class ActiveAnimation;
}

namespace itemaction {

// Play flags of the item actions: every play stops what plays of its kind; mirrored for a
// left-hand action whose character mirrors left-hand animations.
constexpr std::uint32_t kPlayFlags = 0x0001;
constexpr std::uint32_t kPlayFlagsMirrored = 0x8001;
// Pose-hold flags of the reload (own blend time, priority 2; mirrored) and of the chamber.
constexpr std::uint32_t kReloadPoseFlags = 0x4100;
constexpr std::uint32_t kReloadPoseFlagsMirrored = 0xC100;
constexpr std::uint32_t kChamberPoseFlags = 0x100;
// Seconds of one animation frame at 25 frames a second.
constexpr float kSecondsPerFrame = 0.04f;

// The messages the reload and chamber actions send their character (no data).
extern ZMessageId MSG_Reload;
extern ZMessageId MSG_ReloadDone;
extern ZMessageId MSG_ChamberDone;

// Game time in seconds and in ticks.
float GameSeconds();
EngineTicks GameTicks();

// The hand's item as a ZItem / ZItemWeapon; null when the hand is empty or holds another kind.
ZItem* HandItem(const ZIKHAND* hand);
ZItemWeapon* HandWeapon(const ZIKHAND* hand);
bool IsLeftHand(ZLNKWHANDS& character, const ZIKHAND* hand);
// Lets go of the hand's IK target at once (no completion callback).
void ReleaseHand(ZLNKWHANDS& character, ZIKHAND* hand);
// A frame callback on the channel that reaches the character's current action.
void AddActionCallback(Animation::ActiveAnimation* channel, float frame);
void SendToCharacter(ZLNKWHANDS& character, const ZMessageId& message);

bool SerializeCharacterRef(ISerializerStream& stream, const char* key, bool saving, ZLNKWHANDS*& character);
bool SerializeItemRef(ISerializerStream& stream, const char* key, ZGEOMREF& item);
bool SerializeAnimationRef(ISerializerStream& stream, const char* key, bool saving, const Animation::Header*& anim);
// A float that must be finite when loaded.
bool SerializeTime(ISerializerStream& stream, const char* key, float& value);
// An action's start in game seconds: loaded, it must be finite and no later than `latest`, the
// latest start the action could have been given by now (a later one would keep the character
// waiting in the action).
bool SerializeStartTime(ISerializerStream& stream, const char* key, float& value, float latest);

}  // namespace itemaction

// "handID": 1 the character's right hand, 2 its left. Saving another hand is a programming
// error; loading another value answers false.
bool SerializeHandRef(ISerializerStream& stream, bool saving, ZLNKWHANDS& character, ZIKHAND*& hand);
// "activeAnimIndex": the channel's index among the object's four animation channels.
bool SerializeActiveAnimationRef(ISerializerStream& stream, bool saving, ZLNKOBJ& object,
                                 Animation::ActiveAnimation*& channel);
// The frame of the first entry with `key` in the animation's event table; -1 when none (or
// without an animation or a database).
int FindAnimationEventFrame(const Animation::Header* anim, int key);

}  // namespace vq
