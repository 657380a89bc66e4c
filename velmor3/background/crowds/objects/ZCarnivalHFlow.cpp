/*
 * Adds parade floats, beer drinkers and a parade state to the base crowd. The scene's float
 * references are filtered once by type, and each later use resolves them again and skips those
 * that are gone. Spawning and pushing share one path: a float's last placement becomes four
 * corners in grid space, and those are cut into spans of cells row by row. Spawning clears the
 * covered cells, while pushing, done after the base init stage and after each separation, moves
 * the people found in them to the nearest edge.
 */
#include "velmor3/background/crowds/objects/ZCarnivalHFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "velmor3/background/crowds/ZHFlowStates.h"
#include "velmor3/background/crowds/objects/ZCarnivalFloat.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"

namespace vq {

namespace {

// A full turn is 65536 heading units, so 16-bit arithmetic wraps just as an angle does; 1024 units
// are 5.625 degrees.
constexpr float kHeadingPerRadian = 65536.0f / 6.2831853f;
constexpr int kMaxTurn = 1024;

// The polygon's span of x on the band [z, z + 1) of a convex polygon.
bool RowSpan(const float (&corners)[4][2], int z, float& lo, float& hi) {
  lo = 1e30f, hi = -1e30f;
  // Each edge is clipped to the band, and the x values at both clipped ends widen the span. The
  // edge from (0, 0) to (4, 2) in row 1 is clipped to z 1 to 2 and gives x 2 and 4. If no edge
  // reaches the band, lo stays above hi and the result is false.
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) & 3];
    const float za = std::max(float(z), std::min(a[1], b[1])), zb = std::min(float(z + 1), std::max(a[1], b[1]));
    if (za > zb) continue;
    for (float zz : {za, zb}) {
      // An edge of constant z gives only the x of its first corner; its second corner is the first
      // of the next edge, which adds it.
      const float t = b[1] != a[1] ? std::clamp((zz - a[1]) / (b[1] - a[1]), 0.0f, 1.0f) : 0.0f;
      const float x = a[0] + (b[0] - a[0]) * t;
      lo = std::min(lo, x), hi = std::max(hi, x);
    }
  }
  return lo <= hi;
}

}  // namespace

static constexpr ZSceneValue kCarnivalValueRows[] = {
    {"m_Floats", ZSceneValueType::kGeoms},
};
const ZSceneValues ZCarnivalHFlow::s_SceneValues{kCarnivalValueRows, std::size(kCarnivalValueRows),
                                                 &ZHFlow::s_SceneValues};

bool ZCarnivalHFlow::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_Floats")) {
    std::vector<std::uint32_t> refs;
    if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
    SetFloats(std::vector<ZGEOMREF>(refs.begin(), refs.end()));
    return true;
  }
  return ZHFlow::SetSceneArray(stream, key, elements);
}

// The type check here is what the later static_casts to ZCarnivalFloat rely on, so nothing else
// may fill m_arFloats. A geom must resolve at the time of this call to be taken.
void ZCarnivalHFlow::SetFloats(const std::vector<ZGEOMREF>& refs) {
  m_nFloats = 0;
  for (ZGEOMREF ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !geom->IsKindOf<ZCarnivalFloat>()) continue;
    if (m_nFloats == kMaxFloats) {
      Log("Crowd \"%s\": more than %d floats; the rest are left out\n", GetBaseGeom()->GetDisplayName(), kMaxFloats);
      break;
    }
    m_arFloats[m_nFloats++] = ref;
  }
}

void ZCarnivalHFlow::CreateStates() {
  if (!GetState(kStateBeerStand)) SetState(kStateBeerStand, std::make_unique<ZStateBeerStand>());
  if (!GetState(kStateDance)) SetState(kStateDance, std::make_unique<ZStateBalconyDance>());
  ZHFlow::CreateStates();
}

void ZCarnivalHFlow::CreatePersons() {
  ZHFlow::CreatePersons();
  for (ZHFlowInstance& p : Persons()) {
    if (p.m_Accessory == ZHFlowInstance::kNoAccessory) continue;
    // The number packs template x 18 + accessory: 40 is accessory 4 of template 2.
    const int t = p.m_Accessory / 18, a = p.m_Accessory % 18;
    ZGEOM* geom = t < m_nTemplates ? GetGeomFromRef(m_arTemplates[t]) : nullptr;
    if (!geom || !geom->IsKindOf<ZHFlowLnkObj>()) continue;
    const ZHFlowTemplateData& data = static_cast<ZHFlowLnkObj*>(geom)->GetTemplateInfo();
    // Ten bytes with the terminator: the name must end there.
    if (a < data.GetAccessoryCount() && std::memcmp(data.GetAccessory(a).name, "Male_Beer", 10) == 0)
      p.m_Flags |= ZHFlowInstance::kBeer;
  }
}

