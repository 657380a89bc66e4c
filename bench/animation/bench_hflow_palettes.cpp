// Crowd palette baking: one frame's 63 palettes of 9 bones (the program's cache full) baked by
// a crowd animation set from its clip block, against the same keys, already decoded to floats,
// interpolated with glm (glm::slerp, glm::mix) and written as rotation matrices and positions
// (glm::mat3_cast). Both sides sample the same clips at the same frames (the modes' clip times,
// which neither side advances); the crowd's side also hands out the palettes (GetPalette) and
// decodes its 16-bit keys, which the glm side is spared.
// items/s counts palettes; one thread each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/zstdlib/math/ZMath.h"
#include "tests/support/VqScopedRandom.h"
#include "velmor3/background/crowds/animation/ZAnimBufferControler.h"
#include "velmor3/background/crowds/animation/ZHFlowClipWriter.h"

namespace {

using namespace vq;

constexpr int kBones = 9;
constexpr int kFrames = 24;
constexpr int kPalettes = ZHFlowAnimCache::kEntries - 1;

// Walk and stand clips of 9 bones whose keys turn and move every bone a little each frame.
ZHFlowClipDesc Clip(const char* name, int seed) {
  ZHFlowClipDesc c;
  c.name = name;
  c.boneCount = kBones;
  c.secondsPerFrame = 1.0f / 30.0f;
  for (int f = 0; f < kFrames; ++f)
    for (int b = 0; b < kBones; ++b) {
      const float a = 0.07f * float(f + 3 * b + seed);
      ZHFlowClipDesc::Key key;
      const float len = std::sqrt(1.0f + 0.25f);
      key.rotation = ZQuat{std::sin(a) / len, 0.5f * std::cos(a) / len, 0.0f, std::cos(a) / len};
      ZQuat::Normalize(key.rotation);
      key.position = ZVec3{float(b) * 3.0f, 10.0f * std::sin(a), float(f)};
      c.keys.push_back(key);
    }
  return c;
}

struct Scene {
  // The game's system interface draws the crowd's random numbers; here a fixed sequence.
  test::ScopedFixedRandom random{false, 1};
  std::vector<std::uint8_t> bytes;
  ZHFlowClipBlock block;
  ZHFlowAnimCache cache;
  std::unique_ptr<ZAnimBufferControler> set;
  struct Mode {
    int group, variant, mode;
  };
  std::vector<Mode> modes;
  Scene() {
    bytes = WriteHFlowClipBlock({Clip("Walk", 0), Clip("Stand_Relaxed", 5), Clip("Panic_Run", 9), Clip("Dance_01", 13),
                                 Clip("Drunk_Walk", 17), Clip("Panic_Main", 21), Clip("Stand_Rythm01", 25),
                                 Clip("Drink_Bottle", 29)});
    block.Open(bytes.data(), std::uint32_t(bytes.size()), "bench");
    set = std::make_unique<ZAnimBufferControler>(block, cache);
    for (int g = 0; g < 8 && int(modes.size()) < kPalettes; ++g)
      for (int m = 0; m < 3 && int(modes.size()) < kPalettes; ++m)
        for (int v = 0; v < 8 && int(modes.size()) < kPalettes; ++v)
          if (set->GetMode(g, v, m)) modes.push_back(Mode{g, v, m});
  }
};

void BM_CrowdBakePalettes(benchmark::State& state) {
  Scene scene;
  if (int(scene.modes.size()) != kPalettes) {
    state.SkipWithError("fewer modes than palettes");
    return;
  }
  std::int32_t tick = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    scene.set->SetTick(++tick);  // a new tick: every palette is baked again
    scene.cache.ResetNow();
    scene.set->ResetCache();
    scene.set->SetFrozen(false);
    const ZHFlowPalette* last = nullptr;
    for (const Scene::Mode& m : scene.modes) {
      std::int32_t blend = 0;
      std::uint8_t g = std::uint8_t(m.group), v = std::uint8_t(m.variant), md = std::uint8_t(m.mode);
      last = scene.set->GetPalette(m.group, m.variant, m.mode, ZHFlowAnimRef{blend, g, v, md});
    }
    scene.set->SetFrozen(true);
    scene.set->Bake();
    sink += last->bones[kBones].pos.y + scene.cache.GetEntry(1)->bones[1].rot.row0.x;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kPalettes);
}

// The same keys as floats, sampled with glm at the frames the set's modes are at.
void BM_GlmSlerpPalettes(benchmark::State& state) {
  Scene scene;
  struct Keys {
    std::vector<glm::quat> q;
    std::vector<glm::vec3> p;
  };
  std::vector<Keys> clips(std::size_t(scene.block.GetClipCount()));
  for (int c = 0; c < scene.block.GetClipCount(); ++c) {
    const ZHFlowClip& clip = scene.block.GetClip(c);
    for (int f = 0; f < clip.frameCount; ++f)
      for (int b = 0; b < clip.boneCount; ++b) {
        ZQuat q;
        ZVec3 p;
        clip.ReadKey(f, b, q, p);
        clips[std::size_t(c)].q.push_back(glm::quat(q.w, q.x, q.y, q.z));
        clips[std::size_t(c)].p.push_back(glm::vec3(p.x, p.y, p.z));
      }
  }
  struct Pose {
    glm::mat3 rot[10];
    glm::vec3 pos[10];
  };
  std::vector<Pose> out(kPalettes);
  float sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kPalettes; ++i) {
      const Scene::Mode& m = scene.modes[std::size_t(i)];
      const ZAnimBufferControler::ZAnimMode& mode = *scene.set->GetMode(m.group, m.variant, m.mode);
      const ZHFlowClip& clip = mode.CurrentClip();
      const Keys& keys = clips[std::size_t(mode.GetEntry(mode.GetCurrent()).clip)];
      const float t = std::fmod(float(clip.frameCount) - mode.GetFramesLeft(), float(clip.frameCount));
      const int i0 = int(t);
      const int i1 = i0 + 1 < clip.frameCount ? i0 + 1 : (clip.loops ? 0 : i0);
      const float f = t - float(i0);
      Pose& pose = out[std::size_t(i)];
      pose.rot[0] = glm::mat3(1.0f);
      pose.pos[0] = glm::vec3(0.0f);
      for (int b = 0; b < clip.boneCount; ++b) {
        const std::size_t k0 = std::size_t(i0 * clip.boneCount + b), k1 = std::size_t(i1 * clip.boneCount + b);
        pose.rot[b + 1] = glm::mat3_cast(glm::slerp(keys.q[k0], keys.q[k1], f));
        pose.pos[b + 1] = glm::mix(keys.p[k0], keys.p[k1], f);
      }
    }
    sink += out[kPalettes - 1].pos[kBones].y + out[0].rot[1][0][0];
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kPalettes);
}

BENCHMARK(BM_CrowdBakePalettes);
BENCHMARK(BM_GlmSlerpPalettes);

}  // namespace

BENCHMARK_MAIN();
