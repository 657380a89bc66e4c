// ZVelmorAction: the base of the player's timed actions (changing clothes, hitting, throwing,
// lock picking, ...). The player makes an action by id (ZVelmor3::CreateAction), fills in
// what it needs and hands it to his action queue; the queue begins it when nothing else runs,
// feeds it frame updates, animation events, finished animations and messages, and ends it when
// one of those answers "done": OnEnd runs, the id's bits leave the player's m_Active and the
// action goes back to the action pool.
//
// Rules every player action keeps:
// - It never deletes or ends itself other than through the answers of its operations.
// - OnEnd is the one place where it restores what Begin changed on the player (control locks,
//   forced camera, hand contents, flags); OnEnd runs however the action ends, also when Begin
//   answered false or the action was cancelled.
// - Frame callbacks (AddEventCallbacksByName / ByKey, AddFrameCallback) sit on the channel the
//   last PlayAnimation started and all reach OnAnimationEvent without arguments; an action
//   that registers several counts the calls to tell them apart.
// - It is never saved (IsConsistent false); only the item actions are.
//
// Ids: the engine's item actions keep 3 to 15; the game's own actions are 0x10000000 + n.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"

namespace vq {

class ZGEOM;
class ZVelmor3;

namespace Animation {
struct Header;
}

class ZVelmorAction : public ZLnkAction {
 public:
  // The player of the game data when `player` is null (an action is always the one player's).
  explicit ZVelmorAction(std::int32_t actionId, ZVelmor3* player = nullptr);

  // "UNKNOWN(ZVelmorAction)"; every concrete action answers its class name.
  const char* GetName() const override { return "UNKNOWN(ZVelmorAction)"; }
  // The player's actions do not go into saved games.
  bool IsConsistent() const override { return false; }

  // A frame callback at the frame of every event of the active animation named `name` (the
  // animation's named events, compared byte for byte).
  virtual void AddEventCallbacksByName(const char* name, std::uint32_t value);
  // A frame callback at the frame of every event of the active animation with key `key`.
  virtual void AddEventCallbacksByKey(std::int32_t key, std::uint32_t value);
  // One frame callback at `frame` (a float frame) of the active animation.
  virtual void AddFrameCallback(float frame, std::uint32_t value);
  // Plays `anim` on the player (stopping what plays of its kind) from `startFrame` to
  // `endFrame` at speed 1; an end frame of exactly -1 means the last frame (frame count - 1).
  // The channel becomes the active animation and is returned; null (and no active animation)
  // when the animation is missing or no channel is free.
  virtual Animation::ActiveAnimation* PlayAnimation(const Animation::Header* anim, float startFrame, float endFrame);

  Animation::ActiveAnimation* m_pActiveAnimation = nullptr;  // the channel PlayAnimation started; borrowed
  ZVelmor3* m_pPlayer;                                        // the player; borrowed

 private:
  // The active animation's header, or null (with a message naming `what`) when there is none.
  const Animation::Header* ActiveHeader(const char* what) const;
};

// Raw message 2353 without data to the character (the kill line-up's victim hears it).
void SendCharacterMessage2353(ZGEOM* character);
// Raw message 2351 to the character with the text (an animation name such as
// "/CloseCombat/Pacify_Ambient_01") as its data: the text's address travels as a payload
// handle, valid for the call.
void SendCharacterMessage2351(ZGEOM* character, const char* text);

}  // namespace vq
