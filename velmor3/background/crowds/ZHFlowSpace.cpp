// The crowd in space: the spatial hash, neighbour queries, making way for one another, for
// actors, static circles and the player, and the panic and explosion around a point.
#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

namespace {

// A grid coordinate as a cell index clamped to 0 .. size - 1 (NaN gives 0).
int ClampCell(float v, int size) {
  if (!(v >= 0.0f)) return 0;
  // Compared as a float first, so a huge coordinate is not converted to int.
  if (v >= float(size - 1)) return size - 1;
  return int(v);
}

constexpr int kMaxActors = 128;

}  // namespace

// Memory is counted when the table's size changes, but the chains are rebuilt on every call, as
// the persons may have been replaced.
void ZHFlow::AllocateSpatialHash() {
  if (!m_pGrid) return;
  const std::size_t cells = std::size_t(m_pGrid->Width()) * std::size_t(m_pGrid->Height());
  if (m_SpatialHash.size() != cells) {
    m_SpatialHash.assign(cells, 0);
    m_nMemory += std::uint32_t(cells * sizeof(std::int16_t));
  }
  RebuildSpatialHash();
}

// Heads are 1-based person indices, 0 for an empty cell. MakeWay moves people without relinking
// them, so until the next rebuild they are found under their former cell.
void ZHFlow::RebuildSpatialHash() {
  if (!m_pGrid || m_SpatialHash.empty()) return;
  std::fill(m_SpatialHash.begin(), m_SpatialHash.end(), std::int16_t(0));
  const int w = m_pGrid->Width();
  const int h = m_pGrid->Height();
  for (std::size_t i = 0; i < m_Persons.size(); ++i) {
    ZHFlowInstance& p = m_Persons[i];
    // Persons off the grid are filed in the nearest edge cell.
    std::int16_t& head = m_SpatialHash[std::size_t(ClampCell(p.m_X, w)) + std::size_t(ClampCell(p.m_Z, h)) * w];
    p.m_pCellNext = head ? &m_Persons[std::size_t(head - 1)] : nullptr;
    // The index must fit a signed 16-bit value, which limits the crowd to 32767. Later persons go
    // in front: with persons 2 and 5 in a cell, the head is 6 and 5 links to 2.
    head = std::int16_t(i + 1);
  }
}

// Searches the square reaching n - 1 cells to each side, so n = 2 covers 3 x 3 cells. Results come
// in row order, not by distance, and include the dead; callers filter them.
int ZHFlow::CollectNearby(float x, float z, float height, int n, const ZHFlowInstance* except, ZHFlowInstance** out,
                          int max) const {
  if (!m_pGrid || m_SpatialHash.empty() || n <= 0 || max <= 0) return 0;
  const int w = m_pGrid->Width();
  const int h = m_pGrid->Height();
  // The square's corners, computed in floats so a point far off the grid cannot overflow.
  const float reach = float(n - 1);
  // Written as a negated test so that NaN is turned away too.
  if (!(x + reach >= 0.0f && z + reach >= 0.0f && x - reach < float(w) && z - reach < float(h))) return 0;
  const int cx = ClampCell(x, w), cz = ClampCell(z, h);
  // The low corner starts from the unclamped position, so a point beyond the far edge does not
  // reach too deep: at width 100, x 103.5 and n 5, both corners are column 99.
  const int x0 = std::max(0, int(std::max(x, 0.0f)) - (n - 1)), x1 = std::min(w - 1, cx + (n - 1));
  const int z0 = std::max(0, int(std::max(z, 0.0f)) - (n - 1)), z1 = std::min(h - 1, cz + (n - 1));
  int found = 0;
  for (int gz = z0; gz <= z1; ++gz) {
    for (int gx = x0; gx <= x1; ++gx) {
      const std::int16_t head = m_SpatialHash[std::size_t(gx) + std::size_t(gz) * w];
      for (ZHFlowInstance* p = head ? const_cast<ZHFlowInstance*>(&m_Persons[std::size_t(head - 1)]) : nullptr; p;
           p = p->m_pCellNext) {
        if (p == except || !(std::fabs(p->m_Height - height) < 100.0f)) continue;
        out[found++] = p;
        if (found == max) return found;
      }
    }
  }
  return found;
}

// Position and radius are in cells, height in units. Within 1.5 radii people facing the point turn
// away; within the radius they are also pushed towards its rim by the share factor. With the point
// at x 10, radius 1 and factor 0.1, someone at 10.5 moves to 10.55. People outside the 3 x 3 cells
// searched are not affected.
void ZHFlow::MakeWay(float px, float pz, float height, float radius, float factor, const ZHFlowInstance* except) {
  ZHFlowInstance* near[kNearest];
  const int n = CollectNearby(px, pz, height, 2, except, near, kNearest);
  for (int i = 0; i < n; ++i) {
    ZHFlowInstance& p = *near[i];
    if (p.m_State == kStateDead) continue;
    float dx = p.m_X - px, dz = p.m_Z - pz;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d <= 1.5f * radius)) continue;
    if (d > 0.0f) {
      dx /= d;
      dz /= d;
    } else {
      // On the very same spot there is no direction to normalise, so the push goes along +x.
      dx = 1.0f;
      dz = 0.0f;
    }
    const float angle = float(p.m_Heading) * (6.2831853f / 65536.0f);
    const float hx = std::cos(angle), hz = std::sin(angle);
    if (dx * hx + dz * hz < 0.0f) {
      // Facing the point: turn away from it.
      const bool left = dx * hz - dz * hx > 0.0f;
      // The sign of the cross product picks the shorter way round to facing away; one call turns
      // by 256, about 1.4 degrees.
      p.m_Heading = std::int16_t(std::uint16_t(std::uint16_t(p.m_Heading) + (left ? -256 : 256)));
    }
    if (d <= radius) {
      const float nx = p.m_X + (px + dx * radius - p.m_X) * factor;
      const float nz = p.m_Z + (pz + dz * radius - p.m_Z) * factor;
      // A push into a closed cell is dropped whole, though the turn above stays.
      if (m_pGrid->CellAt(nx, nz) != 0) {
        p.m_X = nx;
        p.m_Z = nz;
      }
    }
  }
}

