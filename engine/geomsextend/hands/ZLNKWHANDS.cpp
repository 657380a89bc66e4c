// The character with hands: construction, init stages, the hands, damage multipliers,
// animation ids, actions in reach, persistence and the item-message senders.
#include "engine/geomsextend/hands/ZLNKWHANDS.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

ZGeomClassEntry& ZLNKWHANDS::StaticClassEntry() { return geomclass::ZLNKWHANDS; }

namespace handsmsg {
// The spelling is part of the message name, so it has to stay as it is for listeners that use the
// same text.
static ZMessageId s_InventoryLeft("MSG_INVERTORYSETACTIVELEFT");
static ZMessageId s_InventoryRight("MSG_INVERTORYSETACTIVERIGHT");
}  // namespace handsmsg

// The multipliers are static: one set serves all characters. Even so, Exchange stores them with
// each character, and a load sets them for everyone.
float ZLNKWHANDS::m_fDmgMultDefault = 1.0f;
float ZLNKWHANDS::m_fDmgMultLeftArm = 2.0f;
float ZLNKWHANDS::m_fDmgMultRightArm = 2.0f;
float ZLNKWHANDS::m_fDmgMultLeftLeg = 2.0f;
float ZLNKWHANDS::m_fDmgMultRightLeg = 2.0f;
float ZLNKWHANDS::m_fDmgMultTorso = 4.0f;
float ZLNKWHANDS::m_fDmgMultHead = 10.0f;
float ZLNKWHANDS::m_fDmgMultFace = 15.0f;
float ZLNKWHANDS::m_fDmgMultLeftHand = 1.0f;
float ZLNKWHANDS::m_fDmgMultRightHand = 1.0f;
// Filled by the first character that runs ResolveAnimationIds and then used by the others, unlike
// m_AnimIds, which each character looks up for itself.
ZLNKWHANDS::SharedAnimIds ZLNKWHANDS::s_SharedAnims;
std::int32_t ZLNKWHANDS::s_lContactSoundColumn = -1;
std::int32_t ZLNKWHANDS::s_lSoundMaterialColumn = -1;

ZSavedBoneRecord::ZSavedBoneRecord() {
  words[3] = 1.0f;  // rotation (0, 0, 0, 1)
  const std::int32_t noAnimation = -1;
  // The record is made of floats, but this word holds an integer. Copying the bytes keeps the bits
  // of -1 (0xFFFFFFFF), where an assignment would store -1.0f. Read as a float those bits are NaN,
  // so a reader has to copy them back out the same way.
  std::memcpy(&words[8], &noAnimation, sizeof noAnimation);
}

std::uint16_t ZLNKWHANDS::LeftInventoryMessage() { return handsmsg::s_InventoryLeft.Id(); }
std::uint16_t ZLNKWHANDS::RightInventoryMessage() { return handsmsg::s_InventoryRight.Id(); }

// Gives null when there is no system interface yet, when the engine database is of another class,
// or when it has no material descriptions; callers must allow for that.
static const ZMaterialDescriptionDB* HandsMaterialTable() {
  if (!g_pSys) return nullptr;
  auto* db = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase());
  return db ? db->GetMaterialDescriptions() : nullptr;
}

ZLNKWHANDS::ZLNKWHANDS() {
  // -1 means no animation; the slots keep it until ResolveAnimationIds fills them.
  m_AnimIds.fill(-1);
  m_LeftHand.m_InventoryMessage = LeftInventoryMessage();
  m_LeftHand.m_lBoneId = kLeftHandChannel;
  // This offset belongs to the plain hand channel; OnInitStage0 clears it when the skeleton has an
  // item channel for the left hand.
  m_LeftHand.m_vItemOffset = ZVec3{0.0f, -4.0f, 0.0f};
  m_RightHand.m_InventoryMessage = RightInventoryMessage();
  m_RightHand.m_lBoneId = kRightHandChannel;
  // Without a scene's material table (a character made outside a scene) the columns are none.
  const ZMaterialDescriptionDB* materials = HandsMaterialTable();
  // The columns are static, so each new character looks them up again and replaces the values for
  // all characters.
  s_lContactSoundColumn = materials ? materials->FindProperty("ContactSound") : -1;
  s_lSoundMaterialColumn = materials ? materials->FindProperty("SoundMaterial") : -1;
}

