// ZLNKOBJ: life, class and scene values, bones and skin, animation look-ups, the standard
// overrides and cut sequences. Playing and root motion are in ZLNKOBJPlay.cpp, saving in
// ZLNKOBJSave.cpp, pose packing and bone queries in ZLNKOBJBones.cpp, sounds and lip sync in
// ZLNKOBJSound.cpp.
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLinkedAnimationHooks.h"
#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/actor/ZActorScriptHooks.h"
#include "engine/geomsextend/hands/ZLNKWHANDSSoundHooks.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/geomsextend/animation/linked/ZStartAnim.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace vq {

namespace linkedobject {

// Not owned here. While it is null, CreateRenderEntry fails and objects go without a skin entry.
ZLinkedRenderer* s_pRenderer = nullptr;

// Saved games only: the scene file's values arrive through SetSceneProperty.
constexpr std::uint32_t kSavedChannel = 1u << 1;

// The property functions receive the object as a ZSerializableBase, so the offset is measured from
// that base and not from the start of ZLNKOBJ. The probe is plain storage used for its addresses;
// no object is constructed in it.
template <class M>
std::uint32_t OffsetOf(M ZLNKOBJ::*member) {
  alignas(ZLNKOBJ) static unsigned char probe[sizeof(ZLNKOBJ)];
  auto* object = reinterpret_cast<ZLNKOBJ*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// One function serves both loading and saving: the stream takes the value by reference and either
// reads it or replaces it. That is why the table below names it twice per row.
template <class T, int Type>
void Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  T* member = p.Member<T>(object);
  stream->BeginField(kNoKey, Type);
  if constexpr (Type == kFieldBool) {
    stream->SerializeBool(*member);
  } else if constexpr (Type == kFieldUChar) {
    stream->SerializeUChar(*member);
  } else {
    // The stream works on an int32, so other types pass through a copy that is written back
    // afterwards. When saving, this stores the same value again.
    std::int32_t v = std::int32_t(*member);
    stream->SerializeInt(v);
    *member = T(v);
  }
  stream->EndField(Type);
}

// The set name travels as text and needs a separate call for each direction, unlike the fields
// above.
void SaveSetName(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZInternString>(object)->SaveText(stream, kNoKey);
}
void LoadSetName(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZInternString>(object)->LoadText(stream, kNoKey);
}

// Each row gives the load function before the save function. The bound set table is not saved, as
// it holds pointers into the database; BindAnimationTables finds it again from the saved name.
const RTP::cProperty s_Properties[] = {
    {"PackedBones", kSavedChannel, OffsetOf(&ZLNKOBJ::m_nPackedBones), &Field<std::uint32_t, kFieldInt>,
     &Field<std::uint32_t, kFieldInt>},
    {"RenderVariant", kSavedChannel, OffsetOf(&ZLNKOBJ::m_RenderVariant), &Field<std::uint32_t, kFieldInt>,
     &Field<std::uint32_t, kFieldInt>},
    {"ReservedByte", kSavedChannel, OffsetOf(&ZLNKOBJ::m_ReservedByte), &Field<std::uint8_t, kFieldUChar>,
     &Field<std::uint8_t, kFieldUChar>},
    {"AnimationSet", kSavedChannel, OffsetOf(&ZLNKOBJ::m_AnimationSetName), &LoadSetName, &SaveSetName},
    {"InCutSequence", kSavedChannel, OffsetOf(&ZLNKOBJ::m_bInCutSequence), &Field<bool, kFieldBool>,
     &Field<bool, kFieldBool>},
    {"ReservedByte2", kSavedChannel, OffsetOf(&ZLNKOBJ::m_ReservedByte2), &Field<std::uint8_t, kFieldUChar>,
     &Field<std::uint8_t, kFieldUChar>},
    {"LinkData", kSavedChannel, OffsetOf(&ZLNKOBJ::m_LinkData), &Field<ZGEOMREF, kFieldInt>,
     &Field<ZGEOMREF, kFieldInt>},
};

ZPrimControlBase* PrimControl() { return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr; }

// Compares at most n characters and stops early at a shared NUL. Only ASCII letters are folded.
bool EqualsNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return false;
    if (ca == 0) return true;
  }
  return true;
}

