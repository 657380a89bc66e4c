// The animation resource ("anm"): the chunk tree checked and its database block loaded as a
// scene load does, then every look-up and every sampler run over what loaded: headers and
// names, events and their iterator, the name table, facial names, bone tracks, and the
// bone, facial, raw, root and channel samplers (through a block cache) at a few frames.
// Then each animation plays on a character of the standard skeleton (channel pose, facial
// set) as the game plays it, alone and with the next one over it (mirrored, aimed, paired),
// and the character's bone pass runs: the channel pose, the facial weights, the bone tracks,
// solving and composing read the loaded tracks through the engine's own tables.
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "fuzz/support/VqFuzz.h"
#include "tests/support/VqStandardCharacter.h"

using namespace vq;

namespace {

// The scene load's step: a checked tree, its first tag-4 child's data to the database.
bool LoadAsScene(const std::uint8_t* anm, std::size_t size, ZSceneAnimationDataBase& animations) {
  if (!SerializedChunkValidate(anm, size)) return false;
  const std::uint32_t children = SerializedChunkChildCount(anm);
  for (std::uint32_t i = 0; i < children; ++i) {
    const std::uint8_t* chunk = SerializedChunkChild(anm, i);
    if (!chunk || SerializedChunkTag(chunk) != ZAnimDataBase::kTagDataBase) continue;
    const std::uint32_t sizeWord = LoadLE32(chunk + 4);
    const std::uint32_t chunkSize = sizeWord & kChunkSizeMask;
    std::uint32_t at = 8;
    if (sizeWord & (kChunkHasChildren | kChunkBlockList)) at = LoadLE32(chunk + 8);
    if (at > chunkSize) return false;
    std::string error;
    return animations.LoadAnimations(anm, size, chunk + at, chunkSize - at, &error);
  }
  return false;
}

std::uint64_t Exercise(ZAnimDataBase& db) {
  std::uint64_t sum = 0;
  ZAnimNameTable names;
  if (names.Locate()) {
    for (int i = 0; i < names.GetCount(); ++i) {
      short id = 0;
      sum += names.Find(&id, names.GetName(i)) ? std::uint64_t(id) : 1;
    }
  }
  for (int i = 0; i < db.GetFacialNames().GetCount(); ++i)
    sum += std::uint64_t(db.FindFacialName(db.GetFacialNames().GetName(i)));
  InstallBlockCache(&db, 4);

  std::vector<std::int16_t> remap(65536);
  for (std::size_t id = 0; id < remap.size(); ++id) remap[id] = std::int16_t(id < 256 ? id * 12 : -1);
  std::vector<float> out(256 * 12 + 12);
  std::uint8_t boneMap[Animation::kBoneIdCount];
  for (int b = 0; b < Animation::kBoneIdCount; ++b) boneMap[b] = std::uint8_t(b);
  for (int i = 0; i < db.GetHeaderCount(); ++i) {
    const Animation::Header* h = db.GetHeader(i);
    sum += std::uint64_t(Animation::GetHeaderId(h));
    const char* name = db.GetHeaderName(h);
    sum += std::strlen(name);
    for (int bone = 0; bone <= 60; ++bone) sum += h->HasBoneTrack(&db, bone);
    const int count = db.GetEventCount(h->m_EventOffset);
    const Animation::Event* events = db.GetEvents(h->m_EventOffset);
    for (int e = 0; e < count; ++e) {
      int iterator = 0;
      while (db.FindEvent(h->m_EventOffset, events[e].m_nKey, &iterator) != -1) ++sum;
      if (const char* eventName = db.GetEventName(&events[e]))
        sum += db.FindNamedEvent(h->m_EventOffset, eventName);
    }
    const float last = float(h->m_nFrames - 1);
    for (float frame : {0.0f, last * 0.5f, last, last * 0.37f}) {
      h->SampleBoneTracks(remap.data(), out.data(), frame, &db);
      h->SampleFacialTrack(remap.data(), out.data(), frame, &db);
      h->SampleRawBoneKeys(boneMap, out.data(), frame, &db);
      h->SampleChannelTrack(remap.data(), out.data(), frame, &db, Animation::kChannelIdLimitAll);
      ZQuat q;
      ZVec3 p;
      h->SampleRootTrack(&db, frame, &q, &p, (i & 1) != 0);
      sum += std::uint64_t(q.w > 0.0f) + std::uint64_t(p.x > 0.0f);
    }
  }
  for (float f : out) sum += f > 0.0f;
  return sum;
}

// The standard character, playing as a play call sets a channel.
struct Character final : public test::StandardCharacter {
  explicit Character(const ZAnimDataBase& db) : StandardCharacter(db, 1.0f / 30.0f) {}

