// The dynamic-geom quadtree through whole frames against Boost.Geometry's rtree and a uniform
// grid in a std::unordered_map, one thread each.
//
// 5,000 movers of 0.6 to 4 units random-walk over a level of 2000 × 2000 units (y 0 to 30), as
// the dynamic geoms of a scene do. One frame: every mover takes a step and the index follows it
// (the quadtree moves its item, the rtree removes and re-inserts the box (quadratic split, 16
// per node), the grid moves the mover's entries between the cells its old and new box cover),
// then every mover asks for what lies in a 20 × 20 box around it, over the level's height (as
// the collision world's dynamic geom collection does for each character or body). Every side
// gets the same movers, the same steps and the same queries, answers with the same closed box
// test, and sums what it finds; every side runs the same 100 frames, so hits/frame and the sum
// must agree.
//
//   build/bench/bench_quadtree
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/geomsbase/spatial/ZQuadTree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, std::uint32_t>;
using RTree = bgi::rtree<BValue, bgi::quadratic<16>>;

using vq::ZVec3;

constexpr int kMovers = 5000;
constexpr float kWorld = 1000.0f;  // half extent on x and z
constexpr float kHeight = 30.0f;
constexpr float kProbe = 10.0f;    // half extent of each mover's query on x and z
constexpr float kCell = 20.0f;     // the grid's cell, the size of a query

struct Box {
  ZVec3 min, max;
};

bool Overlap(const Box& a, const Box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The movers: centre, half size and a velocity that turns a little each step (a random walk
// that keeps going), bouncing off the level's edges. The same seed on every side.
struct Movers {
  std::vector<ZVec3> centre, half, velocity;
  std::mt19937 rng{2024};

  Movers() {
    std::uniform_real_distribution<float> pos(-kWorld, kWorld), y(0.0f, kHeight), h(0.3f, 2.0f), v(-1.0f, 1.0f);
    for (int i = 0; i < kMovers; ++i) {
      centre.push_back({pos(rng), y(rng), pos(rng)});
      half.push_back({h(rng), h(rng), h(rng)});
      velocity.push_back({v(rng), 0.0f, v(rng)});
    }
  }
  Box BoxOf(int i) const {
    const ZVec3& c = centre[std::size_t(i)];
    const ZVec3& s = half[std::size_t(i)];
    return {{c.x - s.x, c.y - s.y, c.z - s.z}, {c.x + s.x, c.y + s.y, c.z + s.z}};
  }
  Box ProbeOf(int i) const {
    const ZVec3& c = centre[std::size_t(i)];
    return {{c.x - kProbe, 0.0f, c.z - kProbe}, {c.x + kProbe, kHeight, c.z + kProbe}};
  }
  void Step(int i) {
    std::uniform_real_distribution<float> turn(-0.2f, 0.2f);
    ZVec3& c = centre[std::size_t(i)];
    ZVec3& v = velocity[std::size_t(i)];
    v.x += turn(rng);
    v.z += turn(rng);
    v.x = std::fmax(-1.5f, std::fmin(1.5f, v.x));
    v.z = std::fmax(-1.5f, std::fmin(1.5f, v.z));
    c.x += v.x;
    c.z += v.z;
    if (c.x < -kWorld || c.x > kWorld) v.x = -v.x;
    if (c.z < -kWorld || c.z > kWorld) v.z = -v.z;
  }
};

void Report(benchmark::State& state, std::uint64_t hits, std::uint64_t sum) {
  state.counters["hits/frame"] = double(hits) / double(state.iterations());
  state.counters["sum"] = double(sum % 1000000007ull);
  state.SetItemsProcessed(state.iterations() * kMovers);
}

void BM_Frame_QuadTree(benchmark::State& state) {
  Movers movers;
  // As the scene root sizes its index: origin at the centre, 32000 grid units over the half
  // extent.
  vq::ZQuadTree tree(10240);
  tree.SetOrigin({0.0f, kHeight / 2, 0.0f});
  tree.SetScale(32000.0f / (kWorld + 2.1f));
  std::vector<vq::ZQuadTreeItem*> ids;
  std::vector<Box> current;  // the tree answers on its grid: its users test the boxes it reports
  for (int i = 0; i < kMovers; ++i) {
    current.push_back(movers.BoxOf(i));
    ids.push_back(tree.InsertBox(current.back().min, current.back().max, std::uint32_t(i)));
  }
  std::uint64_t hits = 0, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      movers.Step(i);
      const Box b = movers.BoxOf(i);
      current[std::size_t(i)] = b;
      tree.MoveBox(ids[std::size_t(i)], b.min, b.max);
    }
    for (int i = 0; i < kMovers; ++i) {
      const Box p = movers.ProbeOf(i);
      tree.QueryBox(p.min, p.max, [&](std::uint32_t v) {
        if (!Overlap(current[v], p)) return;
        ++hits;
        sum += v;
      });
    }
  }
  state.counters["nodes"] = tree.NodesUsed();
  Report(state, hits, sum);
}

