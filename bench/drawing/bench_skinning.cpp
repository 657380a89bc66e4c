// Skinning matrices of one 70-bone character: for every bone, the pose P times the inverse of
// the default pose D, written as three rows of four floats (ZRenderEntryBones::
// ComputeSkinningMatrices), against glm composing the same matrices from the same records:
// its mat3 with the rigid inverse (the transpose), and its mat4 with affineInverse, the way
// most glm skinning code writes it. Both sides read the same 48-byte records, write the same
// 48 bytes a bone, on one thread; the results are checked equal once before timing. items/s
// counts bones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <random>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/zstdlib/math/ZMat.h"

namespace {

using namespace vq;

constexpr int kBones = 70;

struct Records {
  std::vector<float> pose, rest, out;
  Records() : pose(kBones * 12), rest(kBones * 12), out(kBones * 12) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f), offset(-100.0f, 100.0f);
    for (std::vector<float>* records : {&pose, &rest}) {
      for (int b = 0; b < kBones; ++b) {
        float* r = records->data() + 12 * b;
        ZVec3 axis{offset(random), offset(random), offset(random)};
        ZVec3::Normalize(axis);
        ZMat3 m;
        ZMat3::SetAxisAngle(m, angle(random), axis);
        std::memcpy(r, &m, sizeof m);
        r[9] = offset(random), r[10] = offset(random), r[11] = offset(random);
      }
    }
  }
};

// A record's rotation as a glm column matrix: ZMat3's rows are the images of the local z, y and
// x axes, so they are the columns in the order x (row 2), y (row 1), z (row 0).
inline glm::mat3 Rotation(const float* r) {
  return glm::mat3(r[6], r[7], r[8], r[3], r[4], r[5], r[0], r[1], r[2]);
}

inline void Write(float* o, const glm::mat3& m, const glm::vec3& t) {
  o[0] = m[0][0], o[1] = m[1][0], o[2] = m[2][0], o[3] = t.x;
  o[4] = m[0][1], o[5] = m[1][1], o[6] = m[2][1], o[7] = t.y;
  o[8] = m[0][2], o[9] = m[1][2], o[10] = m[2][2], o[11] = t.z;
}

void GlmRigid(const float* pose, const float* rest, float* out) {
  for (int b = 0; b < kBones; ++b) {
    const float* p = pose + 12 * b;
    const float* d = rest + 12 * b;
    const glm::mat3 m = Rotation(p) * glm::transpose(Rotation(d));
    const glm::vec3 t = glm::vec3(p[9], p[10], p[11]) - m * glm::vec3(d[9], d[10], d[11]);
    Write(out + 12 * b, m, t);
  }
}

glm::mat4 Affine(const float* r) {
  glm::mat4 m(Rotation(r));
  m[3] = glm::vec4(r[9], r[10], r[11], 1.0f);
  return m;
}

void GlmAffine(const float* pose, const float* rest, float* out) {
  for (int b = 0; b < kBones; ++b) {
    const glm::mat4 m = Affine(pose + 12 * b) * glm::affineInverse(Affine(rest + 12 * b));
    Write(out + 12 * b, glm::mat3(m), glm::vec3(m[3]));
  }
}

// The three give the same matrices (within rounding); a bench of different work says nothing.
void CheckSame() {
  Records r;
  std::vector<float> ours(kBones * 12), rigid(kBones * 12), affine(kBones * 12);
  ZRenderEntryBones::ComputeSkinningMatrices(r.pose.data(), r.rest.data(), kBones, ours.data());
  GlmRigid(r.pose.data(), r.rest.data(), rigid.data());
  GlmAffine(r.pose.data(), r.rest.data(), affine.data());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (std::fabs(ours[i] - rigid[i]) > 1e-3f || std::fabs(ours[i] - affine[i]) > 1e-2f) {
      std::fprintf(stderr, "skinning matrices differ at float %zu: %g %g %g\n", i, double(ours[i]),
                   double(rigid[i]), double(affine[i]));
      std::abort();
    }
  }
}

void BM_SkinningMatrices(benchmark::State& state) {
  static const bool checked = (CheckSame(), true);
  (void)checked;
  Records r;
  for (auto _ : state) {
    ZRenderEntryBones::ComputeSkinningMatrices(r.pose.data(), r.rest.data(), kBones, r.out.data());
    benchmark::DoNotOptimize(r.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SkinningMatrices);

void BM_GlmRigid(benchmark::State& state) {
  Records r;
  for (auto _ : state) {
    GlmRigid(r.pose.data(), r.rest.data(), r.out.data());
    benchmark::DoNotOptimize(r.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_GlmRigid);

void BM_GlmAffineInverse(benchmark::State& state) {
  Records r;
  for (auto _ : state) {
    GlmAffine(r.pose.data(), r.rest.data(), r.out.data());
    benchmark::DoNotOptimize(r.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_GlmAffineInverse);

}  // namespace
