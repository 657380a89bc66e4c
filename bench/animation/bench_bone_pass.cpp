// The per-frame bone pass of one character: the standard skeleton (79 bones) with a channel pose,
// 2 or 4 playing channels (full-body, plus upper-body ones over the arms and head) whose
// animations hold all 74 channel tracks, evaluated, faded, solved, composed and finished
// (ZBonePass::Run: channel pose, solving, bone tracks, fades, facial, composing, bounds,
// constraints), against composing the same parent-relative transforms into object space
// with glm (the floor: the last step of the pass alone, written plainly). Both sides run on one
// thread; the floor composes the local pose the pass solved, and its transforms are compared
// with the pass's records (the bones no constraint moves afterwards).
// The pass samples through the database's block cache, swept once a frame as the renderer
// does (cache:1, the game's way), or straight from the streams (cache:0). items/s counts
// characters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchChannelTracks.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "tests/support/VqStandardCharacter.h"

namespace {

using namespace vq;

constexpr int kFrames = 40;

const std::vector<std::uint8_t>& Resource() {
  static std::vector<std::uint8_t> bytes;
  if (!bytes.empty()) return bytes;
  ZAnimResourceDesc desc;
  const std::uint16_t masks[4] = {ZChannelPose::kAllGroups, ZChannelPose::kAllGroups,
                                  ZChannelPose::kLeftArm | ZChannelPose::kRightArm | ZChannelPose::kHead,
                                  ZChannelPose::kSpine | ZChannelPose::kLeftHand | ZChannelPose::kRightHand};
  for (int a = 0; a < 4; ++a) {
    ZAnimResourceDesc::Animation anim;
    anim.name = "Anim_" + std::to_string(a);
    anim.frames = kFrames;
    anim.bodyGroupMask = masks[a];
    anim.channelStream = benchtracks::ChannelStream(kFrames, 7 * a);
    desc.animations.push_back(anim);
    desc.nameTable.push_back({anim.name, std::int16_t(a)});
  }
  std::string error;
  if (!WriteAnimResource(desc, &bytes, &error)) std::abort();
  return bytes;
}

struct Character final : public test::StandardCharacter {
  Character(const ZAnimDataBase& db, int channels) : StandardCharacter(db, 1.0f / 60.0f) {
    for (int i = 0; i < channels; ++i) {
      Animation::ActiveAnimation& ch = controller.m_Channels[i];
      ch.m_pHeader = db.GetHeader(i);
      ch.m_Mode = Animation::kStateLoop | (i < 2 ? Animation::kModeFullBody : 0) |
                  (std::uint32_t(i) << Animation::kModePriorityShift);
      ch.m_iPlayId = i + 1;
      ch.m_fBlend = 8.0f;
      ch.m_fFrame = float(3 * i);
    }
  }

  void Step() {
    for (Animation::ActiveAnimation& ch : controller.m_Channels) {
      if (ch.GetState() == Animation::kStateFree) continue;
      ch.m_fFrame += 25.0f * frame.frameTime;
      if (ch.m_fFrame > float(kFrames - 1)) ch.m_fFrame -= float(kFrames - 1);
    }
    if (ZAnimBlockCache* cache = frame.db->GetBlockCache()) cache->Sweep();
    RunPass();
  }
};

struct Database {
  std::vector<std::uint8_t> bytes = Resource();  // the database reads it in place
  ZAnimDataBase db;
  explicit Database(bool cache) {
    std::string error;
    if (!db.LoadResource(bytes.data(), bytes.size(), &error)) std::abort();
    if (cache) InstallBlockCache(&db);
  }
};

void BM_BonePass(benchmark::State& state) {
  static Database direct(false), cached(true);
  Character c(state.range(1) ? cached.db : direct.db, int(state.range(0)));
  for (int warm = 0; warm < 30; ++warm) c.Step();
  for (auto _ : state) {
    c.Step();
    benchmark::DoNotOptimize(c.controller.m_pBoneRecords[12 * (kStandardSkeletonBones - 1) + 9]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BonePass)->ArgsProduct({{2, 4}, {0, 1}})->ArgNames({"channels", "cache"});

// The floor: the local transforms the pass solved (its previous pose after a few frames),
// composed parent first into object-space rotation matrices and positions.
void BM_ComposeGlm(benchmark::State& state) {
  static Database data(true);
  Character c(data.db, 2);
  for (int warm = 0; warm < 30; ++warm) c.Step();
  const int n = kStandardSkeletonBones;
  const std::size_t count = std::size_t(n);
  std::vector<glm::quat> local(count);
  std::vector<glm::vec3> offset(count);
  std::vector<int> parent(count);
  for (int b = 0; b < n; ++b) {
    const float* p = c.controller.GetPreviousBone(b);
    local[std::size_t(b)] = glm::quat(p[3], p[0], p[1], p[2]);
    offset[std::size_t(b)] = glm::vec3(p[4], p[5], p[6]);
    parent[std::size_t(b)] = b < 2 ? -1 : c.skeleton.parents[std::size_t(b)];
  }
  std::vector<glm::mat3> rot(count);
  std::vector<glm::vec3> pos(count);
  for (auto _ : state) {
    rot[0] = glm::mat3(1.0f);
    pos[0] = glm::vec3(0.0f);
    for (int b = 1; b < n; ++b) {
      const glm::mat3 m = glm::mat3_cast(local[std::size_t(b)]);
      const int p = parent[std::size_t(b)];
      if (p <= 0) {
        rot[std::size_t(b)] = m;
        pos[std::size_t(b)] = offset[std::size_t(b)];
      } else {
        rot[std::size_t(b)] = rot[std::size_t(p)] * m;
        pos[std::size_t(b)] = rot[std::size_t(p)] * offset[std::size_t(b)] + pos[std::size_t(p)];
      }
    }
    benchmark::DoNotOptimize(pos[std::size_t(n - 1)]);
    benchmark::ClobberMemory();
  }
  // The floor composes what the pass composed: its object-space transforms against the
  // records the pass left (a matrix's row 2, 1, 0 is the image of the first, second, third
  // axis), for every bone that no constraint moves after composing.
  std::vector<bool> constrained(count, false);
  for (const ZBoneConstraint& k : c.skeleton.constraints) constrained[k.bone] = true;
  float worst = 0.0f;
  int compared = 0;
  for (int b = 1; b < n; ++b) {
    if (constrained[std::size_t(b)]) continue;
    const float* r = c.controller.m_pBoneRecords + 12 * b;
    const glm::mat3& m = rot[std::size_t(b)];
    const float pass[12] = {r[6], r[7], r[8], r[3], r[4], r[5], r[0], r[1], r[2], r[9], r[10], r[11]};
    const float floor[12] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2],
                             m[2][0], m[2][1], m[2][2], pos[std::size_t(b)].x, pos[std::size_t(b)].y,
                             pos[std::size_t(b)].z};
    for (int i = 0; i < 12; ++i) worst = std::max(worst, std::fabs(pass[i] - floor[i]));
    ++compared;
  }
  state.counters["bones_compared"] = compared;
  state.counters["max_difference"] = worst;
  if (!(worst < 1e-3f) || compared < n / 2) state.SkipWithError("the floor's transforms differ from the pass's");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeGlm);

}  // namespace

BENCHMARK_MAIN();
