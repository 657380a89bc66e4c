// Rotation products, slerp and segment-triangle tests against Eigen, glm and a plain
// double-precision Moller-Trumbore. Each benchmark processes a batch of 1024 inputs per
// iteration so the compiler cannot fold the work away; items/s counts single operations.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZMat.h"

namespace {

using namespace vq;

// Measures the engine's rotation and intersection routines beside other implementations on
// identical random data. Fixed seeds make the inputs repeatable, and they are built once on first
// use, before any timed loop starts. Each benchmark writes kBatch results per iteration into its
// own output vector, passes that to Finish so the writes must really happen, and ends with
// CountItems to turn iterations into single operations.
constexpr int kBatch = 1024;

// Parallel arrays: index i names the same pair of rotations in every library's own types, so the
// rows for one operation work on equal data.
struct Inputs {
  std::vector<ZQuat> qa, qb;
  std::vector<ZMat3> ma, mb;
  std::vector<float> t;
  std::vector<Eigen::Quaternionf> eqa, eqb;
  std::vector<Eigen::Matrix3f> ema, emb;
  std::vector<glm::quat> gqa, gqb;
  std::vector<glm::mat3> gma, gmb;

  Inputs() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto quat = [&] {
      ZQuat q = {u(gen), u(gen), u(gen), u(gen)};
      ZQuat::Normalize(q);
      return q;
    };
    for (int i = 0; i < kBatch; ++i) {
      qa.push_back(quat());
      qb.push_back(quat());
      // Maps [-1, 1) to [0, 1) as the interpolation factor; a draw of -0.5 becomes 0.25.
      t.push_back(0.5f * (u(gen) + 1.0f));
      ZMat3 m;
      ZMat3::FromQuat(m, qa.back());
      ma.push_back(m);
      ZMat3::FromQuat(m, qb.back());
      mb.push_back(m);
      // Eigen's constructor takes w first, although it stores w last. Passing x first would
      // compile and silently give a different rotation.
      eqa.emplace_back(qa.back().w, qa.back().x, qa.back().y, qa.back().z);
      eqb.emplace_back(qb.back().w, qb.back().x, qb.back().y, qb.back().z);
      // Each library converts its own quaternion, so its matrices follow its own storage layout.
      ema.push_back(eqa.back().toRotationMatrix());
      emb.push_back(eqb.back().toRotationMatrix());
      gqa.emplace_back(qa.back().w, qa.back().x, qa.back().y, qa.back().z);
      gqb.emplace_back(qb.back().w, qb.back().x, qb.back().y, qb.back().z);
      gma.push_back(glm::mat3_cast(gqa.back()));
      gmb.push_back(glm::mat3_cast(gqb.back()));
    }
  }
};

const Inputs& In() {
  // Built on the first call; callers fetch the reference before their loop, which keeps the setup
  // out of the timing.
  static const Inputs inputs;
  return inputs;
}

template <class T>
void Finish(benchmark::State& state, std::vector<T>& out) {
  // Exposes the buffer's address, after which ClobberMemory makes the compiler assume its contents
  // are read. Both are needed in every iteration, or stores that the next pass overwrites could be
  // dropped.
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
  (void)state;
}

void CountItems(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kBatch); }

// ---- rotation products ---------------------------------------------------------------

