/*
 * Links, evaluates and rebinds the nodes of the action tree. IsActive and GetValue call each
 * other: comparisons ask their operands for values, and GetValue falls back to IsActive for kinds
 * without a number of their own. Both spend a visit and check IsBlocked before they read device
 * state through g_pSysInput. Evaluation changes the tree: an active node stamps m_lLastFired,
 * which holds back its next edge and gives kSeq its order, so asking twice in one tick can give
 * two answers.
 */
#include "engine/system/input/ZActionMapTree.h"

#include <cstring>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"

namespace vq {
namespace {

std::int32_t Later(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

}  // namespace

// Frees the subtree but leaves the parent's list alone, so a node that is still linked must be
// unlinked before it is deleted.
ZActionMapTree::~ZActionMapTree() { DeleteChildren(); }

void ZActionMapTree::DeleteChildren() {
  ZActionMapTree* child = m_pFirstChild;
  m_pFirstChild = m_pLastChild = nullptr;
  while (child) {
    // Read before the links are cleared and the child is freed. The delete recurses through the
    // child's destructor, so children must come from new.
    ZActionMapTree* next = child->m_pNextSibling;
    child->m_pParent = nullptr;
    child->m_pPrevSibling = child->m_pNextSibling = nullptr;
    delete child;
    child = next;
  }
}

// Null gives an empty name and a long one is cut to 23 characters. The debug flags follow the
// exact spelling, so a rename can set or clear them.
void ZActionMapTree::SetName(const char* name) {
  std::strncpy(m_szName, name ? name : "", kNameSize - 1);
  m_szName[kNameSize - 1] = '\0';
  m_uFlags &= static_cast<std::uint8_t>(~(kFlagDebugKeys | kFlagDebugAlways));
  if (!std::strcmp(m_szName, "DebugKeys")) m_uFlags |= kFlagDebugKeys;
  if (!std::strcmp(m_szName, "DebugAlways")) m_uFlags |= kFlagDebugAlways;
}

// Overwrites the child's links without looking at them, so the child must not be in a list
// already.
void ZActionMapTree::AppendChild(ZActionMapTree* child) {
  child->m_pParent = this;
  child->m_pNextSibling = nullptr;
  child->m_pPrevSibling = m_pLastChild;
  // Numbers may have gaps but keep rising: with children 0, 1, 2, unlinking the middle one and
  // appending it again gives 0, 2, 3.
  child->m_uOrder = m_pLastChild ? m_pLastChild->m_uOrder + 1 : 0;
  if (m_pLastChild)
    m_pLastChild->m_pNextSibling = child;
  else
    m_pFirstChild = child;
  m_pLastChild = child;
}

void ZActionMapTree::Unlink() {
  if (!m_pParent) return;
  if (m_pPrevSibling)
    m_pPrevSibling->m_pNextSibling = m_pNextSibling;
  else
    m_pParent->m_pFirstChild = m_pNextSibling;
  if (m_pNextSibling)
    m_pNextSibling->m_pPrevSibling = m_pPrevSibling;
  else
    m_pParent->m_pLastChild = m_pPrevSibling;
  m_pParent = nullptr;
  m_pNextSibling = m_pPrevSibling = nullptr;
}

ZActionMapTree* ZActionMapTree::FindChild(const char* name) const {
  for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling)
    if (!std::strcmp(c->m_szName, name)) return c;
  return nullptr;
}

int ZActionMapTree::CountOperands() const {
  int n = 0;
  for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling) ++n;
  return n;
}

// The nearest flagged node, starting with this one, decides. With no flag on the way up, the
// action is an ordinary one and is blocked while debug keys are enabled, so ordinary and DebugKeys
// actions can share a key.
bool ZActionMapTree::IsBlocked(const ZActionManager& manager) const {
  if (!manager.IsInputEnabled()) return true;
  for (const ZActionMapTree* n = this; n; n = n->m_pParent) {
    if (n->m_uFlags & kFlagDebugAlways) return false;
    if (n->m_uFlags & kFlagDebugKeys) return !manager.AreDebugKeysEnabled();
  }
  return manager.AreDebugKeysEnabled();
}

