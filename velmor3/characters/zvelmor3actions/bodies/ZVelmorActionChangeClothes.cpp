/*
 * Runs the player's change of clothes, taken from a body or from a cloth bundle, as one timed
 * action. Begin plays the animation and sets two frame callbacks: the first calls Swap to exchange
 * the outfits, the second gives the controls back. Update then lets the animation go on until the
 * player moves, and OnEnd undoes what Begin changed. The base class keeps this timeline; each
 * source supplies its own CheckSource and Swap, built on the shared DropWornOutfit, CanPutOn and
 * PutOn.
 */
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionChangeClothes.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace changeclothes {

ZMessageId Velmor_ChangedClothes("Velmor_ChangedClothes");

ZWQ3WqAs* AsOutfit(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3WqAs>() ? static_cast<ZWQ3WqAs*>(geom) : nullptr;
}

ZGui* Gui() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pGui : nullptr;
}

// The frame of the animation's first event with `key`; -1 when it has none.
int FirstEventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  int it = 0;
  return db->FindEvent(anim->m_EventOffset, key, &it);
}

// A geom hung on the head is worn like a hat and goes with the clothes.
bool IsHatLike(const ZAttachGeomToBone& attach) {
  return attach.m_bAttached && attach.m_eBone == eBoneID::HEAD && GetGeomFromRef(attach.m_rAttachGeom);
}

void SetGeomHidden(ZGEOMREF ref, bool hidden) {
  if (ZGEOM* geom = GetGeomFromRef(ref)) geom->GetBaseGeom()->SetHidden(hidden);
}

}  // namespace changeclothes

// --- Both sources

bool ZVelmorActionChangeClothes::Begin() {
  if (!m_pPlayer || !m_pAnimation || !GetGeomFromRef(m_rOutfit)) {
    Log("Player: %s needs the player, its animation and an outfit; it does not start\n", GetName());
    return false;
  }
  if (!CheckSource()) return false;
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;

  // Both callbacks fall inside the animation, the swap never after the unlock.
  const float last = float(std::max(0, m_pAnimation->m_nFrames - 1));
  const int swapKey = changeclothes::FirstEventFrame(m_pAnimation, 5),
            startKey = changeclothes::FirstEventFrame(m_pAnimation, 1);
  float swapFrame = 0.0f;
  // The swap frame is the distance between the two events, not the frame of the key-5 event: key 1
  // at frame 10 and key 5 at frame 45 give 35. Events in the reverse order give 0.
  if (swapKey >= 0 && startKey >= 0)
    swapFrame = float(std::max(0, swapKey - startKey));
  else
    Log("Player: the change-clothes animation lacks its key-1 or key-5 event; the clothes change at once\n");
  const float unlockFrame = std::min(kUnlockFrame, last);
  // Both callbacks carry the value 0 and are told apart only by their order of arrival, which is
  // why the swap frame is capped at the unlock frame.
  AddFrameCallback(std::min(swapFrame, unlockFrame), 0);
  AddFrameCallback(unlockFrame, 0);

  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  m_bControlsLocked = true;
  player.m_bChangingClothes = true;
  player.BeginForcedConsoleCamera();
  // Set only after the lock and the camera are taken. OnEnd returns at once while it is false, so
  // a Begin that refused does not release what it never took.
  m_bBegun = true;
  return true;
}

// Reached from the unlock callback, a refused swap and OnEnd. The flag gives the one lock taken in
// Begin back once, whichever of them comes first.
void ZVelmorActionChangeClothes::ReleaseControls() {
  if (!m_bControlsLocked) return;
  m_bControlsLocked = false;
  m_pPlayer->UnlockControls();
}

