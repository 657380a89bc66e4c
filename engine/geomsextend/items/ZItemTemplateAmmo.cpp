/*
 * Describes one kind of ammunition and keeps a ring of projectile geoms made ahead of time, so
 * that a shot reuses a geom instead of cloning one. Scene values arrive through SetSceneProperty
 * and SetSceneArray; stage 0 looks up the item type by name, and stage 3 fills the ring with
 * clones of the projectile template. A loaded game fills the ring through Exchange instead, and
 * m_bHasRing keeps stage 3 from making a second one. NextProjectile walks the ring by
 * m_lRingIndex, so one of these two has to run before the first shot.
 */
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"

#include <cstdio>
#include <iterator>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

namespace itemammo {

using A = ZItemTemplateAmmo;
using itemprops::kSave;
using itemprops::kScene;
using itemprops::OffsetOf;
using itemprops::PlainField;

// m_lRingIndex is the one row marked kSave: it belongs with the ring that Exchange stores, so that
// a loaded game goes on at the slot where the saved one stopped.
const RTP::cProperty kProperties[] = {
    {"m_ClipSize", kScene, OffsetOf(&A::m_ClipSize), &PlainField<std::uint32_t>, &PlainField<std::uint32_t>},
    {"m_ProjectilesPerShot", kScene, OffsetOf(&A::m_ProjectilesPerShot), &PlainField<std::uint32_t>,
     &PlainField<std::uint32_t>},
    {"m_fNearDamage", kScene, OffsetOf(&A::m_fNearDamage), &PlainField<float>, &PlainField<float>},
    {"m_fFarDamage", kScene, OffsetOf(&A::m_fFarDamage), &PlainField<float>, &PlainField<float>},
    {"m_bGameFlag", kScene, OffsetOf(&A::m_bGameFlag), &PlainField<bool>, &PlainField<bool>},
    {"m_bGameFlag2", kScene, OffsetOf(&A::m_bGameFlag2), &PlainField<bool>, &PlainField<bool>},
    {"m_rProjectileTemplate", kScene, OffsetOf(&A::m_rProjectileTemplate), &PlainField<ZGEOMREF>,
     &PlainField<ZGEOMREF>},
    {"m_rCartridgeTemplate", kScene, OffsetOf(&A::m_rCartridgeTemplate), &PlainField<ZGEOMREF>,
     &PlainField<ZGEOMREF>},
    {"m_DamageType", kScene, OffsetOf(&A::m_DamageType), &RTP::EnumPropertyHandler, &RTP::EnumPropertyHandler,
     &DamageTypeNames()},
    {"m_lRingIndex", kSave, OffsetOf(&A::m_lRingIndex), &PlainField<std::int32_t>, &PlainField<std::int32_t>},
};

ZSerializerKey s_ProjectileListSize("ProjectileListSize");
// Every element is stored under this one literal key; the elements are read back by position.
ZSerializerKey s_ProjectileList("ProjectileList[i]");

}  // namespace itemammo

ZGeomClassEntry& ZItemTemplateAmmo::StaticClassEntry() { return geomclass::ZItemTemplateAmmo; }

// The kGeoms rows are taken by SetSceneArray and the others by SetSceneProperty. A name must be
// spelled alike here, in kProperties and in the Take call.
static constexpr ZSceneValue kZItemTemplateAmmoValueRows[] = {
    {"m_ClipSize", ZSceneValueType::kInt},           {"m_ProjectilesPerShot", ZSceneValueType::kInt},
    {"m_fNearDamage", ZSceneValueType::kFloat},      {"m_fFarDamage", ZSceneValueType::kFloat},
    {"m_bGameFlag", ZSceneValueType::kBool},         {"m_bGameFlag2", ZSceneValueType::kBool},
    {"m_rProjectileTemplate", ZSceneValueType::kGeoms}, {"m_rCartridgeTemplate", ZSceneValueType::kGeoms},
    {"m_DamageType", ZSceneValueType::kString},
};
const ZSceneValues ZItemTemplateAmmo::s_SceneValues{kZItemTemplateAmmoValueRows,
                                                    std::size(kZItemTemplateAmmoValueRows),
                                                    &ZItemTemplate::s_SceneValues};

