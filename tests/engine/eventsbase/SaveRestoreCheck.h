// The saved-game check of a scene event, run the way a saved game reaches it: an event runs on
// geom "a" and is saved; the scene is loaded again at another time (a twin event set up on geom
// "b" at its scene placement), the clock goes back to the time of the save, b takes a's saved
// placement and the twin its saved state. The twin must save to the same bytes at once, and
// after both have run on, still save like the original and show the same (`observe`).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

struct SaveRestoreCase {
  using Owner = std::function<ZGEOM*(const char* name)>;
  using Start = std::function<ZEventBase*(ZGEOM* owner)>;
  using Drive = std::function<void(ZGEOM* owner, ZEventBase* event)>;
  using Observe = std::function<std::vector<float>(ZGEOM* owner)>;
  using Resume = std::function<void(ZGEOM* owner)>;

  SaveRestoreCase() = default;
  // Rows of a table name only the leading fields they need; the rest keep these defaults.
  SaveRestoreCase(const char* name_, Owner owner_, Start start_, Drive drive_ = {}, float before_ = 1.0f,
                  float after_ = 1.0f, Observe observe_ = {}, Start restored_ = {}, float tolerance_ = 1e-4f,
                  bool counts_ = false, Resume resume_ = {})
      : name(name_), owner(std::move(owner_)), start(std::move(start_)), drive(std::move(drive_)), before(before_),
        after(after_), observe(std::move(observe_)), restored(std::move(restored_)), tolerance(tolerance_),
        counts(counts_), resume(std::move(resume_)) {}

  const char* name = "";
  // An owner named `name` at its scene placement, in the scene.
  std::function<ZGEOM*(const char* name)> owner;
  // The event the scene sets up on it, running; null when it ended.
  std::function<ZEventBase*(ZGEOM* owner)> start;
  // What happens to the original before the save (messages); may be empty.
  std::function<void(ZGEOM* owner, ZEventBase* event)> drive;
  float before = 1.0f;  // seconds run before the save
  float after = 1.0f;   // seconds run after the restore
  // What the run shows on an owner (by default its local rotation and position).
  std::function<std::vector<float>(ZGEOM* owner)> observe;
  // The twin set up for the restore, when not `start` (an event made afresh for the save).
  std::function<ZEventBase*(ZGEOM* owner)> restored;
  float tolerance = 1e-4f;
  // `observe` counts what the run made (messages, clones): the two are compared by what they
  // made after the save, since what came before belongs to the saved scene.
  bool counts = false;
  // Sent to both owners right after the restore, when given.
  std::function<void(ZGEOM* owner)> resume;
};

inline std::vector<float> ObservePlacement(ZGEOM* owner) {
  ZMat3 m;
  ZVec3 p;
  owner->GetBaseGeom()->GetTransform(m, p);
  std::vector<float> out(m.Floats(), m.Floats() + 9);
  out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

// `run` advances the scene clock by the seconds given, frame by frame through the event walk;
// `now` is the scene clock.
inline void CheckSaveRestore(const SaveRestoreCase& c, EngineTicks& now, const std::function<void(float)>& run) {
  SCOPED_TRACE(c.name);
  const auto observe = c.observe ? c.observe : &ObservePlacement;
  ZGEOM* a = c.owner("a");
  ZEventBase* original = c.start(a);
  ASSERT_NE(original, nullptr);
  const ZEVENTREF originalRef = original->GetRef();
  if (c.drive) c.drive(a, original);
  run(c.before);
  ASSERT_EQ(GetEventFromRef(originalRef), original) << "the original ended before the save";
  const std::vector<std::uint8_t> saved = SaveObjectState(*original);
  const std::vector<float> atSave = observe(a);
  ZMat3 matrix;
  ZVec3 position;
  a->GetBaseGeom()->GetTransform(matrix, position);

  const EngineTicks saveTime = now;
  now = 7;  // the scene loads again at another time
  ZGEOM* b = c.owner("b");
  ZEventBase* twin = (c.restored ? c.restored : c.start)(b);
  ASSERT_NE(twin, nullptr);
  now = saveTime;
  b->SetMatrixAndPosition(matrix, position);
  ASSERT_TRUE(LoadObjectState(*twin, saved));
  EXPECT_EQ(SaveObjectState(*twin), saved) << "restored, it saves to other bytes";
  const std::vector<float> atRestore = observe(b);
  const ZEVENTREF twinRef = twin->GetRef();
  if (c.resume) {
    c.resume(a);
    c.resume(b);
  }

  run(c.after);
  const bool originalLives = GetEventFromRef(originalRef) == original;
  ASSERT_EQ(GetEventFromRef(twinRef) == twin, originalLives) << "one of the two ended";
  if (originalLives) {
    EXPECT_EQ(SaveObjectState(*twin), SaveObjectState(*original)) << "they ran apart";
  }
  std::vector<float> want = observe(a);
  std::vector<float> got = observe(b);
  ASSERT_EQ(got.size(), want.size());
  if (c.counts) {
    for (std::size_t i = 0; i < want.size(); ++i) {
      want[i] -= atSave[i];
      got[i] -= atRestore[i];
    }
  }
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], c.tolerance) << "value " << i;
}

}  // namespace vq::test
