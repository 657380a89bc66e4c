// The crowd's draw side: the shared animation cache, the animation sets of the templates'
// clip blocks, the palettes the person states ask for, the clip speeds, and the instanced draw
// of the people the camera sees, nearest first, in three levels of detail, with accessories.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"
#include "velmor3/background/crowds/drawing/ZHFlowDrawData.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"

namespace vq {

namespace {

using Draw = ZHFlowDrawData;

std::uint32_t RenderFrameNumber() { return g_pSys ? g_pSys->m_lRenderFrameCount : 0u; }

// The system's frame time divided by 32 by an unsigned shift, so a time of 100 gives tick 3.
// Without a system object the tick is 0.
std::int32_t AnimationTick() { return g_pSys ? std::int32_t(std::uint32_t(g_pSys->FrameTime()) >> 5) : 0; }

// Null when i is at or past the template count, when the reference leads to no geom, or when the
// geom is of another kind. Only the upper bound is checked, so i must not be negative.
ZHFlowLnkObj* TemplateAt(const ZHFlow& flow, int i) {
  ZGEOM* geom = i < flow.m_nTemplates ? GetGeomFromRef(flow.m_arTemplates[i]) : nullptr;
  return geom && geom->IsKindOf<ZHFlowLnkObj>() ? static_cast<ZHFlowLnkObj*>(geom) : nullptr;
}

}  // namespace

// --- Life

void ZHFlow::OnInstanceCreated(std::int32_t count) {
  if (count == 0) ZHFlowAnimCache::Create();
}

// The pointers in m_apAnimSets are borrowed from the sets the draw data owns, so they are cleared
// before the delete and none is left dangling. Calling this with no draw data does nothing.
void ZHFlow::FreeDrawData() {
  for (ZAnimBufferControler*& set : m_apAnimSets) set = nullptr;
  delete m_pDrawData;
  m_pDrawData = nullptr;
}

// Rebuilds the draw data from nothing. The first pass over the templates settles sets, bind poses
// and body boxes, the second gives accessories their batch keys, and the buffers of the visibility
// pass and the candidate lists come last.
void ZHFlow::LoadAnimationSets() {
  FreeDrawData();
  m_pDrawData = new Draw();
  Draw& draw = *m_pDrawData;
  m_nMemory += std::uint32_t(sizeof(Draw));
  // A scene loader that does not announce instances still gets the program's cache.
  ZHFlowAnimCache& cache = ZHFlowAnimCache::Create();
  const std::uint8_t* setOfBlock[2] = {};  // the clip data each set was made from
  draw.templateCount = std::min(m_nTemplates, kMaxUsedTemplates);
  for (int t = 0; t < draw.templateCount; ++t) {
    Draw::Template& info = draw.templates[t];
    ZHFlowLnkObj* tmpl = TemplateAt(*this, t);
    if (!tmpl) continue;
    info.male = tmpl->IsMale();
    for (int l = 0; l < Draw::kLevels; ++l) info.meshes[l] = tmpl->GetLodMesh(l);
    info.accessories = tmpl->GetTemplateInfo().GetAccessoryCount();
    // Entry 0 stays the identity and bone b lives at entry b + 1, the same shift the palettes use.
    // UpdateBlendedPalettes relies on both.
    for (ZMatPos& m : info.bind) {
      ZMat3::SetIdentity(m.rot);
      m.pos = ZVec3{0.0f, 0.0f, 0.0f};
    }
    tmpl->GetBindPose(&info.bind[1], kInstancePaletteMatrices - 1);
    // Templates sharing a clip block share its set; a third block has none and draws with the
    // first set.
    const ZHFlowClipBlock& block = tmpl->GetClipBlock();
    info.set = 0;
    if (!block.IsOpen()) continue;
    int set = -1;
    // Blocks count as the same when their data pointers match. Templates with blocks A, B, A, C
    // get sets 0, 1, 0 and, with both sets taken, 0 again plus the log line.
    for (int s = 0; s < draw.setCount; ++s)
      if (setOfBlock[s] == block.GetData()) set = s;
    if (set < 0 && draw.setCount < kAnimSets) {
      set = draw.setCount++;
      setOfBlock[set] = block.GetData();
      draw.blocks[set] = block;
      draw.sets[set] = std::make_unique<ZAnimBufferControler>(draw.blocks[set], cache);
      // The set takes the bind pose of the first template that brings the block; later templates
      // sharing it do not change it.
      draw.sets[set]->SetBindPose(&info.bind[1], kInstancePaletteMatrices - 1);
      m_apAnimSets[set] = draw.sets[set].get();
    } else if (set < 0) {
      Log("Crowd \"%s\": template %d brings a third clip block; it animates with the first\n",
          GetBaseGeom()->GetDisplayName(), t);
      set = 0;
    }
    info.set = set;
    // The boxes of the template's body for the line tests: its bones' boxes in the bind pose.
    m_TemplateBoxes[t].clear();
    if (const ZSkeletonPrim* skeleton = tmpl->GetSkeleton()) {
      // Bones beyond the palette size get no box, because info.bind holds no pose for them.
      for (int b = 0; b < int(skeleton->definitions.size()) && b < kInstancePaletteMatrices - 1; ++b) {
        const ZBoneDefinition& def = skeleton->definitions[std::size_t(b)];
        ZMatPos offset;
        ZMat3::SetIdentity(offset.rot);
        offset.pos = def.boxOffset;
        ZHFlowBoneBox box;
        // The offset is applied in the bone's own frame first, then the bone's bind pose carries
        // the box into the template's space.
        ZMatPos::Compose(box.transform, info.bind[b + 1], offset);
        box.halfSize = def.boxSize;
        m_TemplateBoxes[t].push_back(box);
      }
    }
  }
  // The accessory batch keys: one per (mesh, bone) of every template's accessories and levels.
  for (int t = 0; t < draw.templateCount; ++t) {
    ZHFlowLnkObj* tmpl = TemplateAt(*this, t);
    if (!tmpl) continue;
    const ZHFlowTemplateData& data = tmpl->GetTemplateInfo();
    for (int a = 0; a < data.GetAccessoryCount(); ++a) {
      for (int l = 0; l < Draw::kLevels; ++l) {
        const ZHFlowAccessoryEntry& entry = data.GetAccessory(a);
        const int bone = tmpl->GetChannelBone(entry.channels[l]);
        int key = -1;
        for (int k = 0; k < draw.batchKeyCount; ++k)
          if (draw.batchKeys[k].mesh == entry.meshes[l] && draw.batchKeys[k].bone == bone) key = k;
        // A pair met again at another level keeps the level of its first use. Once the key table
        // is full, a new pair gets no key and its keyOf entry is left as it was.
        if (key < 0 && draw.batchKeyCount < Draw::kMaxBatchKeys) {
          key = draw.batchKeyCount++;
          draw.batchKeys[key] = Draw::BatchKey{entry.meshes[l], bone, l};
        }
        // The levels of one accessory lie side by side, then the accessories of one template. The
        // key is stored in a byte, so kMaxBatchKeys must not grow past 256.
        if (key >= 0) draw.keyOf[(t * Draw::kAccessoriesPerTemplate + a) * Draw::kLevels + l] = std::uint8_t(key);
      }
    }
  }
  // The visibility pass's buffers, once.
  if (m_pGrid) {
    const std::size_t bits = std::size_t(std::max(m_pGrid->VisibilityWidth(), 0)) *
                             std::size_t(std::max(m_pGrid->VisibilityHeight(), 0));
    // One bit per map cell, rounded up to whole bytes: 10 cells take 2 bytes.
    draw.visible.assign((bits + 7) / 8, 0);
    draw.scratch.assign((bits + 7) / 8, 0);
    m_nMemory += std::uint32_t(draw.visible.size() * 2);
  }
  // candidates starts empty with room for the maximum, while sorted has its full length at once.
  draw.candidates.reserve(Draw::kMaxCandidates);
  draw.sorted.resize(Draw::kMaxCandidates);
  m_nMemory += std::uint32_t(sizeof(Draw::Candidate) * Draw::kMaxCandidates * 2);
  for (int s = 0; s < draw.setCount; ++s) m_nMemory += draw.sets[s]->GetMemoryUsed();
}

void ZHFlow::FillSpeedTable() {
  const float k = CellsPerUnit();
  for (int s = 0; s < kAnimSets; ++s) {
    const ZAnimBufferControler* set = m_apAnimSets[s];
    if (!set) continue;
    for (int g = 0; g < 7; ++g)
      for (int v = 0; v < ZAnimBufferControler::kVariants; ++v)
        for (int m = 0; m < ZAnimBufferControler::kModes; ++m) {
          const float speed = set->GetClipSpeed(g, v, m);
          if (speed < 0.0f) continue;
          // The key packs the variant in bits 0-2, the mode from bit 3, the group from bit 5 and
          // the set from bit 8: variant 3, mode 1, group 2, set 1 give 3 + 8 + 64 + 256 = 331. The
          // speed is scaled by 1/30 and by the cells per unit, so 60 with k = 0.5 is stored as 1.
          // Negative clip speeds leave their entry untouched.
          SetSpeed(v | m << 3 | g << 5 | s << 8, speed * (1.0f / 30.0f) * k);
        }
  }
}

void ZHFlow::AdvanceAnimationSets() {
  const float seconds = FrameSeconds();
  const std::int32_t tick = AnimationTick();
  for (ZAnimBufferControler* set : m_apAnimSets)
    if (set) set->Advance(seconds, tick);
}

// --- Palettes

static ZAnimBufferControler* PersonSet(ZAnimBufferControler* const* sets, const ZHFlowInstance& person) {
  // A person whose set slot is empty falls back to the first set, which may itself be null, so
  // callers check the result. The person's set number must be below kAnimSets.
  ZAnimBufferControler* set = sets[person.SetNumber()];
  return set ? set : sets[0];
}

const ZHFlowPalette* ZHFlow::GetPersonPalette(ZHFlowInstance& person, int group, int mode) {
  ZAnimBufferControler* set = PersonSet(m_apAnimSets, person);
  // The low three bits of the person's index give the living a fixed variant that varies through
  // the crowd: person 13 gets variant 5.
  if (!set) return nullptr;
  // The dead keep the variant their death pose chose.
  const int variant = group == kGroupDie ? person.m_LastVariant & 7 : int(PersonIndex(person) & 7);
  return set->GetPalette(group, variant, mode,
                         ZHFlowAnimRef{person.m_BlendTick, person.m_LastGroup, person.m_LastVariant, person.m_LastMode});
}

const ZHFlowPalette* ZHFlow::GetHeldPersonPalette(ZHFlowInstance& person, int group, int mode) {
  ZAnimBufferControler* set = PersonSet(m_apAnimSets, person);
  if (!set) return nullptr;
  // Until the play the person's reference names has ended, the live clip shows.
  if (const ZHFlowPalette* held = set->GetHeldPalette(group, person.m_LastVariant & 7, mode, person.m_BlendTick))
    return held;
  return GetPersonPalette(person, group, mode);
}

// Picks the death variant that ends first and stores it with its play count, for GetPersonPalette
// and GetHeldPersonPalette to read back. With no set or no such variant, both become 0.
void ZHFlow::ChooseDeathPose(ZHFlowInstance& person) {
  ZAnimBufferControler* set = PersonSet(m_apAnimSets, person);
  std::int32_t playCount = 0;
  const int variant = set ? set->FindVariantEndingFirst(kGroupDie, playCount) : -1;
  person.m_LastVariant = std::uint8_t(variant < 0 ? 0 : variant);
  person.m_BlendTick = variant < 0 ? 0 : playCount;
}

void ZHFlow::ResetAnimationCache() {
  if (ZHFlowAnimCache* cache = ZHFlowAnimCache::Get()) cache->Reset(RenderFrameNumber());
  for (ZAnimBufferControler* set : m_apAnimSets)
    if (set) set->ResetCache();
}

void ZHFlow::BeginInstanceFill() {
  // The caches are reset once per rendered frame; a second fill in the same frame keeps the
  // palettes already asked for.
  if (m_pDrawData && m_pDrawData->cacheFrame != RenderFrameNumber()) {
    m_pDrawData->cacheFrame = RenderFrameNumber();
    ResetAnimationCache();
  }
  for (ZAnimBufferControler* set : m_apAnimSets)
    if (set) {
      // The sets stay unfrozen from here until EndInstanceFill, so palettes are to be requested
      // between the two calls.
      set->SetTick(AnimationTick());
      set->SetFrozen(false);
    }
}

void ZHFlow::EndInstanceFill() {
  for (ZAnimBufferControler* set : m_apAnimSets)
    if (set) set->SetFrozen(true);
  UpdateBlendedPalettes();
}

void ZHFlow::UpdateBlendedPalettes() {
  // Baking comes first because the accessory loop below reads the bones of the persons' palettes.
  for (ZAnimBufferControler* set : m_apAnimSets)
    if (set) set->Bake();
  if (!m_pDrawData) return;
  Draw& draw = *m_pDrawData;
  // Each accessory sits at its bone of the person: the bone's pose (skinning transform o bind
  // pose) carried into the world by the person's instance.
  for (int i = 0; i < draw.accessoryRecordCount; ++i) {
    // The record points at the person's instance and at the accessory's own, so both must still be
    // in place when this runs.
    const Draw::AccessoryRecord& a = draw.accessoryRecords[i];
    const Draw::Template& info = draw.templates[a.templateIndex];
    ZMatPos bone;
    ZMat3::SetIdentity(bone.rot);
    bone.pos = ZVec3{0.0f, 0.0f, 0.0f};
    // A bone outside the palette leaves the identity, which puts the accessory at the person's
    // origin.
    if (a.bone >= 0 && a.bone + 1 < kInstancePaletteMatrices) {
      // A person without a palette uses bind[0], the identity, so the accessory follows the plain
      // bind pose.
      const ZMatPos skin = a.person->palette ? a.person->palette->bones[a.bone + 1] : info.bind[0];
      ZMatPos::Compose(bone, skin, info.bind[a.bone + 1]);
    }
    const ZMatPos person{a.person->rotation, a.person->position};
    ZMatPos world;
    ZMatPos::Compose(world, person, bone);
    // Only rotation and position are written; the rest of the accessory's instance stays as it was
    // filled.
    a.instance->rotation = world.rot;
    a.instance->position = world.pos;
  }
}

// --- Template queries

int ZHFlow::GetTemplateAccessoryCount(int templateIndex) const {
  if (!m_pDrawData || templateIndex < 0 || templateIndex >= m_pDrawData->templateCount) return 0;
  return m_pDrawData->templates[templateIndex].accessories;
}

// An unknown template, or any template before the draw data is loaded, counts as male.
bool ZHFlow::IsTemplateMale(int templateIndex) const {
  if (!m_pDrawData || templateIndex < 0 || templateIndex >= m_pDrawData->templateCount) return true;
  return m_pDrawData->templates[templateIndex].male;
}

int ZHFlow::GetTemplateSetNumber(int templateIndex) const {
  if (!m_pDrawData || templateIndex < 0 || templateIndex >= m_pDrawData->templateCount) return 0;
  return m_pDrawData->templates[templateIndex].set;
}

std::uint32_t ZHFlow::GetAnimationSetBytes() const {
  return m_apAnimSets[0] ? m_apAnimSets[0]->GetMemoryUsed() : 0u;
}

// Looks at no more than 128 references, even for a larger max, and skips those that no longer lead
// to a geom, so the result can be smaller than the renderer's count. out needs room for max
// entries.
int ZHFlow::GetDrawnGeoms(ZGEOM** out, int max) const {
  ZRenderStackEntry* renderer = g_pSys ? g_pSys->m_pRenderTop : nullptr;
  if (!renderer || max <= 0) return 0;
  std::uint32_t refs[128];
  const int count = renderer->GetDrawnGeoms(refs, std::min(max, 128));
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (ZGEOM* geom = GetGeomFromRef(refs[i])) out[n++] = geom;
  return n;
}

}  // namespace vq
