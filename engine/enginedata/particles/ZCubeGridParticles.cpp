/*
 * Shows a particle box's particles inside the cells of a cube grid. Scene properties are stored
 * first; init then resolves and hides the box and turns the grid's cells into fixed records, and a
 * draw culls those records against the view and hands pointers to the survivors to the box's draw
 * records. The box owns the particles and the draw records, while this class owns the cell records
 * they point to. BuildCells runs only from init, so those pointers stay good from one draw to the
 * next.
 */
#include "engine/enginedata/particles/ZCubeGridParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

ZGeomClassEntry& ZCubeGridParticles::StaticClassEntry() { return geomclass::ZCubeGridParticles; }

namespace {

// For a unit normal, a y beyond this means within about 0.9 degrees of straight up or down.
constexpr float kParallel = 0.9998779f;
constexpr std::uint32_t kAllNeighbours = 0x0FFFFFFFu;

// The first particle box in the scene's tree with that record name.
ZGEOMREF FindParticleBox(const std::string& name) {
  ZSceneServices* services = FindSceneServices();
  ZGEOM* root = services ? services->GetRootGeom() : nullptr;
  if (!root || name.empty()) return 0;
  ZBaseGeom* record = root->GetBaseGeom();
  for (;;) {
    root->NextDescendant(record);
    if (!record) return 0;
    ZGEOM* geom = record->GetGeom();
    if (geom && geom->IsKindOf<ZParticleBox>() && name == record->GetDisplayName()) return record->GetRef();
  }
}

}  // namespace

static constexpr ZSceneValue kZCubeGridParticlesValueRows[] = {
    {"ParticleBox", ZSceneValueType::kString},
    {"Alpha", ZSceneValueType::kInt},
    {"Colour", ZSceneValueType::kInt},
};
const ZSceneValues ZCubeGridParticles::s_SceneValues{kZCubeGridParticlesValueRows, std::size(kZCubeGridParticlesValueRows), &ZCubeGrid::s_SceneValues};

bool ZCubeGridParticles::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& v) {
  if (sceneprop::Is(stream, v.key, "ParticleBox") && v.kind == ZPackedItem::kString)
    return m_BoxName = v.text, true;
  if (v.kind == ZPackedItem::kInt) {
    if (sceneprop::Is(stream, v.key, "Alpha"))
      return m_Alpha = std::uint8_t(std::clamp(v.integer, 0, 255)), true;
    if (sceneprop::Is(stream, v.key, "Colour")) return m_Colour = std::uint32_t(v.integer), true;
  }
  return ZCubeGrid::SetSceneProperty(stream, v);
}

ZParticleBox* ZCubeGridParticles::GetParticleBox() const {
  return dynamic_cast<ZParticleBox*>(GetGeomFromRef(m_ParticleBox));
}

void ZCubeGridParticles::OnInitStage0() {
  ZCubeGrid::OnInitStage0();
  // Alpha replaces whatever top byte Colour had, so the order of the two properties does not
  // matter: Colour 0x11223344 with Alpha 128 gives 0x80223344.
  m_Colour = (m_Colour & 0x00FFFFFFu) | (std::uint32_t(m_Alpha) << 24);
  if (!GetParticleBox()) m_ParticleBox = FindParticleBox(m_BoxName);
  if (ZParticleBox* box = GetParticleBox()) {
    box->SetHidden(true);
  } else {
    Log("Particles: cube grid \"%s\" has no particle box (\"%s\"); it draws nothing",
        m_pBaseGeom->GetDisplayName(), m_BoxName.c_str());
  }
  BuildCells();
}