// A shot launches at most this many projectiles: the ring holds ten by default.
constexpr std::uint32_t kMaxProjectilesPerShot = 64;

// The takers run in turn until one claims the value. The base class comes last, so the names of
// ZItemTemplate work here too.
bool ZItemTemplateAmmo::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  using namespace itemscene;
  return TakeUInt(stream, value, "m_ClipSize", m_ClipSize, 0x7FFFFFFF, owner) ||
         TakeUInt(stream, value, "m_ProjectilesPerShot", m_ProjectilesPerShot, kMaxProjectilesPerShot, owner) ||
         TakeFloat(stream, value, "m_fNearDamage", m_fNearDamage, 0.0f, owner) ||
         TakeFloat(stream, value, "m_fFarDamage", m_fFarDamage, 0.0f, owner) ||
         TakeBool(stream, value, "m_bGameFlag", m_bGameFlag) || TakeBool(stream, value, "m_bGameFlag2", m_bGameFlag2) ||
         TakeEnum(stream, value, "m_DamageType", DamageTypeNames(), m_DamageType, owner) ||
         ZItemTemplate::SetSceneProperty(stream, value);
}

bool ZItemTemplateAmmo::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  using namespace itemscene;
  return TakeRef(stream, key, elements, "m_rProjectileTemplate", m_rProjectileTemplate, owner) ||
         TakeRef(stream, key, elements, "m_rCartridgeTemplate", m_rCartridgeTemplate, owner);
}

ZItemTemplateAmmo::ZItemTemplateAmmo() = default;

// The projectile geoms are scene geoms: they stay until the level unloads.
ZItemTemplateAmmo::~ZItemTemplateAmmo() = default;

const RTP::cDescriptor* ZItemTemplateAmmo::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItemTemplate::GetPropertyDescriptor(), itemammo::kProperties,
                                           int(std::size(itemammo::kProperties))};
  return &descriptor;
}

std::int32_t ZItemTemplateAmmo::GetTemplateKind() const { return ZItemAmmo::kClassConstant; }

// The base version is not called: an enabled plain template deletes itself at that stage, and this
// one has to stay. Without game data the type is -1.
void ZItemTemplateAmmo::OnInitStage0() {
  m_lItemType = g_pGameData ? g_pGameData->GetItemTypeByName(m_pBaseGeom->GetDisplayName()) : -1;
}

void ZItemTemplateAmmo::OnInitStage3() {
  // Already set when Exchange has read a saved ring; building again would drop those references
  // and clone a second set of projectiles.
  if (m_bHasRing) return;
  // A size of 0 or less gives an empty ring, for which NextProjectile returns null.
  m_Ring.assign(std::size_t(m_lRingSize > 0 ? m_lRingSize : 0), 0);
  m_bHasRing = true;
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  for (ZGEOMREF& slot : m_Ring) {
    ZGEOM* projectile = GetProjectileTemplate();
    // With no template or no scene root the slots keep 0, yet the ring keeps its full length and
    // counts as made.
    if (!projectile || !root) break;
    ZGEOM* clone = projectile->CloneAt(root, nullptr, nullptr, nullptr, 0);
    slot = GetRefFromGeom(clone);
  }
}

