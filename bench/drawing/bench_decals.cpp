// Decal cutting: ZDecalCutter over the 32 candidate triangles a mesh lists for one decal,
// against Clipper (libpolyclipping) intersecting the same triangles with the same square. Both
// sides take the triangles in the surface's space and give the same pieces as fans of
// triangles with texture coordinates: Clipper gets them in the square's plane coordinates
// (scaled to its integers; the projection and the way back are counted on its side), the
// cutter builds the square's frame per triangle as its contract says (an advantage to
// Clipper). One thread each; after the timing each side's triangle count and the area its
// pieces cover are checked against the other's.
//
// Sprite vertices: particles (the closed-form motion, colour table, rotation) and quad sprites
// written by the sprite writers, against a plain scalar loop of the same formulas writing the
// same bytes; particles (or sprites) per second.
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/sprites/ZSpriteVertices.h"
#include "engine/drawing/decals/ZDecalCutter.h"

namespace vq {
namespace {

constexpr float kHalfSide = 2.0f;
const float kRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// A grid of 4 x 4 quads (32 triangles) in the plane z = 0 facing -z, 2.4 units a cell, round
// the square; a few corners are pushed about so the triangles are not all alike.
std::vector<ZVec3> Candidates() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  ZVec3 grid[5][5];
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      grid[y][x] = ZVec3{-4.8f + 2.4f * float(x) + jitter(random), -4.8f + 2.4f * float(y) + jitter(random), 0.0f};
  std::vector<ZVec3> out;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const ZVec3 a = grid[y][x], b = grid[y][x + 1], c = grid[y + 1][x + 1], d = grid[y + 1][x];
      for (const ZVec3& p : {a, b, c, a, c, d}) out.push_back(p);
    }
  return out;
}

// What a side cut: its triangle count and their summed area (the pieces lie in z = 0).
struct Cut {
  int triangles = 0;
  double area = 0.0;
};

double TriangleArea(const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  return std::abs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2.0;
}

Cut CutWithCutter(const std::vector<ZVec3>& tris) {
  ZDecalCutter cutter(ZVec3{0.3f, -0.2f, -0.5f}, ZVec3{0, 0, 1}, kHalfSide, 20.0f, kRect, ZVec3{0, 1, 0}, false);
  for (std::size_t i = 0; i < tris.size(); i += 3) cutter.AddTriangle(tris[i], tris[i + 1], tris[i + 2]);
  benchmark::DoNotOptimize(cutter.GetVertices());
  Cut cut;
  cut.triangles = cutter.GetTriangleCount();
  const ZDecalMeshVertex* v = cutter.GetVertices();
  const std::uint16_t* index = cutter.GetIndices();
  for (int t = 0; t < cut.triangles; ++t)
    cut.area += TriangleArea(v[index[3 * t]].position, v[index[3 * t + 1]].position, v[index[3 * t + 2]].position);
  return cut;
}

struct Out2 {
  ZVec3 position;
  float uv[2];
};

// Clipper's side: the square in its plane coordinates, the candidates projected, intersected one
// by one, and the pieces back in the surface's space as fans.
class ClipperCut {
 public:
  ClipperCut() {
    using namespace ClipperLib;
    // The square's frame in the plane, built as the cutter builds it for this face and rotation.
    ZMat3 frame;
    const ZVec3 inward{0.0f, 0.0f, 1.0f}, worldUp{0.0f, 1.0f, 0.0f};
    ZMat3::SetFromDirection(frame, &inward, &worldUp);
    const float angle = (20.0f + 90.0f) * 0.017453292f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    ZVec3::ScaleTo(m_J, frame.row2, cs);
    ZVec3::AddScaled(m_J, m_J, frame.row1, sn);
    ZVec3::ScaleTo(m_K, frame.row1, cs);
    ZVec3::AddScaled(m_K, m_K, frame.row2, -sn);
    const cInt s = cInt(kHalfSide * kScale);
    m_Square = Path{IntPoint(-s, -s), IntPoint(s, -s), IntPoint(s, s), IntPoint(-s, s)};
    m_Out.reserve(128);
    m_Fans.reserve(64);
  }

