// ZHFlow::CustomDraw: the people the camera sees over the crowd grid, nearest first, at most 400
// a frame, handed to the draw list as one batch of instances per template and level of detail,
// and one per accessory batch key.
//
// Visibility: the camera's footprint (its cell and the four corners of its far rectangle, at
// most 5000 units away) is marked on a bit map of the grid's visibility-map size by rays from
// the camera to the far edges that stop at the map's occluders, widened by one bit; the
// footprint polygon is then filled row by row and the people of its cells that are visible are
// sorted by their cell distance from the camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"
#include "velmor3/background/crowds/drawing/ZHFlowDrawData.h"

namespace vq {

namespace {

using Draw = ZHFlowDrawData;

struct BitMap {
  std::uint8_t* bits;
  int w, h;
  bool Get(int x, int z) const {
    return x >= 0 && z >= 0 && x < w && z < h && (bits[(std::size_t(z) * w + x) >> 3] >> ((std::size_t(z) * w + x) & 7) & 1);
  }
  void Set(int x, int z) {
    if (x < 0 || z < 0 || x >= w || z >= h) return;
    const std::size_t i = std::size_t(z) * w + x;
    bits[i >> 3] |= std::uint8_t(1u << (i & 7));
  }
};

// Marks the cells of the ray from (x0, z0) to (x1, z1) until an occluder of the grid.
void MarkRay(BitMap& visible, const ZHFlowGrid& grid, float x0, float z0, float x1, float z1) {
  const float dx = x1 - x0, dz = z1 - z0;
  const int steps = std::min(int(std::max(std::fabs(dx), std::fabs(dz))) + 1, 1 << 14);
  for (int i = 0; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    const int x = int(std::floor(x0 + dx * t)), z = int(std::floor(z0 + dz * t));
    if (grid.IsOccluder(x, z)) return;
    visible.Set(x, z);
  }
}

}  // namespace

bool ZHFlow::CustomDraw(ZDrawBufferSimple* drawList, const ZCameraView* view) {
  if (!m_pGrid || !m_pDrawData || !view) return true;
  Draw& draw = *m_pDrawData;
  // 1. The pool is the rendered frame's.
  const std::uint32_t frame = g_pSys ? g_pSys->m_lRenderFrameCount : 0u;
  if (frame != draw.poolFrame) {
    draw.poolFrame = frame;
    draw.recordsUsed = 0;
    draw.batchesUsed = 0;
    m_nLastRenderedFrame = frame;
  }
  const int freeRecords = Draw::kRecords - draw.recordsUsed;
  if (freeRecords <= Draw::kReservedRecords) return false;
  const int budget = std::min(freeRecords - Draw::kReservedRecords, Draw::kMaxPeople);

  // 2. Visibility over the grid's visibility map.
  const ZHFlowGrid& grid = *m_pGrid;
  const int W = grid.Width(), H = grid.Height();
  BitMap visible{draw.visible.data(), grid.VisibilityWidth(), grid.VisibilityHeight()};
  std::fill(draw.visible.begin(), draw.visible.end(), 0);
  const float far = std::min(view->farClip > 0.0f ? view->farClip : Draw::kMaxViewDistance, Draw::kMaxViewDistance);
  const float halfWidth = std::tan(view->fov * 0.5f);
  const float halfHeight = halfWidth * (view->viewportAspect > 0.0f ? view->viewportAspect : 0.75f);
  ZVec3 cameraGrid;
  WorldToGrid(view->position, cameraGrid);
  ZVec3 corners[4];  // grid space
  const float offsets[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int c = 0; c < 4; ++c) {
    ZVec3 direction = view->rotation.row0;
    ZVec3::AddScaledTo(direction, view->rotation.row2, 2.0f * offsets[c][0] * halfWidth);
    ZVec3::AddScaledTo(direction, view->rotation.row1, 2.0f * offsets[c][1] * halfHeight);
    ZVec3 world;
    ZVec3::AddScaled(world, view->position, direction, far);
    WorldToGrid(world, corners[c]);
  }
  const float toMapX = W > 0 ? float(visible.w) / float(W) : 0.0f;
  const float toMapZ = H > 0 ? float(visible.h) / float(H) : 0.0f;
  if (visible.w > 0 && visible.h > 0) {
    const float cx = cameraGrid.x * toMapX, cz = cameraGrid.z * toMapZ;
    for (int e = 0; e < 4; ++e) {
      const ZVec3& a = corners[e];
      const ZVec3& b = corners[(e + 1) & 3];
      const float ax = a.x * toMapX, az = a.z * toMapZ, bx = b.x * toMapX, bz = b.z * toMapZ;
      const int points = std::min(int(std::max(std::fabs(bx - ax), std::fabs(bz - az))) + 1, 1 << 12);
      for (int i = 0; i <= points; ++i) {
        const float t = float(i) / float(points);
        MarkRay(visible, grid, cx, cz, ax + (bx - ax) * t, az + (bz - az) * t);
      }
    }
    // Widened by one bit in every direction.
    std::memcpy(draw.scratch.data(), draw.visible.data(), draw.visible.size());
    const BitMap marked{draw.scratch.data(), visible.w, visible.h};
    for (int z = 0; z < visible.h; ++z)
      for (int x = 0; x < visible.w; ++x)
        if (marked.Get(x, z))
          for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) visible.Set(x + dx, z + dz);
  }

