// Two-bone limbs: ZLnkAnimController::SolveTwoBone over 4,096 targets against the same
// law-of-cosines solve written plainly with glm (glm::rotation for the shortest arc,
// glm::angleAxis for the turn and the bend, std::acos for the two angles). Both sides take
// the same targets, segment lengths and turns, make the same reach checks (straight when too
// far, folded when too near, no direction at the root) and write a root and a joint rotation
// per target into an array that is summed afterwards; one thread each. A start-up check makes
// both sides put the limb's end on the same points. items/s counts targets.
//
// Targets: uniform in a ball of radius 100 around the root with segments 42 and 40, so about
// one in five lies out of reach and a few are too near; the turns are uniform in -pi .. pi.
#define GLM_ENABLE_EXPERIMENTAL
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <random>
#include <vector>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"

namespace {

using namespace vq;

constexpr int kTargets = 4096;
constexpr float kUpper = 42.0f;
constexpr float kLower = 40.0f;

struct Targets {
  std::vector<ZVec3> points;
  std::vector<float> turns;
};

const Targets& GetTargets() {
  static const Targets t = [] {
    Targets out;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    while (int(out.points.size()) < kTargets) {
      const ZVec3 p = {u(rng), u(rng), u(rng)};
      if (p.x * p.x + p.y * p.y + p.z * p.z > 1.0f) continue;
      out.points.push_back({p.x * 100.0f, p.y * 100.0f, p.z * 100.0f});
      out.turns.push_back(u(rng) * 3.1415927f);
    }
    return out;
  }();
  return t;
}

void SolveOurs(const Targets& t, std::vector<ZQuat>& out) {
  for (int i = 0; i < kTargets; ++i) {
    const ZVec3& p = t.points[std::size_t(i)];
    const float d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    ZLnkAnimController::SolveTwoBone(p, d, kUpper, kLower, kUpper * kUpper, kLower * kLower,
                                     t.turns[std::size_t(i)], out[std::size_t(2 * i)], out[std::size_t(2 * i + 1)]);
  }
}

// The plain solve: aim the first axis at the target, turn about it, bend by the triangle's
// angles.
void SolveGlm(const Targets& t, std::vector<glm::quat>& out) {
  const glm::vec3 xAxis(1.0f, 0.0f, 0.0f), yAxis(0.0f, 1.0f, 0.0f);
  for (int i = 0; i < kTargets; ++i) {
    const ZVec3& zp = t.points[std::size_t(i)];
    const glm::vec3 p(zp.x, zp.y, zp.z);
    const float d = glm::length(p);
    const glm::quat aim = d > 1e-6f ? glm::rotation(xAxis, p / d) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat aimTurned = aim * glm::angleAxis(t.turns[std::size_t(i)], xAxis);
    glm::quat& root = out[std::size_t(2 * i)];
    glm::quat& joint = out[std::size_t(2 * i + 1)];
    if (kUpper + kLower < d) {
      root = aimTurned;
      joint = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
      continue;
    }
    const float k = d > 1e-6f ? (d * d + kUpper * kUpper - kLower * kLower) / (2.0f * d) : 0.0f;
    if (d < std::fabs(kUpper - kLower) || !(d > 1e-6f) || kUpper * kUpper - k * k < 0.0f) {
      root = aimTurned;
      joint = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);  // pi about the second axis
      continue;
    }
    const float alpha = std::acos(glm::clamp(k / kUpper, -1.0f, 1.0f));
    const float beta = std::acos(glm::clamp((d - k) / kLower, -1.0f, 1.0f));
    root = aimTurned * glm::angleAxis(-alpha, yAxis);
    joint = glm::angleAxis(alpha + beta, yAxis);
  }
}

// Where the limb ends: both sides must agree on every target.
void CheckBothSidesAgree() {
  const Targets& t = GetTargets();
  std::vector<ZQuat> ours(2 * kTargets);
  std::vector<glm::quat> plain(2 * kTargets);
  SolveOurs(t, ours);
  SolveGlm(t, plain);
  for (int i = 0; i < kTargets; ++i) {
    const ZQuat& r = ours[std::size_t(2 * i)];
    const ZQuat& j = ours[std::size_t(2 * i + 1)];
    const glm::quat gr(r.w, r.x, r.y, r.z), gj(j.w, j.x, j.y, j.z);
    const glm::vec3 x(1.0f, 0.0f, 0.0f);
    const glm::vec3 endOurs = gr * (x * kUpper) + (gr * gj) * (x * kLower);
    const glm::vec3 endGlm = plain[std::size_t(2 * i)] * (x * kUpper) +
                             (plain[std::size_t(2 * i)] * plain[std::size_t(2 * i + 1)]) * (x * kLower);
    if (glm::length(endOurs - endGlm) > 1e-2f) {
      std::fprintf(stderr, "target %d: the two solves disagree\n", i);
      std::abort();
    }
  }
}

void BM_SolveTwoBone(benchmark::State& state) {
  CheckBothSidesAgree();
  const Targets& t = GetTargets();
  std::vector<ZQuat> out(2 * kTargets);
  for (auto _ : state) {
    SolveOurs(t, out);
    float sum = 0.0f;
    for (const ZQuat& q : out) sum += q.x + q.y + q.z + q.w;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_SolveTwoBone);

void BM_SolveTwoBoneGlm(benchmark::State& state) {
  const Targets& t = GetTargets();
  std::vector<glm::quat> out(2 * kTargets);
  for (auto _ : state) {
    SolveGlm(t, out);
    float sum = 0.0f;
    for (const glm::quat& q : out) sum += q.x + q.y + q.z + q.w;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_SolveTwoBoneGlm);

}  // namespace
