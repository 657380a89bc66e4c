// Binding scripts: any text parsed into the action map, then every node of the map evaluated
// (active, value), described, rebound and reset, with a few controls held down.
#include <memory>
#include <string>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

// Time as the input system's clock callback reports it. It moves on by 200 per input and is not
// reset between inputs, so time keeps rising.
std::int32_t s_now = 1000;

// Siblings are followed by the loop and children by recursion, which bounds the stack: a node at
// depth 70 is still visited, but its children are not.
void VisitAll(ZActionManager& manager, ZActionMapTree* node, int depth) {
  for (; node; node = node->m_pNextSibling) {
    node->IsActive(manager);
    node->GetValue(manager);
    if (node->GetName()[0]) {
      manager.DescribeBinding(node->GetName(), false);
      manager.GetBindingControlName(node->GetName());
    }
    if (depth < 70) VisitAll(manager, node->m_pFirstChild, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once and shared by all inputs. The order of the AddDevice calls matters, since index 0
  // is used below as the keyboard and index 2 as the first game controller.
  static ZSysInput* input = [] {
    auto* in = new ZSysInput;
    in->SetClock([](void*) { return s_now; }, nullptr);
    in->AddDevice(std::make_unique<ZKeyboardDevice>());
    in->AddDevice(std::make_unique<ZMouseDevice>());
    in->AddDevice(std::make_unique<ZGameControlDevice>());
    in->AddDevice(std::make_unique<ZGameControlDevice>());
    return in;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZActionManager manager(false);
  if (manager.ParseScript(text.c_str())) fuzz::NoteLoaded();
  ZInputDevice* kb = input->GetDevice(0);
  ZInputDevice* pad = input->GetDevice(2);
  for (int pass = 0; pass < 2; ++pass) {
    s_now += 100;
    // Every seventh control is pressed in the first pass and released in the second, so the map is
    // evaluated in both states.
    for (int c = 0; c < kb->GetControlCount(); c += 7) kb->SetControlState(c, pass == 0, s_now);
    pad->SetAxisValue(0, pass ? -0.5f : 0.75f);
    VisitAll(manager, &manager.GetRoot(), 0);
  }
  manager.GetRoot().Rebind(1, 2);
  VisitAll(manager, &manager.GetRoot(), 0);
  manager.ResetBindings();
  // Blocking comes last so that the earlier walks see unblocked input.
  manager.BlockInput(1.0f);
  VisitAll(manager, &manager.GetRoot(), 0);
  return 0;
}