ZLNKWHANDS::~ZLNKWHANDS() { InvalidateSharedAnimationIds(); }

// A row added here also needs its own branch in SetSceneProperty. The rows of the base classes are
// reached through the link to ZLNKOBJ's table.
static constexpr ZSceneValue kZLNKWHANDSValueRows[] = {
    {"m_bFootStepSoundsEnabled", ZSceneValueType::kBool},
};
const ZSceneValues ZLNKWHANDS::s_SceneValues{kZLNKWHANDSValueRows, std::size(kZLNKWHANDSValueRows),
                                             &ZLNKOBJ::s_SceneValues};

// Handles the one value of this class and passes other keys to the base class. A value that cannot
// be read as an integer answers false and leaves the setting alone; any integer but 0 switches the
// sounds on.
bool ZLNKWHANDS::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_bFootStepSoundsEnabled")) {
    std::int32_t on = 0;
    if (!sceneprop::AsInt(value, on)) return false;
    m_bFootStepSoundsEnabled = on != 0;
    return true;
  }
  return ZCTRLIKLNKOBJ::SetSceneProperty(stream, value);
}

void ZLNKWHANDS::OnInitStage0() {
  ZCTRLIKLNKOBJ::OnInitStage0();
  // The base stage can decide that the character leaves; the hands are then left as the
  // constructor set them.
  if (IsLeavingAfterInitStage()) return;
  // A channel without a bone gives -1. Each hand is tested on its own, so a skeleton with only one
  // item bone uses it for that hand and keeps the plain channel for the other. The right hand's
  // offset is already zero and needs no change.
  if (GetChannelBone(kLeftHandItemChannel) != -1) {
    m_LeftHand.m_lBoneId = kLeftHandItemChannel;
    m_LeftHand.m_vItemOffset = ZVec3{0.0f, 0.0f, 0.0f};
  }
  if (GetChannelBone(kRightHandItemChannel) != -1) m_RightHand.m_lBoneId = kRightHandItemChannel;
}

void ZLNKWHANDS::OnInitStage1() { ZCTRLIKLNKOBJ::OnInitStage1(); }

// --- Animation ids