// Beer drinkers go back to the stand. Others never get the stand or parade state twice running. If
// RandomUnit is even over 0 to 1, a walker on the parade route stands half the time, joins the
// parade a quarter of the time and walks on otherwise; off the route the parade's share goes to
// walking.
void ZCarnivalHFlow::OnPersonTimer(ZHFlowInstance& person) {
  std::uint8_t next = kStateWalk;
  if (person.m_Flags & ZHFlowInstance::kBeer) {
    next = kStateBeerStand;
  } else if (person.m_State != kStateStand && RandomUnit() > 0.5f) {
    next = kStateStand;
  } else if (person.m_State != kStateParade && GetGrid() &&
             !(GetGrid()->ParadeAt(person.m_X, person.m_Z) & ZHFlowGrid::kOffRoute) && RandomUnit() > 0.5f) {
    next = kStateParade;
  }
  ChangePersonState(person, next);
}

void ZCarnivalHFlow::OnInitStage1() {
  if (!GetGrid()) {
    ZHFlow::OnInitStage1();
    return;
  }
  ZHFlow::OnInitStage1();
  PushOutOfFloats();
}

// The push comes last, so people whom the base separation has shoved into a footprint are put out
// again in the same call.
void ZCarnivalHFlow::SeparatePersons() {
  ZHFlow::SeparatePersons();
  PushOutOfFloats();
}

void ZCarnivalHFlow::GetFootprint(const ZCarnivalFloat& f, float corners[4][2]) const {
  const ZMat3& r = f.m_mLastRotation;
  // The crowd's up axis in the world: its local z, the forward row of its rotation.
  const ZVec3 up = GetFlowTransform().rot.row0;
  const ZVec3 axes[3] = {r.row2, r.row1, r.row0};  // the float's x, y, z
  const float half[3] = {f.m_fHalfLength, 0.0f, f.m_fHalfWidth};
  // Finds the axis to leave out; the absolute value makes an axis pointing down count like one
  // pointing up. An upright float loses its y, and half sizes of 300 and 100 then give a rectangle
  // of 680 by 280. If y stays in, its extent is the margin of 40 alone.
  int dropped = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(ZVec3::Dot(axes[i], up)) > std::fabs(ZVec3::Dot(axes[dropped], up))) dropped = i;
  const int a = dropped == 0 ? 1 : 0, b = dropped == 2 ? 1 : 2;
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int c = 0; c < 4; ++c) {
    ZVec3 world = f.m_vLastPosition;
    ZVec3::AddScaledTo(world, axes[a], signs[c][0] * (half[a] + 40.0f));
    ZVec3::AddScaledTo(world, axes[b], signs[c][1] * (half[b] + 40.0f));
    ZVec3 grid;
    WorldToGrid(world, grid);
    corners[c][0] = grid.x;
    corners[c][1] = grid.z;
  }
}

int ZCarnivalHFlow::ListSpawnCells(std::vector<std::int32_t>& out, int max) {
  out.clear();
  const ZHFlowGrid* grid = GetGrid();
  if (!grid) return 0;
  const int W = grid->Width(), H = grid->Height();
  // Sized from the grid: any number of rows.
  std::vector<std::uint8_t> marked(std::size_t(W) * std::size_t(H), 0);
  for (int z = 0; z < H; ++z)
    for (int x = 0; x < W; ++x) marked[std::size_t(x) + std::size_t(z) * W] = grid->Cell(x, z) != 0;
  for (int i = 0; i < m_nFloats; ++i) {
    ZGEOM* geom = GetGeomFromRef(m_arFloats[i]);
    if (!geom) continue;
    float corners[4][2];
    GetFootprint(*static_cast<ZCarnivalFloat*>(geom), corners);
    float minZ = corners[0][1], maxZ = corners[0][1];
    for (auto& c : corners) minZ = std::min(minZ, c[1]), maxZ = std::max(maxZ, c[1]);
    // Any cell the footprint touches is cleared, even in part: z from 2.3 to 4.1 covers rows 2 to
    // 4. The clamps let a float hang over the grid's border or lie wholly off it.
    for (int z = std::max(0, int(std::floor(minZ))); z <= std::min(H - 1, int(std::floor(maxZ))); ++z) {
      float lo, hi;
      if (!RowSpan(corners, z, lo, hi)) continue;
      for (int x = std::max(0, int(std::floor(lo))); x <= std::min(W - 1, int(std::floor(hi))); ++x)
        marked[std::size_t(x) + std::size_t(z) * W] = 0;
    }
  }
  // Cells are listed column by column, so when max cuts the list short, those with the lowest x
  // are kept.
  for (int x = 0; x < W; ++x)
    for (int z = 0; z < H && int(out.size()) < max; ++z)
      if (marked[std::size_t(x) + std::size_t(z) * W]) out.push_back(x + z * W);
  return int(out.size());
}