  // 3. The footprint polygon, row by row; its visible people, by distance from the camera.
  const ZVec3 polygon[5] = {cameraGrid, corners[0], corners[1], corners[2], corners[3]};
  float minZ = polygon[0].z, maxZ = polygon[0].z;
  for (const ZVec3& p : polygon) minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  const int row0 = std::max(0, int(std::floor(minZ)));
  const int row1 = std::min({H - 1, int(std::floor(maxZ)), row0 + Draw::kMaxRows - 1});
  const int camX = int(std::floor(cameraGrid.x)), camZ = int(std::floor(cameraGrid.z));
  draw.candidates.clear();
  int distanceCounts[256] = {};
  for (int z = row0; z <= row1 && int(draw.candidates.size()) < Draw::kMaxCandidates; ++z) {
    // The hull's span on the row's band: the extremes of every segment between footprint points
    // over [z, z + 1].
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < 5; ++i)
      for (int j = i; j < 5; ++j) {
        const ZVec3& a = polygon[i];
        const ZVec3& b = polygon[j];
        const float za = std::max(float(z), std::min(a.z, b.z)), zb = std::min(float(z + 1), std::max(a.z, b.z));
        if (za > zb) continue;
        for (float zz : {za, zb}) {
          const float t = b.z != a.z ? (zz - a.z) / (b.z - a.z) : 0.0f;
          const float x = a.x + (b.x - a.x) * std::clamp(t, 0.0f, 1.0f);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    if (lo > hi) continue;
    const int x0 = std::max(0, int(std::floor(lo))), x1 = std::min(W - 1, int(std::floor(hi)));
    for (int x = x0; x <= x1; ++x) {
      const std::int16_t head = m_SpatialHash.empty() ? 0 : m_SpatialHash[std::size_t(x) + std::size_t(z) * W];
      if (head <= 0) continue;
      if (visible.w > 0 && !visible.Get(int(float(x) * toMapX), int(float(z) * toMapZ))) continue;
      for (ZHFlowInstance* p = &m_Persons[std::size_t(head - 1)]; p; p = p->m_pCellNext) {
        if (int(draw.candidates.size()) >= Draw::kMaxCandidates) break;
        const int d = std::min(std::max(std::abs(x - camX), std::abs(z - camZ)), 255);
        draw.candidates.push_back(Draw::Candidate{p, std::uint8_t(d)});
        ++distanceCounts[d];
      }
    }
  }
  // Nearest first: a counting sort keeps the fill order within a distance.
  int start[256];
  for (int d = 0, sum = 0; d < 256; ++d) start[d] = sum, sum += distanceCounts[d];
  const int candidateCount = int(draw.candidates.size());
  for (const Draw::Candidate& c : draw.candidates) draw.sorted[std::size_t(start[c.distance]++)] = c;

  // 4. Levels of detail: a wider view shrinks the near bands.
  const float j = std::tan(0.588176f) / std::tan(std::max(view->fov, 1e-3f) * 0.5f);
  const int band0 = int(5.0f * j), band1 = std::min(int(10.0f * j), 256);
  const auto levelOf = [&](int d) { return d < band0 ? 0 : (d < band1 ? 1 : 2); };

  // 5. First pass: people per (template, level), the nearest list, the accessories' counts.
  int groupCount[8][Draw::kLevels] = {};
  int keyCount[Draw::kMaxBatchKeys] = {};
  const int people = std::min(candidateCount, budget);
  m_nNearest = 0;
  int accessories = 0;
  const auto accessoryKey = [&](const ZHFlowInstance& p, int level) -> int {
    if (p.m_Accessory == ZHFlowInstance::kNoAccessory) return -1;
    const int slot = p.m_Accessory;  // template x 18 + accessory
    if (slot >= 8 * Draw::kAccessoriesPerTemplate) return -1;
    const std::uint8_t key = draw.keyOf[slot * Draw::kLevels + level];
    return key == Draw::kNoKey ? -1 : key;
  };
  for (int i = 0; i < people; ++i) {
    ZHFlowInstance& p = *draw.sorted[std::size_t(i)].person;
    const int t = p.TemplateIndex();
    if (t >= draw.templateCount) continue;
    const int level = levelOf(draw.sorted[std::size_t(i)].distance);
    ++groupCount[t][level];
    if (m_nNearest < kNearest) m_apNearest[m_nNearest++] = &p;
    const int key = accessoryKey(p, level);
    if (key >= 0 && accessories < Draw::kMaxAccessoryRecords) {
      ++accessories;
      ++keyCount[key];
    }
  }

  // 6. Records from the pool: each group's and each key's run.
  int groupNext[8][Draw::kLevels], groupFirst[8][Draw::kLevels];
  int keyNext[Draw::kMaxBatchKeys], keyFirst[Draw::kMaxBatchKeys];
  int next = draw.recordsUsed;
  for (int t = 0; t < 8; ++t)
    for (int l = 0; l < Draw::kLevels; ++l) groupFirst[t][l] = groupNext[t][l] = next, next += groupCount[t][l];
  for (int k = 0; k < draw.batchKeyCount; ++k) {
    keyFirst[k] = keyNext[k] = next;
    for (int r = next; r < next + keyCount[k]; ++r) {
      draw.records[r] = ZHFlowDrawInstance{};
      draw.records[r].palette = nullptr;  // accessories are rigid: the default palette
    }
    next += keyCount[k];
  }
  draw.recordsUsed = next;

  // 7. Second pass: every person's state fills its record; accessories follow their person.
  BeginInstanceFill();
  draw.accessoryRecordCount = 0;
  for (int i = 0; i < people; ++i) {
    ZHFlowInstance& p = *draw.sorted[std::size_t(i)].person;
    const int t = p.TemplateIndex();
    if (t >= draw.templateCount) continue;
    const int level = levelOf(draw.sorted[std::size_t(i)].distance);
    ZHFlowDrawInstance& record = draw.records[groupNext[t][level]++];
    record = ZHFlowDrawInstance{};
    if (ZStateBase* state = GetState(p.m_State)) state->FillInstance(*this, p, record);
    const int key = accessoryKey(p, level);
    if (key >= 0 && draw.accessoryRecordCount < accessories) {
      ZHFlowDrawInstance& item = draw.records[keyNext[key]++];
      item.lighting = record.lighting;
      draw.accessoryRecords[draw.accessoryRecordCount++] = Draw::AccessoryRecord{&item, &record, t, draw.batchKeys[key].bone};
    }
  }
  // 8. Palettes and accessories baked.
  EndInstanceFill();

  // 9. One batch per template and level with people, then one per used accessory key.
  static const ZMat3 kIdentity = [] {
    ZMat3 m;
    ZMat3::SetIdentity(m);
    return m;
  }();
  const ZVec3 origin{0.0f, 0.0f, 0.0f};
  const auto submit = [&](std::uint32_t mesh, int first, int count, int level) {
    if (count <= 0 || mesh == 0 || draw.batchesUsed >= Draw::kBatches) return;
    ZInstanceBatch& batch = draw.batches[draw.batchesUsed++];
    batch.count = std::uint32_t(count);
    batch.first = reinterpret_cast<const ZInstanceRecord*>(&draw.records[first]);
    drawList->AddBatch(mesh, &batch, kIdentity, origin, kRenderKindInstances, level, 0);
  };
  for (int t = 0; t < draw.templateCount; ++t)
    for (int l = 0; l < Draw::kLevels; ++l) submit(draw.templates[t].meshes[l], groupFirst[t][l], groupCount[t][l], l);
  for (int k = 0; k < draw.batchKeyCount; ++k)
    submit(draw.batchKeys[k].mesh, keyFirst[k], keyCount[k], draw.batchKeys[k].level);
  return true;
}

}  // namespace vq
