// Saved games of the relays, small routines and geom particles: each restored event saves to
// the bytes it was saved with and goes on as the original does (SaveRestoreCheck.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/eventsbase/particles/ZGeomParticle.h"
#include "engine/eventsbase/particles/ZGeomSpawn.h"
#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/routines/ZDiscoMove.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/eventsbase/SaveRestoreCheck.h"

namespace vq {
namespace {

// Builds the events for the save and restore cases. Owners get a group and a message sink of their
// own, so that what one event does is not counted for another.
class ZEventSaveStateTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkRelays();
    LinkSpin();
    LinkDiscoMove();
    LinkGeomParticle();
    LinkGeomSpawn();
    // The template sits in a group of its own, outside the spawners' groups, so it does not add to
    // the clone count.
    spark = MakeChild("spark", MakeGroup("templates", root));
  }
  void Check(const test::SaveRestoreCase& c) {
    // Hands over the scene's clock and a way to run it, so that the check can play the time before
    // the save and the time after it.
    test::CheckSaveRestore(c, scene->now, [this](float seconds) { RunFor(seconds, 16); });
  }
  // A geom under a group of its own (named after it), at (10, 20, 30) turned 30 degrees about x.
  ZGEOM* Placed(const char* name) {
    ZGROUP* group = MakeGroup((std::string("group ") + name).c_str(), root);
    test::TestGeom* geom = MakeChild(name, group);
    ZMat3 tilted;
    ZMat3::SetIdentity(tilted);
    ZMat3::RotateEuler(tilted, {0.5235988f, 0.0f, 0.0f});
    // An owner that is turned and away from the origin makes a lost position or rotation show up
    // after a restore.
    geom->SetMatrixAndPosition(tilted, {10.0f, 20.0f, 30.0f});
    return geom;
  }
  // Messages that reached the sink of owner `name`.
  std::vector<float> Received(const ZGEOM* owner) {
    // Counts over the whole log, which is not cleared here, so the number grows as messages
    // arrive. It is returned as a one-element list because the observers of the cases return lists
    // of floats.
    const std::string sink = std::string("sink ") + owner->GetName();
    return {float(std::count_if(test::MessageSink::log.begin(), test::MessageSink::log.end(),
                                [&](const test::SinkEntry& e) { return e.geom == sink; }))};
  }
  ZGEOM* Sink(const ZGEOM* owner) {
    const std::string name = std::string("sink ") + owner->GetName();
    // A reference into the map: the first call for an owner creates the sink and stores it, and
    // later calls return the same geom, so events built again for that owner reach the same
    // target.
    ZGEOM*& sink = sinks[name];
    if (!sink) sink = MakeSink(name.c_str());
    return sink;
  }

  ZGEOM* spark = nullptr;
  std::map<std::string, ZGEOM*> sinks;
};