// Whether `name` ('\' read as '/') ends the absolute set name `path`, case-blind.
bool IsSetNameSuffix(const char* name, std::size_t nameLength, const std::string& path) {
  // An empty name would end every path, so it is refused; a name longer than the path would put
  // `tail` before its start.
  if (nameLength == 0 || nameLength > path.size()) return false;
  // Comparing from the tail lets a block named "Sets\Guard" match the path "c:/game/sets/guard".
  const char* tail = path.c_str() + (path.size() - nameLength);
  for (std::size_t i = 0; i < nameLength; ++i) {
    char c = name[i] == '\\' ? '/' : name[i];
    char d = tail[i] == '\\' ? '/' : tail[i];
    // `c` and `d` are single characters without a terminator, so the length must stay 1.
    if (!EqualsNoCase(&c, &d, 1)) return false;
  }
  return true;
}

}  // namespace linkedobject

void LinkLinkedObjects() {
  LinkStartAnim();
  InstallLinkedAnimationHooks();
  InstallActorScriptHooks();
  InstallItemScriptHooks();
  InstallCharacterSoundHooks();  // sound sequences reach characters
}

ZGeomClassEntry& ZLNKOBJ::StaticClassEntry() { return geomclass::ZLNKOBJ; }

// Returns the renderer set before, so a caller can put it back. Ownership does not change hands.
ZLinkedRenderer* SetLinkedRenderer(ZLinkedRenderer* renderer) {
  ZLinkedRenderer* previous = linkedobject::s_pRenderer;
  linkedobject::s_pRenderer = renderer;
  return previous;
}

ZLinkedRenderer* FindLinkedRenderer() { return linkedobject::s_pRenderer; }

// --- Life

ZLNKOBJ::ZLNKOBJ() : m_pController(std::make_unique<ZLnkAnimController>()) {
  for (Animation::ActiveAnimation& channel : m_pController->m_Channels) channel.Init(this);
  ZMat3::SetIdentity(m_RootDeltaRotation);
}

ZLNKOBJ::~ZLNKOBJ() {
  // The entry binds the controller's workspace: it goes first.
  m_pRenderEntry.reset();
  // The controller is a member and is freed after this body, so its channels can still be walked
  // here.
  for (Animation::ActiveAnimation& channel : m_pController->m_Channels) channel.ClearCallbacks(false);
}

const RTP::cDescriptor* ZLNKOBJ::GetPropertyDescriptor() const {
  // Built on the first call and shared by all objects; the rows above are chained to the
  // descriptor of ZSTDOBJ.
  static const RTP::cDescriptor descriptor{ZSTDOBJ::GetPropertyDescriptor(), linkedobject::s_Properties,
                                           int(std::size(linkedobject::s_Properties))};
  return &descriptor;
}

// --- Scene values

static constexpr ZSceneValue kZLNKOBJValueRows[] = {
    {"m_lRenderVariant", ZSceneValueType::kInt},
    {"m_lSceneValue", ZSceneValueType::kInt},
    {"m_AnimationSet", ZSceneValueType::kString},
};
const ZSceneValues ZLNKOBJ::s_SceneValues{kZLNKOBJValueRows, std::size(kZLNKOBJValueRows)};

// True means that the name is known and the value has a fitting type. A value of the wrong type
// returns false and changes nothing.
bool ZLNKOBJ::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_lRenderVariant")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_RenderVariant = std::uint32_t(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lSceneValue")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_SceneValue = v;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_AnimationSet")) {
    if (value.kind != ZPackedItem::kString) return false;
    // The result is dropped on purpose of the flow here: a set that cannot be found yet keeps its
    // name, and BindAnimationTables tries again at the init stage.
    SetAnimationSet(value.text.c_str());
    return true;
  }
  return false;
}

