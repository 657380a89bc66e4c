// Light gathering through the scene's light lists and the lights' prim blocks.
#include "engine/drawing/lighting/ZGatherLights.h"

#include "common/basic/ZAssert.h"
#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

namespace gather_lights {

// Word indexes of a light block (byte offsets of ZPrimData.h over 4).
constexpr int kWordKindFlags = int(primdata::light::kKind / 4);
constexpr int kWordColour = int(primdata::light::kColour / 4);
constexpr int kWordIntensity = int(primdata::light::kIntensity / 4);
constexpr int kWordNear = int(primdata::light::kNear / 4);
constexpr int kWordRange = int(primdata::light::kRange / 4);
constexpr int kWordOuter = int(primdata::light::kOuter / 4);
constexpr int kWordInner = int(primdata::light::kInner / 4);
constexpr int kWordCosOuter = int(primdata::light::kCosOuter / 4);
constexpr int kWordCosInner = int(primdata::light::kCosInner / 4);
constexpr int kWordConeRecip = int(primdata::light::kConeRecip / 4);
constexpr int kMaxBlockWords = int(primdata::light::kProjectorSize / 4);

// The light's block, whatever its kind: the block sizes are tried from the largest down, and
// the prim control refuses every size but its kind's. False when the prim does not resolve.
bool ReadLightBlock(ZPrimControlBase& prims, std::uint32_t prim, std::uint32_t (&words)[kMaxBlockWords]) {
  using namespace primdata::light;
  for (std::uint32_t size : {kProjectorSize, kConeSize, kPointSize, kUnboundedSize}) {
    for (std::uint32_t& w : words) w = 0;
    if (prims.GetLightBlock(prim, words, int(size / 4))) return true;
  }
  return false;
}

// The light's world values from its record and block. The scene's light blocks carry one
// colour: a hemisphere or directional light is then even (both colours the same), without
// extra colour, shining along its forward axis; a rectangle projector's half angles are its
// outer and inner cone angles, with a square aspect.
void SourceFromBlock(ZLightSource& s, ZBaseGeom& record, const std::uint32_t* words) {
  record.GetWorldTransform(s.rotation, s.position);
  s.type = std::int32_t(words[kWordKindFlags] & 0xFFu);
  s.flags = words[kWordKindFlags] >> 16;
  s.colour = words[kWordColour] & 0x00FFFFFFu;
  s.secondColour = s.colour;
  s.intensity = WordToFloat(words[kWordIntensity]);
  s.innerRange = WordToFloat(words[kWordNear]);
  s.outerRange = WordToFloat(words[kWordRange]);
  s.outerAngle = WordToFloat(words[kWordOuter]);
  s.cosOuter = WordToFloat(words[kWordCosOuter]);
  s.cosInner = WordToFloat(words[kWordCosInner]);
  s.coneFactor = WordToFloat(words[kWordConeRecip]);
  s.horizontalAngle = s.outerAngle;
  s.innerAngle = WordToFloat(words[kWordInner]);
  s.aspect = 1.0f;
  s.direction = s.rotation.row0;
  s.dataWord = record.m_RenderPrim;
  s.geomWord = record.GetRef();
}

}  // namespace gather_lights

int GatherGeomLights(ZLightRecord* records, ZBaseGeom* geom, ZLIGHT* extra) {
  using namespace gather_lights;
  constexpr int kMax = ZLightingBatch::kMaxLights;
  ZBaseGeom* listed[kMax];
  int count = 0;
  if (extra && extra->GetBaseGeom()) listed[count++] = extra->GetBaseGeom();

  const std::uint32_t mask = geom->m_LightWord & 0x00FFFFFFu;
  ZLightListLink* link = mask ? FindLightListLink() : nullptr;
  if (link) {
    int memberCount = 0;
    ZBaseGeom** members = link->GetMembers(memberCount, mask);
    for (int i = 0; i < memberCount && count < kMax; ++i) {
      ZBaseGeom* light = members[i];
      if (!light || (light->GetFlags() & (kGeomDisabled | kGeomSwitchedOff))) continue;
      VQ_ASSERT_MSG((light->GetFlags() & kGeomLeftOut) == 0, "a light left out of the scene is still listed");
      // A list is scene data: a member that is not a light lights nothing.
      if (!light->IsKindOf(&ZLIGHT::StaticClassEntry())) continue;
      bool parentListed = false;
      for (int j = 0; j < memberCount && !parentListed; ++j)
        parentListed = light->GetParent() != nullptr && members[j] == light->GetParent();
      if (!parentListed) listed[count++] = light;
    }
  }

  ZPrimControlBase* prims = FindPrimControl();
  if (!prims) return 0;
  ZMat3 rotation;
  ZVec3 position;
  geom->GetWorldTransform(rotation, position);
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    std::uint32_t words[kMaxBlockWords];
    if (!listed[i]->m_RenderPrim || !ReadLightBlock(*prims, listed[i]->m_RenderPrim, words)) continue;
    ZLightSource source;
    SourceFromBlock(source, *listed[i], words);
    if (FillLightRecord(records[filled], source, rotation, position)) ++filled;
  }
  return filled;
}

}  // namespace vq
