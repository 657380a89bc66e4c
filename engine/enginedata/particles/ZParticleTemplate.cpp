/*
 * Keeps the settings shared by the particles of one template and turns them into the forms used at
 * run time. The constructor enters the template in the game data's list, scene loading fills the
 * fields by name, and the first init stage derives radians, a colour table, the terminal velocity
 * and the child reference. The second stage registers the template with the scene's particle
 * controller, which gives the index others use for it. The raw values therefore have to be set
 * before the first stage runs. Bad input is logged and leaves earlier values in place, so loading
 * goes on.
 */
#include "engine/enginedata/particles/ZParticleTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ZGeomClassEntry& ZParticleTemplate::StaticClassEntry() { return geomclass::ZParticleTemplate; }

namespace {

// A colour file is a few short lines; anything longer is not one.
constexpr std::int64_t kMaxColourFileBytes = 64 * 1024;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Takes whatever AsInt accepts; every nonzero value counts as true. On failure `out` keeps its
// value.
bool ReadBool(const ZPackedItem& v, bool& out) {
  std::int32_t i = 0;
  if (!sceneprop::AsInt(v, i)) return false;
  out = i != 0;
  return true;
}

// The element count must match exactly, and `count` may be at most 32, the size of the local
// buffer. Values are gathered there first, so one bad element leaves `out` wholly unchanged.
bool ReadFloats(const std::vector<ZPackedItem>& elements, float* out, std::size_t count) {
  if (elements.size() != count) return false;
  float values[32];
  for (std::size_t i = 0; i < count; ++i)
    if (!sceneprop::AsFloat(elements[i], values[i])) return false;
  std::memcpy(out, values, count * sizeof(float));
  return true;
}

// A name from scene data that is to be read below the project folder: relative, no "..".
bool IsSafeRelativeName(const char* name) {
  // A leading slash or backslash would make the name absolute, and a colon could name a drive, so
  // both are refused along with null and empty names.
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    // Compares whole path parts, so "a/../b" is refused while "a..b" passes, its single part being
    // four characters long.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    // Steps over the separator, or stays on the terminator so that the outer loop ends.
    p = *end ? end + 1 : end;
  }
  return true;
}

}  // namespace

// Joining the list at construction lets FindParticleTemplate find a template by name before that
// template has run its own init, so the init order of parent and child does not matter.
ZParticleTemplate::ZParticleTemplate() {
  if (g_pGameData) g_pGameData->AddParticleTemplate(GetRefFromGeom(this));
}

// The table belongs to this object alone. BuildColourTable allocates it, and CopyFrom leaves the
// pointer out so that two templates never free the same block.
ZParticleTemplate::~ZParticleTemplate() {
  if (m_pColourTable) SysFree(m_pColourTable);
}

// Makes no clone for any arguments; callers have to expect null.
ZGEOM* ZParticleTemplate::CloneAt(ZGROUP*, const ZMat3*, const ZVec3*, const char*, std::uint32_t) {
  return nullptr;
}

// Copies the settings but not the colour table, terminal velocity or controller index, which the
// copy gets from its own init. The base part is copied even when `other` is not a template; the
// rest is then skipped, as it is for a copy onto itself.
void ZParticleTemplate::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  auto* t = dynamic_cast<ZParticleTemplate*>(other);
  if (!t || t == this) return;
  m_vAcceleration = t->m_vAcceleration;
  m_fDrag = t->m_fDrag;
  m_fLifetime = t->m_fLifetime;
  m_fLifetimeVariation = t->m_fLifetimeVariation;
  m_fSize = t->m_fSize;
  m_fSizeVariation = t->m_fSizeVariation;
  std::memcpy(m_fShapeValues, t->m_fShapeValues, sizeof(m_fShapeValues));
  m_bRandomStartAngle = t->m_bRandomStartAngle;
  m_bAngleAlongVelocity = t->m_bAngleAlongVelocity;
  m_BatchFlag = t->m_BatchFlag;
  m_fStartAngle = t->m_fStartAngle;
  m_BatchWord = t->m_BatchWord;
  m_vJitterOffset = t->m_vJitterOffset;
  m_fJitterAmount = t->m_fJitterAmount;
  m_fCollisionChance = t->m_fCollisionChance;
  m_fBounce = t->m_fBounce;
  m_BatchWord2 = t->m_BatchWord2;
  m_bParticleFlagA = t->m_bParticleFlagA;
  m_bParticleFlagB = t->m_bParticleFlagB;
  m_ChildTemplate = t->m_ChildTemplate;
  m_Material = t->m_Material;
  m_ColourFile = t->m_ColourFile;
  m_ChildName = t->m_ChildName;
  m_fChildChance = t->m_fChildChance;
  std::memcpy(m_ColourKeys, t->m_ColourKeys, sizeof(m_ColourKeys));
}

