/*
 * Builds the tree of named actions and finds nodes in it by name. A manager built with definitions
 * either parses the default scripts and then the user binding file, or copies the tree an earlier
 * manager cached under the same key. Nodes are indexed twice, by name alone for FindAction and by
 * parent and name for FindMember. Construction and destruction raise a shared generation counter,
 * which tells action handles to drop their cached nodes.
 */
#include "engine/system/input/ZActionManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/system/input/ZSysInput.h"
#include "platform/os/OsFile.h"

namespace vq {

ZActionManager* g_pActionManager = nullptr;
// Shared by all managers and not restarted with a new one, so a handle can tell a new manager's
// map from a destroyed one's.
std::int32_t ZActionManager::s_iGeneration = 0;

namespace {

ZActionMapDefinition* s_pDefinitionHead = nullptr;
std::string s_userBindingFile;

// The map the default scripts and the user binding file gave the last manager that parsed
// them, and what it depends on: the scripts, the file's name and the input devices that
// device and control names were resolved against.
struct DefaultMap {
  std::unique_ptr<ZActionMapTree> root;
  std::string key;
};
DefaultMap s_defaultMap;

std::string DefaultMapKey() {
  // The list head stands for the whole set of scripts, because each new definition becomes the
  // head.
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(ZActionMapDefinition::GetHead()));
  key += '\n';
  key += s_userBindingFile;
  key += '\n';
  ZSysInput* input = g_pSysInput;
  key += std::to_string(reinterpret_cast<std::uintptr_t>(input));
  if (!input) return key;
  for (int i = 0; i < input->GetDeviceCount(); ++i) {
    const ZInputDevice* device = input->GetDevice(i);
    if (!device) continue;
    key += '\n' + std::to_string(device->GetClass()) + ' ' + std::to_string(device->GetControlCount()) + ' ' +
           std::to_string(device->GetAxisCount()) + ' ' + device->GetName();
  }
  return key;
}

using CopyMap = std::unordered_map<const ZActionMapTree*, ZActionMapTree*>;

// Appends copies of from's children (and their subtrees) to `to`, recording each copy.
void CopyChildren(const ZActionMapTree& from, ZActionMapTree& to, CopyMap& copies) {
  for (const ZActionMapTree* c = from.m_pFirstChild; c; c = c->m_pNextSibling) {
    auto* n = new ZActionMapTree;
    n->m_uKind = c->m_uKind;
    n->m_uFlags = c->m_uFlags;
    n->m_iLastDevice = c->m_iLastDevice;
    n->m_iDevice = c->m_iDevice;
    n->m_iControl = c->m_iControl;
    n->m_iDefaultDevice = c->m_iDefaultDevice;
    n->m_iDefaultControl = c->m_iDefaultControl;
    std::memcpy(n->m_szName, c->m_szName, sizeof n->m_szName);
    n->m_fValue = c->m_fValue;
    n->m_lLastFired = c->m_lLastFired;
    // This still points into the source tree; CopyMapInto redirects it once every node has a copy.
    n->m_pTarget = c->m_pTarget;
    to.AppendChild(n);
    copies[c] = n;
    CopyChildren(*c, *n, copies);
  }
}

// Copies the children of one root under another; references follow into the copy.
void CopyMapInto(const ZActionMapTree& fromRoot, ZActionMapTree& toRoot) {
  CopyMap copies;
  copies[&fromRoot] = &toRoot;
  CopyChildren(fromRoot, toRoot, copies);
  // A second pass is needed because a reference may point to a node that is copied later than its
  // user. A target outside the copied tree becomes null, so the copy never points into another
  // tree.
  for (auto& [original, copy] : copies) {
    if (!copy->m_pTarget) continue;
    auto target = copies.find(copy->m_pTarget);
    copy->m_pTarget = target == copies.end() ? nullptr : target->second;
  }
}

// True when a comes before b in depth-first pre-order (both in one tree).
bool PrecedesInPreOrder(const ZActionMapTree* a, const ZActionMapTree* b) {
  std::vector<const ZActionMapTree*> pathA, pathB;  // root first
  for (const ZActionMapTree* n = a; n; n = n->m_pParent) pathA.insert(pathA.begin(), n);
  for (const ZActionMapTree* n = b; n; n = n->m_pParent) pathB.insert(pathB.begin(), n);
  // Finds where the two paths part. For Root, G1, X and Root, G2, Y they part at index 1, and the
  // order of the siblings G1 and G2 decides.
  std::size_t i = 0;
  while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i]) ++i;
  if (i == pathA.size()) return true;              // a is b or one of its ancestors
  if (i == pathB.size()) return false;             // b is an ancestor of a
  return pathA[i]->m_uOrder < pathB[i]->m_uOrder;  // siblings
}

}  // namespace