  // Channel `index` plays `h` from `frame` with the header's blend-in.
  void Play(int index, const Animation::Header* h, std::uint32_t mode, float frame) {
    Animation::ActiveAnimation& ch = controller.m_Channels[index];
    ch.m_pHeader = h;
    ch.m_Mode = mode | (std::uint32_t(index) << Animation::kModePriorityShift);
    ch.m_iPlayId = index + 1;
    ch.m_fBlend = h->m_fBlendIn;
    ch.m_fFrame = frame;
    ch.m_fStartFrame = 0.0f;
    ch.m_fEndFrame = float(h->m_nFrames - 1);
    ch.m_fDFrame = 25.0f;
  }
  std::uint64_t Pass() {
    RunPass();
    std::uint64_t sum = 0;
    for (int i = 0; i < kStandardSkeletonBones * ZLnkAnimController::kBoneRecordFloats; ++i)
      sum += controller.m_pBoneRecords[i] > 0.0f;
    return sum;
  }
};

// Every animation through the character's bone pass: alone over the full body, then with the
// next animation mirrored, aimed or paired over it, at a few frames.
std::uint64_t PlayOnACharacter(const ZAnimDataBase& db) {
  std::uint64_t sum = 0;
  Character c(db);
  const std::uint32_t over[3] = {Animation::kModeMirrored, Animation::kModeAim, 0};
  const int count = db.GetHeaderCount() < 16 ? db.GetHeaderCount() : 16;
  for (int i = 0; i < count; ++i) {
    const Animation::Header* h = db.GetHeader(i);
    const Animation::Header* next = db.GetHeader((i + 1) % count);
    const float last = float(h->m_nFrames - 1), nextLast = float(next->m_nFrames - 1);
    for (int v = 0; v < 3; ++v) {
      const std::uint32_t first =
          Animation::kStateLoop | Animation::kModeFullBody | (v == 2 ? Animation::kModePairedWithNext : 0u);
      c.Play(0, h, first, 0.0f);
      sum += c.Pass();
      c.Play(1, next, Animation::kStateLoop | over[v], nextLast * 0.5f);
      if (v == 2) c.controller.m_Channels[1].m_fBlend = 0.4f;  // a partner's blend is its weight
      for (float frame : {last * 0.5f, last}) {
        c.controller.m_Channels[0].m_fFrame = frame;
        if (ZAnimBlockCache* cache = db.GetBlockCache()) cache->Sweep();
        sum += c.Pass();
      }
      c.controller.m_Channels[1].m_Mode = Animation::kStateFree;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The scene keeps the file in a buffer of its own (4-byte aligned).
  const std::vector<std::uint32_t> words = fuzz::AlignedWords(data, size);
  const auto* anm = reinterpret_cast<const std::uint8_t*>(words.data());
  ZSceneAnimationDataBase animations;
  if (!LoadAsScene(anm, size, animations)) return 0;
  fuzz::NoteLoaded();
  volatile std::uint64_t sink = Exercise(*animations.GetDataBase()) + PlayOnACharacter(*animations.GetDataBase());
  (void)sink;
  return 0;
}