  Cut Run(const std::vector<ZVec3>& tris) {
    using namespace ClipperLib;
    m_Out.clear();
    m_Fans.clear();
    int triangles = 0;
    for (std::size_t i = 0; i < tris.size() && triangles < ZDecalCutter::kMaxTriangles; i += 3) {
      Path subject(3);
      for (int c = 0; c < 3; ++c) {
        ZVec3 r;
        ZVec3::Sub(r, tris[i + std::size_t(c)], m_H);
        subject[std::size_t(c)] = IntPoint(cInt(ZVec3::Dot(r, m_J) * kScale), cInt(ZVec3::Dot(r, m_K) * kScale));
      }
      m_Clipper.Clear();
      m_Clipper.AddPath(subject, ptSubject, true);
      m_Clipper.AddPath(m_Square, ptClip, true);
      m_Clipper.Execute(ctIntersection, m_Solution, pftNonZero, pftNonZero);
      for (const Path& piece : m_Solution) {
        if (piece.size() < 3) continue;
        auto vertex = [&](const IntPoint& p) {
          const float a = float(double(p.X) / kScale), b = float(double(p.Y) / kScale);
          Out2 v;
          v.position = ZVec3{m_H.x + m_J.x * a + m_K.x * b, m_H.y + m_J.y * a + m_K.y * b, 0.0f};
          v.uv[0] = 1.0f - (b + kHalfSide) / (2 * kHalfSide);
          v.uv[1] = 1.0f - (a + kHalfSide) / (2 * kHalfSide) + (b + kHalfSide) / (2 * kHalfSide);
          m_Out.push_back(v);
        };
        m_Fans.push_back(m_Out.size());
        vertex(piece[0]);
        for (std::size_t q = 1; q + 1 < piece.size() && triangles < ZDecalCutter::kMaxTriangles; ++q) {
          vertex(piece[q]);
          vertex(piece[q + 1]);
          ++triangles;
        }
      }
    }
    benchmark::DoNotOptimize(m_Out.data());
    Cut cut;
    cut.triangles = triangles;
    return cut;
  }

  // The area of what the last Run wrote (outside the timing): each fan is its first vertex,
  // then two vertices a triangle.
  double Area() const {
    double area = 0.0;
    for (std::size_t f = 0; f < m_Fans.size(); ++f) {
      const std::size_t first = m_Fans[f], end = f + 1 < m_Fans.size() ? m_Fans[f + 1] : m_Out.size();
      for (std::size_t i = first + 1; i + 1 < end; i += 2)
        area += TriangleArea(m_Out[first].position, m_Out[i].position, m_Out[i + 1].position);
    }
    return area;
  }

 private:
  using Path = ClipperLib::Path;
  using Paths = ClipperLib::Paths;
  using cInt = ClipperLib::cInt;
  using IntPoint = ClipperLib::IntPoint;
  static constexpr double kScale = 1 << 20;
  const ZVec3 m_H{0.3f, -0.2f, 0.0f};
  ZVec3 m_J, m_K;
  Path m_Square;
  ClipperLib::Clipper m_Clipper;
  Paths m_Solution;
  std::vector<Out2> m_Out;
  std::vector<std::size_t> m_Fans;  // where each piece's fan starts in m_Out
};

Cut CutWithClipper(const std::vector<ZVec3>& tris) {
  ClipperCut clipper;
  Cut cut = clipper.Run(tris);
  cut.area = clipper.Area();
  return cut;
}

// Both sides must give as many triangles covering the same area (to Clipper's integer grid).
void CheckSidesAgree(benchmark::State& state, const Cut& ours, const Cut& theirs) {
  if (ours.triangles != theirs.triangles || std::abs(ours.area - theirs.area) > 1e-3 * theirs.area)
    state.SkipWithError("the cutter and Clipper cut different pieces");
  state.counters["triangles"] = ours.triangles;
  state.counters["area"] = ours.area;
}

void BM_DecalCutter(benchmark::State& state) {
  const std::vector<ZVec3> tris = Candidates();
  Cut cut;
  for (auto _ : state) cut = CutWithCutter(tris);
  CheckSidesAgree(state, cut, CutWithClipper(tris));
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_DecalCutter);

void BM_DecalClipper(benchmark::State& state) {
  const std::vector<ZVec3> tris = Candidates();
  ClipperCut clipper;
  Cut cut;
  for (auto _ : state) cut = clipper.Run(tris);
  cut.area = clipper.Area();
  CheckSidesAgree(state, CutWithCutter(tris), cut);
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_DecalClipper);

// --- sprite vertices

using namespace spritevertex;

constexpr int kParticles = 2048;