void ZActionManager::SetUserBindingFile(const char* path) {
  s_userBindingFile = path ? path : "";
  // The key holds the file's name but not its contents, so dropping the map here makes the next
  // manager read the file again even under the same name.
  s_defaultMap = DefaultMap();
}

// Forces the default scripts' translation unit into every program that creates a manager.
int DefaultActionMapCount();

ZActionMapDefinition::ZActionMapDefinition(const char* script) : next(s_pDefinitionHead), text(script) {
  // Adding at the front means that the definition constructed last is parsed first. The list holds
  // the object's address, so the object must outlive its use by managers.
  s_pDefinitionHead = this;
}

ZActionMapDefinition* ZActionMapDefinition::GetHead() { return s_pDefinitionHead; }

ZActionManager::ZActionManager(bool parseDefinitions) {
  m_root.SetName("Root");
  // The root must have its name before it is indexed, since IndexNode skips unnamed nodes.
  IndexNode(&m_root);
  m_pCurrentGroup = &m_root;
  ++s_iGeneration;
  if (!g_pActionManager) g_pActionManager = this;
  if (parseDefinitions && DefaultActionMapCount() > 0) BuildDefaultMap();
}

void ZActionManager::BuildDefaultMap() {
  std::string key = DefaultMapKey();
  if (s_defaultMap.root && s_defaultMap.key == key) {
    CopyMapInto(*s_defaultMap.root, m_root);
    // Copying does not fill the indexes. Only the children are indexed, as the constructor has
    // already entered the root and a second entry would list it twice under its name.
    for (ZActionMapTree* c = m_root.m_pFirstChild; c; c = c->m_pNextSibling) IndexSubtree(c);
    ++s_iGeneration;
    return;
  }
  for (ZActionMapDefinition* def = ZActionMapDefinition::GetHead(); def; def = def->next)
    if (!ParseScript(def->text)) vq::Log("Default key bindings did not parse: %.60s", def->text);
  // Loaded after the scripts, so the user's statements meet an already built default map. The
  // result is ignored: a missing file leaves the defaults.
  if (!s_userBindingFile.empty()) LoadBindingFile(s_userBindingFile.c_str());
  s_defaultMap.root = std::make_unique<ZActionMapTree>();
  s_defaultMap.root->SetName("Root");
  // The cache gets its own copy, so it outlives this manager and later rebinding here does not
  // leak into the next one.
  CopyMapInto(m_root, *s_defaultMap.root);
  s_defaultMap.key = std::move(key);
}

void ZActionManager::IndexNode(ZActionMapTree* node) {
  const std::string_view name = node->GetName();
  if (name.empty()) return;
  m_byName[name].push_back(node);
  // The parent link must be set before this point, as it is part of the key. A second node with
  // the same parent and name replaces the first here, while m_byName keeps both.
  m_members[MemberKey{node->m_pParent, name}] = node;
}

void ZActionManager::IndexSubtree(ZActionMapTree* node) {
  // Groups and actions are named; the operands below an action are not.
  IndexNode(node);
  if (node->m_uKind == ZActionMapTree::kGroup)
    for (ZActionMapTree* c = node->m_pFirstChild; c; c = c->m_pNextSibling) IndexSubtree(c);
}

ZActionMapTree* ZActionManager::FindAction(const char* name) {
  if (!name) return nullptr;
  ++m_nLookupSteps;
  auto it = m_byName.find(std::string_view(name));
  if (it == m_byName.end()) return nullptr;
  ZActionMapTree* first = nullptr;
  m_nLookupSteps += it->second.size();
  // Several groups may hold the same name. The winner is the first in tree order, whatever order
  // the nodes were indexed in. A name with three nodes adds 1 + 3 = 4 lookup steps.
  for (ZActionMapTree* node : it->second)
    if (!first || PrecedesInPreOrder(node, first)) first = node;
  return first;
}

ZActionMapTree* ZActionManager::FindMember(const ZActionMapTree* group, const char* name) const {
  ++m_nLookupSteps;
  // Matches direct children of the group only. The name must not be null, since string_view
  // measures it.
  auto it = m_members.find(MemberKey{group, std::string_view(name)});
  return it == m_members.end() ? nullptr : it->second;
}