// Each name here has to match one tested in SetSceneProperty or SetSceneArray. The kVec3 and
// kFloats rows arrive through SetSceneArray, the others through SetSceneProperty, so a new
// property needs both a row and a branch.
static constexpr ZSceneValue kZParticleTemplateValueRows[] = {
    {"Drag", ZSceneValueType::kFloat},
    {"Lifetime", ZSceneValueType::kFloat},
    {"LifetimeVariation", ZSceneValueType::kFloat},
    {"Size", ZSceneValueType::kFloat},
    {"SizeVariation", ZSceneValueType::kFloat},
    {"RandomStartAngle", ZSceneValueType::kBool},
    {"AngleAlongVelocity", ZSceneValueType::kBool},
    {"StartAngle", ZSceneValueType::kFloat},
    {"JitterAmount", ZSceneValueType::kFloat},
    {"CollisionChance", ZSceneValueType::kFloat},
    {"Bounce", ZSceneValueType::kFloat},
    {"ParticleFlagA", ZSceneValueType::kBool},
    {"ParticleFlagB", ZSceneValueType::kBool},
    {"ChildChance", ZSceneValueType::kFloat},
    {"BatchFlag", ZSceneValueType::kInt},
    {"BatchWord", ZSceneValueType::kInt},
    {"BatchWord2", ZSceneValueType::kInt},
    {"Material", ZSceneValueType::kInt},
    {"ColourFile", ZSceneValueType::kString},
    {"ChildName", ZSceneValueType::kString},
    {"Acceleration", ZSceneValueType::kVec3},
    {"JitterOffset", ZSceneValueType::kVec3},
    {"ShapeValues", ZSceneValueType::kFloats},
    {"ColourKeys", ZSceneValueType::kFloats},
};
const ZSceneValues ZParticleTemplate::s_SceneValues{kZParticleTemplateValueRows, std::size(kZParticleTemplateValueRows)};

// Returns true only when the key is known and its value converts. A known key with an unsuitable
// value gives false, the same answer as an unknown key.
bool ZParticleTemplate::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  const std::int32_t k = v.key;
  if (sceneprop::Is(stream, k, "Drag")) return sceneprop::AsFloat(v, m_fDrag);
  if (sceneprop::Is(stream, k, "Lifetime")) return sceneprop::AsFloat(v, m_fLifetime);
  if (sceneprop::Is(stream, k, "LifetimeVariation")) return sceneprop::AsFloat(v, m_fLifetimeVariation);
  if (sceneprop::Is(stream, k, "Size")) return sceneprop::AsFloat(v, m_fSize);
  if (sceneprop::Is(stream, k, "SizeVariation")) return sceneprop::AsFloat(v, m_fSizeVariation);
  if (sceneprop::Is(stream, k, "RandomStartAngle")) return ReadBool(v, m_bRandomStartAngle);
  if (sceneprop::Is(stream, k, "AngleAlongVelocity")) return ReadBool(v, m_bAngleAlongVelocity);
  if (sceneprop::Is(stream, k, "StartAngle")) return sceneprop::AsFloat(v, m_fStartAngle);
  if (sceneprop::Is(stream, k, "JitterAmount")) return sceneprop::AsFloat(v, m_fJitterAmount);
  if (sceneprop::Is(stream, k, "CollisionChance")) return sceneprop::AsFloat(v, m_fCollisionChance);
  if (sceneprop::Is(stream, k, "Bounce")) return sceneprop::AsFloat(v, m_fBounce);
  if (sceneprop::Is(stream, k, "ParticleFlagA")) return ReadBool(v, m_bParticleFlagA);
  if (sceneprop::Is(stream, k, "ParticleFlagB")) return ReadBool(v, m_bParticleFlagB);
  if (sceneprop::Is(stream, k, "ChildChance")) return sceneprop::AsFloat(v, m_fChildChance);
  if (v.kind == ZPackedItem::kInt) {
    // The comma operator stores the value first and then returns true. Only the low eight bits are
    // kept, so 257 is stored as 1.
    if (sceneprop::Is(stream, k, "BatchFlag")) return m_BatchFlag = std::uint8_t(v.integer), true;
    if (sceneprop::Is(stream, k, "BatchWord")) return m_BatchWord = std::uint32_t(v.integer), true;
    if (sceneprop::Is(stream, k, "BatchWord2")) return m_BatchWord2 = std::uint32_t(v.integer), true;
    if (sceneprop::Is(stream, k, "Material")) return m_Material = std::uint32_t(v.integer), true;
  }
  if (v.kind == ZPackedItem::kString) {
    if (sceneprop::Is(stream, k, "ColourFile")) return m_ColourFile.Assign(v.text.c_str()), true;
    if (sceneprop::Is(stream, k, "ChildName")) return m_ChildName.Assign(v.text.c_str()), true;
  }
  return false;
}

