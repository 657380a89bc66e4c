// The lighting of one geom entry for the shaders: the environment light and the scene lights
// that reach it, reduced to three directional lights and an ambient term.
#include <algorithm>
#include <cmath>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

constexpr std::uint32_t kRecordNoLights = 0x200000u;
constexpr std::uint32_t kLightRecordSkipped = 0x400u | 0x2000u;
constexpr std::uint32_t kRecordRenderable = 0x10000u;
constexpr float kFaintest = 0.0001220703125f;  // 1/8192: a light this weak is left out
constexpr std::uint16_t kLightFlagFullStrength = 1u << 3;  // not scaled by the ambient byte
constexpr std::uint16_t kLightFlagNoDirection = 1u << 1;   // never one of the directional lights

float Dot(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ZVec3 Plus(const ZVec3& a, const ZVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ZVec3 Scale(const ZVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Sum(const ZVec3& a) { return a.x + a.y + a.z; }

// The unit vector along v; "up" for a vector without a direction, so that no NaN reaches the
// shaders when a light sits at the object's centre or two lights cancel out.
ZVec3 Normalised(const ZVec3& v) {
  const float length = std::sqrt(Dot(v, v));
  if (!(length > 1e-12f) || !std::isfinite(length)) return {0.0f, 1.0f, 0.0f};
  return Scale(v, 1.0f / length);
}

// A light prim's colour channels (red, green, blue bytes of its ARGB word).
ZVec3 ColourBytes(std::uint32_t argb) {
  return {float((argb >> 16) & 0xFFu), float((argb >> 8) & 0xFFu), float(argb & 0xFFu)};
}

// Where a light stands: its entry's transform, or, for a light no camera collected this frame
// (a character's lights are gathered outside the cameras' passes), its record's world one.
ZMatPos LightTransform(const ZBaseGeom* record, const ZRenderEntry* entry) {
  if (entry) return entry->GetTransform();
  ZMatPos world;
  record->GetWorldTransform(world.rot, world.pos);
  return world;
}

// The light prim of a light record, or null.
const std::uint8_t* LightPrimOf(const ZBaseGeom* record) {
  const std::uint8_t* prim = record->m_RenderPrim ? ResolvePrimRef(PrimRef(record->m_RenderPrim)) : nullptr;
  return prim && LoadLE16(prim + primdata::kType) == primdata::kTypeLight ? prim : nullptr;
}

}  // namespace

void ZEntryLightSet::Add(const ZVec3& direction, const ZVec3& colour) {
  m_Lights[m_nCount++] = {direction, colour, Sum(colour)};
  if (m_nCount < 4) return;
  int weakest = 0;
  for (int i = 1; i < 4; ++i)
    if (m_Lights[i].intensity < m_Lights[weakest].intensity) weakest = i;
  int target = 0;
  float best = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (i == weakest) continue;
    const float d = Dot(m_Lights[i].direction, m_Lights[weakest].direction);
    if (d > best) {
      best = d;
      target = i;
    }
  }
  Light& m = m_Lights[target];
  const Light& w = m_Lights[weakest];
  m.colour = Plus(m.colour, w.colour);
  m.direction = Normalised(Plus(Scale(m.direction, m.intensity), Scale(w.direction, w.intensity)));
  m.intensity += w.intensity;
  // Light 0 merged with itself when nothing pointed its way: the weakest is then dropped.
  if (weakest != 3) m_Lights[weakest] = m_Lights[3];
  m_nCount = 3;
}

void ZEntryLightSet::Write(ZEntryLightRecord& out, const ZVec3& ambient, const ZVec3& accumulated,
                           std::uint32_t quality) const {
  ZVec3 colours[3] = {};
  ZVec3 directions[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (i < m_nCount) {
      directions[i] = m_Lights[i].direction;
      colours[i] = m_Lights[i].colour;
    } else {
      directions[i] = {0.0f, 1.0f, 0.0f};
    }
  }
  ZVec3 ambientOut = ambient;
  if (quality <= 1) {
    // One light: the three directions blended by their strengths; what points away from the
    // blend goes partly into the ambient term.
    const float s0 = Sum(colours[0]), s1 = Sum(colours[1]), s2 = Sum(colours[2]);
    const float t = s0 + s1 > 0.0f ? s1 / (s0 + s1) : 0.0f;
    ZVec3 d = Plus(directions[0], Scale(Plus(directions[1], Scale(directions[0], -1.0f)), t));
    const float s = s0 + (s1 - s0) * t;
    const float t2 = s + s2 > 0.0f ? s2 / (s + s2) : 0.0f;
    d = Plus(d, Scale(Plus(directions[2], Scale(d, -1.0f)), t2));
    for (ZVec3& colour : colours) {
      const float e = Dot(d, directions[&colour - colours]);
      if (e < 0.0f) {
        ambientOut = Plus(ambientOut, Scale(colour, 0.1f));
        colour = {0.0f, 0.0f, 0.0f};
      } else {
        const float f = std::min(e, 0.1f);
        ambientOut = Plus(ambientOut, Scale(colour, f));
        colour = Plus(colour, Scale(colour, -f));
      }
    }
    colours[0] = Plus(colours[0], Plus(colours[1], colours[2]));
    colours[1] = colours[2] = {0.0f, 0.0f, 0.0f};
    directions[0] = d;
  }
  for (int i = 0; i < 3; ++i) {
    float* slot = out.lights[i];
    slot[0] = directions[i].x;
    slot[1] = directions[i].y;
    slot[2] = directions[i].z;
    if (i >= m_nCount) slot[3] = 0.0f;
    slot[4] = colours[i].x;
    slot[5] = colours[i].y;
    slot[6] = colours[i].z;
    slot[7] = Sum(colours[i]) * 0.3333f;
  }
  out.ambient[0] = ambientOut.x;
  out.ambient[1] = ambientOut.y;
  out.ambient[2] = ambientOut.z;
  out.ambientIntensity = std::min(1.0f, Sum(accumulated) * 0.6666667f);
}

void ZRenderDrawD3D::GatherEntryLights(ZRenderEntry* entry, void* argument) {
  ZBaseGeom* record = entry ? entry->GetBaseGeom() : nullptr;
  // A character's skinned entry names its record through its linked object.
  if (const auto* bones = dynamic_cast<const ZRenderEntryBones*>(entry); bones && !record && bones->GetObject())
    record = bones->GetObject()->GetBaseGeom();
  if (!record || !argument || (record->m_Flags & kRecordNoLights) != 0) return;
  auto& out = *static_cast<ZEntryLightRecord*>(argument);
  const bool foreground = (entry->GetViewLayerOverride() & 16u) != 0;
  const std::uint8_t ambientByte = entry->GetAmbient();
  const float s = ambientByte == 255 ? 2.0f : float(ambientByte) * 0.003937008f;
  const float ambientScale = std::min(1.0f, s * 0.85f + 0.15f);
  const ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  const std::uint32_t quality = shared ? shared->m_lShaderQuality : 0;
  const std::uint32_t objectKey = record->GetRef();

  ZEntryLightSet set;
  ZVec3 ambient{0.0f, 0.0f, 0.0f};
  ZVec3 accumulated{0.0f, 0.0f, 0.0f};
  // A light is one of the directional lights unless, at shader quality 2 and up, it casts no
  // directional light or it already lights this object through a shadow map this frame.
  auto directional = [&](const ZBaseGeom* light, const std::uint8_t* prim) {
    if (quality < 2) return true;
    if (LoadLE16(prim + primdata::light::kLightFlags) & kLightFlagNoDirection) return false;
    return !((light->m_Flags & kRecordRenderable) != 0 && HasLightReceiverPair(light->GetRef(), objectKey) &&
             !foreground);
  };
  auto strengthScale = [&](const std::uint8_t* prim) {
    return (LoadLE16(prim + primdata::light::kLightFlags) & kLightFlagFullStrength) ? 1.0f : ambientScale;
  };

  // The environment.
  if (ZBaseGeom* environment = entry->GetEnvironment()) {
    const std::uint8_t* prim = LightPrimOf(environment);
    ZRenderEntry* light = environment->m_RenderEntry ? GetEntryTable().GetEntryByIndex(environment->m_RenderEntry)
                                                     : nullptr;
    if (prim) {
      const float intensity = LoadLEFloat(prim + primdata::light::kIntensity);
      const ZVec3 direction = Scale(LightTransform(environment, light).rot.row0, -1.0f);
      const ZVec3 colour =
          Scale(ColourBytes(LoadLE32(prim + primdata::light::kColour)), intensity * strengthScale(prim) * 0.5f / 255.0f);
      // The environment's ambient colour is its light parameter word (0x00RRGGBB).
      const ZVec3 ambientColour =
          Scale(ColourBytes(LoadLE32(prim + primdata::light::kParameter)), intensity * 0.5f / 255.0f);
      ambient = Plus(ambient, ambientColour);
      accumulated = Plus(accumulated, Plus(colour, ambientColour));
      if (directional(environment, prim)) set.Add(direction, colour);
    }
  }

  // The scene lights that reach the record.
  ZLightListLink* links = FindLightListLink();
  const std::uint32_t listId = record->m_LightWord & 0x00FFFFFFu;
  int count = 0;
  ZBaseGeom** lights = links && listId ? links->GetMembers(count, listId) : nullptr;
  ZBaseGeom* listed[512];
  count = std::clamp(count, 0, 512);
  std::copy(lights, lights + count, listed);
  ZVec3 centre;
  ZMat3::RotateVec(centre, record->GetCenter(), entry->GetTransform().rot);
  centre = Plus(centre, entry->GetTransform().pos);
  for (int i = 0; i < count; ++i) {
    ZBaseGeom* lightRecord = listed[i];
    if (!lightRecord || (lightRecord->m_Flags & kLightRecordSkipped) != 0) continue;
    const std::uint8_t* prim = LightPrimOf(lightRecord);
    ZRenderEntry* light = lightRecord->m_RenderEntry ? GetEntryTable().GetEntryByIndex(lightRecord->m_RenderEntry)
                                                     : nullptr;
    if (!prim) continue;
    // A clone of a light that is listed itself adds nothing of its own.
    if (const auto* geom = dynamic_cast<const ZLIGHT*>(lightRecord->GetGeom()); geom && geom->GetGateLight()) {
      bool listedGate = false;
      for (int j = 0; j < count && !listedGate; ++j) listedGate = listed[j] && listed[j]->GetRef() == geom->GetGateLight();
      if (listedGate) continue;
    }
    const ZMatPos placed = LightTransform(lightRecord, light);
    const ZVec3 toLight = Plus(placed.pos, Scale(centre, -1.0f));
    const float d = std::sqrt(Dot(toLight, toLight));
    const ZVec3 direction = Normalised(toLight);
    const float intensity = LoadLEFloat(prim + primdata::light::kIntensity);
    const float nearRange = LoadLEFloat(prim + primdata::light::kNear);
    const float range = LoadLEFloat(prim + primdata::light::kRange);
    const float falloff = LoadLEFloat(prim + primdata::light::kRecip);
    float c = 0.0f;
    switch (prim[primdata::light::kKind]) {
      case primdata::light::kKindPoint: {
        if (!(d < range)) continue;
        const float a = d <= nearRange ? 1.0f : (range - d) * falloff;
        c = strengthScale(prim) * intensity * a;
        break;
      }
      case primdata::light::kKindCone:
      case primdata::light::kKindProjector: {
        const float a = std::clamp(range * falloff - falloff * d, 0.0f, 1.0f);
        const ZVec3 forward = Scale(placed.rot.row0, -1.0f);
        const float c1 = LoadLEFloat(prim + primdata::light::kCosOuter);
        const float c2 = LoadLEFloat(prim + primdata::light::kCosInner);
        const float along = Dot(forward, direction);
        const float cone = c2 != c1 ? std::clamp((along - c1) / (c2 - c1), 0.0f, 1.0f) : (along >= c1 ? 1.0f : 0.0f);
        c = strengthScale(prim) * intensity * cone * a;
        break;
      }
      default:
        continue;
    }
    if (!(c > kFaintest)) continue;
    const ZVec3 colour = Scale(ColourBytes(LoadLE32(prim + primdata::light::kColour)), 0.001960784f * c);
    accumulated = Plus(accumulated, colour);
    if (directional(lightRecord, prim)) set.Add(direction, colour);
  }

  set.Write(out, ambient, accumulated, quality);
  if (auto* receiver = dynamic_cast<ZCTRLIKLNKOBJ*>(record->GetGeom())) receiver->SetLightReceived(out.ambientIntensity);
}

}  // namespace vq