bool ZActionMapTree::IsActive(ZActionManager& manager, int depth, int& visits) {
  ZSysInput* input = g_pSysInput;
  if (!input || !Visit(depth, visits) || IsBlocked(manager)) return false;
  // A binding whose device or control did not resolve is never active, negated or not.
  if (IsTriggerKind(m_uKind) && (!input->GetDevice(m_iDevice) || m_iControl < 0)) return false;
  bool result = Evaluate(manager, depth, visits);
  // Negation comes after the early returns, so a blocked node or one past its budget stays
  // inactive instead of turning active.
  if (m_uFlags & kFlagNegate) result = !result;
  if (result) {
    m_lLastFired = input->Now();
    m_iLastDevice = m_iDevice;
  }
  return result;
}

bool ZActionMapTree::Evaluate(ZActionManager& manager, int depth, int& visits) {
  ZSysInput* input = g_pSysInput;
  const std::int32_t now = input->Now();
  // Example: with now 1000, no block and a last firing at 900, d is the latest of 796 and 900. A
  // change at 850 has been used up; one at 950 still counts.
  const std::int32_t d = Later(Later(now - kHoldTicks, manager.GetBlockTime()), m_lLastFired);

  if (IsTriggerKind(m_uKind)) {
    ZInputDevice* device = input->GetDevice(m_iDevice);
    if (!device || m_iControl < 0) return false;
    const bool down = device->IsDown(m_iControl) != 0;
    const std::int32_t h0 = device->GetChangeTime(m_iControl, 0);
    const std::int32_t h1 = device->GetChangeTime(m_iControl, 1);
    switch (m_uKind) {
      case kHold:
      case kPress:
        return down;
      case kTap:
        // While the key is up, both the release and the press must be later than d. That catches a
        // tap that began and ended between two evaluations, but not the release of a press that
        // already fired.
        return down ? h0 > d : (h0 > d && h1 > d);
      case kRelease:
        return !down && h0 > d;
      case kDownEdge:
        return down && h0 > d;
      case kFastTap:
        return !down && h0 - h1 < kHoldTicks && h0 > d;
      case kDoubleClick: {
        // Four changes, two presses and two releases, must fall within 307 ticks. The block time
        // plays no part here.
        const std::int32_t e = Later(now - kDoubleClickTicks, m_lLastFired);
        const std::int32_t h2 = device->GetChangeTime(m_iControl, 2);
        const std::int32_t h3 = device->GetChangeTime(m_iControl, 3);
        return !down && e < h0 && e < h1 && e < h2 && e < h3;
      }
      case kHoldDown:
        if (down) return h0 < d;
        // Reports once a long press that ended before any evaluation saw it. With now 1000, d 796,
        // press 700 and release 950, the press lasted 250 ticks and is reported; had the node
        // fired during the hold, m_lLastFired would be later than the press.
        return h0 - h1 >= kHoldTicks && h0 > d && h1 < d && h1 > m_lLastFired;
      case kClickHold: {
        const std::int32_t h2 = device->GetChangeTime(m_iControl, 2);
        // The earlier press (h2) and its release (h1) must both lie less than 204 ticks before the
        // present press (h0); the result then holds until the key is let go.
        return down && h1 > h0 - kHoldTicks && h2 > h0 - kHoldTicks;
      }
      default:
        return false;
    }
  }

  switch (m_uKind) {
    case kGet:
      return m_pTarget && m_pTarget->IsActive(manager, depth + 1, visits);
    case kConstant:
      return m_fValue != 0.0f;
    case kAnd: {
      if (!m_pFirstChild) return false;
      // Stops at the first inactive operand, so later ones are not stamped. In & tap(kb,s)
      // hold(kb,lctrl) the tap is stamped, and so used up, even when the hold then fails.
      for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (!c->IsActive(manager, depth + 1, visits)) return false;
      return true;
    }
    case kOr:
      for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->IsActive(manager, depth + 1, visits)) return true;
      return false;
    case kGreater:
    case kLess: {
      ZActionMapTree* a = m_pFirstChild;
      ZActionMapTree* b = a ? a->m_pNextSibling : nullptr;
      if (!a || !b) return false;
      const float va = a->GetValue(manager, depth + 1, visits);
      const float vb = b->GetValue(manager, depth + 1, visits);
      return m_uKind == kGreater ? va > vb : va < vb;
    }
    case kSeq: {
      int n = 0;
      // Evaluates the operands without stopping early, because each call may stamp the last-fired
      // time that the order check below compares.
      for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling, ++n) c->IsActive(manager, depth + 1, visits);
      if (n == 0) return false;
      for (ZActionMapTree* c = m_pFirstChild; c && c->m_pNextSibling; c = c->m_pNextSibling)
        if (!(c->m_lLastFired < c->m_pNextSibling->m_lLastFired)) return false;
      const std::int32_t window = static_cast<std::int32_t>(n * kSeqTicksPerStep);
      const std::int32_t w = Later(now - window, m_lLastFired);
      return m_pFirstChild->m_lLastFired > w;
    }
    default:
      return false;
  }
}

