// The crowd's segment tests: a bullet or a melee line walks the grid cell by cell and tests the
// living people beside it against their templates' bone boxes.
#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

namespace {

// Entry fraction of the segment p + t d (t in 0 .. 1) into the box |q| <= half; false when it
// misses or enters no earlier than `best`.
bool SegmentBox(const ZVec3& p, const ZVec3& d, const ZVec3& half, float best, float& fraction) {
  float t0 = 0.0f, t1 = best;
  const float ps[3] = {p.x, p.y, p.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(ds[a]) < 1e-12f) {
      if (ps[a] < -hs[a] || ps[a] > hs[a]) return false;
      continue;
    }
    float ta = (-hs[a] - ps[a]) / ds[a], tb = (hs[a] - ps[a]) / ds[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  if (!(t0 < best)) return false;
  fraction = t0;
  return true;
}

// Narrows [t0, t1] to where a + t (b - a) lies within lo .. hi on one axis.
bool ClipAxis(float a, float b, float lo, float hi, float& t0, float& t1) {
  const float d = b - a;
  if (std::fabs(d) < 1e-12f) return a >= lo && a <= hi;
  float ta = (lo - a) / d, tb = (hi - a) / d;
  if (ta > tb) std::swap(ta, tb);
  t0 = std::max(t0, ta);
  t1 = std::min(t1, tb);
  return t0 <= t1;
}

}  // namespace

ZHFlowInstance* ZHFlow::PickPerson(const ZVec3& start, const ZVec3& segment, float& fraction) {
  fraction = 1.0f;
  if (!m_pGrid || m_SpatialHash.empty() || m_Persons.empty()) return nullptr;
  ZVec3 end, a, b;
  ZVec3::Add(end, start, segment);
  WorldToGrid(start, a);
  WorldToGrid(end, b);
  // Only the part of the line over the grid (one cell of margin for the cells across it).
  const int w = m_pGrid->Width(), h = m_pGrid->Height();
  float t0 = 0.0f, t1 = 1.0f;
  if (!ClipAxis(a.x, b.x, -1.0f, float(w) + 1.0f, t0, t1) || !ClipAxis(a.z, b.z, -1.0f, float(h) + 1.0f, t0, t1))
    return nullptr;
  const float major = std::max(std::fabs(b.x - a.x), std::fabs(b.z - a.z));
  const bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.z - a.z);
  if (!std::isfinite(major) || !std::isfinite(a.y) || !std::isfinite(b.y)) return nullptr;
  // Steps of one cell from the start, over the part above the grid only: at most the grid's
  // width and height and a few more, however far away the line starts.
  const double cells = std::max(1.0, double(major));
  const double first = std::floor(double(t0) * cells);
  const int steps = int(std::min(std::ceil(double(t1) * cells) - first, double(w + h + 4)));
  ZHFlowInstance* best = nullptr;
  for (int i = 0; i <= steps; ++i) {
    const float u = float(std::min((first + i) / cells, 1.0));
    const float gx = a.x + (b.x - a.x) * u, gz = a.z + (b.z - a.z) * u, gy = a.y + (b.y - a.y) * u;
    if (!(gy > 0.0f && gy < 200.0f)) continue;
    for (int k = -1; k <= 1; ++k) {
      const float cxf = std::floor(gx) + (alongX ? 0.0f : float(k));
      const float czf = std::floor(gz) + (alongX ? float(k) : 0.0f);
      if (cxf < 0.0f || czf < 0.0f || cxf >= float(w) || czf >= float(h)) continue;
      const std::int16_t head = m_SpatialHash[std::size_t(cxf) + std::size_t(czf) * std::size_t(w)];
      for (ZHFlowInstance* p = head ? &m_Persons[std::size_t(head - 1)] : nullptr; p; p = p->m_pCellNext) {
        ZStateBase* state = GetState(p->m_State);
        if (!state || p->m_State == kStateDead) continue;
        const std::vector<ZHFlowBoneBox>& boxes = m_TemplateBoxes[p->TemplateIndex()];
        if (boxes.empty()) continue;
        ZHFlowDrawInstance instance{};
        state->FillInstance(*this, *p, instance);
        ZVec3 ls, ld;
        ZVec3::Sub(ls, start, instance.position);
        ZMat3::InvRotateVec(ls, ls, instance.rotation);
        ZMat3::InvRotateVec(ld, segment, instance.rotation);
        for (const ZHFlowBoneBox& box : boxes) {
          ZVec3 bs, bd;
          ZVec3::Sub(bs, ls, box.transform.pos);
          ZMat3::InvRotateVec(bs, bs, box.transform.rot);
          ZMat3::InvRotateVec(bd, ld, box.transform.rot);
          float f = 1.0f;
          if (SegmentBox(bs, bd, box.halfSize, fraction, f)) {
            fraction = f;
            best = p;
          }
        }
      }
    }
  }
  return best;
}

ZHFlowInstance* ZHFlow::FillLineHit(ZLineTest& test) {
  float fraction = 1.0f;
  ZHFlowInstance* person = PickPerson(test.start, test.segment, fraction);
  if (!person) return nullptr;
  ZVec3::AddScaled(test.hitPoint, test.start, test.segment, fraction);
  test.fraction = fraction;
  const ZGEOMREF templ = person->TemplateIndex() < m_nTemplates ? m_arTemplates[person->TemplateIndex()] : 0;
  ZGEOM* templGeom = GetGeomFromRef(templ);
  test.result[0] = templGeom ? std::uint32_t(GetCollisionWorld().GetSurfaceId(templGeom->GetBaseGeom()->m_RenderPrim)) : 0;
  test.result[1] = 2;
  test.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
  test.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
  test.corners[2] = ZVec3{0.0f, 1.0f, 0.0f};
  test.hitGeom = templ;
  return person;
}

bool ZHFlow::LineQuery(ZLineTest& test) { return FillLineHit(test) != nullptr; }

bool ZHFlow::LineTest(ZLineTest& test) {
  ZHFlowInstance* person = FillLineHit(test);
  if (!person) return false;
  ChangePersonState(*person, kStateDead);
  return true;
}

}  // namespace vq
