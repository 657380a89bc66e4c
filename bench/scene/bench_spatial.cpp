// Spatial indexes against Boost.Geometry's rtree and plain arrays, one thread each.
//
// A level of 2000 × 2000 units (y 0 to 30) holds N boxes of 0.6 to 4 units, like the dynamic
// geoms of a scene. Every side gets the same boxes, the same motion and the same queries, and
// every result is consumed (values summed).
//
//   Update/*    one frame: all N boxes take a step and the index follows. The quadtree moves its
//               items; the rtree removes and re-inserts each (linear and quadratic splits, its
//               cheapest inserts), or packs a new tree from all boxes; the flat array just
//               stores the new boxes (no index at all).
//   Box/*       one query: a 20 × 20 box over the level's full height.
//   Ray/*       one query: a 60-unit segment, mostly horizontal.
//               Query sides: the quadtree (freshly filled, and after 300 frames of moves), the
//               compiled octree (a tree per 65,535 boxes, see Octrees), the rtree bulk-loaded
//               by its packing constructor (its best static layout; quadratic and R* nodes of
//               16) and a brute-force pass over an array with the same closed box and slab
//               tests the indexes use. Each iteration runs the same 1024 queries on every
//               side, so hits/query must agree.
//
//   build/bench/bench_spatial --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BSegment = bg::model::segment<BPoint>;
using BValue = std::pair<BBox, std::uint32_t>;
template <class Params>
using RTree = bgi::rtree<BValue, Params>;

using vq::ZVec3;

constexpr float kWorld = 1000.0f;  // half extent on x and z
constexpr float kHeight = 30.0f;
constexpr std::uint32_t kNodes = 65536;

struct Box {
  ZVec3 min, max;  // six floats in a row, as ZBoxProbe reads them
};
static_assert(sizeof(Box) == 24);

BValue ToValue(const Box& b, std::uint32_t v) {
  return {BBox(BPoint(b.min.x, b.min.y, b.min.z), BPoint(b.max.x, b.max.y, b.max.z)), v};
}

// N movers: centre, half size and velocity; a step bounces off the level's edges.
struct Scene {
  std::vector<ZVec3> centre, half, velocity;

  explicit Scene(int n) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-kWorld, kWorld), y(0.0f, kHeight), h(0.3f, 2.0f),
        v(-0.15f, 0.15f);
    for (int i = 0; i < n; ++i) {
      centre.push_back({pos(rng), y(rng), pos(rng)});
      half.push_back({h(rng), h(rng), h(rng)});
      velocity.push_back({v(rng), 0.0f, v(rng)});
    }
  }
  std::size_t Size() const { return centre.size(); }
  Box BoxOf(std::size_t i) const {
    const ZVec3& c = centre[i];
    const ZVec3& s = half[i];
    return {{c.x - s.x, c.y - s.y, c.z - s.z}, {c.x + s.x, c.y + s.y, c.z + s.z}};
  }
  void Step(std::size_t i) {
    ZVec3& c = centre[i];
    ZVec3& v = velocity[i];
    c.x += v.x;
    c.z += v.z;
    if (c.x < -kWorld || c.x > kWorld) v.x = -v.x;
    if (c.z < -kWorld || c.z > kWorld) v.z = -v.z;
  }
};

void SetupTree(vq::ZQuadTree& tree) {
  // As a tree group sizes its index: origin at the centre, 32000 grid units over the half extent.
  tree.SetOrigin({0.0f, kHeight / 2, 0.0f});
  tree.SetScale(32000.0f / (kWorld + 2.1f));
}