struct ParticleSet {
  std::vector<ZSpriteParticleRecord> records = std::vector<ZSpriteParticleRecord>(kParticles);
  std::vector<std::uint32_t> table = std::vector<std::uint32_t>(128);
  ZSpriteParticleBlock block{};
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(std::size_t(kParticles) * 4 * kPlainStride);
  ParticleSet() {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t i = 0; i < records.size(); ++i) {
      ZSpriteParticleRecord& p = records[i];
      p.p0 = ZVec3{10 * u(random), 10 * u(random), 50 + 10 * u(random)};
      p.p1 = ZVec3{u(random), 5 + u(random), u(random)};
      p.birth = 0.0f;
      p.death = 4.0f;
      p.startAngle = u(random);
      p.startSize = 1.0f + 0.5f * u(random);
    }
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = 0xFF000000u | std::uint32_t(i * 0x010203u);
    block.header = {std::uint32_t(kParticles), 0, records.data()};
    block.g1 = 0.5f;
    block.w1 = 1.0f;
    block.k = 0.8f;
    block.colourCycles = 1;
    block.colourTable = table.data();
    block.drift = ZVec3{0.0f, -3.0f, 0.0f};
    block.velocityStretch = 0.05f;
  }
};

ZMatPos View() {
  ZMatPos t;
  ZMat3::SetAxisAngle(t.rot, 0.3f, ZVec3{0, 1, 0});
  t.pos = ZVec3{1, 2, 3};
  return t;
}

void BM_ParticleWriter(benchmark::State& state) {
  ParticleSet set;
  const ZMatPos view = View();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteParticles(set.out.data(), set.block, 0, kParticles, view, 2048));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleWriter);

// The same quads by the plain formulas, no flags or guards: position, velocity, angle, size,
// colour, four corners.
void BM_ParticlePlainLoop(benchmark::State& state) {
  ParticleSet set;
  ParticleSet check;
  WriteParticles(check.out.data(), check.block, 0, kParticles, View(), 2048);
  const ZMatPos view = View();
  const float now = 2.0f;
  const ZSpriteParticleBlock& b = set.block;
  for (auto _ : state) {
    std::uint8_t* out = set.out.data();
    for (const ZSpriteParticleRecord& p : set.records) {
      const float t = now - p.birth;
      const float e = std::exp(-b.k * t);
      const ZVec3 pos{p.p0.x + p.p1.x * e + b.drift.x * t, p.p0.y + p.p1.y * e + b.drift.y * t,
                      p.p0.z + p.p1.z * e + b.drift.z * t};
      const ZVec3 vel{b.drift.x - b.k * e * p.p1.x, b.drift.y - b.k * e * p.p1.y, b.drift.z - b.k * e * p.p1.z};
      ZVec3 c, v;
      ZMat3::RotateVec(c, pos, view.rot);
      ZMat3::RotateVec(v, vel, view.rot);
      ZVec3::AddTo(c, view.pos);
      ZVec3::Scale(v, b.velocityStretch);
      const float angle = p.startAngle + t * b.w1;
      const float size = p.startSize + t * b.g1;
      const int index = int(t / (p.death - p.birth) * 127.0f);
      const std::uint32_t colour = (b.colourTable[index] >> 1) & 0x7F7F7F7Fu;
      const float cs = std::cos(angle), sn = std::sin(angle);
      const float cx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, cy[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
      const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
      for (int j = 0; j < 4; ++j, out += kPlainStride) {
        const float a = cx[j] * size, bb = cy[j] * size;
        const float rx = a * cs + bb * sn, ry = bb * cs - a * sn;
        const float d = rx * v.x + ry * v.y;
        const float vertex[6] = {c.x + rx + v.x * d, c.y + ry + v.y * d, c.z, 0.0f, us[j], vs[j]};
        std::memcpy(out, vertex, 24);
        std::memcpy(out + 12, &colour, 4);
      }
    }
    benchmark::DoNotOptimize(set.out.data());
    benchmark::ClobberMemory();
  }
  if (set.out != check.out) state.SkipWithError("the plain loop wrote other bytes than the writer");
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticlePlainLoop);

void BM_QuadSpriteWriter(benchmark::State& state) {
  std::vector<primsprite::ZSpriteQuadRecord> records(kParticles);
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i] = {{float(i % 64), float(i / 64), 50.0f}, 1.5f, 0.01f * float(i), 0xFF808080u};
  std::vector<std::uint8_t> out(std::size_t(kParticles) * 4 * kPlainStride);
  const ZMatPos view = View();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WritePlainSprites(out.data(), kKindQuad, records.data(), 0, kParticles, view));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_QuadSpriteWriter);

}  // namespace
}  // namespace vq