void ZLNKWHANDS::ResolveAnimationIds() {
  auto find = [this](const char* name) {
    // Starts at -1, so a lookup that writes nothing still yields "no animation".
    ZAnimSlotId id = -1;
    LookupAnimationId(&id, name);
    return id;
  };
  SharedAnimIds& s = s_SharedAnims;
  // The shared ids are looked up only while they are unresolved, but the slots below are filled on
  // every call.
  if (!s.resolved) {
    s.getWeapon = find("/Weapon/PullGun_Right");
    s.twoWeaponHold = find("/FirstPerson/UB_1P_Hold_Dual_Duel");
    s.putItemLeft = find("/Weapon/PutGun_Left");
    s.putItemRight = find("/Weapon/PutGun_Right");
    s.putWeaponLeft = find("/Weapon/PutGun_Left");
    s.putWeaponRight = find("/Weapon/PutGun_Right");
    s.dropLeft = find("/PickPut/UB_DropItem_Left");
    s.dropRight = find("/PickPut/UB_DropItem_Right");
    s.chamberHandgunLeft = find("/Reload/Gun_OneHand");
    s.chamberHandgunRight = find("/Reload/Gun_OneHand");
    s.listen1 = find("/Talk_Listen/Listen_01");
    s.listen2 = find("/Talk_Listen/Listen_02");
    s.talk1 = find("/Talk_Listen/Talk_01");
    s.talk2 = find("/Talk_Listen/Talk_02");
    // A character with only some of the talk and listen animations uses what it has for all.
    const ZAnimSlotId talkFallback = s.talk1 != -1 ? s.talk1 : s.listen1;
    // Both fallbacks are worked out before any gap is filled, so the order of the assignments
    // below does not matter. With talk1 = -1 and listen1 = 7 both fallbacks are 7; with talk1 = 5
    // and listen1 = -1 both are 5. Only the first talk and the first listen animation serve as a
    // source: when both are missing, the gaps stay -1.
    const ZAnimSlotId listenFallback = s.listen1 != -1 ? s.listen1 : (s.talk1 != -1 ? s.talk1 : s.listen1);
    if (s.talk1 == -1) s.talk1 = talkFallback;
    if (s.talk2 == -1) s.talk2 = talkFallback;
    if (s.listen1 == -1) s.listen1 = listenFallback;
    if (s.listen2 == -1) s.listen2 = listenFallback;
    s.resolved = true;
  }
  m_AnimIds[kAnimPickupLeft] = find("/PickPut/Left");
  m_AnimIds[kAnimPickupRight] = find("/PickPut/Right");
  m_AnimIds[kAnimGetItem] = find("/Weapon/PullGun_Right");
  // Both hands use the same revolver animation; the separate slots let callers choose by hand.
  m_AnimIds[kAnimReloadRevolverLeft] = find("/Reload/Magnum");
  m_AnimIds[kAnimReloadRevolverRight] = find("/Reload/Magnum");
  m_AnimIds[kAnimReloadPistol] = find("/Reload/Duelist");
  m_AnimIds[kAnimReloadSubMachineGun] = find("/Reload/Mp5");
  m_AnimIds[kAnimReloadRifle] = find("/Reload/Rifle_AK");
  m_AnimIds[kAnimReloadShotgun] = find("/Reload/Buckmark");
  m_AnimIds[kAnimReloadPumpgun] = find("/Reload/Ruger");
  m_AnimIds[kAnimReloadOneHanded] = find("/Reload/Gun_OneHand");
}

// Reads the shared values on each call, so multipliers changed by a load take effect at once. A
// part number outside the list gives 0, which cancels whatever is multiplied by it.
float ZLNKWHANDS::GetDamageMultiplier(std::uint8_t part) {
  switch (part) {
    case kPartDefault: return m_fDmgMultDefault;
    case kPartTorso: return m_fDmgMultTorso;
    case kPartHead: return m_fDmgMultHead;
    case kPartFace: return m_fDmgMultFace;
    case kPartLeftHand: return m_fDmgMultLeftHand;
    case kPartLeftArm: return m_fDmgMultLeftArm;
    case kPartLeftLeg: return m_fDmgMultLeftLeg;
    case kPartRightHand: return m_fDmgMultRightHand;
    case kPartRightArm: return m_fDmgMultRightArm;
    case kPartRightLeg: return m_fDmgMultRightLeg;
    default: return 0.0f;
  }
}

float ZLNKWHANDS::GetRandomAnimSpeed() {
  const float random = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f;
  // Spreads the speed around normal: a random value of 0 gives 0.8, 0.5 gives 1.0 and 1 gives 1.2.
  // Without a system interface the 0.5 above makes it exactly normal speed.
  return 0.8f + 0.4f * random;
}

// --- State

void ZLNKWHANDS::ResetState() {
  ZCTRLIKLNKOBJ::ResetState();
  m_AimTarget.Reset();
  // Clears the aim-hold bit alone and keeps the others. The cast is needed because ~ works on an
  // int. The hands are not reset in this method, so it does not itself make them let go of their
  // items.
  m_Mask1 &= static_cast<std::uint8_t>(~kMaskAimHold);
  m_fRecoil = 0.0f;
}

void ZLNKWHANDS::UpdateIK() {
  ZCTRLIKLNKOBJ::UpdateIK();
  // The aim follows the base update, and the hands are checked for completion last, so a callback
  // that runs there finds this frame's base and aim work done.
  UpdateAimIK();
  m_LeftHand.CheckCompletion(*this);
  m_RightHand.CheckCompletion(*this);
}

