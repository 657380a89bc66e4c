// The hearing controller's frame with 50 listening characters and about 100 live noises: three
// noises a frame are posted through the sound engine and the controller's frame runs (two
// listeners examine the noises posted since they last listened, the heard ones are merged and
// delivered, the noises every listener has examined go), against a plain loop doing the same:
// the same noises kept in an array and dropped by the same rule, the same two listeners chosen
// by walking the ring, every noise tested against each in turn (range, maker, then the sound
// graph) and the heard noises merged by (type, maker) into a std::map keeping the nearest.
// Both sides run over the same scene (three rooms of a sound graph, the listeners spread over
// them, 20 in view); what each listener hears must be the same, frame by frame, before either
// is timed. The plain loop has the advantage of posting nothing through the engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/audio/soundengine/ZSoundEventController.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/support/VqQuietSoundEngine.h"
#include "tests/support/VqSoundGraphPortal.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq {

namespace {
constexpr std::int32_t kBenchHearerConstant = 0x7E2000D1;  // base ZSTDOBJ
}

// A character that keeps what it heard in the current frame.
class BenchHearer : public ZSTDOBJ, public ISoundHearer {
  VQ_GEOM_CLASS(BenchHearer)
 public:
  bool IsOutOfHearing() const override { return false; }
  ZVec3 GetEarPosition() override {
    ZVec3 p;
    GetWorldPosition(p);
    return p;
  }
  int GetEarGeoms(ZGEOM**, int) override { return 0; }
  void HearNoises(const ZHeardNoise* noises, int count) override { heard.assign(noises, noises + count); }
  std::vector<ZHeardNoise> heard;
};

ZGeomClassEntry s_BenchHearer(kBenchHearerConstant,
                              ZGeomClassInfo("BenchHearer", sizeof(BenchHearer), "ZSTDOBJ", kBenchHearerConstant),
                              &CreateGeomOfClass<BenchHearer>);
ZGeomClassEntry& BenchHearer::StaticClassEntry() { return s_BenchHearer; }

namespace {

constexpr int kListeners = 50;
constexpr int kNoises = 100;       // the sources; as many noises are alive in a frame
constexpr int kNoisesPerFrame = 3;  // posted each frame; a listener listens every 30 frames
constexpr int kInView = 20;

const ZSoundEventType kTypes[] = {
    {}, {0, "Shot", 25.0f, 0, 0}, {0, "Footstep", 8.0f, 0, 0}, {0, "Knock", 12.0f, ZSoundGraph::kHearClosed, 0}};

// One frame's heard lists: (listener, what it heard).
using Heard = std::vector<std::pair<ZGEOMREF, std::vector<ZHeardNoise>>>;

struct Level {
  ZSceneContext scene;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZROOM* root = nullptr;
  ZROOM* rooms[3] = {};
  test::QuietSoundEngine engine;
  std::vector<BenchHearer*> hearers;
  std::vector<ZGEOM*> sources;  // one per noise
  std::vector<ZSoundNoise> noises;  // the frame's noises as the plain loop holds them