void ZLNKOBJ::DescribeSelf(std::string& out) const {
  char text[160];
  int playing = 0;
  for (const Animation::ActiveAnimation& c : m_pController->m_Channels)
    if (c.GetState() != Animation::kStateFree) ++playing;
  // snprintf cuts the text at the buffer's size, so a long set name is shortened and never
  // overruns it.
  std::snprintf(text, sizeof text, "bones=%d skin=%s channels=%d set=\"%s\"", GetBoneCount(),
                m_pRenderEntry ? "yes" : "no", playing, m_AnimationSetName.Text() ? m_AnimationSetName.Text() : "");
  out += text;
}

// --- Bones and skin

const ZSkeletonPrim* ZLNKOBJ::GetSkeleton() const {
  ZPrimControlBase* prims = linkedobject::PrimControl();
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  return prims && prim ? prims->GetBonePrim(prim) : nullptr;
}

float* ZLNKOBJ::GetRenderBoneSet() {
  return m_pRenderEntry ? m_pRenderEntry->GetBoneRecords() : nullptr;
}

bool ZLNKOBJ::IsGeomAlive(std::uint32_t geom) const { return GetGeomFromRef(geom) != nullptr; }

// Builds the bone storage and fills the packed pose, from the render entry when there is one and
// otherwise from the skeleton's default pose. At the init stage the entry does not exist yet, so
// the default pose is used. Without a skeleton or bones nothing is created.
void ZLNKOBJ::CreateBones() {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!skeleton || skeleton->BoneCount() < 1) return;
  const int count = skeleton->BoneCount();
  m_pBones = std::make_unique<ZBones>(count);
  // Four values per bone; CreateRenderEntry checks this size before it unpacks the pose.
  m_PackedPose.assign(std::size_t(count) * 4, 0);
  std::vector<float> records(std::size_t(count) * Animation::kBoneRecordFloats, 0.0f);
  const float* current = GetRenderBoneSet();
  // `records` must outlive this block, since `current` may point into it until PackPose has run.
  if (!current) {
    ZBones::ComposeDefaultPose(*skeleton, records.data());
    current = records.data();
  }
  PackPose(current, skeleton->definitions.data());
}

void ZLNKOBJ::DestroyBones() {
  m_PackedPose.clear();
  m_pBones.reset();
}

// Can be called again at no cost: an existing entry is kept and reported as success. False means
// that the renderer, the skeleton or the entry itself could not be had.
bool ZLNKOBJ::CreateRenderEntry() {
  if (m_pRenderEntry) return true;
  ZLinkedRenderer* renderer = FindLinkedRenderer();
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!renderer || !skeleton) return false;
  // Only the low 8 bits of the variant reach the entry, so 0x102 arrives as 2.
  m_pRenderEntry = renderer->CreateBonesEntry(*m_pController, m_pBaseGeom->m_RenderPrim, *skeleton,
                                              std::uint8_t(m_RenderVariant & 0xFF));
  if (!m_pRenderEntry) return false;
  // Until the first bone pass the entry shows the object's current (packed) pose, composed, so
  // bone queries read a pose and not unwritten memory.
  float* records = m_pRenderEntry->GetBoneRecords();
  // The sizes differ when the bones were never created or DestroyBones has cleared the pose; the
  // default pose then stands in.
  if (m_PackedPose.size() == std::size_t(skeleton->BoneCount()) * 4) {
    UnpackPose(records, 0, *skeleton);
  } else {
    ZBones::ComposeDefaultPose(*skeleton, records);
  }
  return true;
}

void ZLNKOBJ::DestroyRenderEntry() { m_pRenderEntry.reset(); }

const ZGeomClassEntry* ZLNKOBJ::ItemClass() {
  // The look-up runs once and its result is kept, null included, so the class must be registered
  // before the first call.
  static const ZGeomClassEntry* const item = FindGeomClassByName(GetGeomClassRegistry(), "ZItem");
  return item;
}

const ZGeomClassEntry* ZLNKOBJ::ActorClass() {
  // Kept from the first call, under the same condition as the item class.
  static const ZGeomClassEntry* const actor = FindGeomClassByName(GetGeomClassRegistry(), "ZActor");
  return actor;
}