BValue ToValue(const Box& b, std::uint32_t v) {
  return {BBox(BPoint(b.min.x, b.min.y, b.min.z), BPoint(b.max.x, b.max.y, b.max.z)), v};
}

void BM_Frame_RTree(benchmark::State& state) {
  Movers movers;
  std::vector<BValue> current;
  RTree tree;
  for (int i = 0; i < kMovers; ++i) {
    current.push_back(ToValue(movers.BoxOf(i), std::uint32_t(i)));
    tree.insert(current.back());
  }
  std::uint64_t hits = 0, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      movers.Step(i);
      tree.remove(current[std::size_t(i)]);
      current[std::size_t(i)] = ToValue(movers.BoxOf(i), std::uint32_t(i));
      tree.insert(current[std::size_t(i)]);
    }
    for (int i = 0; i < kMovers; ++i) {
      const Box p = movers.ProbeOf(i);
      const BBox q(BPoint(p.min.x, p.min.y, p.min.z), BPoint(p.max.x, p.max.y, p.max.z));
      tree.query(bgi::intersects(q), boost::make_function_output_iterator([&](const BValue& v) {
                   ++hits;
                   sum += v.second;
                 }));
    }
  }
  Report(state, hits, sum);
}

// A uniform grid of kCell cells keyed by (cell x, cell z) in a hash map; a mover is listed in
// every cell its box touches, and a query visits the cells its box covers, taking each mover
// once (the first cell both share) and testing its box.
struct Grid {
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;

  static std::int32_t Cell(float v) { return std::int32_t(std::floor(v / kCell)); }
  static std::uint64_t Key(std::int32_t x, std::int32_t z) {
    return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(z);
  }
  template <class F>
  static void Cover(const Box& b, F&& f) {
    for (std::int32_t x = Cell(b.min.x); x <= Cell(b.max.x); ++x)
      for (std::int32_t z = Cell(b.min.z); z <= Cell(b.max.z); ++z) f(x, z);
  }
  void Add(const Box& b, std::uint32_t v) {
    Cover(b, [&](std::int32_t x, std::int32_t z) { cells[Key(x, z)].push_back(v); });
  }
  void Remove(const Box& b, std::uint32_t v) {
    Cover(b, [&](std::int32_t x, std::int32_t z) {
      std::vector<std::uint32_t>& list = cells[Key(x, z)];
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k] != v) continue;
        list[k] = list.back();
        list.pop_back();
        break;
      }
    });
  }
};

void BM_Frame_Grid(benchmark::State& state) {
  Movers movers;
  Grid grid;
  std::vector<Box> current;
  for (int i = 0; i < kMovers; ++i) {
    current.push_back(movers.BoxOf(i));
    grid.Add(current.back(), std::uint32_t(i));
  }
  std::uint64_t hits = 0, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      movers.Step(i);
      const Box b = movers.BoxOf(i);
      Box& old = current[std::size_t(i)];
      // Only a mover whose covered cells change is moved between lists.
      if (Grid::Cell(b.min.x) != Grid::Cell(old.min.x) || Grid::Cell(b.max.x) != Grid::Cell(old.max.x) ||
          Grid::Cell(b.min.z) != Grid::Cell(old.min.z) || Grid::Cell(b.max.z) != Grid::Cell(old.max.z)) {
        grid.Remove(old, std::uint32_t(i));
        grid.Add(b, std::uint32_t(i));
      }
      old = b;
    }
    for (int i = 0; i < kMovers; ++i) {
      const Box p = movers.ProbeOf(i);
      Grid::Cover(p, [&](std::int32_t x, std::int32_t z) {
        auto it = grid.cells.find(Grid::Key(x, z));
        if (it == grid.cells.end()) return;
        for (std::uint32_t v : it->second) {
          const Box& b = current[v];
          // Counted in the first cell of the query that the mover's box covers too.
          if (std::max(Grid::Cell(b.min.x), Grid::Cell(p.min.x)) != x ||
              std::max(Grid::Cell(b.min.z), Grid::Cell(p.min.z)) != z)
            continue;
          if (!Overlap(b, p)) continue;
          ++hits;
          sum += v;
        }
      });
    }
  }
  Report(state, hits, sum);
}

BENCHMARK(BM_Frame_QuadTree)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_RTree)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Grid)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