  Level() {
    if (!FinaliseSceneClassRegistries()) std::abort();
    buffer = std::make_unique<ZGeomBuffer>(256 * kBaseGeomStride, 1u << 20, 1u << 14, 0x4000);
    root = static_cast<ZROOM*>(buffer->CreateGeom("ROOT", geomclass::ZROOM.classConstant, nullptr)->m_pGeom);
    scene.SetRootGeom(root);
    static const char* const kNames[] = {"RoomA", "RoomB", "RoomC"};
    for (int i = 0; i < 3; ++i) {
      rooms[i] = static_cast<ZROOM*>(buffer->CreateGeom(kNames[i], geomclass::ZROOM.classConstant, nullptr)->m_pGeom);
      root->AddChild(rooms[i]->GetBaseGeom(), 0);
    }
    tool::SoundDefinitionBlock block;
    std::string error;
    if (!tool::BuildSoundDefinitions("sample S wave 64 length 0.5\nsound Bang sample S\n", "bench", block, error))
      std::abort();
    engine.Init();
    engine.StartScene("bench");
    if (!engine.SetSoundDefinitions(block.bytes)) std::abort();
    // A door A|B (closed) and an arch B|C (open), 200 units wide at x = 1000 and 2000.
    tool::VqSoundGraphContents graph;
    graph.rooms.resize(3);
    for (int i = 0; i < 3; ++i) graph.rooms[std::size_t(i)].name = kNames[i];
    graph.portals.push_back(test::PortalQuad("door", 0, 1, 1000, 400, 0));
    graph.portals.push_back(test::PortalQuad("arch", 1, 2, 2000, 400, 1));
    std::vector<std::uint8_t> bytes;
    if (!tool::WriteSoundGraph(graph, bytes, error) ||
        !engine.AcceptSoundGraph(bytes.data(), std::uint32_t(bytes.size()), error))
      std::abort();
    engine.InitSoundGraph();
    engine.SetSoundEventTypes(kTypes, 4, nullptr, 0);

    for (int i = 0; i < kListeners; ++i) {
      const int room = i % 3;
      auto* h = static_cast<BenchHearer*>(buffer->CreateGeom("guard", kBenchHearerConstant, nullptr)->m_pGeom);
      rooms[room]->AddChild(h->GetBaseGeom(), 0);
      h->SetWorldPosition(ZVec3{float(room * 1000 + 100 + (i * 37) % 800), 100.0f, float((i * 53) % 1000)});
      if (i < kInView) h->GetBaseGeom()->ChangeFlags(0x1000, 0);
      engine.AddHearingListener(h);
      hearers.push_back(h);
    }
    for (int i = 0; i < kNoises; ++i) {
      const int room = (i * 7) % 3;
      ZGEOM* s = buffer->CreateGeom("source", geomclass::ZSTDOBJ.classConstant, nullptr)->m_pGeom;
      rooms[room]->AddChild(s->GetBaseGeom(), 0);
      s->SetWorldPosition(ZVec3{float(room * 1000 + 50 + (i * 91) % 900), 100.0f, float((i * 29) % 1000)});
      sources.push_back(s);
      ZSoundNoise n;
      n.type = 1 + i % 3;
      n.maker = GetRefFromGeom(hearers[std::size_t(i % kListeners)]);
      n.source = GetRefFromGeom(s);
      s->GetWorldPosition(n.position);
      n.range = kTypes[n.type].loudness * 100.0f;
      n.hearingFlags = kTypes[n.type].hearingFlags;
      noises.push_back(n);
    }
  }
  ~Level() {
    engine.EndScene();
    engine.Shutdown();
    ZGEOM::DeleteGeom(root);
  }
};

// The controller's frame: the frame's noises posted, then the hearing.
void ControllerFrame(Level& level, std::size_t& next, Heard& heard) {
  for (int k = 0; k < kNoisesPerFrame; ++k, next = (next + 1) % level.noises.size()) {
    const ZSoundNoise& n = level.noises[next];
    level.engine.PostSoundEvent(GetGeomFromRef(n.source), n.position, n.type, GetGeomFromRef(n.maker), nullptr);
  }
  for (BenchHearer* h : level.hearers) h->heard.clear();
  level.engine.UpdateHearing();
  heard.clear();
  for (BenchHearer* h : level.hearers)
    if (!h->heard.empty()) heard.emplace_back(GetRefFromGeom(h), h->heard);
}

// The same noises kept and dropped, the same choice of listeners and the same tests, as a
// plain loop.
struct PlainHearing {
  int awake = -1, other = -1;
  std::uint32_t frame = 0;
  std::size_t next = 0;
  std::vector<ZSoundNoise> live;
  std::vector<std::uint32_t> last = std::vector<std::uint32_t>(kListeners, 0);