// --- Hands

ZItem* ZLNKWHANDS::GetLeftHandItem() { return m_LeftHand.GetItem(); }
ZItem* ZLNKWHANDS::GetRightHandItem() { return m_RightHand.GetItem(); }

// Accepts null, so the weapon getters answer null both for an empty hand and for an item that is
// no weapon.
static ZItemWeapon* HandsAsWeapon(ZItem* item) {
  return item && item->IsKindOf<ZItemWeapon>() ? static_cast<ZItemWeapon*>(item) : nullptr;
}

ZItemWeapon* ZLNKWHANDS::GetLeftHandWeapon() { return HandsAsWeapon(GetLeftHandItem()); }
ZItemWeapon* ZLNKWHANDS::GetRightHandWeapon() { return HandsAsWeapon(GetRightHandItem()); }
std::int32_t ZLNKWHANDS::GetRightHandItemKind() { return m_RightHand.GetItemCarryKind(); }
std::int32_t ZLNKWHANDS::GetLeftHandItemKind() { return m_LeftHand.GetItemCarryKind(); }

// An empty hand ignores the call. The number is cast to ITEMSTATE unchecked, so the caller must
// pass one of its values.
void ZLNKWHANDS::SetRightHandItemState(std::int32_t state) {
  if (ZItem* item = GetRightHandItem()) item->SetState(static_cast<ITEMSTATE>(state), nullptr);
}

void ZLNKWHANDS::SetLeftHandItemState(std::int32_t state) {
  if (ZItem* item = GetLeftHandItem()) item->SetState(static_cast<ITEMSTATE>(state), nullptr);
}

void ZLNKWHANDS::AttachToHand(ZIKHAND* hand, ZGEOMREF item) {
  // The hand is recognised by its address, so a copy of a hand or another character's hand does
  // not match. Where the assert does not stop the program, such a call changes nothing.
  VQ_ASSERT_MSG(hand == &m_LeftHand || hand == &m_RightHand, "ZLNKWHANDS::AttachToHand: not a hand of this character");
  if (hand == &m_LeftHand)
    AttachToLeftHand(item);
  else if (hand == &m_RightHand)
    AttachToRightHand(item);
}

ZGEOMREF ZLNKWHANDS::AttachToRightHand(ZGEOMREF item) { return m_RightHand.AttachItem(*this, item); }
ZGEOMREF ZLNKWHANDS::AttachToLeftHand(ZGEOMREF item) { return m_LeftHand.AttachItem(*this, item); }
void ZLNKWHANDS::DetachRightHandItem() { m_RightHand.DetachItem(*this); }
void ZLNKWHANDS::DetachLeftHandItem() { m_LeftHand.DetachItem(*this); }

void ZLNKWHANDS::EmptyHands() {
  TakeInLeftHand(nullptr, false);
  TakeInRightHand(nullptr, false);
}

// The state and the holder are cleared before the deletion, so the item is not deleted while still
// assigned to a character. The pointer must not be used after this call.
static void HandsDestroyItem(ZItem* item) {
  item->SetState(IS_NORMAL, nullptr);
  item->SetHolder(0, nullptr, true, true);
  item->Delete();
}

void ZLNKWHANDS::DestroyRightHandItem() {
  ZItem* item = GetRightHandItem();
  VQ_ASSERT_MSG(item != nullptr, "ZLNKWHANDS::DestroyRightHandItem: the hand holds nothing");
  if (!item) return;
  // The item was fetched first because the hand no longer answers with it once emptied. The hand
  // is emptied before the item is destroyed, so it is not left referring to a deleted item.
  TakeInRightHand(nullptr, true);
  HandsDestroyItem(item);
}

void ZLNKWHANDS::DestroyLeftHandItem() {
  ZItem* item = GetLeftHandItem();
  VQ_ASSERT_MSG(item != nullptr, "ZLNKWHANDS::DestroyLeftHandItem: the hand holds nothing");
  if (!item) return;
  TakeInLeftHand(nullptr, true);
  HandsDestroyItem(item);
}

