// Changing clothes: the player takes the outfit of a body that is down or dead
// (ZVelmorActionChangeClothesFromBody, id 0x10000002) or of a cloth bundle lying on the floor
// (ZVelmorActionChangeClothesFromBundle, id 0x10000001).
//
// The change-clothes animation plays with the controls locked for the view, the follow view
// forced and m_bChangingClothes set. Two frame callbacks drive it:
// - the first (at the animation's first key-5 event less its first key-1 event) swaps the
//   outfits: the worn one is left where he stands as a bundle of its outfit's pool, carrying
//   the geoms that hung on his bones with it (hidden); the new one goes on with the geoms that
//   came with it (a body's hats, a bundle's carried geoms);
// - the second (at frame 50) gives the controls back and locks the player menus again.
// Both callbacks lie within the animation (a shorter one has them at its last frame), so the
// action always reaches its end: once both have come it ends when the player moves, and the
// body version also when its animation ends.
//
// A body or bundle gone, or an outfit that is no disguise, at the swap is refused with a log
// line and ends the action at the next update. OnEnd gives back whatever Begin took that is
// still held: the control lock, the menus, the flag, the forced view, and the callbacks that
// would otherwise reach the next action when its animation replaces this one.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZWQ3ClothBundle;

class ZVelmorActionChangeClothes : public ZVelmorAction {
 public:
  // Frame of the second callback (the controls come back).
  static constexpr float kUnlockFrame = 50.0f;

  bool Begin() override;
  bool OnAnimationEvent() override;
  bool Update() override;
  void OnEnd() override;

  const Animation::Header* m_pAnimation = nullptr;  // "/Movement/Ambient/ChangeClothes"; borrowed
  ZGEOMREF m_rOutfit = 0;                           // the disguise taken over (a ZWQ3WqAs)
  std::uint32_t m_nStep = 0;                        // callbacks received (the channel is m_pActiveAnimation)

 protected:
  ZVelmorActionChangeClothes(std::int32_t actionId, ZVelmor3* player) : ZVelmorAction(actionId, player) {}

  // Whether the clothes' owner may be taken from (a log line says why not).
  virtual bool CheckSource() = 0;
  // The swap for this source: the source is checked again (it may be gone), the worn outfit is
  // dropped, the new one put on. False (with a log line) when it cannot happen.
  virtual bool Swap() = 0;

  // The worn outfit left as a bundle where the player stands; null when its pool has none free
  // (logged: the clothes then go nowhere, their carried geoms stay hidden).
  ZWQ3ClothBundle* DropWornOutfit();
  // Whether ApplyOutfit will take `outfit` (a disguise with its "Ground", not in the
  // first-person view); checked before anything changes, so a refusal leaves all as it was.
  bool CanPutOn(ZGEOM* outfit) const;
  // Puts the outfit on with `source` (the geoms that come with it); true when it went on.
  bool PutOn(ZGEOM* outfit, std::uint32_t levelValue, std::uint32_t sourceValue,
             const ZVelmor3::OutfitAttachment* source, int count);
  // The control lock of Begin, given back once.
  void ReleaseControls();

  bool m_bBegun = false;           // Begin took the locks, the flag and the view
  bool m_bControlsLocked = false;  // the control lock of Begin is still held
  bool m_bRefused = false;         // the exchange was refused: the action ends at the next update
  bool m_bStopping = false;        // Update stops the player's animations and ends the action
};

class ZVelmorActionChangeClothesFromBody final : public ZVelmorActionChangeClothes {
 public:
  static constexpr std::int32_t kActionId = 0x10000002;
  // Hat-like geoms a body hands over at most (the player carries no more on his bones).
  static constexpr int kMaxHats = ZVelmor3::kMaxOutfitAttachments;

  explicit ZVelmorActionChangeClothesFromBody(ZVelmor3* player)
      : ZVelmorActionChangeClothes(kActionId, player) {}
  const char* GetName() const override { return "ZVelmorActionChangeClothesFromBody"; }
  // True exactly when the ended animation is its own channel (and Update is not ending the
  // action itself by stopping it).
  bool OnAnimationEnded(Animation::ActiveAnimation* animation) override;

  ZGEOMREF m_rBody = 0;  // the ZWQ3Actor whose clothes are taken

 protected:
  bool CheckSource() override;
  bool Swap() override;
};

class ZVelmorActionChangeClothesFromBundle final : public ZVelmorActionChangeClothes {
 public:
  static constexpr std::int32_t kActionId = 0x10000001;

  explicit ZVelmorActionChangeClothesFromBundle(ZVelmor3* player)
      : ZVelmorActionChangeClothes(kActionId, player) {}
  const char* GetName() const override { return "ZVelmorActionChangeClothesFromBundle"; }

  ZGEOMREF m_rBundle = 0;  // the ZWQ3ClothBundle whose clothes are taken

 protected:
  bool CheckSource() override;
  bool Swap() override;
};

// The factory's makers: the animation, the body or bundle and the outfit from the player's
// action start (geoms[0] the body or bundle, geoms[1] the outfit; a bundle's own outfit when
// none is given).
ZLnkAction* MakeChangeClothesFromBodyAction(ZVelmor3& player, std::int32_t id);
ZLnkAction* MakeChangeClothesFromBundleAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionChangeClothesFromBody) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds it");
static_assert(sizeof(ZVelmorActionChangeClothesFromBundle) <= ZLnkAction::kMaxActionBytes,
              "an action pool slot holds it");

}  // namespace vq
