// The player's choice of the best offered action among the objects in his reach, against the
// same choice made by a caller that keeps the offers itself, and against a k-d tree's nearest
// neighbour.
//
//   OfferSearch/N        ZVelmor3::FindBestOfferedAction with N objects in reach (each with
//                        one usable offer of a random priority, 20 to 300 units around him at
//                        random heights): per object the handle resolved, the hidden and hand
//                        checks, the "Action_GetActionList" message answered by the object's
//                        ZAction, the centre brought to world space, then the offer scored.
//   PartialSortScores/N  the same scores from the same geoms and offers, as a caller that
//                        keeps each object's handle and its offer's handle would make them:
//                        the player's eye transform taken, then per object both handles
//                        resolved, the same hand and hidden checks, the same test of the offer's
//                        state bits and type, the geom's centre brought to world space through
//                        the geom, priority x (w x f) as the player computes it; the best taken
//                        with std::partial_sort of (score, index) pairs. It sends no message:
//                        asking each object for its offers is what the player does beyond it.
//   NanoflannNearest/N   nanoflann's k-d tree (KDTreeSingleIndexAdaptor, built once over the
//                        same centres, as its users build it for objects that stand still)
//                        answering the nearest centre to the eye (knnSearch, k = 1).
// One thread each. The best offer of OfferSearch and of PartialSortScores must be the same
// object (checked in the benchmarks: an error when they differ); the nearest-neighbour query
// answers a simpler question (distance only, no priority or facing) over a tree built outside
// the timing from centres copied out of the geoms, so it stands for the floor of a spatial
// look-up, not for the same work.
#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchPlayerScene.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

// Gives every declared message id its id, as a scene load does, for the benchmark's life.
class BenchMessages final : public IMessageRegistry {
 public:
  BenchMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~BenchMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

// One candidate as the anchors keep it: the object's and its offer's handles (what the
// partial_sort caller reads each frame) and the centre in world space (copied out once, for the
// k-d tree).
struct Candidate {
  ZGEOMREF object = 0;
  ZEVENTREF offer = 0;
  ZVec3 centre;
};

// The player's test of a choosable offer: no blocking state bit, neither a pick-up nor clothes.
bool IsChoosable(const ZAction& offer) {
  constexpr std::int32_t kBlocked = ZAction::kFlagDisabled | ZAction::kFlagNotUsable | ZAction::kFlagDisabledByName;
  return (offer.m_Flags & kBlocked) == 0 && offer.m_eType != AT_PICKUP && offer.m_eType != AT_CLOTHES;
}

// The player among `count` objects in his reach, and the handles the anchors keep of them.
struct OfferLevel {
  explicit OfferLevel(int count) : scene(1024, 0x40000) {
    LinkObjectActions();
    scene.context->SetEventStage(5);
    ZGROUP* root = scene.root;
    player = scene.AddPlayer(ZVec3{0.0f, 0.0f, 0.0f});
    if (!player) return;

    std::mt19937 random(4321);
    std::uniform_real_distribution<float> radius(20.0f, 300.0f);
    std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
    std::uniform_real_distribution<float> height(0.0f, 200.0f);
    std::uniform_int_distribution<std::int32_t> priority(1, 200);
    for (int i = 0; i < count; ++i) {
      const float r = radius(random), a = angle(random);
      const ZVec3 centre{r * std::sin(a), height(random), r * std::cos(a)};
      const std::int32_t rank = priority(random);
      ZGEOM* geom = root->CreateChildGeom(("Object" + std::to_string(i)).c_str(), geomclass::ZSTDOBJ.classConstant, 0);
      if (!geom) return;
      geom->m_pBaseGeom->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
      geom->m_pBaseGeom->SetPosition(centre);
      ZAction* offer = SetupGeomAction(geom, "Use", nullptr, AT_GENERIC, 0, 0, std::uint32_t(rank), 0);
      if (!offer) return;
      offer->m_Flags = 0;  // usable, as the level's controller leaves it
      player->AddActionInReach(GetRefFromGeom(geom));
      Candidate c;
      c.object = GetRefFromGeom(geom);
      c.offer = offer->GetRef();
      c.centre = geom->m_pBaseGeom->GetCenter();
      geom->m_pBaseGeom->LocalToWorldPoint(c.centre);
      candidates.push_back(c);
      objects.push_back(geom);
    }
    ZMat3 rotation;
    player->GetEyeTransform(rotation, eye);
    ready = true;
  }
  OfferLevel(const OfferLevel&) = delete;
  OfferLevel& operator=(const OfferLevel&) = delete;

