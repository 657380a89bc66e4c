/*
 * Finds, at init stage 0, the character environments among a room environment's siblings and saves
 * words 4 and 8 of its own light block, so that SetEnvironmentState can later write the on or the
 * off pair back. The siblings are held as references, not pointers; GetCharEnvA and GetCharEnvB
 * resolve them at each call and fall back to the environment itself. The scene flags must be set
 * before stage 0, since they decide which environments search and which are found.
 */
#include "engine/geomsbase/lights/ZENVIRONMENT.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZGeomClassEntry& ZENVIRONMENT::StaticClassEntry() { return geomclass::ZENVIRONMENT; }

namespace {

constexpr int kEnvWord4 = 4;
constexpr int kEnvWord5 = 5;
constexpr int kEnvWord8 = 8;
constexpr int kPrimDataWord7 = 7;

// Scenes whose character environment takes the room environment's prim data word 7.
constexpr const char* kCharacterPrimScenes[] = {"*M05_MAIN.zip", "*M00_MAIN.zip", "*M01_MAIN.zip",
                                                "*M04_MAIN.zip"};

bool SceneTakesCharacterPrimWord() {
  ZSceneServices* services = FindSceneServices();
  const char* path = services ? services->GetOpenScenePath() : "";
  for (const char* pattern : kCharacterPrimScenes) {
    if (WildcardCompare(path, pattern) == 0) return true;
  }
  return false;
}

}  // namespace

ZENVIRONMENT::ZENVIRONMENT() { m_lLightFlags = kEnvironmentFlag1000 | kEnvironmentFlag2000; }

// Unlike ZLIGHT::UpdateBounds this does not ask the prim for a box, and the radius is exactly 0,
// without the margin of 1 added there.
void ZENVIRONMENT::UpdateBounds() {
  ZBaseGeom* record = m_pBaseGeom;
  record->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  record->SetSize(ZVec3{0.0f, 0.0f, 0.0f});
  record->SetRadius(0.0f);
}

void ZENVIRONMENT::OnInitStage0() {
  if (m_lLightFlags & (kEnvironmentCharacterA | kEnvironmentCharacterB)) return;
  if (ZGROUP* parent = m_pBaseGeom->GetParentGroup()) {
    // The walk does not stop at a match: of several siblings marked alike the last in the list is
    // kept, and one sibling with both marks fills both references.
    for (ZBaseGeom* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (!c->m_pGeom || c->m_pGeom == this || !c->m_pGeom->IsKindOf(&geomclass::ZENVIRONMENT)) continue;
      if (!c->GetName() || WildcardCompare(c->GetName(), "*_env_character*") != 0) continue;
      auto* env = static_cast<ZENVIRONMENT*>(c->m_pGeom);
      if (env->m_lLightFlags & kEnvironmentCharacterA) m_rCharEnvA = GetRefFromGeom(env);
      if (!(env->m_lLightFlags & kEnvironmentCharacterB)) continue;
      m_rCharEnvB = GetRefFromGeom(env);
      ZPrimControlBase* prims = FindPrimControl();
      std::uint32_t word = 0;
      // Only the B environment takes the word, and a 0 is not passed on, so the sibling then keeps
      // its own.
      if (prims && SceneTakesCharacterPrimWord() && m_pBaseGeom->m_RenderPrim && c->m_RenderPrim &&
          prims->GetPrimDataWord(m_pBaseGeom->m_RenderPrim, kPrimDataWord7, word) && word != 0)
        prims->SetPrimDataWord(c->m_RenderPrim, kPrimDataWord7, word);
    }
  }
  // A saved word of 0 counts as not yet taken and others stay: with on word 4 at 5 and off word 4
  // at 0, only the off one of the two is filled from the block.
  if (m_lOnWord4 && m_lOffWord4) return;
  std::uint32_t block[kLightBlockWordsEnvironment];
  if (!ReadBlock(block, kLightBlockWordsEnvironment)) return;
  if (!m_lOnWord4) m_lOnWord4 = block[kEnvWord4];
  if (!m_lOffWord4) m_lOffWord4 = block[kEnvWord4];
  if (!m_lOnWord8) m_lOnWord8 = block[kEnvWord8];
  if (!m_lOffWord8) m_lOffWord8 = block[kEnvWord8];
}