// --- Overrides

void ZLNKOBJ::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  ZBaseGeom* record = m_pBaseGeom;
  // Without a prim there is nothing to animate: the object leaves the scene once the stage
  // returns (deleting it here would leave the subclasses' stages running on freed memory).
  if (!record->m_RenderPrim) {
    LeaveAfterInitStage();
    return;
  }
  // A character class moves through rooms with its parent group.
  ZBaseGeom* parent = record->m_pParent;
  // A plain ZLNKOBJ is left out by the class id test. The parent must be dynamic, and one that
  // already roams is not set again.
  if (parent && GetClassIdBits() != StaticClassEntry().id && (parent->m_Flags & kGeomDynamic) &&
      !(parent->m_Flags & kGeomRoaming))
    parent->GetGeom()->SetRoamingRooms(true);
  EnableGeomUpdate(0x10);
  // Bones come before the render entry, which takes its first pose from the packed pose made here.
  CreateBones();
  CreateRenderEntry();
  // The parent group is about to move every frame: the scene's geom control follows it.
  if (parent) GetSceneHooks().OnRecordMoved(parent);
  m_SoundSlots[0] = SoundSlot();
  m_SoundSlots[1] = SoundSlot();
  BindAnimationTables();
}

// Does only what is still undone, so a table that is already bound, or a set that SetSceneProperty
// has already found, is left alone.
void ZLNKOBJ::BindAnimationTables() {
  if (!m_NameTable.IsBound()) m_NameTable.Locate();
  if (!HasAnimationSet() && !m_AnimationSetName.IsEmpty()) {
    // SetAnimationSet assigns m_AnimationSetName and goes on using the text it was given. Passing
    // the member's own text would let that assignment change the argument, so a copy is passed.
    const ZInternString name = m_AnimationSetName;
    SetAnimationSet(name.Text());
  }
}

bool ZLNKOBJ::PostLoad(ISerializerStream* stream) {
  ZSTDOBJ::PostLoad(stream);
  // The name table is not among the saved properties, so it is located afresh after a load.
  m_NameTable.Locate();
  return true;
}

void ZLNKOBJ::CopyFrom(ZGEOM* other) {
  // Events are copied whatever the other object's class; the rest needs a ZLNKOBJ.
  CopyEventsFrom(other);
  if (!other || !other->IsKindOf<ZLNKOBJ>()) return;
  const ZLNKOBJ* source = static_cast<const ZLNKOBJ*>(other);
  m_RenderVariant = source->m_RenderVariant;
  m_NameTable.Locate();
  // The table is two borrowed pointers, so both objects read the same set data and Bind need not
  // check it again.
  m_SetTable = source->m_SetTable;
  m_AnimationSetName = source->m_AnimationSetName;
}

void ZLNKOBJ::UpdateBounds() {
  ZSTDOBJ::UpdateBounds();
  ZBaseGeom* record = m_pBaseGeom;
  const ZVec3& size = record->GetSize();
  // The largest extent is used on all three axes, making the bounds a cube. A size of 20, 60, 30
  // becomes 60, 60, 60 with a radius of sqrt(10800) + 1, about 104.9.
  const float s = std::fmax(size.x, std::fmax(size.y, size.z));
  record->SetSize(ZVec3{s, s, s});
  record->SetRadius(std::sqrt(3.0f * s * s) + 1.0f);
}

// The game weapon item whose model the object is (its parent group), or null.
static ZItem* WeaponItemParent(const ZBaseGeom* record) {
  ZGROUP* parent = record ? record->GetParentGroup() : nullptr;
  // The class is matched by name before the cast, and a null parent is passed into that test as
  // well.
  return IsGeomOfClassNamed(parent, "ZWQ3ItemWeapon") ? static_cast<ZItem*>(parent) : nullptr;
}

// True only when the parent is such a weapon and its template carries the scope event; a missing
// weapon or template gives false.
bool ZLNKOBJ::NeedsRenderFlag2() const {
  const ZItem* weapon = WeaponItemParent(m_pBaseGeom);
  ZItemTemplate* templ = weapon ? weapon->GetTemplate() : nullptr;
  return templ && templ->GetEventByName("ZWQ3WeaponScope") != nullptr;
}