  // The object the partial_sort caller chooses, from the same geoms and offers as the player.
  int BestByPartialSort(std::vector<std::pair<float, int>>& scores) const {
    scores.clear();
    ZMat3 rotation;
    ZVec3 at;
    player->GetEyeTransform(rotation, at);
    const ZVec3 back = rotation.row0;
    const ZItem* right = player->GetRightHandItem();
    const ZItem* left = player->GetLeftHandItem();
    for (int i = 0; i < int(candidates.size()); ++i) {
      const Candidate& c = candidates[std::size_t(i)];
      ZGEOM* object = GetGeomFromRef(c.object);
      if (!object || object == right || object == left) continue;
      if (object->GetBaseGeom()->GetFlags() & kGeomHidden) continue;
      const auto* offer = static_cast<const ZAction*>(GetEventFromRef(c.offer));
      if (!offer || !IsChoosable(*offer)) continue;
      ZVec3 centre = object->GetBaseGeom()->GetCenter();
      object->GetBaseGeom()->LocalToWorldPoint(centre);
      ZVec3 v;
      ZVec3::Sub(v, at, centre);
      const float w = 1.0f / (ZVec3::Length(v) + 1e-9f);
      const float f = ZVec3::Dot(v, back) * w;
      scores.emplace_back(float(std::int32_t(offer->m_iValue)) * (w * f), i);
    }
    std::partial_sort(scores.begin(), scores.begin() + 1, scores.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    return scores.empty() ? -1 : scores.front().second;
  }

  BenchMessages messages;
  bench::PlayerBenchScene scene;
  ZVelmor3* player = nullptr;
  std::vector<Candidate> candidates;
  std::vector<ZGEOM*> objects;
  ZVec3 eye{0.0f, 0.0f, 0.0f};
  bool ready = false;
};

void BM_OfferSearch(benchmark::State& state) {
  OfferLevel level(int(state.range(0)));
  if (!level.ready) return state.SkipWithError("the level was refused");
  std::vector<std::pair<float, int>> scores;
  const int expected = level.BestByPartialSort(scores);
  ZAction* best = nullptr;
  for (auto _ : state) {
    best = level.player->FindBestOfferedAction();
    benchmark::DoNotOptimize(best);
  }
  if (!best || expected < 0 || best->GetOwnerGeom() != level.objects[std::size_t(expected)])
    return state.SkipWithError("the player's best offer differs from the sorted scores' best");
  state.counters["candidates"] = double(level.objects.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OfferSearch)->Arg(10)->Arg(50)->Arg(128)->Arg(200);

void BM_PartialSortScores(benchmark::State& state) {
  OfferLevel level(int(state.range(0)));
  if (!level.ready) return state.SkipWithError("the level was refused");
  std::vector<std::pair<float, int>> scores;
  scores.reserve(level.candidates.size());
  const ZAction* playerBest = level.player->FindBestOfferedAction();
  int best = -1;
  for (auto _ : state) {
    best = level.BestByPartialSort(scores);
    benchmark::DoNotOptimize(best);
  }
  if (!playerBest || best < 0 || playerBest->GetOwnerGeom() != level.objects[std::size_t(best)])
    return state.SkipWithError("the sorted scores' best differs from the player's best offer");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PartialSortScores)->Arg(10)->Arg(50)->Arg(128)->Arg(200);

// nanoflann's dataset adaptor over the candidates' centres.
struct CentreCloud {
  const std::vector<Candidate>* points;
  std::size_t kdtree_get_point_count() const { return points->size(); }
  float kdtree_get_pt(std::size_t i, std::size_t dim) const {
    const ZVec3& c = (*points)[i].centre;
    return dim == 0 ? c.x : dim == 1 ? c.y : c.z;
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using CentreTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CentreCloud>, CentreCloud, 3, std::uint32_t>;

void BM_NanoflannNearest(benchmark::State& state) {
  OfferLevel level(int(state.range(0)));
  if (!level.ready) return state.SkipWithError("the level was refused");
  CentreCloud cloud{&level.candidates};
  CentreTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();
  const float query[3] = {level.eye.x, level.eye.y, level.eye.z};
  std::uint32_t index = 0;
  float distanceSq = 0.0f;
  for (auto _ : state) {
    tree.knnSearch(query, 1, &index, &distanceSq);
    benchmark::DoNotOptimize(index);
    benchmark::DoNotOptimize(distanceSq);
  }
  // The tree's nearest is the nearest by a plain scan of the same centres.
  float nearestSq = 1e38f;
  for (const Candidate& c : level.candidates) nearestSq = std::min(nearestSq, ZVec3::DistanceSq(c.centre, level.eye));
  if (distanceSq != nearestSq) return state.SkipWithError("the tree's nearest is not the nearest centre");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NanoflannNearest)->Arg(10)->Arg(50)->Arg(128)->Arg(200);

}  // namespace
}  // namespace vq