void ZENVIRONMENT::CopyFrom(ZGEOM* other) { ZLIGHT::CopyFrom(other); }

// The float is stored as its bit pattern, 1.0f as 0x3F800000. The changed mark is set whether or
// not the block could be written.
void ZENVIRONMENT::SetLightFloat5(float value) {
  SetBlockWord(kLightBlockWordsEnvironment, kEnvWord5, FloatToWord(value), true);
  m_lLightFlags |= kLightChanged;
}

void ZENVIRONMENT::SetLightWord4(std::uint32_t value) {
  SetBlockWord(kLightBlockWordsEnvironment, kEnvWord4, value, true);
  m_lLightFlags |= kLightChanged;
}

// Reading the whole block first keeps its other eight words. OnInitStage0 has to come before this,
// because until then the saved words are 0 and zeros would be written.
void ZENVIRONMENT::SetEnvironmentState(bool on) {
  std::uint32_t block[kLightBlockWordsEnvironment];
  if (ReadBlock(block, kLightBlockWordsEnvironment)) {
    block[kEnvWord4] = on ? m_lOnWord4 : m_lOffWord4;
    block[kEnvWord8] = on ? m_lOnWord8 : m_lOffWord8;
    WriteBlock(block, kLightBlockWordsEnvironment);
  }
  m_lLightFlags |= kLightChanged;
}

ZENVIRONMENT* ZENVIRONMENT::ResolveCharEnv(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  return geom && geom->IsKindOf(&geomclass::ZENVIRONMENT) ? static_cast<ZENVIRONMENT*>(geom) : this;
}

ZENVIRONMENT* ZENVIRONMENT::GetCharEnvA() { return ResolveCharEnv(m_rCharEnvA); }
ZENVIRONMENT* ZENVIRONMENT::GetCharEnvB() { return ResolveCharEnv(m_rCharEnvB); }

bool ZENVIRONMENT::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  static const struct {
    const char* name;
    std::uint32_t flag;
  } kFlags[] = {
      {"m_bEnvironmentFlag1000", kEnvironmentFlag1000},
      {"m_bEnvironmentFlag2000", kEnvironmentFlag2000},
      {"m_bCharacterEnvironmentA", kEnvironmentCharacterA},
      {"m_bCharacterEnvironmentB", kEnvironmentCharacterB},
  };
  std::int32_t on = 0;
  // A matching name ends the search even when its value is not an int; the answer is then false
  // and ZLIGHT is not asked. A nonzero value sets the flag, 0 clears it.
  for (const auto& f : kFlags) {
    if (!sceneprop::Is(stream, value.key, f.name)) continue;
    if (!sceneprop::AsInt(value, on)) return false;
    m_lLightFlags = on ? (m_lLightFlags | f.flag) : (m_lLightFlags & ~f.flag);
    return true;
  }
  return ZLIGHT::SetSceneProperty(stream, value);
}

static constexpr ZSceneValue kEnvironmentValueRows[] = {
    {"m_bEnvironmentFlag1000", ZSceneValueType::kBool},
    {"m_bEnvironmentFlag2000", ZSceneValueType::kBool},
    {"m_bCharacterEnvironmentA", ZSceneValueType::kBool},
    {"m_bCharacterEnvironmentB", ZSceneValueType::kBool},
};
const ZSceneValues ZENVIRONMENT::s_SceneValues{kEnvironmentValueRows, std::size(kEnvironmentValueRows),
                                               &ZLIGHT::s_SceneValues};

}  // namespace vq