void ZCarnivalHFlow::PushOutOfFloats() {
  ZHFlowGrid* grid = GetGrid();
  if (!grid) return;
  const int W = grid->Width(), H = grid->Height();
  for (int i = 0; i < m_nFloats; ++i) {
    ZGEOM* geom = GetGeomFromRef(m_arFloats[i]);
    if (!geom) continue;
    float corners[4][2];
    GetFootprint(*static_cast<ZCarnivalFloat*>(geom), corners);
    // Inward normals of the edges (the corners may run either way round).
    float area = 0.0f;
    // The sum is twice the signed area, and its sign tells which side of an edge is inside. For
    // corners (0, 0), (4, 0), (4, 2), (0, 2) it is 16, the first edge gets the normal (0, 1), and
    // a person at (1, 0.5) is 0.5 inside it.
    for (int e = 0; e < 4; ++e) {
      const float* a = corners[e];
      const float* b = corners[(e + 1) & 3];
      area += a[0] * b[1] - b[0] * a[1];
    }
    const float orient = area >= 0.0f ? 1.0f : -1.0f;
    float normals[4][3];  // nx, nz, offset: distance = n . p - offset, positive inside
    bool degenerate = false;
    for (int e = 0; e < 4; ++e) {
      const float* a = corners[e];
      const float* b = corners[(e + 1) & 3];
      float nx = -(b[1] - a[1]) * orient, nz = (b[0] - a[0]) * orient;
      const float length = std::sqrt(nx * nx + nz * nz);
      if (!(length > 1e-6f)) {
        degenerate = true;
        break;
      }
      nx /= length, nz /= length;
      normals[e][0] = nx, normals[e][1] = nz, normals[e][2] = nx * a[0] + nz * a[1];
    }
    if (degenerate) continue;
    // The people of the covered cells, at most 32 cells.
    float minZ = corners[0][1], maxZ = corners[0][1];
    for (auto& c : corners) minZ = std::min(minZ, c[1]), maxZ = std::max(maxZ, c[1]);
    int cells = 0;
    for (int z = std::max(0, int(std::floor(minZ))); z <= std::min(H - 1, int(std::floor(maxZ))) && cells < kMaxFootprintCells; ++z) {
      float lo, hi;
      if (!RowSpan(corners, z, lo, hi)) continue;
      for (int x = std::max(0, int(std::floor(lo))); x <= std::min(W - 1, int(std::floor(hi))) && cells < kMaxFootprintCells; ++x, ++cells) {
        ZHFlowInstance* found[64];
        const int n = CollectNearby(float(x) + 0.5f, float(z) + 0.5f, 0.0f, 1, nullptr, found, 64);
        for (int k = 0; k < n; ++k) {
          ZHFlowInstance& p = *found[k];
          // Goes by the person's present position, so each one is handled with the cell they stand
          // in now.
          if (int(p.m_X) != x || int(p.m_Z) != z) continue;
          if (p.m_State == kStateDance || p.m_State == kStateDead) continue;
          int nearest = -1;
          float l = 0.0f;
          bool outside = false;
          for (int e = 0; e < 4; ++e) {
            // A covered cell may lie partly outside the footprint, so one negative distance is
            // enough to leave the person alone.
            const float d = normals[e][0] * p.m_X + normals[e][1] * p.m_Z - normals[e][2];
            if (d < 0.0f) {
              outside = true;
              break;
            }
            if (nearest < 0 || d < l) nearest = e, l = d;
          }
          if (outside || nearest < 0) continue;
          // Outward through the nearest edge, turned toward it by at most 1024.
          const float ox = -normals[nearest][0], oz = -normals[nearest][1];
          const std::int16_t want = std::int16_t(std::int32_t(std::atan2(oz, ox) * kHeadingPerRadian));
          // The 16-bit difference gives the shorter way round: from -32000 to 32000 it is -1536,
          // not 64000, and the clamp then makes it -1024.
          const std::int16_t turn = std::int16_t(std::uint16_t(want) - std::uint16_t(p.m_Heading));
          p.m_Heading = std::int16_t(p.m_Heading + std::clamp<int>(turn, -kMaxTurn, kMaxTurn));
          // The whole distance is made up at once and ends on the edge, although the heading turns
          // only part of the way. A beer drinker walks from here until OnPersonTimer sends them
          // back to the stand.
          p.m_X += ox * l;
          p.m_Z += oz * l;
          ChangePersonState(p, kStateWalk);
        }
      }
    }
  }
}

}  // namespace vq