void BM_ZMat3_Product(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<ZMat3> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ZMat3::MulRotateVec(out[i], in.ma[i], in.mb[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_ZMat3_Product);

void BM_Eigen_Matrix3f_Product(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<Eigen::Matrix3f> out(kBatch);
  for (auto _ : state) {
    // noalias lets Eigen write straight into out[i] instead of through a temporary; this holds
    // only because out is never an operand. The operands run b then a here, while the engine call
    // is passed a then b.
    for (int i = 0; i < kBatch; ++i) out[i].noalias() = in.emb[i] * in.ema[i];
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Eigen_Matrix3f_Product);

void BM_Glm_Mat3_Product(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<glm::mat3> out(kBatch);
  for (auto _ : state) {
    // Uses the same b-then-a order as the Eigen row.
    for (int i = 0; i < kBatch; ++i) out[i] = in.gmb[i] * in.gma[i];
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Glm_Mat3_Product);

void BM_ZQuat_Mul(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<ZQuat> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ZQuat::Mul(out[i], in.qa[i], in.qb[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_ZQuat_Mul);

void BM_Eigen_Quaternionf_Mul(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<Eigen::Quaternionf> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = in.eqa[i] * in.eqb[i];
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Eigen_Quaternionf_Mul);

void BM_Glm_Quat_Mul(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<glm::quat> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = in.gqa[i] * in.gqb[i];
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Glm_Quat_Mul);

// ---- conversions ---------------------------------------------------------------------

void BM_ZMat3_FromQuat(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<ZMat3> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ZMat3::FromQuat(out[i], in.qa[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_ZMat3_FromQuat);

void BM_Eigen_ToRotationMatrix(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<Eigen::Matrix3f> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = in.eqa[i].toRotationMatrix();
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Eigen_ToRotationMatrix);

void BM_ZMat3_ToQuat(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<ZQuat> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ZMat3::ToQuat(out[i], in.ma[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_ZMat3_ToQuat);

void BM_Eigen_QuatFromMatrix(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<Eigen::Quaternionf> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = Eigen::Quaternionf(in.ema[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Eigen_QuatFromMatrix);

// ---- slerp ---------------------------------------------------------------------------

void BM_ZQuat_Slerp(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<ZQuat> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ZQuat::Slerp(out[i], in.qa[i], in.qb[i], in.t[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_ZQuat_Slerp);

void BM_Eigen_Slerp(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<Eigen::Quaternionf> out(kBatch);
  for (auto _ : state) {
    // Eigen takes the factor before the second rotation, unlike the engine and glm calls.
    for (int i = 0; i < kBatch; ++i) out[i] = in.eqa[i].slerp(in.t[i], in.eqb[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Eigen_Slerp);

void BM_Glm_Slerp(benchmark::State& state) {
  const Inputs& in = In();
  std::vector<glm::quat> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = glm::slerp(in.gqa[i], in.gqb[i], in.t[i]);
    Finish(state, out);
  }
  CountItems(state);
}
BENCHMARK(BM_Glm_Slerp);

// ---- segment against triangle --------------------------------------------------------

struct RayInputs {
  // Parallel arrays again: segment i runs from start[i] to start[i] + delta[i] and is tested only
  // against triangle i.
  std::vector<ZVec3> start, delta, p0, p1, p2;
  RayInputs() {
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int i = 0; i < kBatch; ++i) {
      // Corner depths fall in [5, 15) while each segment runs from z = 0 to z = 30, so every
      // segment passes through its triangle's whole depth range. Whether it hits depends on x and
      // y, which gives a mix of hits and misses.
      p0.push_back({u(gen), u(gen), 10.0f + u(gen)});
      p1.push_back({u(gen), u(gen), 10.0f + u(gen)});
      p2.push_back({u(gen), u(gen), 10.0f + u(gen)});
      start.push_back({u(gen) * 0.5f, u(gen) * 0.5f, 0.0f});
      delta.push_back({u(gen), u(gen), 30.0f});
    }
  }
};

const RayInputs& Rays() {
  static const RayInputs rays;
  return rays;
}

void BM_IntersectSegmentTriangle(benchmark::State& state) {
  const RayInputs& r = Rays();
  // Argument 0 runs the one-sided test and 1 the two-sided one.
  const bool twoSided = state.range(0) != 0;
  std::vector<float> t(kBatch);
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      hits += IntersectSegmentTriangle(r.start[i], r.delta[i], r.p0[i], r.p1[i], r.p2[i], &t[i], twoSided);
    Finish(state, t);
  }
  CountItems(state);
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_IntersectSegmentTriangle)->Arg(0)->Arg(1);

// The textbook two-sided Moller-Trumbore in double precision.
bool MollerTrumboreDouble(const double o[3], const double d[3], const double a[3], const double b[3],
                          const double c[3], double* t) {
  // Worked case: o = (0.25, 0.25, 0), d = (0, 0, 30) and corners (0, 0, 12), (1, 0, 12), (0, 1,
  // 12) give p = (-30, 0, 0), det = -30, u = 0.25, v = 0.25 and t = 0.4, which is depth 12 of 30.
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // det nears zero when the direction is parallel to the triangle's plane or the triangle has no
  // area, so this must precede the division. Either sign passes, which is what makes the test
  // two-sided.
  if (det > -1e-12 && det < 1e-12) return false;
  const double inv = 1.0 / det;
  const double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
  // u is the weight of corner b in the hit point, and v below is the weight of c. Rejecting on u
  // first saves the second cross product.
  const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
  if (u < 0.0 || u > 1.0) return false;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  // The weight of corner a is 1 - u - v, so a sum above 1 puts the point beyond the edge from b to
  // c.
  if (v < 0.0 || u + v > 1.0) return false;
  *t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  // t is written only on a hit, as a multiple of d, and is not limited to 0..1. With the shared
  // inputs a hit lies at depth 5 to 15 of 30, so t stays between about 1/6 and 1/2.
  return true;
}

void BM_MollerTrumboreDouble(benchmark::State& state) {
  const RayInputs& r = Rays();
  // Widened to double ahead of the loop, so the conversion is not timed. Each input takes 15
  // consecutive doubles: five vectors of three.
  std::vector<double> in(kBatch * 15);
  for (int i = 0; i < kBatch; ++i) {
    const ZVec3* v[5] = {&r.start[i], &r.delta[i], &r.p0[i], &r.p1[i], &r.p2[i]};
    for (int k = 0; k < 5; ++k) {
      // For example, i = 2 and k = 3 (p1) starts at 30 + 9 = 39.
      in[i * 15 + 3 * k] = v[k]->x;
      in[i * 15 + 3 * k + 1] = v[k]->y;
      in[i * 15 + 3 * k + 2] = v[k]->z;
    }
  }
  std::vector<double> t(kBatch);
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      const double* p = &in[i * 15];
      // The offsets follow the order of v above: start, delta, then the three corners.
      hits += MollerTrumboreDouble(p, p + 3, p + 6, p + 9, p + 12, &t[i]);
    }
    Finish(state, t);
  }
  CountItems(state);
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MollerTrumboreDouble);

}  // namespace
