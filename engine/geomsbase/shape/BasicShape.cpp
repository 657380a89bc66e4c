/*
 * Evaluates a path of cubic segments and keeps its length. Build fills the curves it is given or
 * takes them as they are; the point and tangent queries go through Locate, which turns the path
 * parameter into a segment and a parameter within it. GetLength may sum on first request, and
 * IsEvenlySegmented relies on that total, so both can change the shape.
 */
#include "engine/geomsbase/shape/BasicShape.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

static_assert(std::is_trivially_destructible_v<ParametricCurve>, "FreeCurves releases curves without destroying them");

void BasicShape::Build(ParametricCurve* curves, const ZSplineKnot* knots, int count, float step) {
  VQ_ASSERT(count >= 0);
  m_pCurves = curves;
  m_lNrCurves = count;
  // Set before the early return, so that curves taken without knots are summed by GetLength later.
  m_fLength = -1.0f;
  m_fMinSegment = 1e38f;
  if (!curves || count == 0 || !knots) return;
  float total = 0.0f;
  for (int i = 0; i < count; ++i) {
    const ZSplineKnot& from = knots[i];
    curves[i].SetFromBezier(from.position, from.control1, from.control2, knots[i + 1].position, step);
    total += curves[i].m_fLen;
    if (curves[i].m_fLen < m_fMinSegment) m_fMinSegment = curves[i].m_fLen;
  }
  m_fLength = total;
}

const ParametricCurve* BasicShape::Locate(float u, float& t) const {
  if (!m_pCurves || m_lNrCurves <= 0) return nullptr;
  const float x = static_cast<float>(m_lNrCurves) * u;
  // Compared as floats first: converting a huge or NaN x to an integer is undefined.
  int index = 0;
  // With 4 segments, u = 0.6 gives x = 2.4: segment 2, t = 0.4. u = 1 gives x = 4, which this test
  // holds at segment 3 with t = 1.
  if (x >= static_cast<float>(m_lNrCurves - 1)) {
    index = m_lNrCurves - 1;
  } else if (x > 0.0f) {
    index = static_cast<int>(x);
  }
  t = x - static_cast<float>(index);
  return &m_pCurves[index];
}

void BasicShape::PointAt(ZVec3& out, float u) const {
  float t = 0.0f;
  if (const ParametricCurve* curve = Locate(u, t)) {
    curve->PointAt(out, t);
  } else {
    out = ZVec3{0.0f, 0.0f, 0.0f};
  }
}

void BasicShape::TangentAt(ZVec3& out, float u) const {
  float t = 0.0f;
  if (const ParametricCurve* curve = Locate(u, t)) {
    curve->TangentAt(out, t);
  } else {
    out = ZVec3{0.0f, 0.0f, 0.0f};
  }
}

void BasicShape::PointAndTangentAt(ZVec3& point, ZVec3& tangent, float u) const {
  float t = 0.0f;
  if (const ParametricCurve* curve = Locate(u, t)) {
    curve->PointAt(point, t);
    curve->TangentAt(tangent, t);
  } else {
    point = ZVec3{0.0f, 0.0f, 0.0f};
    tangent = ZVec3{0.0f, 0.0f, 0.0f};
  }
}

float BasicShape::GetLength() {
  if (m_fLength == -1.0f) {
    float total = 0.0f;
    for (int i = 0; i < m_lNrCurves; ++i) total += m_pCurves[i].m_fLen;
    m_fLength = total;
  }
  return m_fLength;
}

bool BasicShape::IsEvenlySegmented() {
  if (m_lNrCurves <= 0) return true;
  const float mean = GetLength() / static_cast<float>(m_lNrCurves);
  // Lengths 8, 10 and 12 pass, with mean 10 and 2.5 allowed; 6, 10 and 14 fail, being 4 off.
  const float allowed = mean * 0.25f;
  for (int i = 0; i < m_lNrCurves; ++i) {
    if (std::fabs(m_pCurves[i].m_fLen - mean) > allowed) return false;
  }
  return true;
}

ParametricCurve* BasicShape::AllocCurves(int count) {
  VQ_ASSERT(count > 0);
  void* block = DebugNew(sizeof(ParametricCurve) * static_cast<std::size_t>(count), __FILE__, __LINE__);
  auto* curves = static_cast<ParametricCurve*>(block);
  // The block is raw memory, so each curve is constructed in place to get its length of -1.
  for (int i = 0; i < count; ++i) new (&curves[i]) ParametricCurve();
  return curves;
}

bool BasicShape::FreeCurves() {
  if (m_pCurves) SysFree(m_pCurves);
  // Back to the default values, so later queries take the empty path and a second call releases
  // nothing.
  m_pCurves = nullptr;
  m_lNrCurves = 0;
  m_fLength = -1.0f;
  m_fMinSegment = 1e38f;
  return true;
}

}  // namespace vq