// Vectors and "ShapeValues" need their exact element count, whereas "ColourKeys" accepts a shorter
// or longer list and uses what fits.
bool ZParticleTemplate::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "Acceleration")) return sceneprop::AsVec3(elements, m_vAcceleration);
  if (sceneprop::Is(stream, key, "JitterOffset")) return sceneprop::AsVec3(elements, m_vJitterOffset);
  if (sceneprop::Is(stream, key, "ShapeValues")) return ReadFloats(elements, m_fShapeValues, 5);
  if (sceneprop::Is(stream, key, "ColourKeys")) {
    // Whole keys only: a trailing partial key is not read.
    const std::size_t keys = std::min<std::size_t>(elements.size() / 4, kParticleColourKeys);
    // Ten values, for example, give two whole keys and two left over: keys 0 and 1 are set, the
    // rest is dropped and the log says so.
    if (elements.size() % 4 != 0 || elements.size() / 4 > kParticleColourKeys)
      Log("Particles: \"%s\" has %zu colour key values; %zu keys read", GetBaseGeom()->GetDisplayName(),
          elements.size(), keys);
    for (std::size_t i = 0; i < keys; ++i) {
      float key4[4];
      std::vector<ZPackedItem> four(elements.begin() + std::ptrdiff_t(i * 4),
                                    elements.begin() + std::ptrdiff_t(i * 4 + 4));
      // A key holding something other than a number keeps its former values, while the keys after
      // it are still read. The array counts as handled either way.
      if (ReadFloats(four, key4, 4)) std::memcpy(m_ColourKeys[i], key4, sizeof(key4));
    }
    return true;
  }
  return false;
}

// Gives for example "index=3 child=NAME". The index reads 0 until registration has succeeded.
void ZParticleTemplate::DescribeSelf(std::string& out) const {
  if (IsInert()) {
    out += "inert";
    return;
  }
  out += "index=" + std::to_string(m_ControllerIndex);
  if (const ZGEOM* child = GetGeomFromRef(m_ChildTemplate))
    out += std::string(" child=") + child->GetBaseGeom()->GetDisplayName();
}

// The order matters: the colour file replaces keys before the table is built from them, and drag
// is raised before it is divided by. The angles are converted in place, so this must run only once
// on a given set of values.
void ZParticleTemplate::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  // Element 0 is not an angle and stays as loaded.
  for (int i = 1; i < 5; ++i) m_fShapeValues[i] *= kDegToRad;
  m_fCollisionChance = Clamp01(m_fCollisionChance);
  m_fBounce = Clamp01(m_fBounce);

  if (m_ColourFile.Text() && *m_ColourFile.Text()) LoadColourFile();
  BuildColourTable();

  // The floor keeps the division finite: an acceleration of 9.8 with no drag gives a terminal
  // velocity of 980. It also keeps the exponent k t of the motion formula from going negative.
  if (m_fDrag < 0.01f) m_fDrag = 0.01f;
  ZVec3::ScaleTo(m_vTerminalVelocity, m_vAcceleration, 1.0f / m_fDrag);

  // A reference that already resolves, such as one taken over by CopyFrom, wins over the name. A
  // dead one is cleared first, so a failed lookup leaves 0 and no stale reference.
  if (!GetGeomFromRef(m_ChildTemplate)) {
    m_ChildTemplate = 0;
    if (m_ChildName.Text() && *m_ChildName.Text()) {
      m_ChildTemplate = FindParticleTemplate(m_ChildName.Text());
      if (!m_ChildTemplate)
        Log("Particles: template \"%s\" names the child \"%s\", which is not a template; no children",
            GetBaseGeom()->GetDisplayName(), m_ChildName.Text());
    }
  }
  if (IsInert())
    Log("Particles: template \"%s\" has no material; its particles are not emitted",
        GetBaseGeom()->GetDisplayName());
}

