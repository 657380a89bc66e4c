/*
 * Builds a tree of input actions from binding scripts and answers questions about it, such as
 * which control an action is bound to. Script definitions link themselves into a static list as
 * they are constructed; a manager parses that list and then the user's binding file. Queries find
 * an action's node by name and ask the global input object for the device's names, so control
 * names come out empty while that object or the device is absent.
 */
#include "engine/system/ZActionManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/system/ZSysInput.h"
#include "platform/os/OsFile.h"

namespace vq {

ZActionManager* g_pActionManager = nullptr;
std::int32_t ZActionManager::s_iGeneration = 0;

namespace {
ZActionMapDefinition* s_pDefinitionHead = nullptr;
std::string s_userBindingFile;
}  // namespace

// The path is read in the manager's constructor, so it must be set before the manager is created;
// null or empty means no user file.
void ZActionManager::SetUserBindingFile(const char* path) { s_userBindingFile = path ? path : ""; }

// Forces the default scripts' translation unit into every program that creates a manager.
int DefaultActionMapCount();

// Each definition is pushed at the head, so the list runs from the last constructed to the first.
// The script pointer is kept as given, so the text must outlive the list.
ZActionMapDefinition::ZActionMapDefinition(const char* script) : next(s_pDefinitionHead), text(script) {
  s_pDefinitionHead = this;
}

ZActionMapDefinition* ZActionMapDefinition::GetHead() { return s_pDefinitionHead; }

ZActionManager::ZActionManager(bool parseDefinitions) {
  m_root.SetName("Root");
  m_pCurrentGroup = &m_root;
  ++s_iGeneration;
  // Only the first manager becomes the global one; a later one leaves it alone, and the destructor
  // clears the pointer only if it is its own.
  if (!g_pActionManager) g_pActionManager = this;
  if (parseDefinitions && DefaultActionMapCount() > 0) {
    for (ZActionMapDefinition* def = ZActionMapDefinition::GetHead(); def; def = def->next)
      if (!ParseScript(def->text)) vq::Log("Default key bindings did not parse: %.60s", def->text);
    if (!s_userBindingFile.empty()) LoadBindingFile(s_userBindingFile.c_str());
  }
}

ZActionManager::~ZActionManager() {
  ++s_iGeneration;
  if (g_pActionManager == this) g_pActionManager = nullptr;
}

void ZActionManager::SetCombineControllers(bool flag, int device) {
  m_bCombineControllers = flag;
  // Remapping happens only when combining is switched off and a device is named; -1 means no
  // device.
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
    if (first != std::string::npos && first < lineEnd && text[first] == '<')
      for (std::size_t i = first; i < lineEnd; ++i) text[i] = ' ';
    // Markup was overwritten with blanks rather than erased, so the text keeps its length and
    // lineEnd still marks the end of this line.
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
  // Axes and buttons are numbered separately on a device, so the node's kind decides which name
  // table the control index refers to.
  const bool axis = node->m_uKind == ZActionMapTree::kAna || node->m_uKind == ZActionMapTree::kRel;
  const char* name = axis ? device->GetAxisName(node->m_iControl) : device->GetControlName(node->m_iControl);
  return name ? name : "";
}

std::string ZActionManager::Describe(ZActionMapTree* node, bool firstOnly, int depth) {
  // The depth limit ends the recursion on a tree nested too deeply; that branch adds empty text.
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
    // Follows the first child at every level, so a combination is described by its leftmost
    // control alone.
    if (firstOnly) return Describe(a, firstOnly, depth + 1);
    ZActionMapTree* b = a ? a->m_pNextSibling : nullptr;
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
  // Times count 1024 to the second: 0.5 s blocks until now + 512. Exactly -1 puts the end a second
  // in the past, which lifts a block.
  if (seconds == -1.0f) m_lBlockUntil = now - 1024;
  else m_lBlockUntil = now + static_cast<std::int32_t>(seconds * 1024.0f);
}

void ZActionManager::ResetBindings() { m_root.ResetBindings(); }

}  // namespace vq
