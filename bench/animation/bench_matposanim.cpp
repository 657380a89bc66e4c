// Key-animated geoms against evaluating the same key tracks in a plain loop.
//
//   MatPosAnim  a loaded scene of 1,000 geoms, each carrying the same "KEYS" track (26 frames,
//               six rotation and six position keys) in its extra init data and a ZMatPosAnim
//               that plays it looping at 25 frames a second, relative to where the geom stands,
//               each geom at a phase of its own (i x 0.0137 s); one event walk per frame of
//               1/30 s places every geom.
//   GlmLoop     the floor: the same tracks, decoded once into glm quaternions and vectors, and
//               per geom and frame, at the same phases, the frame position, the keys in force
//               by a sample-to-key table, glm::slerp and glm::mix, the rotation matrix turned
//               by the geom's base rotation and the base position added, written into an array
//               of 1,000 transforms. The phases keep the compiler from evaluating the track
//               once for all geoms.
// The animated side also runs the event walk, the checked packed-table decoding, and the
// geom's transform update (the record marks its bounds stale); the loop skips all three. One
// thread; both sides' results are consumed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr std::int32_t kGroupClass = 0x100001;
constexpr int kGeoms = 1000;
constexpr float kFps = 25.0f;
constexpr float kPhaseStep = 0.0137f;  // seconds between the phases of two geoms

ZKeyTrackDesc Track() {
  ZKeyTrackDesc t;
  t.firstFrame = 0;
  t.lastFrame = 25;
  t.frameStep = 1;
  for (int k = 0; k < 6; ++k) {
    const std::uint32_t sample = std::uint32_t(k * 5);
    ZQuat q;
    ZQuat::FromAxisAngle(q, ZVec3{0, 1, 0}, 0.3f * float(k));
    t.rotationSamples.push_back(sample);
    t.rotations.push_back(q);
    t.positionSamples.push_back(sample);
    t.positions.push_back({float(k), float(k % 2), 0.5f * float(k)});
  }
  return t;
}

struct AnimScene {
  AnimScene() {
    LinkMatPosAnim();
    FinaliseSceneClassRegistries();
    ZAnimExtraInitData keys;
    std::string error;
    const ZKeyTrackDesc track = Track();
    if (!BuildAnimExtraInitData(&track, nullptr, keys, error)) return;
    ZSceneDesc desc;
    for (int g = 0; g < kGeoms / 100; ++g) {
      ZSceneGeomDesc group;
      group.name = "G" + std::to_string(g);
      group.classConstant = kGroupClass;
      for (int i = 0; i < 100; ++i) {
        ZSceneGeomDesc object;
        object.name = "O" + std::to_string(i);
        object.classConstant = kObjectClass;
        object.eventData = keys.bytes;
        object.eventDataRelocations = keys.relocations;
        group.children.push_back(object);
      }
      desc.geoms.push_back(group);
    }
    ZScenePackageFiles files;
    if (!WriteScenePackageFiles("bench", desc, files, error) || !db.LoadScene("bench", std::move(files))) {
      std::fprintf(stderr, "%s %s\n", error.c_str(), db.LastLoadError().c_str());
      return;
    }
    ZRoutClassEntry* cls = FindRoutClass(GetRoutClassRegistry(), "MatPosAnim");
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (!geom || geom->IsKindOf(&geomclass::ZGROUP)) continue;
      auto* anim = static_cast<ZMatPosAnim*>(cls->Create());
      anim->m_bRunOffScreen = true;
      anim->m_fFps = kFps;
      anim->m_fPhaseOffset = -kPhaseStep * float(geoms.size());
      if (!geom->AttachEvent(anim) || !AdvanceEventToStage(anim, kEventRunning, true)) return;
      geoms.push_back(geom);
    }
    ok = geoms.size() == kGeoms;
  }
  void NextFrame() {
    ++frame;
    sys.Timer().m_lFrameTime = sys.Timer().m_lGameTicks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::vector<ZGEOM*> geoms;
  std::int64_t frame = 0;
  bool ok = false;
};

