// ZActionController ("ZLIST_ActionController", "ActionController"): the level's one keeper of
// the objects that offer actions. The master evaluator holds every registered object (through
// its list-owning ZAction); up to kMaxEvaluators further evaluators, one per character that
// asked (AddActionEvaluator, or AddEvaluator), start as copies of it and keep the objects
// sorted by their distance to that character (ZActionEvaluator).
//
// Each frame, per further evaluator: one band is re-sorted (the one its accumulators say is
// most due), each object moving at most one band; then ceil(n / 5) of the n objects in band 0
// are evaluated for the character from a rotating cursor, so each of them at least once in
// five frames. Between the two, the actions asked to go (RemoveLater) get ActionRemove.
//
// It publishes itself as the level values "rActionController" (its event handle) and
// "rActionControllerGeom" (its geom) and takes them back when it stops; a second controller
// made while one is published stays unpublished (and so unused). A saved game keeps the
// owners of the further evaluators; the level values are not part of it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/eventsbase/actions/ZActionEvaluator.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/groups/ZLIST.h"

namespace vq {

class ZAction;

class ZActionController : public CBaseEvent<ZLIST> {
 public:
  static constexpr int kMaxEvaluators = 4;

  ZActionController();
  void OnInit() override;
  void OnStop() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Rebuilds the further evaluators of the saved owners.
  bool PostLoad(ISerializerStream* stream) override;

  // The object of a list-owning action joins every evaluator; refused with a message when an
  // evaluator is full (kMaxObjects objects).
  virtual void AddAction(ZAction* action);
  virtual void RemoveAction(ZAction* action);

  // An evaluator for the character, a copy of the master with it as owner; ignored (with a
  // message) when kMaxEvaluators exist or the character has one.
  void AddEvaluator(ZGEOMREF character);
  void RemoveEvaluator(ZGEOMREF character);
  // The list owner moves nearer in every evaluator while the next nearer band's upper bound
  // exceeds its distance.
  void RefreshAction(ZAction* action);
  // ActionRemove goes to the action at the next frame.
  void RemoveLater(ZEVENTREF action);

  const ZActionEvaluator& Master() const { return m_Master; }
  int EvaluatorCount() const { return int(m_Evaluators.size()); }
  const ZActionEvaluator& Evaluator(int i) const { return m_Evaluators[std::size_t(i)]; }

 private:
  // The distance from the object of an action to a position; false when the action is gone.
  static bool DistanceOf(ZEVENTREF action, const ZVec3& from, float& distance);
  void ResortBand(ZActionEvaluator& evaluator, int band, const ZVec3& from);
  // Evaluates this frame's share of band 0; false when the controller went meanwhile.
  bool EvaluateNear(ZGEOMREF owner);
  ZActionEvaluator* FindEvaluator(ZGEOMREF owner);
  // Publishes this controller unless another live one is (logged when `report`); false when
  // it is not published.
  bool Publish(bool report);
  // Publishes the restored controller when the level value names one that is gone.
  friend ZActionController* GetActionController(bool create);

  ZActionEvaluator m_Master;
  std::vector<ZActionEvaluator> m_Evaluators;
  std::vector<ZEVENTREF> m_PendingRemovals;
  std::vector<ZGEOMREF> m_EvaluatorOwners;  // saved
  bool m_bFullReported = false;
};

// The controller the level value "rActionController" names. A value that names no live
// controller is left from the scene as it loaded before a saved game was restored into it (the
// restored controller need not have its handle): the live controller of the lowest event slot
// is then published and answered. When there is none and `create` is set (and the level has
// values to publish it in), a ZLIST "ActionController" below the scene root with the
// controller attached and initialised. Null otherwise.
ZActionController* GetActionController(bool create);

}  // namespace vq