void ZCubeGridParticles::BuildCells() {
  m_Cells.clear();
  const std::size_t n = std::min(m_pCells.size(), std::size_t(m_lNrCells < 0 ? 0 : m_lNrCells));
  // All centres are needed before the second pass, which compares each kept cell with left-out
  // cells that may come later in the list.
  std::vector<ZVec3> centres(n), steps(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ZCubeGridCell& cell = m_pCells[i];
    ZVec3 lo = cell.Corner(0), hi = lo, sum{0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 8; ++c) {
      const ZVec3 p = cell.Corner(c);
      ZVec3::Min(lo, p);
      ZVec3::Max(hi, p);
      ZVec3::AddTo(sum, p);
    }
    ZVec3::ScaleTo(centres[i], sum, 1.0f / 8.0f);
    ZVec3::Sub(steps[i], hi, lo);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const ZCubeGridCell& cell = m_pCells[i];
    if (cell.IsOutOfBounds()) continue;
    ZCubeGridParticleCell out{};
    out.centre = centres[i];
    for (int c = 0; c < 8; ++c) {
      out.corners[c] = cell.Corner(c);
      out.radius = std::max(out.radius, ZVec3::Distance(out.corners[c], out.centre));
    }
    out.neighbourMask = kAllNeighbours;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || !m_pCells[j].IsOutOfBounds()) continue;
      int offset[3];
      bool near = true;
      const float d[3] = {centres[j].x - centres[i].x, centres[j].y - centres[i].y,
                          centres[j].z - centres[i].z};
      const float step[3] = {steps[i].x, steps[i].y, steps[i].z};
      for (int a = 0; a < 3 && near; ++a) {
        // A flat cell has no step to divide by, so it finds no neighbours; the negated test
        // catches NaN too.
        if (!(step[a] > 0.0f)) {
          near = false;
          break;
        }
        const float o = std::round(d[a] / step[a]);
        // With a step of 100, a distance of 130 rounds to one step and is 30 off, so it counts;
        // 160 rounds to two steps and does not.
        near = o >= -1.0f && o <= 1.0f && std::fabs(d[a] - o * step[a]) < 0.5f * step[a];
        offset[a] = int(o);
      }
      if (!near || (offset[0] == 0 && offset[1] == 0 && offset[2] == 0)) continue;
      // Offset (1, 0, 0) clears bit 2 + 3 + 9 = 14, and (0, -1, 0) clears bit 1 + 0 + 9 = 10.
      out.neighbourMask &= ~(1u << ((offset[0] + 1) + 3 * (offset[1] + 1) + 9 * (offset[2] + 1)));
    }
    m_Cells.push_back(out);
  }
}

bool ZCubeGridParticles::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  ZParticleBox* box = GetParticleBox();
  if (!draw || !view || !box || box->m_Material == 0 || m_Cells.empty()) return false;
  ZMat3 rotation;
  ZVec3 position;
  GetWorldTransform(rotation, position);

  ZPlane world[kMaxClipPlanes];
  const int count = view->planeCount < 0 ? 0 : std::min(view->planeCount, int(kMaxClipPlanes));
  ZCameraView limited = *view;
  limited.planeCount = count;
  limited.PlanesToWorld(world, kMaxClipPlanes);
  m_nPlanes = std::min(count, kCubeGridMaxViewPlanes);
  for (int i = 0; i < m_nPlanes; ++i) {
    ZPlane& p = m_Planes[i];
    // Putting x = R * local + position into n . x + d gives a local normal turned back by R and a
    // local d of d + n . position: a normal (0, 1, 0) with d = -5 on a grid at height 20 gets d =
    // 15.
    ZMat3::InvRotateVec(p.normal, world[i].normal, rotation);
    p.d = world[i].d + ZVec3::Dot(world[i].normal, position);
    if (p.normal.y > kParallel)
      p.d += box->m_fDrawSize;
    else if (p.normal.y < -kParallel)
      p.d += 10.0f;
  }

  int visible = 0;
  for (const ZCubeGridParticleCell& cell : m_Cells) {
    if (visible == kCubeGridMaxVisibleCells) break;
    bool hidden = false;
    for (int i = 0; i < m_nPlanes && !hidden; ++i) {
      // A cell is dropped only when one plane has all eight corners behind it, so a cell near a
      // corner of the view may be kept although it cannot be seen.
      hidden = true;
      for (const ZVec3& c : cell.corners) {
        if (ZVec3::Dot(m_Planes[i].normal, c) + m_Planes[i].d >= 0.0f) {
          hidden = false;
          break;
        }
      }
    }
    if (!hidden) m_Visible[visible++] = &cell;
  }

  bool drew = false;
  // 70 visible cells take three records of 32, 32 and 6. When the box runs out of records for the
  // frame, the remaining cells are not drawn.
  for (int first = 0; first < visible; first += kParticleBoxDrawEntries) {
    ZParticleBoxDraw* d = box->TakeDrawRecord();
    if (!d) break;
    d->gridFaces = &box->Faces();
    d->colour = std::int32_t(m_Colour);
    d->entries = std::uint32_t(std::min(kParticleBoxDrawEntries, visible - first));
    for (std::uint32_t e = 0; e < d->entries; ++e) d->entry[e] = m_Visible[first + int(e)];
    draw->AddBatch(box->m_Material, d, rotation, position, kParticleBoxRenderKind, 1, 0);
    drew = true;
  }
  return drew;
}

}  // namespace vq
