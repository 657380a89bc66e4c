// Helpers shared by the math, geometry and animation tests: random inputs and the mapping
// between the engine's row order and a column-vector Eigen matrix (R columns = right, up,
// forward = ZMat3 rows 2, 1, 0).
#pragma once

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <random>

#include "engine/zstdlib/math/ZMat.h"

namespace vq::test {

inline Eigen::Matrix3d ToEigen(const ZMat3& m) {
  Eigen::Matrix3d r;
  r.col(0) << m.row2.x, m.row2.y, m.row2.z;
  r.col(1) << m.row1.x, m.row1.y, m.row1.z;
  r.col(2) << m.row0.x, m.row0.y, m.row0.z;
  return r;
}

inline ZMat3 FromEigen(const Eigen::Matrix3d& r) {
  ZMat3 m;
  m.row2 = {float(r(0, 0)), float(r(1, 0)), float(r(2, 0))};
  m.row1 = {float(r(0, 1)), float(r(1, 1)), float(r(2, 1))};
  m.row0 = {float(r(0, 2)), float(r(1, 2)), float(r(2, 2))};
  return m;
}

inline Eigen::Vector3d ToEigen(const ZVec3& v) { return {v.x, v.y, v.z}; }
inline Eigen::Quaterniond ToEigen(const ZQuat& q) { return {q.w, q.x, q.y, q.z}; }

class MathRandom {
 public:
  explicit MathRandom(unsigned seed) : m_gen(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_gen); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
  ZVec3 Vec(float range) { return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
  ZVec3 Unit() {
    for (;;) {
      ZVec3 v = Vec(1.0f);
      const float len = ZVec3::Length(v);
      if (len > 0.1f && len <= 1.0f) {
        ZVec3::Scale(v, 1.0f / len);
        return v;
      }
    }
  }
  ZQuat Quat() {
    const ZVec3 axis = Unit();
    ZQuat q;
    ZQuat::FromAxisAngle(q, axis, Uniform(0.0f, 6.28f));
    return q;
  }
  ZMat3 Rotation() {
    ZMat3 m;
    ZMat3::FromQuat(m, Quat());
    return m;
  }
  std::mt19937& Gen() { return m_gen; }

 private:
  std::mt19937 m_gen;
};

// Largest deviation of m from an orthonormal, right-handed frame (right x up = forward).
inline double FrameError(const ZMat3& m) {
  const Eigen::Matrix3d r = ToEigen(m);
  double err = (r.transpose() * r - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff();
  err = std::max(err, std::abs(r.determinant() - 1.0));
  return err;
}

}  // namespace vq::test