  static bool InView(const BenchHearer* h) {
    const std::uint32_t f = h->GetBaseGeom()->GetFlags();
    return (f & 0x1000) && !(f & 0x800);
  }
  int Next(const Level& level, int cursor, bool inView) const {
    const int n = int(level.hearers.size());
    for (int k = 0; k < n; ++k) {
      const int i = (cursor + 1 + k) % n;
      if (InView(level.hearers[std::size_t(i)]) == inView) return i;
    }
    return -1;
  }
  void Listen(Level& level, int index, Heard& heard) {
    BenchHearer* h = level.hearers[std::size_t(index)];
    const std::uint32_t since = last[std::size_t(index)];
    last[std::size_t(index)] = frame;
    const ZVec3 ear = h->GetEarPosition();
    const ZGEOMREF self = GetRefFromGeom(h);
    const std::int32_t room = h->GetBaseGeom()->GetRoom()->m_lSoundGraphNode;
    std::map<std::pair<std::int32_t, ZGEOMREF>, std::pair<std::size_t, ZHeardNoise>> nearest;
    for (std::size_t i = 0; i < live.size(); ++i) {
      const ZSoundNoise& n = live[i];
      if (n.frame < since || n.maker == self) continue;
      const float dx = ear.x - n.position.x, dy = ear.y - n.position.y, dz = ear.z - n.position.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!(d <= n.range)) continue;
      ZGEOM* source = GetGeomFromRef(n.source);
      const std::int32_t sourceRoom = source->GetBaseGeom()->GetRoom()->m_lSoundGraphNode;
      if (!level.engine.GetSoundGraph()->CanHear(ear, n.position, room, sourceRoom, n.hearingFlags, d)) continue;
      const ZHeardNoise heardNoise{n.position, n.type, d, n.maker, 0, 0};
      auto [it, fresh] = nearest.try_emplace({n.type, n.maker}, i, heardNoise);
      if (!fresh && d < it->second.second.distance) it->second.second = heardNoise;
    }
    if (nearest.empty()) return;
    // In the order of the first noise of each kind.
    std::vector<std::pair<std::size_t, ZHeardNoise>> ordered;
    for (const auto& entry : nearest) ordered.push_back(entry.second);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ZHeardNoise> list;
    for (const auto& entry : ordered) list.push_back(entry.second);
    heard.emplace_back(self, std::move(list));
  }
  void Frame(Level& level, Heard& heard) {
    for (int k = 0; k < kNoisesPerFrame; ++k, next = (next + 1) % level.noises.size()) {
      live.push_back(level.noises[next]);
      live.back().frame = frame;
    }
    ++frame;
    awake = Next(level, awake, true);
    other = Next(level, other, false);
    heard.clear();
    if (other >= 0) Listen(level, other, heard);
    if (awake >= 0) Listen(level, awake, heard);
    // Reported by the listeners' places, as the controller's side collects them.
    if (heard.size() == 2 && awake >= 0 && other >= 0 && awake < other) std::swap(heard[0], heard[1]);
    std::uint32_t oldest = frame;
    for (std::uint32_t l : last) oldest = std::min(oldest, l);
    live.erase(std::remove_if(live.begin(), live.end(), [&](const ZSoundNoise& n) { return n.frame < oldest; }),
               live.end());
  }
};

bool Same(const Heard& a, const Heard& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size()) return false;
    for (std::size_t k = 0; k < a[i].second.size(); ++k) {
      const ZHeardNoise &x = a[i].second[k], &y = b[i].second[k];
      if (x.type != y.type || x.maker != y.maker || x.distance != y.distance || x.position.x != y.position.x ||
          x.position.z != y.position.z)
        return false;
    }
  }
  return true;
}

// One level per side, one after the other (a scene at a time); 200 frames must hear the same.
void Check() {
  constexpr int kFrames = 200;
  std::vector<Heard> controller(kFrames), plain(kFrames);
  {
    Level level;
    std::size_t next = 0;
    for (Heard& heard : controller) ControllerFrame(level, next, heard);
  }
  {
    Level level;
    PlainHearing hearing;
    for (Heard& heard : plain) hearing.Frame(level, heard);
  }
  std::size_t total = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (!Same(controller[std::size_t(frame)], plain[std::size_t(frame)])) {
      std::fprintf(stderr, "bench_hearing: frame %d differs (%zu and %zu listeners heard)\n", frame,
                   controller[std::size_t(frame)].size(), plain[std::size_t(frame)].size());
      std::abort();
    }
    for (const auto& entry : controller[std::size_t(frame)]) total += entry.second.size();
  }
  if (total == 0) {
    std::fprintf(stderr, "bench_hearing: nobody heard anything\n");
    std::abort();
  }
}

void BM_Hearing_Controller(benchmark::State& state) {
  Check();
  Level level;
  Heard heard;
  std::size_t delivered = 0, next = 0, live = 0;
  for (auto _ : state) {
    ControllerFrame(level, next, heard);
    live += level.engine.GetHearing()->GetNoises().size();
    delivered += heard.size();
    benchmark::DoNotOptimize(heard.data());
  }
  state.counters["noises_live"] = double(live) / double(state.iterations());
  state.counters["heard_per_frame"] = double(delivered) / double(state.iterations());
}

void BM_Hearing_PlainLoop(benchmark::State& state) {
  Level level;
  PlainHearing plain;
  Heard heard;
  std::size_t delivered = 0, live = 0;
  for (auto _ : state) {
    plain.Frame(level, heard);
    delivered += heard.size();
    live += plain.live.size();
    benchmark::DoNotOptimize(heard.data());
  }
  state.counters["heard_per_frame"] = double(delivered) / double(state.iterations());
  state.counters["noises_live"] = double(live) / double(state.iterations());
}

BENCHMARK(BM_Hearing_Controller)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hearing_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq
