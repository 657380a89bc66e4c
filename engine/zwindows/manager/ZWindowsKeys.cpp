/*
 * Feeds window key events from two sources into queues the caller supplies. Polling compares each
 * action's active state with the one kept in its slot and queues only the difference, while a hook
 * on the keyboard device pushes key events as they arrive. The hook holds a raw pointer to its
 * queue, so that queue has to outlive the registration.
 */
#include "engine/zwindows/manager/ZWindowsKeys.h"

#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"

namespace vq {

namespace {

// The index here is the slot, so the order fixes the key codes: "ZW_SELECT" at index 4 is 123 + 4
// = 127, which is kSelect.
constexpr const char* kActionNames[ZWindowsKeys::kActionCount] = {
    "ZW_DOWN",   "ZW_UP",  "ZW_LEFT",   "ZW_RIGHT",   "ZW_SELECT",  "ZW_SELECT2",
    "ZW_SELECT3", "ZW_SELECT4", "ZW_START", "ZW_L1", "ZW_R1", "ZW_CANCEL",
    "ZW_MISC1",  "ZW_LBUTTON", "ZW_RBUTTON", "ZW_MBUTTON", "ZW_MWHEELUP", "ZW_MWHEELDOWN",
};

}  // namespace

ZWindowsKeys::ZWindowsKeys(ZWINDOWS* owner)
    : m_pOwner(owner),
      m_Slots{{ZActionHandle(kActionNames[0])},  {ZActionHandle(kActionNames[1])},
              {ZActionHandle(kActionNames[2])},  {ZActionHandle(kActionNames[3])},
              {ZActionHandle(kActionNames[4])},  {ZActionHandle(kActionNames[5])},
              {ZActionHandle(kActionNames[6])},  {ZActionHandle(kActionNames[7])},
              {ZActionHandle(kActionNames[8])},  {ZActionHandle(kActionNames[9])},
              {ZActionHandle(kActionNames[10])}, {ZActionHandle(kActionNames[11])},
              {ZActionHandle(kActionNames[12])}, {ZActionHandle(kActionNames[13])},
              {ZActionHandle(kActionNames[14])}, {ZActionHandle(kActionNames[15])},
              {ZActionHandle(kActionNames[16])}, {ZActionHandle(kActionNames[17])}} {}

ZWindowsKeys::~ZWindowsKeys() { SetKeyboardCallback(false, nullptr); }

const char* ZWindowsKeys::ActionName(int code) {
  if (code < kFirstCode || code > kLastCode) return nullptr;
  return kActionNames[code - kFirstCode];
}

void ZWindowsKeys::Poll(ZWindowsKeyQueue& queue) {
  m_bFirstPollDone = true;
  for (int slot = 0; slot < kActionCount; ++slot) {
    Slot& s = m_Slots[slot];
    const bool active = s.handle.IsActive();
    if (active == s.lastState) continue;
    // For slot 0 a press is queued as 0x0200007B and the release as 0x0000007B.
    queue.Push(kFirstCode + slot, active ? kKeyPressed : 0u);
    s.lastState = active;
  }
}

int ZWindowsKeys::GetKeyState(int code) {
  if (code < kFirstCode || code > kLastCode) return -1;
  ZActionHandle& handle = m_Slots[code - kFirstCode].handle;
  if (!handle.Resolve()) return -1;
  return handle.IsActive() ? 1 : 0;
}

int ZWindowsKeys::OnKeyboardEvent(int code, int flags, void* queue) {
  static_cast<ZWindowsKeyQueue*>(queue)->Push(code, std::uint32_t(flags) & 0xFFFFu);
  return 1;  // stay registered
}

bool ZWindowsKeys::SetKeyboardCallback(bool wanted, ZWindowsKeyQueue* queue) {
  ZSysInput* input = g_pSysInput;
  // A null queue also takes the removal path; if the callback was wanted, the result is then
  // false.
  if (!wanted || !queue) {
    if (m_bCallbackRegistered && input) input->RemoveTextHook(m_nCallbackDevice, &OnKeyboardEvent);
    m_bCallbackRegistered = false;
    m_nCallbackDevice = -1;
    return !wanted;
  }
  const int device = input ? input->FindDeviceOfClass(kInputKeyboard, 0) : -1;
  if (m_bCallbackRegistered && device == m_nCallbackDevice) return true;
  // The keyboard's index has changed, so the old hook goes first and at most one is registered.
  if (m_bCallbackRegistered && input) input->RemoveTextHook(m_nCallbackDevice, &OnKeyboardEvent);
  m_bCallbackRegistered = device >= 0 && input->AddTextHook(device, &OnKeyboardEvent, queue);
  m_nCallbackDevice = m_bCallbackRegistered ? device : -1;
  return m_bCallbackRegistered;
}

}  // namespace vq