void ZLNKWHANDS::ReachWithLeftHand(const ZMat3* rotation, const ZVec3* position, float seconds, Callback callback) {
  m_LeftHand.Reach(*this, rotation, position, seconds, callback);
}

void ZLNKWHANDS::ReachWithRightHand(const ZMat3* rotation, const ZVec3* position, float seconds, Callback callback) {
  m_RightHand.Reach(*this, rotation, position, seconds, callback);
}

void ZLNKWHANDS::ReleaseLeftHandIK(float seconds, Callback callback) { m_LeftHand.BlendOut(*this, seconds, callback); }
void ZLNKWHANDS::ReleaseRightHandIK(float seconds, Callback callback) { m_RightHand.BlendOut(*this, seconds, callback); }

// --- What the game's characters answer

void ZLNKWHANDS::UseItem(ZGEOMREF) { VQ_ASSERT_MSG(false, "ZLNKWHANDS::UseItem: the character class gives it"); }
void ZLNKWHANDS::UseItemOfType(ZGEOMREF, ZGEOMREF) {
  VQ_ASSERT_MSG(false, "ZLNKWHANDS::UseItemOfType: the character class gives it");
}
void ZLNKWHANDS::ReservedC() { VQ_ASSERT_MSG(false, "ZLNKWHANDS::ReservedC: the character class gives it"); }
void ZLNKWHANDS::ReservedG() { VQ_ASSERT_MSG(false, "ZLNKWHANDS::ReservedG: the character class gives it"); }
void ZLNKWHANDS::ReservedH() { VQ_ASSERT_MSG(false, "ZLNKWHANDS::ReservedH: the character class gives it"); }
// This version and its neighbours only assert, so a character class whose items use them has to
// override them. The 0 gives callers a defined answer where the assert does not stop the program.
std::int32_t ZLNKWHANDS::GetAmmoForWeapon(ZItemWeapon*) {
  VQ_ASSERT_MSG(false, "ZLNKWHANDS::GetAmmoForWeapon: the character class gives it");
  return 0;
}
void ZLNKWHANDS::SetAmmoForWeapon(ZItemWeapon*, std::int32_t) {
  VQ_ASSERT_MSG(false, "ZLNKWHANDS::SetAmmoForWeapon: the character class gives it");
}

// --- Actions in reach

void ZLNKWHANDS::AddActionInReach(ZGEOMREF actionGeom) {
  // The table is made on first use, so a character that never comes near an action has none, and
  // RemoveActionInReach has to allow for null.
  if (!m_pActionsInReach) m_pActionsInReach = std::make_unique<REFTAB>(4, 0);
  ZGEOM* geom = GetGeomFromRef(actionGeom);
  // Only a geom that resolves and is disabled is turned away.
  if (geom && (geom->GetBaseGeom()->GetFlags() & kGeomDisabled)) return;
  m_pActionsInReach->Add(RefWord(actionGeom));
}

void ZLNKWHANDS::RemoveActionInReach(ZGEOMREF actionGeom) {
  if (m_pActionsInReach) m_pActionsInReach->Remove(RefWord(actionGeom));
}

// --- Characters around

int FindNearbyCharacters(ZGEOM** out, ZGEOM** end, const ZVec3& centre, const ZMat3& rotation, const ZVec3& half) {
  constexpr int kMaxNearby = 64;
  if (!out || end <= out) return 0;
  // Bounded by both the caller's space and the local array: room for 100 geoms gives 64, room for
  // 10 gives 10. The hit count is limited to the same number, so the loop stays inside refs even
  // if the query reports more.
  const int capacity = static_cast<int>(std::min<std::ptrdiff_t>(end - out, kMaxNearby));
  ZGEOMREF refs[kMaxNearby];
  // Characters are dynamic geoms of node type 0 in category 2.
  const int found = std::min(
      capacity, GetCollisionWorld().FindObjectsInBox(refs, capacity, 0, rotation, centre, half, 2, false, true, true));
  int kept = 0;
  for (int i = 0; i < found; ++i) {
    ZGEOM* geom = GetGeomFromRef(refs[i]);
    // Hits that are dead or not characters with hands are dropped and the rest move up: 5 hits
    // with 2 dropped fill out[0] to out[2] and return 3. Since kept is never above i, the write
    // stays within the caller's space; entries past the returned count are not touched.
    if (geom && geom->IsKindOf<ZLNKWHANDS>()) out[kept++] = geom;
  }
  return kept;
}