// The model has no answer of its own: the weapon item decides, and without one the answer is
// false.
bool ZLNKOBJ::RenderQuery58(std::uint32_t levelMask, std::uint32_t argument) {
  ZItem* weapon = WeaponItemParent(m_pBaseGeom);
  return weapon && weapon->RenderQuery58(levelMask, argument);
}

void ZLNKOBJ::UpdateAimPose() { m_pController->m_Records[1][0] = -2.0f; }

// --- Cut sequences

void ZLNKOBJ::OnEnterCutSequence() {
  // The flag is set before the notification, so whatever runs there already sees the new state.
  SetInCutSequence(true);
  OnCutSequenceStateChanged();
}

void ZLNKOBJ::OnLeaveCutSequence() {
  SetInCutSequence(false);
  OnCutSequenceStateChanged();
}

// Entering only stores the flag. Leaving also tells the level's main camera, with this object's
// reference as the message data; when the scene, the camera or the message number is missing, the
// message is left out and the flag still changes.
void ZLNKOBJ::SetInCutSequence(bool on) {
  m_bInCutSequence = on;
  if (on) return;
  ZSceneServices* scene = FindSceneServices();
  if (!scene) return;
  std::int32_t camera = 0;
  if (!scene->FindLevelInt("MainCamera", camera) || camera == 0) return;
  const std::uint16_t message = scene->RegisterMessageName("MSG_LNKOBJOUTOFCUTSEQ");
  if (message != 0) SendMessageToRef(ZGEOMREF(camera), message, GetRefFromGeom(this));
}

void ZLNKOBJ::PlaceParentAt(const ZMat3& rotation, const ZVec3& position) {
  // Moves the parent group and not the object itself; without a parent group nothing happens.
  if (ZGROUP* parent = m_pBaseGeom->GetParentGroup()) parent->SetWorldTransform(rotation, position);
}

// --- Animation look-ups

const std::uint8_t* ZLNKOBJ::FindAnimationSet(const char* name, std::uint32_t* size) {
  *size = 0;
  // Walks the children of the database's root chunk for the set block whose name ends the
  // requested path. The result points into the database's resource and is valid only as long as
  // that is loaded.
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!name || !*name || !db || !db->GetResource()) return nullptr;
  std::string path = name;
  if (g_pSys) {
    // Names in the blocks are matched against the end of a path, so the request is made absolute
    // first. Without g_pSys the name is used as given.
    const MYSTR absolute = g_pSys->MakeAbsolutePath(name);
    path = absolute.c_str();
  }
  const std::uint8_t* root = db->GetResource();
  const std::size_t rootSize = db->GetResourceSize();
  std::string error;
  Animation::ChunkView head;
  if (!Animation::ReadChunk(root, rootSize, &head, &error)) return nullptr;
  const std::uint8_t* end = root + head.size;
  const std::uint8_t* at = head.firstChild;
  for (std::uint32_t i = 0; i < head.childCount; ++i) {
    Animation::ChunkView child;
    // The bytes left before `end` bound each child. A child that cannot be read ends the search,
    // because its size is needed to find the next one.
    if (!Animation::ReadChunk(at, std::size_t(end - at), &child, &error)) return nullptr;
    // Moved on before the tests below, so that each `continue` goes to the next child.
    at += child.size;
    if (child.tag != 6) continue;
    const char* text = reinterpret_cast<const char*>(child.data);
    // The name is measured within the block's data, since a terminator is not guaranteed.
    const std::size_t length = strnlen(text, child.dataSize);
    if (length == child.dataSize) continue;  // no terminator inside the block
    if (!linkedobject::IsSetNameSuffix(text, length, path)) continue;
    // The set data starts at the next multiple of 4 after the name's NUL: a name of 9 characters
    // takes 10 bytes and the data starts at 12.
    const std::size_t dataAt = (length + 1 + 3) & ~std::size_t(3);
    // Rounding up can pass the end of a short block, and the subtraction below would then wrap
    // around.
    if (dataAt > child.dataSize) return nullptr;
    *size = std::uint32_t(child.dataSize - dataAt);
    return child.data + dataAt;
  }
  return nullptr;
}

