// The dynamic-geom quadtree against Bullet's btDbvt (the dynamic tree of its broadphase),
// Boost.Geometry's rtree and a uniform grid in a dense array of cells, one thread each.
//
// N movers (2,000 and 5,000) of 0.6 to 4 units random-walk over a level of 2000 × 2000 units
// (y 0 to 30), as the dynamic geoms of a scene do. One frame: every mover takes a step and the
// index follows it (the quadtree moves its item; btDbvt updates the leaf as its broadphase
// does, only when the box left the leaf's volume, fattened by a margin of 0.05 and the step,
// then one incremental optimisation pass a frame; the rtree removes and re-inserts the box
// (quadratic split, 16 per node); the grid moves the mover's entries between the cells its old
// and new box cover), then every mover asks for what lies in a 20 × 20 box around it, over the
// level's height (as the collision world's dynamic geom collection does for each character or
// body). Indexes that answer with more than the overlapping boxes (the quadtree on its grid,
// btDbvt with its fattened leaves) are followed by the same closed box test the others use.
// Every side gets the same movers, the same steps and the same queries, and sums what it finds;
// every side runs the same 100 frames, so hits/frame and the sum must agree.
//   Move/*    the frame's steps and index updates only.
//   Insert/*  N boxes inserted into an empty index, then removed again.
//
//   build/bench/bench_quadtree
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <cmath>
#include <cstdint>
#include <random>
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

  explicit Movers(int n) {
    std::uniform_real_distribution<float> pos(-kWorld, kWorld), y(0.0f, kHeight), h(0.3f, 2.0f), v(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
      centre.push_back({pos(rng), y(rng), pos(rng)});
      half.push_back({h(rng), h(rng), h(rng)});
      velocity.push_back({v(rng), 0.0f, v(rng)});
    }
  }
  int Size() const { return int(centre.size()); }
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
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As a tree group sizes its index over the level's bounds: origin at the centre, 32000 grid
// units over the half extent. (The scene root raises that half extent to at least 5000: a
// coarser grid, a tree one or two levels deeper, slower here.)
void SetupTree(vq::ZQuadTree& tree) {
  tree.SetOrigin({0.0f, kHeight / 2, 0.0f});
  tree.SetScale(32000.0f / (kWorld + 2.1f));
}

template <bool kQuery>
void QuadTreeFrames(benchmark::State& state) {
  Movers movers(int(state.range(0)));
  const int kMovers = movers.Size();
  vq::ZQuadTree tree(10240);
  SetupTree(tree);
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
    if (!kQuery) continue;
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
  for (vq::ZQuadTreeItem* item : ids) tree.Remove(item);
  Report(state, hits, sum);
}
void BM_Frame_QuadTree(benchmark::State& state) { QuadTreeFrames<true>(state); }
void BM_Move_QuadTree(benchmark::State& state) { QuadTreeFrames<false>(state); }

btDbvtVolume ToVolume(const Box& b) {
  return btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
}

// The leaves a btDbvt box query reaches, each tested against the mover's box.
struct DbvtProbe : btDbvt::ICollide {
  const std::vector<Box>* boxes;
  Box probe;
  std::uint64_t* hits;
  std::uint64_t* sum;
  void Process(const btDbvtNode* leaf) override {
    const auto v = std::uint32_t(reinterpret_cast<std::uintptr_t>(leaf->data));
    if (!Overlap((*boxes)[v], probe)) return;
    ++*hits;
    *sum += v;
  }
};

template <bool kQuery>
void DbvtFrames(benchmark::State& state) {
  Movers movers(int(state.range(0)));
  const int kMovers = movers.Size();
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
  std::vector<Box> current;
  for (int i = 0; i < kMovers; ++i) {
    current.push_back(movers.BoxOf(i));
    leaves.push_back(tree.insert(ToVolume(current.back()), reinterpret_cast<void*>(std::uintptr_t(i))));
  }
  std::uint64_t hits = 0, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMovers; ++i) {
      const Box old = current[std::size_t(i)];
      movers.Step(i);
      const Box b = movers.BoxOf(i);
      current[std::size_t(i)] = b;
      btDbvtVolume volume = ToVolume(b);
      const btVector3 step((b.min.x - old.min.x) * 2, 0, (b.min.z - old.min.z) * 2);  // two frames ahead
      tree.update(leaves[std::size_t(i)], volume, step, btScalar(0.05));
    }
    tree.optimizeIncremental(1);
    if (!kQuery) continue;
    DbvtProbe probe;
    probe.boxes = &current;
    probe.hits = &hits;
    probe.sum = &sum;
    for (int i = 0; i < kMovers; ++i) {
      probe.probe = movers.ProbeOf(i);
      tree.collideTV(tree.m_root, ToVolume(probe.probe), probe);
    }
  }
  Report(state, hits, sum);
}
void BM_Frame_Dbvt(benchmark::State& state) { DbvtFrames<true>(state); }
void BM_Move_Dbvt(benchmark::State& state) { DbvtFrames<false>(state); }

