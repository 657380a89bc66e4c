/*
 * Relights the crowd grid's light map from a stored list of light references and sends people to
 * the dance state. SetSpotlights fills the list, and BeginInstanceFill then has RelightMap resolve
 * each reference again and add its light to a cleared map. Light sizes are worked out in grid
 * cells, while the map may have a different resolution, so RelightMap converts between the two.
 */
#include "velmor3/background/crowds/objects/ZHFlowM11.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"

namespace vq {

namespace {

// The kind test must come before the static_cast. A light of another kind, or a spotlight that
// gives no values, gets the defaults of Light.
ZHFlowM11::Light LightOf(ZGEOM* geom, float cellsPerUnit) {
  float range = 0.0f, inner = 0.0f, intensity = 0.0f;
  if (geom->IsKindOf<ZSPOTLIGHT>() && static_cast<ZSPOTLIGHT*>(geom)->GetLightValues(range, inner, intensity))
    return ZHFlowM11::LightFromValues(range, inner, intensity, cellsPerUnit);
  return ZHFlowM11::Light{};
}

}  // namespace

ZHFlowM11::Light ZHFlowM11::LightFromValues(float range, float innerRange, float intensity, float cellsPerUnit) {
  Light light;
  // A block's values are data: a value that is not a number lights nothing.
  const float radius = range * cellsPerUnit;
  // The comparison is false for NaN, which gives radius 0, and RelightMap skips such a light. A
  // range of 1000 at 0.02 cells per unit makes 20, cut to 16.
  light.radius = radius > 0.0f ? std::min(radius, 16.0f) : 0.0f;
  const float inner = innerRange * cellsPerUnit;
  light.inner = inner > 0.0f ? std::min(inner, 0.75f * light.radius) : 0.0f;
  const float strength = (intensity + 0.5f) * (2.0f / 3.0f) * 128.0f;
  // Intensity 1 gives 1.5 x 2/3 x 128 = 128. The finite test comes first because converting NaN to
  // int is undefined.
  light.strength = std::isfinite(strength) ? int(std::clamp(strength, 0.0f, 255.0f)) : 0;
  return light;
}

std::uint8_t ZHFlowM11::ZStateDanceM11::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) {
  return kReferenceFrameRate;
}

const ZHFlowPalette* ZHFlowM11::ZStateDanceM11::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupDance, 0);
}

void ZHFlowM11::SetSpotlights(const std::vector<ZGEOMREF>& geoms) {
  m_nLights = 0;
  for (ZGEOMREF ref : geoms) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !geom->IsKindOf<ZLIGHT>()) continue;
    // Checked after the kind test, so entries that are not lights use up no place and the log
    // appears only when a 17th light really turns up.
    if (m_nLights == kMaxSpotlights) {
      Log("Crowd \"%s\": more than %d spotlights; the rest are left out\n", GetBaseGeom()->GetDisplayName(),
          kMaxSpotlights);
      break;
    }
    m_arLights[m_nLights++] = ref;
  }
}

void ZHFlowM11::CreateStates() {
  // A state already in the slot is kept, so a second call does not replace it.
  if (!GetState(kStateDance)) SetState(kStateDance, std::make_unique<ZStateDanceM11>());
  ZHFlow::CreateStates();
}

void ZHFlowM11::OnPersonTimer(ZHFlowInstance& person) { ChangePersonState(person, kStateDance); }

void ZHFlowM11::BeginInstanceFill() {
  ZHFlow::BeginInstanceFill();
  // Runs after the base fill because it clears the map before adding light.
  RelightMap();
}

void ZHFlowM11::RelightMap() {
  ZHFlowGrid* grid = GetGrid();
  if (!grid) return;
  std::vector<std::uint8_t>& map = grid->LightMap();
  std::fill(map.begin(), map.end(), 0);
  const int w = grid->LightMapWidth(), h = grid->LightMapHeight();
  if (w <= 0 || h <= 0) return;
  const float k = CellsPerUnit();
  // Map cells to grid cells: distances are measured in grid cells.
  const float sx = float(grid->Width()) / float(w), sz = float(grid->Height()) / float(h);
  for (int i = 0; i < m_nLights; ++i) {
    ZGEOM* geom = GetGeomFromRef(m_arLights[i]);
    if (!geom) continue;
    const Light light = LightOf(geom, k);
    if (light.radius <= 0.0f || light.strength <= 0) continue;
    ZVec3 world, at;
    geom->GetWorldPosition(world);
    WorldToGrid(world, at);
    // The box of map cells is clipped to the map. With 0.5 grid cells per map cell, a light at 10
    // with radius 8 covers columns 4 to 36; one wholly outside gives an empty range.
    const int x0 = std::max(0, int(std::floor((at.x - light.radius) / sx)));
    const int x1 = std::min(w - 1, int(std::floor((at.x + light.radius) / sx)));
    const int z0 = std::max(0, int(std::floor((at.z - light.radius) / sz)));
    const int z1 = std::min(h - 1, int(std::floor((at.z + light.radius) / sz)));
    for (int mz = z0; mz <= z1; ++mz)
      for (int mx = x0; mx <= x1; ++mx) {
        const float dx = (float(mx) + 0.5f) * sx - at.x, dz = (float(mz) + 0.5f) * sz - at.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (d > light.radius) continue;
        const float weight =
            d <= light.inner || light.radius <= light.inner ? 1.0f : (light.radius - d) / (light.radius - light.inner);
        std::uint8_t& cell = map[std::size_t(mz) * std::size_t(w) + std::size_t(mx)];
        // Summed as int before the cut: 200 + 128 gives 255, where a byte would wrap to 72.
        cell = std::uint8_t(std::min(255, int(cell) + int(weight * float(light.strength))));
      }
  }
}

}  // namespace vq