ZActionManager::~ZActionManager() {
  ++s_iGeneration;
  // Only the registered manager clears the pointer, so destroying a second one leaves the first in
  // use.
  if (g_pActionManager == this) g_pActionManager = nullptr;
}

void ZActionManager::SetCombineControllers(bool flag, int device) {
  m_bCombineControllers = flag;
  // Combined queries leave nodes mapped to the last controller they visited, so switching the mode
  // off moves the whole tree to one device; -1 leaves the mapping as it is.
  if (!flag && device != -1) m_root.RemapDevice(device);
}

bool ZActionManager::LoadBindingFile(const char* fileName) {
  std::vector<std::uint8_t> bytes;
  if (!fileName || !os::ReadWholeFile(fileName, bytes) || bytes.empty()) return false;
  std::string text(bytes.begin(), bytes.end());
  // The settings file wraps the bindings in tag lines; a line that starts with '<' is
  // markup, not a statement.
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::size_t first = text.find_first_not_of(" \t\r", lineStart);
    // On a blank line the search stops at the newline itself, so first equals lineEnd and the line
    // is skipped. Markup is overwritten with spaces rather than erased, which keeps the offsets
    // and line breaks that the loop relies on.
    if (first != std::string::npos && first < lineEnd && text[first] == '<')
      for (std::size_t i = first; i < lineEnd; ++i) text[i] = ' ';
    lineStart = lineEnd + 1;
  }
  return ParseScript(text.c_str());
}

std::string ZActionManager::GetBindingControlName(const char* action) {
  ZActionMapTree* node = action ? FindAction(action) : nullptr;
  ZSysInput* input = g_pSysInput;
  if (!node || !input || !ZActionMapTree::IsInputKind(node->m_uKind)) return "";
  ZInputDevice* device = input->GetDevice(node->m_iDevice);
  if (!device || node->m_iControl < 0) return "";
  // Both kinds of input keep their number in m_iControl, but axes and controls have separate name
  // tables.
  const bool axis = node->m_uKind == ZActionMapTree::kAna || node->m_uKind == ZActionMapTree::kRel;
  const char* name = axis ? device->GetAxisName(node->m_iControl) : device->GetControlName(node->m_iControl);
  return name ? name : "";
}

std::string ZActionManager::Describe(ZActionMapTree* node, bool firstOnly, int depth) {
  if (!node || depth > ZActionMapTree::kMaxDepth) return "";
  const int kind = node->m_uKind;
  if (ZActionMapTree::IsInputKind(kind)) {
    ZSysInput* input = g_pSysInput;
    ZInputDevice* device = input ? input->GetDevice(node->m_iDevice) : nullptr;
    if (!device || node->m_iControl < 0) return "";
    if (kind == ZActionMapTree::kAna || kind == ZActionMapTree::kRel) {
      const char* name = device->GetAxisName(node->m_iControl);
      return name ? name : "";
    }
    return device->GetKeyName(node->m_iControl);
  }
  if (kind == ZActionMapTree::kAnd || kind == ZActionMapTree::kOr) {
    ZActionMapTree* a = node->m_pFirstChild;
    if (firstOnly) return Describe(a, firstOnly, depth + 1);
    ZActionMapTree* b = a ? a->m_pNextSibling : nullptr;
    // Only the first two operands are read. An operand without a device adds an empty string, so
    // the joining word stays. Nested descriptions are cut before they are joined, and the result
    // is cut again.
    std::string joined = Describe(a, firstOnly, depth + 1) + " " + (kind == ZActionMapTree::kAnd ? "and" : "or") +
                         " " + Describe(b, firstOnly, depth + 1);
    // Longer descriptions do not fit the controls menu; they are cut.
    if (joined.size() >= 49) joined.resize(48);
    return joined;
  }
  return "NA";
}

std::string ZActionManager::DescribeBinding(const char* action, bool firstOnly) {
  ZActionMapTree* node = action ? FindAction(action) : nullptr;
  if (!node) return "";
  return Describe(node, firstOnly, 0);
}

void ZActionManager::BlockInput(float seconds) {
  const std::int32_t now = g_pSysInput ? g_pSysInput->Now() : 0;
  // Time runs at 1024 ticks a second, so 0.5 seconds blocks until now + 512. The special value -1
  // puts the end one second in the past, which lifts a block.
  if (seconds == -1.0f) m_lBlockUntil = now - 1024;
  else m_lBlockUntil = now + static_cast<std::int32_t>(seconds * 1024.0f);
}

void ZActionManager::ResetBindings() { m_root.ResetBindings(); }

}  // namespace vq