// Persons ease apart by a tenth per call, while actors, circles and the player push all the way.
// Those come later, so their push has the last word.
void ZHFlow::SeparatePersons() {
  if (!m_pGrid) return;
  const float k = CellsPerUnit();
  for (int i = 0; i < m_nNearest; ++i) {
    const ZHFlowInstance& p = *m_apNearest[i];
    MakeWay(p.m_X, p.m_Z, p.m_Height, 40.0f * k, 0.1f, &p);
  }
  MakeWayForActors();
  for (const ZHFlowCircle& circle : m_pGrid->Circles()) {
    ZVec3 g;
    WorldToGrid(circle.position, g);
    MakeWay(g.x, g.z, g.y, (circle.radius + 30.0f) * k, 1.0f, nullptr);
  }
  const ZVec3& player = m_vPlayerGrid;
  // A player position of exactly zero on all axes counts as unset.
  if (!(player.x == 0.0f && player.y == 0.0f && player.z == 0.0f) && IsOnGrid(player))
    MakeWay(player.x, player.z, player.y, 60.0f * k, 1.0f, nullptr);
}

// x and z are in cells, but y is in units; NaN fails the comparisons.
bool ZHFlow::IsOnGrid(const ZVec3& grid) const {
  return m_pGrid && grid.x >= 0.0f && grid.z >= 0.0f && grid.x < float(m_pGrid->Width()) &&
         grid.z < float(m_pGrid->Height()) && std::fabs(grid.y) <= 100.0f;
}

void ZHFlow::MakeWayForActors() {
  ZGEOM* drawn[kMaxActors];
  MakeWayForActors(drawn, GetDrawnGeoms(drawn, kMaxActors));
}

void ZHFlow::MakeWayForActors(ZGEOM* const* geoms, int count) {
  const float k = CellsPerUnit();
  for (int i = 0; i < std::min(count, kMaxActors); ++i) {
    if (!geoms[i] || !geoms[i]->IsKindOf<ZActor>()) continue;
    ZVec3 world, g;
    geoms[i]->GetWorldPosition(world);
    WorldToGrid(world, g);
    if (IsOnGrid(g)) MakeWay(g.x, g.z, g.y, 50.0f * k, 1.0f, nullptr);
  }
}

// Scaled by the grid's x axis and rounded down: with 100 cells across 5000 units, a radius of 1000
// gives 20. Less than one cell gives 0, for which CollectNearby finds nobody.
int ZHFlow::RadiusInCells(float radius) const {
  const float cells = radius / (m_fWidth * 100.0f) * float(m_pGrid->Width());
  // Only bounded so that the square's corners stay whole numbers: a point off the grid (a
  // shooter beside the crowd) reaches as far into it as its radius says.
  constexpr float kMost = float(1 << 24);
  return cells >= kMost ? int(kMost) : (cells > 0.0f ? int(cells) : 0);
}

void ZHFlow::Panic(const ZVec3& worldPosition, float radius) {
  if (!m_pGrid || m_Persons.empty()) return;
  ZVec3 g;
  WorldToGrid(worldPosition, g);
  ZHFlowInstance* near[kNearest];
  // Height 0 is passed instead of the event's own, so people within 100 units of the flow's origin
  // level are reached, at most kNearest per call.
  const int n = CollectNearby(g.x, g.z, 0.0f, RadiusInCells(radius), nullptr, near, kNearest);
  int panicked = 0;
  for (int i = 0; i < n; ++i) {
    ZHFlowInstance& p = *near[i];
    if (p.m_State == kStateDead || p.m_State == kStatePanic) continue;
    if (ChangePersonState(p, kStatePanic)) ++panicked;
  }
  if (panicked > 0 && !m_bPanicLogged) {
    m_bPanicLogged = true;
    Log("Crowd \"%s\": %d people panic around (%.0f, %.0f, %.0f)", GetBaseGeom()->GetDisplayName(), panicked,
        double(worldPosition.x), double(worldPosition.y), double(worldPosition.z));
  }
}

// Kills first and spreads panic afterwards, so Panic passes over those just killed. Its radius of
// 1000 does not depend on the explosion's, so people may panic even when nobody is hit.
void ZHFlow::Explode(const ZVec3& worldPosition, float radius) {
  if (!m_pGrid || m_Persons.empty()) return;
  ZVec3 g;
  WorldToGrid(worldPosition, g);
  const int cells = RadiusInCells(radius);
  Log("Explode %f\n", double(radius / (m_fWidth * 100.0f) * float(m_pGrid->Width())));
  ZHFlowInstance* near[kNearest];
  const int n = CollectNearby(g.x, g.z, 0.0f, cells, nullptr, near, kNearest);
  for (int i = 0; i < n; ++i) {
    if (near[i]->m_State != kStateDead) ChangePersonState(*near[i], kStateDead);
  }
  Panic(worldPosition, 1000.0f);
}

}  // namespace vq