bool ZVelmorActionChangeClothes::OnAnimationEvent() {
  // Step 0 is the swap and step 1 the unlock, so m_nStep reads 2 once both have arrived, which is
  // what Update waits for.
  const std::uint32_t step = m_nStep++;
  if (step == 0) {
    if (!Swap()) {
      // Ends at the next update rather than inside the animation's callbacks, so that OnEnd
      // may take the unlock callback off the channel.
      ReleaseControls();
      m_bRefused = true;
      return true;
    }
    if (ZLIST* list = ZLIST::s_pTrackLinkObjects; list && changeclothes::Velmor_ChangedClothes.Id())
      list->SendToAll(changeclothes::Velmor_ChangedClothes.Id(), 0);
  } else if (step == 1) {
    ReleaseControls();
    if (ZGui* gui = changeclothes::Gui()) gui->LockPlayerMenus(false);
  }
  return true;
}

bool ZVelmorActionChangeClothes::Update() {
  if (m_bRefused) return false;
  // Movement cannot end the action before both callbacks have run; stopping the animation earlier
  // could lose the swap.
  if (m_nStep < 2) return true;
  ZVelmor3& player = *m_pPlayer;
  const std::uint32_t state = player.GetStateFlags();
  const bool moves =
      (state & ZVelmor3::kStateInMotion) != 0 ||
      ((player.m_nStanceFlags & ZVelmor3::kStanceCrouchedAny) && !(state & ZVelmor3::kStateMoveInput));
  if (!moves) return true;
  // The stop ends the animation: the action ends by this answer, not inside the stop.
  m_bStopping = true;
  player.StopAnimations(false);
  return false;
}

void ZVelmorActionChangeClothes::OnEnd() {
  if (!m_bBegun) return;
  // Callbacks still waiting on the animation would reach the next action when its animation
  // replaces this one.
  if (m_pActiveAnimation && m_pActiveAnimation->m_pHeader == m_pAnimation)
    m_pActiveAnimation->ClearCallbacks(false);
  ReleaseControls();
  if (ZGui* gui = changeclothes::Gui()) gui->UnlockPlayerMenus();
  m_pPlayer->m_bChangingClothes = false;
  m_pPlayer->EndForcedConsoleCamera();
}

// Leaves the worn outfit in a free bundle at the player's position and returns the bundle, or null
// when he wears no disguise or none is free. His attachments and outfit source value go into the
// bundle, where a later change of clothes finds them. Both Swap methods call it before PutOn,
// while the player's fields still describe the old clothes.
ZWQ3ClothBundle* ZVelmorActionChangeClothes::DropWornOutfit() {
  ZVelmor3& player = *m_pPlayer;
  ZWQ3WqAs* worn = changeclothes::AsOutfit(GetGeomFromRef(player.m_rCurrentOutfit));
  // The geoms on his bones leave with the clothes they belong to, out of sight.
  for (const ZVelmor3::OutfitAttachment& held : player.m_aFirstPersonHidden)
    changeclothes::SetGeomHidden(held.geom, true);
  ZWQ3ClothBundle* bundle = worn ? worn->GetFreeClothBundle(worn) : nullptr;
  if (!bundle) {
    Log("Player: outfit \"%s\" has no free cloth bundle; the old clothes are not left on the floor\n",
        worn ? worn->GetBaseGeom()->GetDisplayName() : "<none>");
    return nullptr;
  }
  ZMat3 rotation;
  ZVec3 position;
  player.GetBaseGeom()->GetWorldTransform(rotation, position);
  bundle->Place(rotation, position);
  bundle->m_nHiddenState = player.m_nOutfitSourceValue;
  // Each slot is written, so nothing from the bundle's earlier use remains: with 2 attachments
  // held, slots 0 and 1 are filled and those after them become 0.
  for (int i = 0; i < ZWQ3ClothBundle::kMaxAttachments; ++i) {
    const bool held = i < int(player.m_aFirstPersonHidden.size());
    bundle->m_aAttachments[i].geom = held ? player.m_aFirstPersonHidden[std::size_t(i)].geom : 0;
    bundle->m_aAttachments[i].bone = held ? player.m_aFirstPersonHidden[std::size_t(i)].bone : 0;
  }
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnClothBundleDropped(bundle);
  return bundle;
}

