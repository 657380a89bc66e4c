// The scene's dynamics-extension block: any block loaded into the extension pools with the
// loader's checks, then every bone extension's bodies stepped (a few hundred steps, fewer for
// large bodies), grabbed, blown, torn, saved and restored, and their poses written into bone
// records, over what loads. No body may hold, and no bone record receive, a value that is not
// a number or lies out of the body's range.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZBoneExtendPool bones;
  ZVertexExtendPool vertices;
  if (!LoadDynamicsExtensions(data, size)) return 0;
  fuzz::NoteLoaded();
  double sum = 0.0;
  std::vector<float> records(12 * 64, 0.0f);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (std::uint16_t e = 0; e < bones.GetCount() && e < 8; ++e) {
    ZBoneExtend& ext = *bones.Get(e);
    const std::uint16_t bodies = ext.GetBodyCount() < 4 ? ext.GetBodyCount() : 4;
    for (std::uint16_t b = 0; b < bodies; ++b) {
      ext.WakeBody(b)->visible = true;
      Varev::ZConstraintBody& body = ext.GetSystem().GetBody(b);
      std::uint16_t grabbed = 0;
      ext.Grab(b, grabbed, {0.0f, -50.0f, 0.0f}, 0.0f);
      ext.Link(b, 1, &ext, std::uint16_t((b + 1) % bodies), 2);
      const int steps = int(std::min<std::uint32_t>(600, 2000000u / (std::uint32_t(body.GetParticleCount()) + 1)));
      for (int step = 0; step < steps; ++step) {
        if (step < 6) ext.MoveGrabbed(b, {0.0f, -50.0f - 40.0f * float(step), 0.0f}, grabbed);
        const ZConstraintStepResult r = body.Step({0.0f, float(step % 50), 0.0f}, nullptr);
        sum += r.kineticEnergy + r.torn + r.collided + r.restored;
        if (!body.IsWithinRange()) __builtin_trap();
      }
      ext.Blow(b, {1.0f, 0.0f, 0.0f});
      ext.ApplyImpulse(b, {0.0f, -20.0f, 0.0f}, {0.0f, 3.0f, 0.0f});
      std::uint16_t bone = 0;
      sum += ext.GetStrain(b, bone) + bone;
      std::vector<ZBoneContact> contacts;
      ext.ComputeContacts(b, contacts);
      for (const ZBoneContact& c : contacts) sum += c.value;
      sum += ext.UpdateBounds(b);
      ext.ApplyToBoneRecords(b, records.data(), 64, identity, {0.0f, 0.0f, 0.0f});
      ZExtendBodySnapshot snapshot;
      if (ext.SaveBody(b, snapshot)) sum += ext.RestoreBody(b, snapshot);
      ext.ReleaseAll(b);
      ext.Relax(b, 2);
    }
  }
  for (float f : records) {
    if (!std::isfinite(f)) __builtin_trap();
    sum += f;
  }
  volatile double sink = sum;
  (void)sink;
  return 0;
}
