// One node of the action map. Groups, actions and the nodes of binding expressions are all
// of this class: a group (kind 0) holds named members; an action is the named root of an
// expression; operands are unnamed children. An action node keeps its identity for the
// life of the map (a redefinition replaces its expression in place), so `get` references
// and cached handles never point at freed nodes.
//
// Evaluation compares the signed 32-bit change times of a control (most recent first)
// with "d" = the latest of now - 204, the manager's block-until time and the node's own
// last-fired time, so edge triggers fire once per state change.
//
// References may repeat one action or form cycles (a user's binding can say
// "A=| get(A) get(A);"), so every walk that follows them is bounded twice: by depth and by
// the number of nodes one top-level call visits. Past either bound a node reads as
// inactive with value 0 (and a rebind stops), which no real binding comes near.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZActionManager;

class ZActionMapTree {
 public:
  enum Kind : std::uint8_t {
    kGroup = 0,
    kGet = 1,
    kConstant = 2,
    kHold = 3,
    kTap = 4,
    kRelease = 5,
    kDownEdge = 6,
    kFastTap = 7,
    kDoubleClick = 8,
    kHoldDown = 9,
    kClickHold = 10,
    kPress = 11,
    kAnd = 12,
    kOr = 13,
    kGreater = 14,
    kLess = 15,
    kSeq = 16,
    kAna = 17,
    kRel = 18,
    kAdd = 19,
    kSub = 20,
    kMul = 21,
  };
  enum Flag : std::uint8_t {
    kFlagNegate = 0x01,
    kFlagRebound = 0x04,
    kFlagDebugKeys = 0x10,
    kFlagDebugAlways = 0x20,
  };
  static constexpr int kNameSize = 24;              // 23 characters and the terminator
  static constexpr std::int32_t kHoldTicks = 204;   // tap window, hold threshold
  static constexpr std::int32_t kDoubleClickTicks = 307;
  static constexpr double kSeqTicksPerStep = 204.8;
  static constexpr int kMaxDepth = 64;              // expression depth followed in evaluation
  static constexpr int kMaxVisits = 4096;           // nodes one top-level evaluation may visit

  ZActionMapTree() = default;
  ~ZActionMapTree();
  ZActionMapTree(const ZActionMapTree&) = delete;
  ZActionMapTree& operator=(const ZActionMapTree&) = delete;

  static bool IsInputKind(int kind) { return (kind >= kHold && kind <= kPress) || kind == kAna || kind == kRel; }
  static bool IsTriggerKind(int kind) { return kind >= kHold && kind <= kPress; }

  bool IsActive(ZActionManager& manager) {
    int visits = kMaxVisits;
    return IsActive(manager, 0, visits);
  }
  float GetValue(ZActionManager& manager) {
    int visits = kMaxVisits;
    return GetValue(manager, 0, visits);
  }
  bool IsBlocked(const ZActionManager& manager) const;

  // Sets device and control of every input node of the expression (through references and
  // all operands); returns how many were changed.
  int Rebind(int device, int control) {
    int visits = kMaxVisits;
    return Rebind(device, control, 0, visits);
  }
  // Returns every node of the subtree to its parsed device and control.
  void ResetBindings();
  // Moves every node whose device has the target's class onto the target device.
  void RemapDevice(int device, int depth = 0);

  void SetName(const char* name);
  const char* GetName() const { return m_szName; }
  // Appends at the end of the children and unlinks from the parent, both in constant time.
  void AppendChild(ZActionMapTree* child);
  void Unlink();
  void DeleteChildren();
  // The first child named exactly name (a walk over the children).
  ZActionMapTree* FindChild(const char* name) const;
  int CountOperands() const;

  ZActionMapTree* m_pParent = nullptr;
  ZActionMapTree* m_pFirstChild = nullptr;
  ZActionMapTree* m_pNextSibling = nullptr;
  ZActionMapTree* m_pLastChild = nullptr;
  ZActionMapTree* m_pPrevSibling = nullptr;
  // Grows along each sibling list (a node appended again gets a new, larger one), so two
  // siblings compare in order without walking the list.
  std::uint32_t m_uOrder = 0;
  std::uint8_t m_uKind = kGroup;
  std::uint8_t m_uFlags = 0;
  std::int16_t m_iLastDevice = -1;
  std::int16_t m_iDevice = -1;
  std::int16_t m_iControl = -1;
  std::int16_t m_iDefaultDevice = -1;
  std::int16_t m_iDefaultControl = -1;
  char m_szName[kNameSize] = {};
  float m_fValue = 0.0f;
  std::int32_t m_lLastFired = 0;
  ZActionMapTree* m_pTarget = nullptr;  // a reference node's target (an action or group)

 private:
  // `visits` is what is left of the top-level call's node budget.
  bool IsActive(ZActionManager& manager, int depth, int& visits);
  float GetValue(ZActionManager& manager, int depth, int& visits);
  bool Evaluate(ZActionManager& manager, int depth, int& visits);
  int Rebind(int device, int control, int depth, int& visits);
  static bool Visit(int depth, int& visits) { return depth <= kMaxDepth && visits-- > 0; }
};

}  // namespace vq