void BM_Insert_QuadTree(benchmark::State& state) {
  const Movers movers(int(state.range(0)));
  vq::ZQuadTree tree(10240);
  SetupTree(tree);
  std::vector<vq::ZQuadTreeItem*> ids(std::size_t(movers.Size()));
  for (auto _ : state) {
    for (int i = 0; i < movers.Size(); ++i) {
      const Box b = movers.BoxOf(i);
      ids[std::size_t(i)] = tree.InsertBox(b.min, b.max, std::uint32_t(i));
    }
    benchmark::DoNotOptimize(tree.Count());
    for (vq::ZQuadTreeItem* item : ids) tree.Remove(item);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Insert_Dbvt(benchmark::State& state) {
  const Movers movers(int(state.range(0)));
  btDbvt tree;
  std::vector<btDbvtNode*> leaves(std::size_t(movers.Size()));
  for (auto _ : state) {
    for (int i = 0; i < movers.Size(); ++i)
      leaves[std::size_t(i)] = tree.insert(ToVolume(movers.BoxOf(i)), reinterpret_cast<void*>(std::uintptr_t(i)));
    benchmark::DoNotOptimize(tree.m_leaves);
    for (btDbvtNode* leaf : leaves) tree.remove(leaf);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BValue ToValue(const Box& b, std::uint32_t v) {
  return {BBox(BPoint(b.min.x, b.min.y, b.min.z), BPoint(b.max.x, b.max.y, b.max.z)), v};
}

void BM_Frame_RTree(benchmark::State& state) {
  Movers movers(int(state.range(0)));
  const int kMovers = movers.Size();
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

// A uniform grid of kCell cells over the level, stored densely (the level's bounds are known,
// as a grid's users size it): a mover is listed in every cell its box touches, and a query
// visits the cells its box covers, taking each mover once (the first cell both share) and
// testing its box. Coordinates past the level's edge (a mover overshoots by a step before it
// turns, a query reaches kProbe beyond) fall into the border cells.
struct Grid {
  static constexpr std::int32_t kSide = std::int32_t(2 * kWorld / kCell);
  std::vector<std::vector<std::uint32_t>> cells = std::vector<std::vector<std::uint32_t>>(std::size_t(kSide) * kSide);

  static std::int32_t Cell(float v) {
    const std::int32_t c = std::int32_t(std::floor((v + kWorld) / kCell));
    return c < 0 ? 0 : (c >= kSide ? kSide - 1 : c);
  }
  std::vector<std::uint32_t>& At(std::int32_t x, std::int32_t z) { return cells[std::size_t(z) * kSide + std::size_t(x)]; }
  template <class F>
  static void Cover(const Box& b, F&& f) {
    for (std::int32_t z = Cell(b.min.z); z <= Cell(b.max.z); ++z)
      for (std::int32_t x = Cell(b.min.x); x <= Cell(b.max.x); ++x) f(x, z);
  }
  void Add(const Box& b, std::uint32_t v) {
    Cover(b, [&](std::int32_t x, std::int32_t z) { At(x, z).push_back(v); });
  }
  void Remove(const Box& b, std::uint32_t v) {
    Cover(b, [&](std::int32_t x, std::int32_t z) {
      std::vector<std::uint32_t>& list = At(x, z);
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
  Movers movers(int(state.range(0)));
  const int kMovers = movers.Size();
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
        for (std::uint32_t v : grid.At(x, z)) {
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

BENCHMARK(BM_Frame_QuadTree)->Arg(2000)->Arg(5000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Dbvt)->Arg(2000)->Arg(5000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_RTree)->Arg(2000)->Arg(5000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Grid)->Arg(2000)->Arg(5000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move_QuadTree)->Arg(2000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move_Dbvt)->Arg(2000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_QuadTree)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Insert_Dbvt)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