// The track decoded for glm, and each geom's base placement.
struct GlmTracks {
  GlmTracks() {
    const ZKeyTrackDesc t = Track();
    samples = std::uint32_t((t.lastFrame - t.firstFrame) / t.frameStep + 1);
    for (const ZQuat& q : t.rotations) rotations.emplace_back(q.w, q.x, q.y, q.z);
    for (const ZVec3& p : t.positions) positions.emplace_back(p.x, p.y, p.z);
    keyAt.assign(samples, 0);
    for (std::uint32_t s = 0; s < samples; ++s)
      for (std::uint32_t k = 0; k < t.rotationSamples.size(); ++k)
        if (t.rotationSamples[k] <= s) keyAt[s] = k;
    keySample = t.rotationSamples;
    for (int i = 0; i < kGeoms; ++i) {
      base.emplace_back(float(i), 0.0f, float(i % 7));
      baseRotation.emplace_back(1.0f);
    }
    out.resize(kGeoms);
  }
  std::uint32_t samples = 0;
  std::vector<glm::quat> rotations;
  std::vector<glm::vec3> positions;
  std::vector<std::uint32_t> keyAt;
  std::vector<std::uint32_t> keySample;
  std::vector<glm::vec3> base;
  std::vector<glm::mat3> baseRotation;
  struct Placement {
    glm::mat3 rotation;
    glm::vec3 position;
  };
  std::vector<Placement> out;
};

void BM_MatPosAnim(benchmark::State& state) {
  AnimScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  ZEventLists& lists = scene.db.Context().EventLists();
  // The geoms must move: a frame 0.1 s in places the last one off its init position.
  ZVec3 before, after;
  scene.geoms.back()->GetBaseGeom()->GetPosition(before);
  for (int i = 0; i < 3; ++i) {
    scene.NextFrame();
    lists.Walk(scene.sys.FrameTime(), false, nullptr);
  }
  scene.geoms.back()->GetBaseGeom()->GetPosition(after);
  if (after.x == before.x && after.z == before.z) {
    state.SkipWithError("the key tracks did not move the geoms");
    return;
  }
  for (auto _ : state) {
    scene.NextFrame();
    lists.Walk(scene.sys.FrameTime(), false, nullptr);
  }
  ZVec3 p;
  scene.geoms.back()->GetBaseGeom()->GetPosition(p);
  benchmark::DoNotOptimize(p);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kGeoms);
}
BENCHMARK(BM_MatPosAnim);

void BM_GlmLoop(benchmark::State& state) {
  GlmTracks tracks;
  std::int64_t frame = 0;
  const float period = float(tracks.samples - 1);
  for (auto _ : state) {
    ++frame;
    const float seconds = float(frame) / 30.0f;
    for (int i = 0; i < kGeoms; ++i) {
      const float s = std::fmod((seconds + kPhaseStep * float(i)) * kFps, period);
      const std::uint32_t whole = std::uint32_t(s);
      const std::uint32_t k = tracks.keyAt[whole];
      const std::uint32_t next = k + 1 < tracks.keySample.size() ? k + 1 : k;
      const float span = float(tracks.keySample[next] - tracks.keySample[k]);
      const float t = span > 0.0f ? (s - float(tracks.keySample[k])) / span : 0.0f;
      const glm::quat q = glm::slerp(tracks.rotations[k], tracks.rotations[next], t);
      const glm::vec3 p = glm::mix(tracks.positions[k], tracks.positions[next], t);
      tracks.out[std::size_t(i)] = {glm::mat3_cast(q) * tracks.baseRotation[std::size_t(i)],
                                    p + tracks.base[std::size_t(i)]};
    }
    benchmark::DoNotOptimize(tracks.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kGeoms);
}
BENCHMARK(BM_GlmLoop);

}  // namespace
}  // namespace vq
