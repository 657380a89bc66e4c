// Message relays against direct calls.
//
//   Relays    a chain of geoms G0 .. G10 in a loaded scene, each of G0 .. G9 with a
//             ZRelayMessage that passes message 700 on to the next geom as 700; 1,000 messages
//             are handed to G0 per iteration and each travels the ten relays to G10, whose
//             counting event takes it.
//   Direct    the floor: the same 1,000 messages handed to G0 and sent hop by hop from each
//             geom to the next (ZGEOM::SendMessageToRef, the call a relay makes), with no relay
//             events in between; the same counting event at the end.
// Both sides resolve the same references and deliver through the same geom message path; the
// relay side adds the event dispatch of each hop (the geom's event list, the routine's
// OnMessage and its trigger test). The counts at G10 are checked equal. One thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

std::uint64_t g_arrived = 0;

class CountingSink : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t, std::uint32_t) override {
    ++g_arrived;
    return 0;
  }
};

}  // namespace

VQ_ROUTINE_CLASS(CountingSink, ZGEOM, BenchRelayCountingSink, 0, 0x20);

namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr std::uint16_t kMessage = 700;
constexpr int kHops = 10;
constexpr int kMessages = 1000;

struct RelayScene {
  explicit RelayScene(bool relays) {
    LinkRelays();
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    for (int i = 0; i <= kHops; ++i) {
      ZSceneGeomDesc object;
      object.name = "G" + std::to_string(i);
      object.classConstant = kObjectClass;
      desc.geoms.push_back(object);
    }
    ZScenePackageFiles files;
    std::string error;
    if (!WriteScenePackageFiles("bench", desc, files, error) || !db.LoadScene("bench", std::move(files))) return;
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (geom && !geom->IsKindOf(&geomclass::ZGROUP)) chain.push_back(ref);
    }
    if (chain.size() != kHops + 1) return;
    for (int i = 0; i < kHops && relays; ++i) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(chain[i]);
      auto* relay = static_cast<ZRelayMessage*>(FindRoutClass(GetRoutClassRegistry(), "RelayMessage")->Create());
      relay->m_Trigger = kMessage;
      relay->m_RelayedMessage = kMessage;
      relay->m_rTarget = chain[i + 1];
      if (!geom->AttachEvent(relay) || !AdvanceEventToStage(relay, kEventRunning, true)) return;
    }
    ZGEOM* end = db.GetGeomBuffer()->GetGeom(chain.back());
    ZEventBase* sink = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_BenchRelayCountingSink")->Create();
    ok = end->AttachEvent(sink) && AdvanceEventToStage(sink, kEventRunning, true);
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::vector<ZGEOMREF> chain;
  bool ok = false;
};

void RelayMessages(RelayScene& scene) {
  ZGEOM* first = GetGeomFromRef(scene.chain[0]);
  for (int m = 0; m < kMessages; ++m) first->HandleMessage(kMessage, std::uint32_t(m), nullptr);
}

void DirectMessages(RelayScene& scene) {
  ZGEOM* first = GetGeomFromRef(scene.chain[0]);
  for (int m = 0; m < kMessages; ++m) {
    first->HandleMessage(kMessage, std::uint32_t(m), nullptr);
    for (int i = 0; i < kHops; ++i) {
      ZGEOM* from = GetGeomFromRef(scene.chain[i]);
      from->SendMessageToRef(scene.chain[i + 1], kMessage, std::uint32_t(m));
    }
  }
}

template <void (*Send)(RelayScene&)>
void Run(benchmark::State& state, bool relays) {
  RelayScene scene(relays);
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  g_arrived = 0;
  Send(scene);
  if (g_arrived != kMessages) {
    state.SkipWithError("not every message arrived");
    return;
  }
  for (auto _ : state) Send(scene);
  benchmark::DoNotOptimize(g_arrived);
  state.counters["arrived/iter"] = double(g_arrived) / double(state.iterations() + 1);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kMessages);
}

void BM_RelayChain(benchmark::State& state) { Run<RelayMessages>(state, true); }
BENCHMARK(BM_RelayChain);

void BM_DirectCalls(benchmark::State& state) { Run<DirectMessages>(state, false); }
BENCHMARK(BM_DirectCalls);

}  // namespace
}  // namespace vq