void BM_Update_QuadTree(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  vq::ZQuadTree tree(kNodes);
  SetupTree(tree);
  std::vector<vq::ZQuadTreeItem*> ids;
  for (std::size_t i = 0; i < scene.Size(); ++i) {
    const Box b = scene.BoxOf(i);
    ids.push_back(tree.InsertBox(b.min, b.max, std::uint32_t(i)));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < scene.Size(); ++i) {
      scene.Step(i);
      const Box b = scene.BoxOf(i);
      tree.MoveBox(ids[i], b.min, b.max);
    }
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = tree.NodesUsed();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Params>
void BM_Update_RTree(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  std::vector<BValue> current;
  for (std::size_t i = 0; i < scene.Size(); ++i) current.push_back(ToValue(scene.BoxOf(i), std::uint32_t(i)));
  RTree<Params> tree;
  for (const BValue& v : current) tree.insert(v);  // built the way a dynamic index grows
  for (auto _ : state) {
    for (std::size_t i = 0; i < scene.Size(); ++i) {
      scene.Step(i);
      tree.remove(current[i]);
      current[i] = ToValue(scene.BoxOf(i), std::uint32_t(i));
      tree.insert(current[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The rtree's other way to follow a frame: pack a new tree from all boxes.
void BM_Update_RTreeRepack(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  std::vector<BValue> current(scene.Size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < scene.Size(); ++i) {
      scene.Step(i);
      current[i] = ToValue(scene.BoxOf(i), std::uint32_t(i));
    }
    RTree<bgi::quadratic<16>> tree(current.begin(), current.end());
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Update_FlatArray(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  std::vector<Box> boxes(scene.Size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < scene.Size(); ++i) {
      scene.Step(i);
      boxes[i] = scene.BoxOf(i);
    }
    benchmark::DoNotOptimize(boxes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int kQueries = 1024;

// Queries of one kind, the same for every side.
struct Queries {
  std::vector<Box> boxes;
  std::vector<ZVec3> starts, deltas;

  Queries() {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-kWorld, kWorld), y(0.0f, kHeight), d(-1.0f, 1.0f);
    for (int i = 0; i < kQueries; ++i) {
      const ZVec3 c{pos(rng), 0.0f, pos(rng)};
      boxes.push_back({{c.x - 10.0f, -1.0f, c.z - 10.0f}, {c.x + 10.0f, kHeight + 1.0f, c.z + 10.0f}});
      const ZVec3 s{pos(rng), y(rng), pos(rng)};
      ZVec3 dir{d(rng), 0.1f * d(rng), d(rng)};
      const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      starts.push_back(s);
      deltas.push_back({dir.x / len * 60.0f, dir.y / len * 60.0f, dir.z / len * 60.0f});
    }
  }
};

struct Sink {
  std::uint64_t sum = 0, count = 0;
  void operator()(std::uint32_t v) {
    sum += v;
    ++count;
  }
};

// Every iteration runs all kQueries queries, so every side answers the same ones and the hit
// counts must agree; time/query is the wall time of one query.
void Report(benchmark::State& state, const Sink& sink) {
  benchmark::DoNotOptimize(sink.sum);
  const double queries = double(state.iterations()) * kQueries;
  state.counters["hits/query"] = double(sink.count) / queries;
  state.counters["time/query"] = benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Box_QuadTree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  vq::ZQuadTree tree(kNodes);
  SetupTree(tree);
  for (std::size_t i = 0; i < scene.Size(); ++i) {
    const Box b = scene.BoxOf(i);
    tree.InsertBox(b.min, b.max, std::uint32_t(i));
  }
  std::vector<Box> boxes;  // where each item is now
  for (std::size_t i = 0; i < scene.Size(); ++i) boxes.push_back(scene.BoxOf(i));
  Sink sink;
  for (auto _ : state) {
    for (const Box& b : q.boxes) {
      // The tree answers on its grid; its users test the boxes it reports.
      const vq::ZBoxProbe probe(b.min, b.max);
      tree.QueryBox(b.min, b.max, [&](std::uint32_t v) {
        if (probe.Touches(&boxes[v].min.x)) sink(v);
      });
    }
  }
  Report(state, sink);
}

// The same query after the items have moved for 300 frames, so that the tree's boxes are as
// loose as moving keeps them.
void BM_Box_QuadTreeAfterMoves(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  const Queries q;
  vq::ZQuadTree tree(kNodes);
  SetupTree(tree);
  std::vector<vq::ZQuadTreeItem*> ids;
  for (std::size_t i = 0; i < scene.Size(); ++i) {
    const Box b = scene.BoxOf(i);
    ids.push_back(tree.InsertBox(b.min, b.max, std::uint32_t(i)));
  }
  for (int frame = 0; frame < 300; ++frame)
    for (std::size_t i = 0; i < scene.Size(); ++i) {
      scene.Step(i);
      const Box b = scene.BoxOf(i);
      tree.MoveBox(ids[i], b.min, b.max);
    }
  std::vector<Box> boxes;  // where each item is now
  for (std::size_t i = 0; i < scene.Size(); ++i) boxes.push_back(scene.BoxOf(i));
  Sink sink;
  for (auto _ : state) {
    for (const Box& b : q.boxes) {
      // The tree answers on its grid; its users test the boxes it reports.
      const vq::ZBoxProbe probe(b.min, b.max);
      tree.QueryBox(b.min, b.max, [&](std::uint32_t v) {
        if (probe.Touches(&boxes[v].min.x)) sink(v);
      });
    }
  }
  Report(state, sink);
}

// The compiled octree holds at most ZOctreeBuilder::kMaxItems boxes (its item indices are 16
// bits), as a room's static tree does; a level of more boxes is built as several trees, one
// per strip of the level along x, as a level of several rooms is. A query walks every tree.
struct Octrees {
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<std::unique_ptr<vq::ZOctreeCompiled>> trees;

  explicit Octrees(const Scene& scene) {
    std::vector<std::uint32_t> order(scene.Size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return scene.centre[a].x < scene.centre[b].x; });
    const std::size_t count = (order.size() + vq::ZOctreeBuilder::kMaxItems - 1) / vq::ZOctreeBuilder::kMaxItems;
    for (std::size_t t = 0; t < count; ++t) {
      vq::ZOctreeBuilder builder;
      for (std::size_t k = t * order.size() / count; k < (t + 1) * order.size() / count; ++k) {
        const Box b = scene.BoxOf(order[k]);
        builder.Add(b.min, b.max, order[k]);
      }
      std::string error;
      blocks.emplace_back();
      if (!builder.Build(blocks.back(), &error)) {
        std::fprintf(stderr, "bench_spatial: octree of %zu boxes: %s\n", builder.Count(), error.c_str());
        std::abort();
      }
      trees.push_back(std::make_unique<vq::ZOctreeCompiled>());
      if (!trees.back()->Attach(blocks.back().data(), std::uint32_t(blocks.back().size()), "bench")) std::abort();
    }
  }
};

void BM_Box_Octree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  const Octrees octrees(scene);
  Sink sink;
  for (auto _ : state) {
    for (const Box& b : q.boxes) {
      for (const auto& tree : octrees.trees) tree->QueryBox(b.min, b.max, [&](std::uint32_t v) { sink(v); });
    }
  }
  state.counters["trees"] = double(octrees.trees.size());
  Report(state, sink);
}

template <class Params>
void BM_Box_RTree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  std::vector<BValue> values;
  for (std::size_t i = 0; i < scene.Size(); ++i) values.push_back(ToValue(scene.BoxOf(i), std::uint32_t(i)));
  const RTree<Params> tree(values.begin(), values.end());  // packing (bulk) load
  Sink sink;
  for (auto _ : state) {
    for (const Box& b : q.boxes) {
      const BBox box(BPoint(b.min.x, b.min.y, b.min.z), BPoint(b.max.x, b.max.y, b.max.z));
      tree.query(bgi::intersects(box), boost::make_function_output_iterator([&](const BValue& v) { sink(v.second); }));
    }
  }
  Report(state, sink);
}

void BM_Box_Brute(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < scene.Size(); ++i) boxes.push_back(scene.BoxOf(i));
  Sink sink;
  for (auto _ : state) {
    for (const Box& b : q.boxes) {
      const vq::ZBoxProbe probe(b.min, b.max);  // the indexes' own box test
      for (std::size_t i = 0; i < boxes.size(); ++i)
        if (probe.Touches(&boxes[i].min.x)) sink(std::uint32_t(i));
    }
  }
  Report(state, sink);
}

void BM_Ray_QuadTree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  vq::ZQuadTree tree(kNodes);
  SetupTree(tree);
  for (std::size_t i = 0; i < scene.Size(); ++i) {
    const Box b = scene.BoxOf(i);
    tree.InsertBox(b.min, b.max, std::uint32_t(i));
  }
  std::vector<Box> boxes;  // where each item is now
  for (std::size_t i = 0; i < scene.Size(); ++i) boxes.push_back(scene.BoxOf(i));
  Sink sink;
  for (auto _ : state) {
    for (std::size_t j = 0; j < kQueries; ++j) {
      const vq::ZSpatialSegment seg(q.starts[j], q.deltas[j]);
      float t = 0.0f;
      tree.QuerySegment(q.starts[j], q.deltas[j], [&](std::uint32_t v) {
        if (seg.TouchesBox(&boxes[v].min.x, &boxes[v].max.x, &t)) sink(v);
      });
    }
  }
  Report(state, sink);
}

void BM_Ray_Octree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  const Octrees octrees(scene);
  Sink sink;
  for (auto _ : state) {
    for (std::size_t j = 0; j < kQueries; ++j) {
      for (const auto& tree : octrees.trees) tree->QuerySegment(q.starts[j], q.deltas[j], [&](std::uint32_t v) { sink(v); });
    }
  }
  state.counters["trees"] = double(octrees.trees.size());
  Report(state, sink);
}

template <class Params>
void BM_Ray_RTree(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  std::vector<BValue> values;
  for (std::size_t i = 0; i < scene.Size(); ++i) values.push_back(ToValue(scene.BoxOf(i), std::uint32_t(i)));
  const RTree<Params> tree(values.begin(), values.end());
  Sink sink;
  for (auto _ : state) {
    for (std::size_t j = 0; j < kQueries; ++j) {
      const ZVec3& s = q.starts[j];
      const ZVec3& d = q.deltas[j];
      const BSegment seg(BPoint(s.x, s.y, s.z), BPoint(s.x + d.x, s.y + d.y, s.z + d.z));
      tree.query(bgi::intersects(seg), boost::make_function_output_iterator([&](const BValue& v) { sink(v.second); }));
    }
  }
  Report(state, sink);
}

void BM_Ray_Brute(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  const Queries q;
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < scene.Size(); ++i) boxes.push_back(scene.BoxOf(i));
  Sink sink;
  for (auto _ : state) {
    for (std::size_t j = 0; j < kQueries; ++j) {
      const vq::ZSpatialSegment seg(q.starts[j], q.deltas[j]);
      float t;
      for (std::size_t i = 0; i < boxes.size(); ++i)
        if (seg.TouchesBox(boxes[i].min, boxes[i].max, &t)) sink(std::uint32_t(i));
    }
  }
  Report(state, sink);
}

using Linear = bgi::linear<16>;
using Quadratic = bgi::quadratic<16>;
using RStar = bgi::rstar<16>;

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

BENCHMARK(BM_Update_QuadTree)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_RTree<Linear>)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_RTree<Quadratic>)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_RTreeRepack)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_FlatArray)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Box_QuadTree)->Apply(Sizes);
BENCHMARK(BM_Box_QuadTreeAfterMoves)->Apply(Sizes);
BENCHMARK(BM_Box_Octree)->Apply(Sizes);
BENCHMARK(BM_Box_RTree<Quadratic>)->Apply(Sizes);
BENCHMARK(BM_Box_RTree<RStar>)->Apply(Sizes);
BENCHMARK(BM_Box_Brute)->Apply(Sizes);

BENCHMARK(BM_Ray_QuadTree)->Apply(Sizes);
BENCHMARK(BM_Ray_Octree)->Apply(Sizes);
BENCHMARK(BM_Ray_RTree<Quadratic>)->Apply(Sizes);
BENCHMARK(BM_Ray_RTree<RStar>)->Apply(Sizes);
BENCHMARK(BM_Ray_Brute)->Apply(Sizes);

}  // namespace