// Only the registration is wanted here, so the controller reference is dropped.
void ZParticleTemplate::OnInitStage1() {
  ZGEOMREF controller = 0;
  GetEmitter(controller);
}

// Returns the template's index and the controller's reference, or 0 for both. The controller is
// looked up on every call, but the template registers only once, as a nonzero index is kept and
// returned from then on. It does not consult IsInert, so callers have to check that themselves.
std::uint32_t ZParticleTemplate::GetEmitter(ZGEOMREF& controllerRef) {
  ZSceneServices* services = FindSceneServices();
  controllerRef = services ? services->GetParticleController() : 0;
  auto* controller = dynamic_cast<ZParticleController*>(GetGeomFromRef(controllerRef));
  if (!controller) {
    controllerRef = 0;
    if (m_ControllerIndex == 0)
      Log("Particles: template \"%s\" finds no particle controller in the scene", GetBaseGeom()->GetDisplayName());
    return 0;
  }
  if (m_ControllerIndex != 0) return m_ControllerIndex;
  m_ControllerIndex = controller->RegisterTemplate(GetRefFromGeom(this));
  // The index stays 0, so a later call tries to register again.
  if (m_ControllerIndex == 0) {
    Log("Particles: the controller's template table is full; template \"%s\" is not used",
        GetBaseGeom()->GetDisplayName());
    controllerRef = 0;
  }
  return m_ControllerIndex;
}

// Spreads the eight colour keys evenly over the table by linear interpolation. An existing buffer
// is reused, so the table can be rebuilt after the keys change.
void ZParticleTemplate::BuildColourTable() {
  if (!m_pColourTable) {
    m_pColourTable = static_cast<std::uint32_t*>(
        DebugNew(sizeof(std::uint32_t) * kParticleColourTableSize, __FILE__, __LINE__));
  }
  ZPrimControlBase* prims = g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr;
  for (int i = 0; i < kParticleColourTableSize; ++i) {
    // Entry 64 gives t = 3.53, which blends key 3 with about 53% of the way to key 4. Entry 127
    // gives exactly 7.
    const float t = float(i) * 7.0f / 127.0f;
    int e = int(t);
    if (e > 7) e = 7;
    // At the last key both ends are key 7, so no ninth key is read.
    const int f = e == 7 ? 7 : e + 1;
    float c[4];
    for (int ch = 0; ch < 4; ++ch)
      c[ch] = (m_ColourKeys[e][ch] + (t - float(e)) * (m_ColourKeys[f][ch] - m_ColourKeys[e][ch])) / 255.0f;
    // Key components run from 0 to 255 and are scaled to 0 to 1 above. Without a renderer to
    // choose the pixel format, the canonical packing still fills the table.
    m_pColourTable[i] = prims ? prims->PackColour(c[0], c[1], c[2], c[3])
                              : ZPrimControlBase::PackCanonicalColour(c[0], c[1], c[2], c[3]);
  }
}

// Every early return leaves m_ColourKeys as the scene data set it, and the table is then built
// from those keys.
void ZParticleTemplate::LoadColourFile() {
  const char* name = m_ColourFile.Text();
  const char* geomName = GetBaseGeom()->GetDisplayName();
  if (!IsSafeRelativeName(name)) {
    Log("Particles: template \"%s\": colour file \"%s\" is not a name below the project folder; not read",
        geomName, name);
    return;
  }
  if (!g_pSysFile) {
    Log("Particles: template \"%s\": no file system to read colour file \"%s\"", geomName, name);
    return;
  }
  // The name is appended as it stands; no separator is put between it and the project path.
  std::string path = g_pSys ? g_pSys->GetProjectPath() : "";
  path += name;
  const std::int64_t size = g_pSysFile->GetFileSize(path.c_str(), false);
  if (size < 0) {
    Log("Particles: template \"%s\": colour file \"%s\" cannot be read", geomName, path.c_str());
    return;
  }
  const std::uint32_t want = std::uint32_t(size > kMaxColourFileBytes ? kMaxColourFileBytes : size);
  if (size > kMaxColourFileBytes)
    Log("Particles: colour file \"%s\" is %lld bytes; its first %u are read", path.c_str(), (long long)size,
        want);
  std::vector<char> text(want);
  // An empty file is not read at all; the parser then gets zero bytes, changes no key and reports
  // nothing.
  const std::int64_t got = want ? g_pSysFile->ReadFile(path.c_str(), text.data(), want, 0, false) : 0;
  if (got < 0) {
    Log("Particles: template \"%s\": colour file \"%s\" cannot be read", geomName, path.c_str());
    return;
  }
  std::string message;
  ParseColourKeys(text.data(), std::size_t(got), m_ColourKeys, message);
  if (!message.empty()) Log("Particles: colour file \"%s\": %s", path.c_str(), message.c_str());
}

