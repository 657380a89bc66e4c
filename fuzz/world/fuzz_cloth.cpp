// Cloth and bend blocks from a prim: the first byte is the row count a cloth asks for, the next
// four the length of the cloth block (little-endian), then the cloth block, then a bend block.
// A block that binds has every table, row buffer and bend read and the row buffers written back,
// and is then stepped from rest for a few hundred steps as a cloth steps it (with its bends
// when they read), at the stiffest and least damped settings a scene may give: a step that
// starts with every position in range must end with every position a number. (A cloth whose
// positions leave the range sleeps; so does the stepping here.)
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/varev/cloth/ZClothData.h"
#include "engine/varev/cloth/ZClothStep.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint32_t rows = data[0];
  std::uint32_t clothSize;
  std::memcpy(&clothSize, data + 1, 4);
  if (clothSize > size - 5) clothSize = std::uint32_t(size - 5);
  // The blocks are writable prim data: copies of exactly their size, so reads past them show.
  std::vector<std::uint8_t> cloth(data + 5, data + 5 + clothSize);
  std::vector<std::uint8_t> bends(data + 5 + clothSize, data + size);
  ZClothData block;
  std::string error;
  if (!block.Bind(cloth.data(), std::uint32_t(cloth.size()), rows, error)) return 0;
  fuzz::NoteLoaded();
  float sum = 0.0f;
  const std::uint32_t n = block.ParticleCount();
  for (std::uint32_t i = 0; i < n; ++i) sum += block.Rest(i).x + block.Mass(i) + block.InvMass(i);
  for (std::uint32_t c = 0; c < block.ConstraintCount(); ++c) {
    const ZClothConstraint k = block.Constraint(c);
    sum += block.Rest(k.a).y - block.Rest(k.b).y + k.w;
    block.SetConstraintWeight(c, 0.5f);
  }
  for (std::uint32_t d = 0; d < block.DuplicatePairCount(); ++d) {
    std::uint16_t s, c;
    block.DuplicatePair(d, s, c);
    sum += block.Rest(s).z - block.Rest(c).z;
  }
  for (std::uint32_t t = 0; t < block.TriangleCount(); ++t) {
    std::uint16_t i[3];
    block.Triangle(t, i);
    sum += block.Rest(i[0]).x + block.Rest(i[1]).x + block.Rest(i[2]).x;
  }
  std::vector<ZVec3> current(n), previous(n);
  for (std::uint32_t r = 0; r < block.RowCount(); ++r) {
    block.LoadRow(r, current.data(), previous.data());
    block.StoreRow(r, current.data(), previous.data());
    block.SetRowOwner(r, 0);
    block.SetRowTime(r, block.RowTime(r) + 1.0f);
  }
  std::vector<ZPlantBend> bendList;
  if (ReadPlantBends(bends.data(), std::uint32_t(bends.size()), n, bendList, error))
    for (const ZPlantBend& b : bendList) sum += block.Rest(b.a).x + block.Rest(b.b).y + block.Rest(b.c).z;
  else
    bendList.clear();

  // The step of a cloth (0.02 s, gravity scale 1500, a steady wind) on the block as bound;
  // long blocks take fewer steps so that an input stays quick.
  ZClothParticles row;
  row.LoadShared(block);
  row.ToRest();
  const std::size_t work = n + block.ConstraintCount() + bendList.size() + 3 * block.TriangleCount() + 1;
  const int steps = int(std::min<std::size_t>(300, std::size_t(4000000) / work));
  for (int step = 0; step < steps; ++step) {
    ClothIntegrate(row, ZVec3{0.0f, -0.02f * 0.02f * 1500.0f, 0.0f}, 1.0f);
    ClothPushAlongNormals(row, ZVec3{0.0f, 0.0f, 10.0f});
    for (int round = 0; round < 4; ++round) {
      ClothSolveConstraints(row, 1.0f);
      PlantSolveBends(row, bendList, 1.0f, 1e-3f);
      ClothPinToRest(row);
    }
    ClothCopyDuplicates(row);
    for (std::uint32_t i = 0; i < n; ++i)
      if (!ZVec3::IsFinite(row.pos[i]) || !ZVec3::IsFinite(row.old[i])) __builtin_trap();
    if (!ClothPositionsInRange(row)) break;
  }
  for (std::uint32_t i = 0; i < n; ++i) sum += row.pos[i].y;
  volatile float sink = sum;
  (void)sink;
  return 0;
}