ZGEOM* ZItemTemplateAmmo::NextProjectile() {
  VQ_ASSERT_MSG(m_bHasRing, "ammunition template without a projectile ring");
  if (m_Ring.empty()) return nullptr;
  // The index is restored apart from the ring, so it may not fit the ring that was loaded; it then
  // starts again at 0.
  if (m_lRingIndex < 0 || m_lRingIndex >= std::int32_t(m_Ring.size())) m_lRingIndex = 0;
  const ZGEOMREF ref = m_Ring[std::size_t(m_lRingIndex)];
  // The index moves on whether or not the slot still has a geom. With ten slots, index 9 hands out
  // the last one and wraps to 0, so the eleventh call returns the first geom again, even if it is
  // still in flight.
  if (++m_lRingIndex >= std::int32_t(m_Ring.size())) m_lRingIndex = 0;
  ZGEOM* geom = GetGeomFromRef(ref);
  if (geom && (geom->GetBaseGeom()->GetFlags() & kGeomDisabled)) geom->Enable();
  return geom;
}

void ZItemTemplateAmmo::Exchange(ISerializerStream* stream, bool writing) {
  ZItemTemplate::Exchange(stream, writing);
  // When reading, count starts at 0, so a stream without the size field yields an empty ring.
  std::int32_t count = writing ? std::int32_t(m_Ring.size()) : 0;
  if (writing) VQ_ASSERT_MSG(m_bHasRing, "saving an ammunition template without its projectile ring");
  if (stream->BeginField(itemammo::s_ProjectileListSize.Id(stream), kFieldInt)) stream->SerializeInt(count);
  stream->EndField(kFieldInt);
  if (!writing) {
    // Returning here leaves m_bHasRing as it was, so a failed read does not count as having a
    // ring.
    if (stream->HasError()) return;
    if (count < 0 || count > kMaxRingSize) {
      Log("Scene state: ammunition \"%s\" has a projectile ring of %d; the ring stays empty",
          m_pBaseGeom->GetDisplayName(), count);
      count = 0;
    }
    m_lRingSize = count;
    m_Ring.assign(std::size_t(count), 0);
    // Set for a refused or zero size as well, which is why stage 3 leaves such a ring empty.
    m_bHasRing = true;
  }
  // The elements have no index in their key, so writing and reading must go through the slots in
  // the same order. If the stream fails midway, the slots not yet read keep 0.
  for (std::int32_t i = 0; i < count && !stream->HasError(); ++i) {
    std::int32_t ref = std::int32_t(m_Ring[std::size_t(i)]);
    if (stream->BeginField(itemammo::s_ProjectileList.Id(stream), kFieldInt)) stream->SerializeInt(ref);
    stream->EndField(kFieldInt);
    if (!writing) m_Ring[std::size_t(i)] = ZGEOMREF(ref);
  }
}

void ZItemTemplateAmmo::CopyFrom(ZGEOM* other) {
  ZItemTemplate::CopyFrom(other);
  // The classes must match exactly, which makes the cast below valid; a geom of another class
  // gives only what the base copies.
  if (!other || other->GetClassInfo() != GetClassInfo()) return;
  auto* source = static_cast<ZItemTemplateAmmo*>(other);
  m_ClipSize = source->m_ClipSize;
  m_ProjectilesPerShot = source->m_ProjectilesPerShot;
  m_fNearDamage = source->m_fNearDamage;
  m_fFarDamage = source->m_fFarDamage;
  m_bGameFlag = source->m_bGameFlag;
  m_bGameFlag2 = source->m_bGameFlag2;
  // The template references are shared, but the ring and its index are not copied: those clones
  // serve the source, and the copy gets its own at stage 3.
  m_rProjectileTemplate = source->m_rProjectileTemplate;
  m_rCartridgeTemplate = source->m_rCartridgeTemplate;
  m_DamageType = source->m_DamageType;
}

void ZItemTemplateAmmo::DescribeSelf(std::string& out) const {
  ZItemTemplate::DescribeSelf(out);
  char text[128];
  std::snprintf(text, sizeof text, " clip=%u perShot=%u damage=%g..%g ring=%d", m_ClipSize, m_ProjectilesPerShot,
                double(m_fNearDamage), double(m_fFarDamage), int(m_Ring.size()));
  out += text;
}

}  // namespace vq