// The name is kept even when the set is not found, which lets BindAnimationTables retry later; a
// null or empty name clears both name and table. The old table is unbound first, so a failure
// leaves no earlier set in use. True means that the new set is bound.
bool ZLNKOBJ::SetAnimationSet(const char* name) {
  m_AnimationSetName.Assign(name && *name ? name : nullptr);
  m_SetTable.Unbind();
  if (!name || !*name) return false;
  std::uint32_t size = 0;
  const std::uint8_t* data = FindAnimationSet(name, &size);
  if (!data) return false;
  // A set that is not found fails silently above; one that is found but does not pass the checks
  // is logged.
  if (!m_SetTable.Bind(data, size)) {
    std::string path;
    GetPathName(path, false);
    Log("Linked object %s: the animation set \"%s\" is damaged; the object plays no set animations",
        path.c_str(), name);
    return false;
  }
  return true;
}

// Null covers a negative id, a slot without a list, no current database and an index outside it.
const Animation::Header* ZLNKOBJ::GetAnimationVariant(ZAnimSlotId id, std::uint32_t flags, float random) const {
  if (id < 0) return nullptr;
  const std::uint8_t* list = m_SetTable.GetVariantList(id);
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!list || !db) return nullptr;
  // PickVariant asserts a value in [0, 1]. fmax returns the other operand for a NaN, so that
  // becomes 0.
  random = std::fmin(1.0f, std::fmax(0.0f, random));
  const std::int32_t index = ZAnimSetTable::PickVariant(list, flags, random, kMaxVariantCandidates);
  // Bind checks the lists' structure but not the animation indices stored in them, so the index is
  // checked here.
  if (index < 0 || index >= db->GetHeaderCount()) return nullptr;
  return db->GetHeader(index);
}

const Animation::Header* ZLNKOBJ::GetAnimation(ZAnimSlotId id) {
  // Without g_pSys the value is 0, which makes PickVariant take the first candidate.
  const float random = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.0f;
  return GetAnimationVariant(id, m_iAnimVariationFlags, random);
}

ZAnimSlotId* ZLNKOBJ::LookupAnimationId(ZAnimSlotId* out, const char* name) const {
  *out = -1;
  if (name) m_NameTable.Find(out, name);
  return out;
}

// Looks through the whole list of the slot, regardless of variation flags and weights, so it also
// accepts an animation that GetAnimation would not pick under the current flags.
bool ZLNKOBJ::IsVariantOf(ZAnimSlotId id, const Animation::Header* header) const {
  const std::uint8_t* list = id >= 0 ? m_SetTable.GetVariantList(id) : nullptr;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!list || !db || !header) return false;
  const int index = db->GetHeaderIndex(header);
  // A bound list always ends (ZAnimSetTable::Bind checked it).
  for (const std::uint8_t* entry = list;; entry += 8) {
    // The index is compared before the end test, because the entry with word 0 is a variant too.
    if (std::int32_t(LoadLE32(entry + 4)) == index) return true;
    if (LoadLE32(entry) == 0) return false;
  }
}

// Returns 1 when the object's own table has the name, -1 when only the game data knows it, and 0
// when neither does or the name is null. Both 1 and -1 are true as a condition, so callers must
// compare the value.
int ZLNKOBJ::FindAnimationId(ZAnimSlotId* id, const char* name) const {
  *id = -1;
  if (!name) return 0;
  if (m_NameTable.Find(id, name)) return 1;
  return g_pGameData && g_pGameData->HasGlobalAnimationName(name) ? -1 : 0;
}

const Animation::Header* ZLNKOBJ::GetAnimationByName(const char* name) {
  ZAnimSlotId id = -1;
  // An unknown or null name leaves the id at -1, which GetAnimation turns into null.
  LookupAnimationId(&id, name);
  return GetAnimation(id);
}

}  // namespace vq