float ZActionMapTree::GetValue(ZActionManager& manager, int depth, int& visits) {
  ZSysInput* input = g_pSysInput;
  if (!input || !Visit(depth, visits) || IsBlocked(manager)) return 0.0f;
  // For axes and arithmetic negation flips the sign; kinds that fall back to IsActive get a
  // logical not there and yield 1 or 0.
  const float sign = (m_uFlags & kFlagNegate) ? -1.0f : 1.0f;
  switch (m_uKind) {
    case kGet:
      return m_pTarget ? m_pTarget->GetValue(manager, depth + 1, visits) : 0.0f;
    case kConstant:
      return m_fValue;
    case kAna:
      return m_iControl < 0 ? 0.0f : sign * input->GetAxis(m_iDevice, m_iControl);
    case kRel:
      return m_iControl < 0 ? 0.0f : sign * input->GetAxisChange(m_iDevice, m_iControl);
    case kAdd:
    case kSub:
    case kMul: {
      ZActionMapTree* a = m_pFirstChild;
      ZActionMapTree* b = a ? a->m_pNextSibling : nullptr;
      if (!a || !b) return 0.0f;
      const float va = a->GetValue(manager, depth + 1, visits);
      const float vb = b->GetValue(manager, depth + 1, visits);
      const float r = m_uKind == kAdd ? vb + va : m_uKind == kSub ? va - vb : va * vb;
      return sign * r;
    }
    default:
      // IsActive counts the same node again, so such a node costs two visits.
      return IsActive(manager, depth, visits) ? 1.0f : 0.0f;
  }
}

int ZActionMapTree::Rebind(int device, int control, int depth, int& visits) {
  if (!Visit(depth, visits)) return 0;
  if (IsInputKind(m_uKind)) {
    m_iDevice = static_cast<std::int16_t>(device);
    m_iControl = static_cast<std::int16_t>(control);
    m_uFlags |= kFlagRebound;
    return 1;
  }
  // Following a reference changes the target action itself, and with it whatever else refers to
  // that action. A node reached twice is counted twice.
  if (m_uKind == kGet) return m_pTarget ? m_pTarget->Rebind(device, control, depth + 1, visits) : 0;
  int changed = 0;
  if (m_uKind != kGroup)
    for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling) changed += c->Rebind(device, control, depth + 1, visits);
  return changed;
}

// The defaults are untouched by Rebind and RemapDevice, so they can be restored here. Only owned
// children are walked, not references, so no cycle can arise.
void ZActionMapTree::ResetBindings() {
  m_iDevice = m_iDefaultDevice;
  m_iControl = m_iDefaultControl;
  m_uFlags &= static_cast<std::uint8_t>(~kFlagRebound);
  for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling) c->ResetBindings();
}

void ZActionMapTree::RemapDevice(int device, int depth) {
  ZSysInput* input = g_pSysInput;
  if (!input || depth > kMaxDepth) return;
  const int targetClass = input->GetDeviceClass(device);
  // The control index is kept, so it must mean the same control on both devices of the class.
  // Nodes with no device (-1) are skipped.
  if (m_iDevice >= 0 && targetClass >= 0 && input->GetDeviceClass(m_iDevice) == targetClass)
    m_iDevice = static_cast<std::int16_t>(device);
  for (ZActionMapTree* c = m_pFirstChild; c; c = c->m_pNextSibling) c->RemapDevice(device, depth + 1);
}

}  // namespace vq