// Both Swap methods ask this before DropWornOutfit, so a refusal comes while the player still has
// his old clothes and the source is untouched.
bool ZVelmorActionChangeClothes::CanPutOn(ZGEOM* outfit) const {
  ZWQ3WqAs* next = changeclothes::AsOutfit(outfit);
  if (next && next->FindGround() && !m_pPlayer->IsInFirstPersonCamera()) return true;
  Log("Player: outfit \"%s\" cannot be put on (no disguise, no \"Ground\", or the first-person view); the "
      "clothes "
      "stay\n",
      outfit ? outfit->GetBaseGeom()->GetDisplayName() : "<none>");
  return false;
}

bool ZVelmorActionChangeClothes::PutOn(ZGEOM* outfit, std::uint32_t levelValue, std::uint32_t sourceValue,
                                       const ZVelmor3::OutfitAttachment* source, int count) {
  // The attachments are shown only once the outfit is on. DropWornOutfit hides what it puts into a
  // bundle, so geoms taken back out of one must be made visible again.
  if (!m_pPlayer->ApplyOutfit(outfit, levelValue, sourceValue, source, count)) return false;
  for (int i = 0; i < count; ++i) changeclothes::SetGeomHidden(source[i].geom, false);
  return true;
}

// --- From a body

bool ZVelmorActionChangeClothesFromBody::CheckSource() {
  ZGEOM* body = GetGeomFromRef(m_rBody);
  if (!body || !body->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the clothes are taken from no character of the game; nothing starts\n");
    return false;
  }
  if (static_cast<ZWQ3Actor*>(body)->IsAlive()) {
    Log("Player: \"%s\" is alive; his clothes stay on\n", body->GetBaseGeom()->GetDisplayName());
    return false;
  }
  return true;
}

// The checks made in Begin are some frames old by now, so the references are resolved and tested
// again before the body or the player is changed.
bool ZVelmorActionChangeClothesFromBody::Swap() {
  ZGEOM* bodyGeom = GetGeomFromRef(m_rBody);
  ZGEOM* outfit = GetGeomFromRef(m_rOutfit);
  if (!bodyGeom || !bodyGeom->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the body is gone before its clothes changed hands; the clothes stay\n");
    return false;
  }
  if (!changeclothes::AsOutfit(outfit)) {
    Log("Player: the body's outfit is gone or no disguise; the clothes stay\n");
    return false;
  }
  if (!CanPutOn(outfit)) return false;
  auto* body = static_cast<ZWQ3Actor*>(bodyGeom);
  // The body stops offering the clothes that are changing hands.
  body->UpdateTakeClothesActionAlt();

  // Without a bundle to leave them in, the clothes he takes off go onto the body.
  ZGEOM* worn = GetGeomFromRef(m_pPlayer->m_rCurrentOutfit);
  const bool leftOnFloor = DropWornOutfit() != nullptr;

  // The body's hats go over with its clothes; more than the player can carry stay on it.
  ZVelmor3::OutfitAttachment hats[kMaxHats];
  int count = 0;
  if (ZGeomEventHeader* header = body->GetEventList()) {
    ZGeomEventList& list = header->m_List;
    ZGeomEventListIterator it;
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      auto* attach = dynamic_cast<ZAttachGeomToBone*>(GetEventFromRef(h));
      if (!attach || !changeclothes::IsHatLike(*attach)) continue;
      // Tested before Detach, so a hat that finds no room in the array stays attached to the body
      // instead of being taken off and belonging to nobody.
      if (count == kMaxHats) {
        Log("Player: \"%s\" wears more than %d hats; the rest stay on him\n",
            body->GetBaseGeom()->GetDisplayName(), kMaxHats);
        break;
      }
      attach->Detach();
      hats[count++] = {attach->m_rAttachGeom, std::int32_t(attach->m_eBone)};
    }
  }

  const std::uint32_t clothesFlag = body->m_bClothesAvailable ? 1u : 0u;
  if (!PutOn(outfit, m_rBody, clothesFlag, hats, count)) return false;
  body->EndOutfitSwap();
  // The worn outfit was looked up before PutOn, so this is still the old one. The body gets it
  // only when no bundle took it, which keeps one outfit from being left in two places.
  if (!leftOnFloor && worn) body->WearOutfit(worn);
  return true;
}

bool ZVelmorActionChangeClothesFromBody::OnAnimationEnded(Animation::ActiveAnimation* animation) {
  // While Update stops the animation, the end this causes is answered with false, so that the
  // action ends by Update's answer alone. Otherwise only the end of this action's own channel
  // counts.
  return !m_bStopping && animation && animation == m_pActiveAnimation;
}

// --- From a bundle

bool ZVelmorActionChangeClothesFromBundle::CheckSource() {
  ZGEOM* bundle = GetGeomFromRef(m_rBundle);
  if (!bundle || !bundle->IsKindOf<ZWQ3ClothBundle>()) {
    Log("Player: the clothes are taken from no cloth bundle; nothing starts\n");
    return false;
  }
  return true;
}

bool ZVelmorActionChangeClothesFromBundle::Swap() {
  ZGEOM* bundleGeom = GetGeomFromRef(m_rBundle);
  ZGEOM* outfit = GetGeomFromRef(m_rOutfit);
  if (!bundleGeom || !bundleGeom->IsKindOf<ZWQ3ClothBundle>() || !changeclothes::AsOutfit(outfit)) {
    Log("Player: the cloth bundle or its outfit is gone before the clothes changed hands; the clothes "
        "stay\n");
    return false;
  }
  if (!CanPutOn(outfit)) return false;
  auto* bundle = static_cast<ZWQ3ClothBundle*>(bundleGeom);
  // What the bundle carried is read before the worn outfit is dropped: the pool may hand out
  // this same bundle once it is removed, never before.
  ZVelmor3::OutfitAttachment carried[ZWQ3ClothBundle::kMaxAttachments];
  int count = 0;
  // References that no longer resolve are dropped and the rest packed to the front: slots holding
  // A, 0, B give A, B and a count of 2.
  for (const ZWQ3ClothBundle::Attachment& a : bundle->m_aAttachments)
    if (a.geom && GetGeomFromRef(a.geom)) carried[count++] = {a.geom, a.bone};
  const std::uint32_t hiddenState = bundle->m_nHiddenState;

  DropWornOutfit();
  if (!PutOn(outfit, m_rBundle, hiddenState, carried, count)) return false;
  // The geoms are the player's now, so the slots are emptied before the bundle is removed;
  // otherwise it would still list what he is wearing.
  for (ZWQ3ClothBundle::Attachment& a : bundle->m_aAttachments) a = {};
  bundle->Remove();
  return true;
}

// --- The factory's makers

ZLnkAction* MakeChangeClothesFromBodyAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionChangeClothesFromBody(&player);
  if (!action) return nullptr;
  // The start data is read here, at creation, so it must be filled in beforehand: geoms[0] is the
  // body and geoms[1] the outfit. Begin refuses to start if either is missing.
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rBody = player.m_ActionStart.geoms[0];
  action->m_rOutfit = player.m_ActionStart.geoms[1];
  return action;
}

ZLnkAction* MakeChangeClothesFromBundleAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionChangeClothesFromBundle(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rBundle = player.m_ActionStart.geoms[0];
  action->m_rOutfit = player.m_ActionStart.geoms[1];
  ZGEOM* bundle = GetGeomFromRef(action->m_rBundle);
  // Only an outfit reference of 0 is replaced by the bundle's m_rOwner. One that is set but no
  // longer resolves is kept, and Begin then refuses it.
  if (action->m_rOutfit == 0 && bundle && bundle->IsKindOf<ZWQ3ClothBundle>())
    action->m_rOutfit = static_cast<ZWQ3ClothBundle*>(bundle)->m_rOwner;
  return action;
}

}  // namespace vq