// Line n of the text sets key n, as four numbers separated by commas. Returns how many keys were
// set; keys without a valid line keep their values, and `message` collects the complaints, empty
// when there are none.
int ZParticleTemplate::ParseColourKeys(const char* text, std::size_t size, float keys[kParticleColourKeys][4],
                                       std::string& message) {
  message.clear();
  int set = 0;
  int line = 0;
  std::size_t at = 0;
  while (at < size) {
    std::size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    std::size_t stop = end;
    if (stop > at && text[stop - 1] == '\r') --stop;
    // Skips a lone carriage return at the very end of the text. An empty line elsewhere still
    // counts as a line, is reported and uses up its key.
    const bool blankTail = stop == at && end >= size;
    if (!blankTail) {
      if (line == kParticleColourKeys) {
        message += "more than 8 lines; the rest is ignored";
        return set;
      }
      // Each line is parsed from its own terminated copy, so a number can never run on past
      // the line or the buffer.
      char copy[128];
      const std::size_t n = std::min(stop - at, sizeof(copy) - 1);
      std::memcpy(copy, text + at, n);
      copy[n] = '\0';
      float v[4];
      char* p = copy;
      // A line of 128 characters or more would be cut by the copy, perhaps in the middle of a
      // number, so it is refused as a whole.
      bool ok = stop - at < sizeof(copy);
      for (int i = 0; ok && i < 4; ++i) {
        char* next = nullptr;
        v[i] = std::strtof(p, &next);
        // No progress means there was no number. The finite test turns away "inf", "nan" and
        // values too large for a float.
        if (next == p || !std::isfinite(v[i])) ok = false;
        p = next;
        while (ok && (*p == ' ' || *p == '\t')) ++p;
        // A comma is required after the first three numbers only, so text after the fourth is
        // ignored.
        if (ok && i < 3) {
          if (*p != ',')
            ok = false;
          else
            ++p;
        }
      }
      if (ok) {
        std::memcpy(keys[line], v, sizeof(v));
        ++set;
      } else {
        message += "line " + std::to_string(line + 1) + " is not four numbers; its key is kept. ";
      }
      // Advances after a bad line too, so the later lines still reach their own keys.
      ++line;
    }
    at = end + 1;
  }
  if (!message.empty() && message.back() == ' ') message.pop_back();
  return set;
}

// Returns the first template whose display name matches exactly, case included, or 0. With
// duplicate names the earlier one in the list or tree wins.
ZGEOMREF FindParticleTemplate(const char* name) {
  if (!name) return 0;
  auto matches = [name](ZGEOM* geom) {
    return geom && geom->IsKindOf<ZParticleTemplate>() &&
           std::strcmp(geom->GetBaseGeom()->GetDisplayName(), name) == 0;
  };
  // When game data exists its list is the final answer; a miss there does not fall back to the
  // tree.
  if (g_pGameData) {
    REFTAB& list = g_pGameData->GetParticleTemplates();
    const int n = list.GetCount();
    for (int i = 0; i < n; ++i) {
      const ZGEOMREF ref = ZGEOMREF(list.GetAt(i));
      if (matches(GetGeomFromRef(ref))) return ref;
    }
    return 0;
  }
  // Without game data (tools, headless runs) there is no list: the scene's tree, depth first.
  ZSceneServices* services = FindSceneServices();
  ZGEOM* root = services ? services->GetRootGeom() : nullptr;
  if (!root) return 0;
  ZBaseGeom* record = root->GetBaseGeom();
  // The walk starts below the root, so the root itself is never compared. It ends at the first
  // match or when no descendant is left.
  for (;;) {
    root->NextDescendant(record);
    if (!record) return 0;
    if (matches(record->GetGeom())) return record->GetRef();
  }
}

}  // namespace vq
