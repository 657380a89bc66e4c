// The crowd's animation blocks: a template's clip block (byte 0 = 0), loaded into an animation
// set that is advanced, asked for palettes and baked, or a template data block (byte 0 = 1).
#include <cmath>
#include <cstdint>

#include "engine/zstdlib/math/ZMath.h"

#include "fuzz/support/VqFuzz.h"
#include "tests/support/VqScopedRandom.h"
#include "velmor3/background/crowds/animation/ZAnimBufferControler.h"
#include "velmor3/background/crowds/animation/ZHFlowClipBlock.h"

using namespace vq;

namespace {

double PaletteSum(const ZHFlowPalette* p) {
  if (!p) return 0.0;
  double sum = 0.0;
  for (const ZMatPos& m : p->bones) sum += double(m.pos.x) + double(m.rot.row0.z);
  return sum;
}

double RunClips(const std::uint8_t* data, std::size_t size) {
  ZHFlowClipBlock block;
  if (!block.Open(data, std::uint32_t(size), "fuzz")) return 0.0;
  fuzz::NoteLoaded();
  double sum = 0.0;
  for (int c = 0; c < block.GetClipCount(); ++c) {
    ZMatPos pose[ZHFlowClip::kMaxBones];
    const ZHFlowClip& clip = block.GetClip(c);
    for (float t : {0.0f, 0.5f, float(clip.frameCount) - 0.25f, float(clip.frameCount) * 3.7f}) {
      clip.Sample(t, pose);
      sum += double(pose[0].pos.x);
    }
  }
  ZHFlowAnimCache cache;
  ZAnimBufferControler set(block, cache);
  struct Person {
    std::int32_t tick = 0;
    std::uint8_t group = 0, variant = 0, mode = 0;
  } people[16];
  for (int frame = 0; frame < 12; ++frame) {
    // Long frames too: a clip of one short frame must not hold the loop up.
    set.Advance(frame % 5 == 4 ? 2.5f : 0.033f, frame * 3);
    cache.Reset(std::uint32_t(frame));
    set.ResetCache();
    set.SetFrozen(false);
    for (int i = 0; i < 16; ++i) {
      Person& p = people[i];
      const int group = (i + frame) % 8, mode = (i / 8 + frame) % 3;
      sum += PaletteSum(set.GetPalette(group, i & 7, mode, ZHFlowAnimRef{p.tick, p.group, p.variant, p.mode}));
      sum += PaletteSum(set.GetHeldPalette(group, i & 7, mode, p.tick));
    }
    set.SetFrozen(true);
    set.Bake();
  }
  std::int32_t plays = 0;
  sum += set.FindVariantEndingFirst(ZAnimBufferControler::kDeathGroup, plays) + plays;
  return sum;
}

double RunTemplate(const std::uint8_t* data, std::size_t size) {
  ZHFlowTemplateData templateData;
  if (!templateData.Open(data, std::uint32_t(size), "fuzz")) return 0.0;
  fuzz::NoteLoaded();
  double sum = templateData.GetLodMesh(1) + templateData.GetLodMesh(2);
  for (int a = 0; a < templateData.GetAccessoryCount(); ++a)
    sum += templateData.GetAccessory(a).meshes[2] + templateData.GetAccessory(a).channels[1];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The system interface's generator stands behind the math random numbers in the game; here a
  // fixed sequence, started again for every input so that an input covers the same code.
  test::ScopedFixedRandom random(false, 1);
  double sum = 0.0;
  if (data[0] == 0) sum = RunClips(data + 1, size - 1);
  if (data[0] == 1) sum = RunTemplate(data + 1, size - 1);
  volatile double sink = sum;
  (void)sink;
  return 0;
}