TEST_F(ZEventSaveStateTest, EachEventRestoresToItsBytesAndGoesOnTheSame) {
  const std::uint16_t ring = Id("Ring"), open = Id("Open");
  const std::uint16_t stopSpin = Id("MSG_StopAnimation");
  auto placed = [this](const char* name) { return Placed(name); };
  auto relayList = [this, ring, open](ZGEOM* owner) -> ZEventBase* {
    auto* relay = Create<ZRelayMessageList>("RelayMessageList");
    relay->m_Trigger = ring;
    relay->m_RelayedMessage = open;
    relay->m_Targets = {Ref(Sink(owner))};
    // Two seconds place the two relay cases on either side of the delivery. Saved at 1.0 s, the
    // message has one second to go and arrives in the 2 s that follow; saved at 2.5 s, it has
    // already gone out and must not come again.
    relay->m_fDelay = 2.0f;
    return Start(owner, relay);
  };
  auto spin = [this](ZGEOM* owner) -> ZEventBase* {
    auto* event = Create<ZSpin>("Spin");
    event->m_vSpin = {0.0f, 6.0f, 1.0f};
    // The case of a turning spin sends no start message, so the updates are switched on here.
    event->SetFrameUpdates(true);
    return Start(owner, event);
  };
  auto disco = [this](ZGEOM* owner) -> ZEventBase* {
    auto* event = Create<ZDiscoMove>("DiscoMove");
    // Three pairs of speeds, then three amplitudes. The speeds all differ, so phases that were
    // mixed up in a restore would give a different path.
    const float values[9] = {0.3f, 0.7f, 0.5f, 0.2f, 0.9f, 0.4f, 5.0f, 3.0f, 2.0f};
    for (int i = 0; i < 9; ++i) event->SetValue(i, values[i]);
    event->m_bFaceMotion = true;
    return Start(owner, event);
  };
  auto particle = [this](ZGEOM* owner) -> ZEventBase* {
    auto* event = Create<ZGeomParticle>("GeomParticle");
    event->m_vVelocity = {5.0f, 40.0f, 0.0f};
    event->m_vGravity = {0.0f, -30.0f, 0.0f};
    event->m_fDrag = 0.2f;
    // Far longer than the 1.75 s a flight case runs, so the particle does not end during it.
    event->m_fLifetime = 30.0f;
    return Start(owner, event);
  };
  auto shortLived = [particle](ZGEOM* owner) -> ZEventBase* {
    auto* event = static_cast<ZGeomParticle*>(particle(owner));
    // Saved at 0.75 s and run for another 1.0 s, the particle reaches 1.5 s after the restore, so
    // the end of its life depends on the age that was saved.
    event->m_fLifetime = 1.5f;
    // The end then shows as a disabled owner, which placementAndDisabled can still read.
    event->m_bDisableInstead = true;
    return event;
  };
  auto placementAndDisabled = [](ZGEOM* owner) {
    std::vector<float> out = test::ObservePlacement(owner);
    // The flag is added to the placement because a particle may stand in the right place and yet
    // not have ended.
    out.push_back((owner->GetBaseGeom()->GetFlags() & kGeomDisabled) ? 1.0f : 0.0f);
    return out;
  };
  auto spawner = [this](ZGEOM* owner) -> ZEventBase* {
    auto* event = Create<ZGeomSpawn>("GeomSpawn");
    event->m_rTemplate = Ref(spark);
    event->m_fInterval = 0.3f;
    // Saved 1.0 s after the start message and run for 2.0 s more, the spawner has to go on at its
    // 0.3 s interval and also stop at 2 s.
    event->m_fDuration = 2.0f;
    event->m_StartMessage = Id("Spawn");
    return Start(owner, event);
  };
  // Clones in the spawner's group, the spawner not counted.
  auto clones = [](ZGEOM* owner) {
    // Relies on Placed() giving the owner a group to itself: three children mean the spawner and
    // two clones.
    return std::vector<float>{float(owner->GetBaseGeom()->GetParentGroup()->GetChildCount() - 1)};
  };

  // A row gives a description, how to place the owner, how to build the event, what to send it,
  // the seconds before the save and the seconds after it. Empty braces in the fourth place mean
  // that nothing is sent. An observer may follow, and then a separate builder: the particle "made
  // afresh" uses one that sets no fields, so its velocity, gravity, drag and lifetime have to come
  // from the saved bytes.
  const test::SaveRestoreCase cases[] = {
      {"a delayed relay list that is waiting", placed, relayList,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(ring, 5, nullptr); }, 1.0f, 2.0f,
       [this](ZGEOM* owner) { return Received(owner); }, {}, 1e-4f, true},
      {"a relay list that has relayed", placed, relayList,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(ring, 5, nullptr); }, 2.5f, 2.0f,
       [this](ZGEOM* owner) { return Received(owner); }, {}, 1e-4f, true},
      {"a spin that turns", placed, spin, {}, 1.0f, 1.0f},
      {"a spin told to stop", placed, spin,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(stopSpin, 0, nullptr); }, 1.0f, 3.0f},
      {"a spin that has stopped", placed, spin,
       [&](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(stopSpin, 0, nullptr); }, 3.0f, 1.0f},
      {"a disco move that bobs", placed, disco,
       [](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(2054, 0, nullptr); }, 1.5f, 1.5f},
      {"a disco move that stands", placed, disco, {}, 1.0f, 1.0f},
      {"a geom particle in flight", placed, particle, {}, 0.75f, 1.0f},
      {"a geom particle made afresh for the save", placed, particle, {}, 0.75f, 1.0f, {},
       [this](ZGEOM* owner) -> ZEventBase* { return Start(owner, Create<ZGeomParticle>("GeomParticle")); }},
      {"a geom particle that reaches the end of its life", placed, shortLived, {}, 0.75f, 1.0f,
       placementAndDisabled},
      {"a spawner that spawns", placed, spawner,
       [this](ZGEOM* owner, ZEventBase*) { owner->HandleMessage(Id("Spawn"), 0, nullptr); }, 1.0f, 2.0f, clones,
       {}, 1e-4f, true},
      {"a spawner that waits", placed, spawner, {}, 1.0f, 1.0f, clones, {}, 1e-4f, true},
  };
  // The cases run one after another in the same scene, so a later case does not begin at time zero
  // and must not depend on it.
  for (const test::SaveRestoreCase& c : cases) Check(c);
}

}  // namespace
}  // namespace vq