// --- Item messages to the character itself

static void HandsSendCom(ZLNKWHANDS& character, std::uint16_t message, CCom& com) {
  // The payload carries a pointer to the caller's CCom, which lives on the stack of the Send
  // method. Receivers have to read it during OnMessage and must not keep the pointer.
  CCom* store = &com;
  ZMessagePayload<CCom*> payload(store);
  character.OnMessage(message, payload.Handle());
}

void ZLNKWHANDS::SendUseItemMessage(ZGEOM* item, std::int32_t itemType) {
  CCom com;
  const std::uint32_t ref = GetRefFromGeom(item);
  // The item goes as a list with a single reference, while the drop and pickup messages carry it
  // as the plain integer "rItem".
  com.SetRefListTyped("lItems", &ref, 1, 17);
  com.SetInt("lItemType", itemType);
  HandsSendCom(*this, charmsg::MSG_USEITEM.Id(), com);
}

void ZLNKWHANDS::SendDropItemMessage(ZGEOM* item) {
  CCom com;
  // The reference travels as a signed integer with its bits unchanged: 0x80000001 is stored as a
  // negative number, and casting it back to unsigned restores it.
  com.SetInt("rItem", static_cast<std::int32_t>(GetRefFromGeom(item)));
  HandsSendCom(*this, charmsg::MSG_DROPITEM.Id(), com);
}

void ZLNKWHANDS::SendPickupItemMessage(ZGEOM* item) {
  CCom com;
  com.SetInt("rItem", static_cast<std::int32_t>(GetRefFromGeom(item)));
  HandsSendCom(*this, charmsg::MSG_PICKUPITEM.Id(), com);
}

// --- Persistence

void ZLNKWHANDS::Exchange(ISerializerStream* stream, bool writing) {
  // One routine serves both directions, so saving and loading go through the keys in the same
  // order. A new field needs a local copy, a keyed call and an assignment at the end.
  ZCTRLIKLNKOBJ::Exchange(stream, writing);
  // When the base part failed to load, the stream is not read any further and the fields of this
  // class keep their values.
  if (!writing && !GetGeomBuffer().LastLoadSucceeded()) return;
  ISerializerStream& s = *stream;
  // Loading reads into copies first, so a damaged save leaves the character as it was.
  float lastUpdated = m_fLastUpdatedPosition;
  std::uint8_t inMotion = m_bInMotion;
  std::uint32_t speech = m_rSpeechSound;
  bool footSounds = m_bFootStepSoundsEnabled, footEvents = m_bFootStepEventsEnabled;
  std::uint32_t footEvent = m_lFootStepEvent;
  std::int32_t contact = m_ContactMaterialDescID;
  std::uint32_t material = m_rMaterial;
  float recoil = m_fRecoil;
  bool ok = SerializeKeyedFloat(s, "m_fLastUpdatedPosition", lastUpdated);
  // The call stands before "&& ok" here and below, so each key is still processed after an earlier
  // failure and the stream keeps its sequence.
  ok = SerializeKeyedUChar(s, "m_bInMotion", inMotion) && ok;
  ok = SerializeKeyedUInt(s, "m_rSpeechSound", speech) && ok;
  ok = SerializeKeyedBool(s, "m_bFootStepSoundsEnabled", footSounds) && ok;
  ok = SerializeKeyedBool(s, "m_bFootStepEventsEnabled", footEvents) && ok;
  ok = SerializeKeyedUInt(s, "m_lFootStepEvent", footEvent) && ok;
  ok = SerializeKeyedInt(s, "m_ContactMaterialDescID", contact) && ok;
  ok = SerializeKeyedUInt(s, "m_rMaterial", material) && ok;
  ok = SerializeKeyedFloat(s, "m_fRecoil", recoil) && ok;
  ZTARGET aim = m_AimTarget;
  // The copies start from the live hands, so what Serialize does not load, such as
  // m_InventoryMessage, survives the assignment back.
  ZIKHAND left = m_LeftHand, right = m_RightHand;
  // Saving works on the members, loading on the copies, because ZIKHAND::Serialize can change a
  // hand and still answer false.
  ok = (writing ? m_AimTarget : aim).Serialize(s, *this, writing) && ok;
  ok = (writing ? m_LeftHand : left).Serialize(s, *this, writing) && ok;
  ok = (writing ? m_RightHand : right).Serialize(s, *this, writing) && ok;
  std::uint8_t mask = m_Mask1;
  ok = SerializeKeyedUChar(s, "m_Mask1", mask) && ok;
  // The order here, in the key list and in the assignments at the end must agree: index 7, for
  // example, is the face in all three.
  float multipliers[10] = {m_fDmgMultDefault, m_fDmgMultLeftArm, m_fDmgMultRightArm, m_fDmgMultLeftLeg,
                           m_fDmgMultRightLeg, m_fDmgMultTorso,   m_fDmgMultHead,     m_fDmgMultFace,
                           m_fDmgMultLeftHand, m_fDmgMultRightHand};
  static const char* const kMultiplierKeys[10] = {
      "m_fDmgMultDefault", "m_fDmgMultLeftArm", "m_fDmgMultRightArm", "m_fDmgMultLeftLeg",
      "m_fDmgMultRightLeg", "m_fDmgMultTorso",  "m_fDmgMultHead",     "m_fDmgMultFace",
      "m_fDmgMultLeftHand", "m_fDmgMultRightHand"};
  for (int i = 0; i < 10; ++i) ok = SerializeKeyedFloat(s, kMultiplierKeys[i], multipliers[i]) && ok;
  if (writing) return;

  bool finite = std::isfinite(lastUpdated) && std::isfinite(recoil);
  // A single NaN or infinite multiplier rejects the whole load, as it would otherwise spread into
  // every damage value computed with it.
  for (float m : multipliers) finite = finite && std::isfinite(m);
  if (!ok || !finite || s.HasError()) {
    std::string path;
    GetPathName(path, false);
    Log("Scene state: the character %s: its hands, aim or damage values are damaged; the load fails", path.c_str());
    // Exchange returns nothing, so the failure is reported through the geom buffer.
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  // From here on nothing can fail, so the fields of this class are replaced together or not at
  // all.
  m_fLastUpdatedPosition = lastUpdated;
  m_bInMotion = inMotion;
  m_rSpeechSound = speech;
  m_bFootStepSoundsEnabled = footSounds;
  m_bFootStepEventsEnabled = footEvents;
  m_lFootStepEvent = footEvent;
  m_ContactMaterialDescID = contact;
  m_rMaterial = material;
  m_fRecoil = recoil;
  m_AimTarget = aim;
  m_LeftHand = left;
  m_RightHand = right;
  m_Mask1 = mask;
  // These are the shared values: when several characters load, the last one sets the multipliers
  // for all.
  m_fDmgMultDefault = multipliers[0];
  m_fDmgMultLeftArm = multipliers[1];
  m_fDmgMultRightArm = multipliers[2];
  m_fDmgMultLeftLeg = multipliers[3];
  m_fDmgMultRightLeg = multipliers[4];
  m_fDmgMultTorso = multipliers[5];
  m_fDmgMultHead = multipliers[6];
  m_fDmgMultFace = multipliers[7];
  m_fDmgMultLeftHand = multipliers[8];
  m_fDmgMultRightHand = multipliers[9];
}

}  // namespace vq
