/*
 * Simulates keyboards, mice and controllers in memory, so input can be scripted without hardware.
 * Callers add devices and feed them keys, motion and controller states by id; the read methods
 * hand these on once the device has been acquired. Adding or removing a device raises a changed
 * flag that enumeration clears. Key translation and key names come from tables shared by all
 * devices, filled from a US layout at construction.
 */
#include <algorithm>
#include <cstring>

#include "platform/input/PlatformInput.h"

namespace vq::input {
namespace {

// A US layout: scan code, plain character, shifted character.
struct LayoutKey {
  std::uint8_t scan;
  char plain;
  char shifted;
};
constexpr LayoutKey kUsLayout[] = {
    {2, '1', '!'},  {3, '2', '@'},  {4, '3', '#'},  {5, '4', '$'},   {6, '5', '%'},  {7, '6', '^'},
    {8, '7', '&'},  {9, '8', '*'},  {10, '9', '('}, {11, '0', ')'},  {12, '-', '_'}, {13, '=', '+'},
    {16, 'q', 'Q'}, {17, 'w', 'W'}, {18, 'e', 'E'}, {19, 'r', 'R'},  {20, 't', 'T'}, {21, 'y', 'Y'},
    {22, 'u', 'U'}, {23, 'i', 'I'}, {24, 'o', 'O'}, {25, 'p', 'P'},  {26, '[', '{'}, {27, ']', '}'},
    {30, 'a', 'A'}, {31, 's', 'S'}, {32, 'd', 'D'}, {33, 'f', 'F'},  {34, 'g', 'G'}, {35, 'h', 'H'},
    {36, 'j', 'J'}, {37, 'k', 'K'}, {38, 'l', 'L'}, {39, ';', ':'},  {40, '\'', '"'}, {43, '\\', '|'},
    {44, 'z', 'Z'}, {45, 'x', 'X'}, {46, 'c', 'C'}, {47, 'v', 'V'},  {48, 'b', 'B'}, {49, 'n', 'N'},
    {50, 'm', 'M'}, {51, ',', '<'}, {52, '.', '>'}, {53, '/', '?'},  {57, ' ', ' '},
};

struct KeyName {
  std::uint8_t scan;
  const char* name;
};
// Names for keys that the constructor cannot name from a letter or digit in the layout table.
constexpr KeyName kNames[] = {
    {1, "ESC"},        {14, "BACKSPACE"}, {15, "TAB"},    {28, "RETURN"}, {29, "CTRL"},
    {41, "GRAVE"},     {42, "SHIFT"},     {54, "RIGHT SHIFT"}, {56, "ALT"}, {57, "SPACE"},
    {157, "RIGHT CTRL"}, {184, "RIGHT ALT"}, {199, "HOME"}, {200, "UP"},  {203, "LEFT"},
    {205, "RIGHT"},    {207, "END"},      {208, "DOWN"},  {210, "INSERT"}, {211, "DELETE"},
};

}  // namespace

HeadlessInput::HeadlessInput() {
  // -1 means "no character", so a scan code missing from the layout translates to -1 rather than
  // to character 0.
  std::fill(std::begin(m_plain), std::end(m_plain), -1);
  std::fill(std::begin(m_shifted), std::end(m_shifted), -1);
  for (const LayoutKey& k : kUsLayout) {
    m_plain[k.scan] = static_cast<unsigned char>(k.plain);
    m_shifted[k.scan] = static_cast<unsigned char>(k.shifted);
  }
  for (const LayoutKey& k : kUsLayout) {
    // Letters are named by their shifted character and digits by their plain one: scan 30 becomes
    // "A", scan 2 becomes "1". Punctuation gets no name here, so GetKeyName returns an empty
    // string for it.
    if (k.plain >= 'a' && k.plain <= 'z') m_keyNames[k.scan] = std::string(1, k.shifted);
    else if (k.plain >= '0' && k.plain <= '9') m_keyNames[k.scan] = std::string(1, k.plain);
  }
  for (const KeyName& n : kNames) m_keyNames[n.scan] = n.name;
}

std::uint32_t HeadlessInput::AddDevice(DeviceKind kind, const std::string& name, int axisCount, int buttonCount) {
  Device d;
  d.info.kind = kind;
  d.info.id = m_nextId++;
  d.info.instanceName = name;
  d.info.productName = name;
  d.info.axisCount = axisCount;
  d.info.buttonCount = buttonCount;
  m_devices.push_back(d);
  m_bDevicesChanged = true;
  return d.info.id;
}

void HeadlessInput::RemoveDevice(std::uint32_t id) {
  const auto gone = std::remove_if(m_devices.begin(), m_devices.end(), [id](const Device& d) { return d.info.id == id; });
  // An unknown id leaves the changed flag as it was.
  if (gone == m_devices.end()) return;
  m_devices.erase(gone, m_devices.end());
  m_bDevicesChanged = true;
}


// The pointer leads into m_devices, so don't keep it across AddDevice or RemoveDevice.
HeadlessInput::Device* HeadlessInput::Find(std::uint32_t id) {
  for (Device& d : m_devices)
    if (d.info.id == id) return &d;
  return nullptr;
}

const HeadlessInput::Device* HeadlessInput::Find(std::uint32_t id) const {
  for (const Device& d : m_devices)
    if (d.info.id == id) return &d;
  return nullptr;
}

void HeadlessInput::SetReadFails(std::uint32_t id, bool fails) {
  // While reads fail, queued keys and gathered mouse motion stay in place and can be read once
  // this is switched off.
  if (Device* d = Find(id)) d->readFails = fails;
}

void HeadlessInput::SetAcquireFails(std::uint32_t id, bool fails) {
  if (Device* d = Find(id)) d->acquireFails = fails;
}

void HeadlessInput::QueueKey(std::uint32_t id, std::uint8_t scanCode, bool down, std::int32_t character) {
  if (Device* d = Find(id)) d->keys.push_back({scanCode, down, character});
  // This state is held per scan code, not per device, and is updated even when the id matches no
  // device.
  m_asyncKeys[scanCode] = down;
}

void HeadlessInput::SetLayoutChar(std::uint8_t scanCode, int plain, int shifted) {
  m_plain[scanCode] = plain;
  m_shifted[scanCode] = shifted;
}

void HeadlessInput::SetMouseButton(std::uint32_t id, int button, bool down) {
  if (button < 0 || button >= 8) return;
  if (Device* d = Find(id)) d->mouse.buttons[button] = down ? 0x80 : 0;
}

void HeadlessInput::MoveMouse(std::uint32_t id, int dx, int dy, int wheel) {
  if (Device* d = Find(id)) {
    // Motion adds up between reads: moves of 3 and 4 are read as 7.
    d->mouse.dx += dx;
    d->mouse.dy += dy;
    d->mouse.wheel += wheel;
  }
}

void HeadlessInput::SetController(std::uint32_t id, const ControllerState& state) {
  if (Device* d = Find(id)) d->controller = state;
}

bool HeadlessInput::IsAcquired(std::uint32_t id) const {
  const Device* d = Find(id);
  return d && d->acquired;
}

void HeadlessInput::Enumerate(std::vector<DeviceInfo>& devices) {
  m_bDevicesChanged = false;
  devices.clear();
  for (const Device& d : m_devices) devices.push_back(d.info);
}

bool HeadlessInput::Acquire(std::uint32_t id) {
  Device* d = Find(id);
  // A refused acquire doesn't clear an earlier successful one; only Unacquire does that here.
  if (!d || d->acquireFails) return false;
  d->acquired = true;
  return true;
}

void HeadlessInput::Unacquire(std::uint32_t id) {
  if (Device* d = Find(id)) d->acquired = false;
}

// Returns -1 when the device can't be read, as distinct from 0 for an empty queue. Events leave
// oldest first: with five queued and a max of 3, successive calls return 3, 2 and 0.
int HeadlessInput::ReadKeyEvents(std::uint32_t id, KeyEvent* events, int max) {
  Device* d = Find(id);
  if (!d || d->readFails || !d->acquired) return -1;
  int n = std::min<int>(max, static_cast<int>(d->keys.size()));
  std::copy(d->keys.begin(), d->keys.begin() + n, events);
  d->keys.erase(d->keys.begin(), d->keys.begin() + n);
  return n;
}

int HeadlessInput::TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) {
  // With control or alt held a key yields no character, whatever the layout says.
  if (control || alt) return -1;
  return shift ? m_shifted[scanCode] : m_plain[scanCode];
}

std::string HeadlessInput::GetKeyName(std::uint8_t scanCode) {
  auto it = m_keyNames.find(scanCode);
  return it == m_keyNames.end() ? std::string() : it->second;
}

bool HeadlessInput::ReadMouse(std::uint32_t id, MouseState& state) {
  Device* d = Find(id);
  if (!d || d->readFails || !d->acquired) return false;
  state = d->mouse;
  // Motion is relative, so it is zeroed once delivered, or the next read would report it again.
  // Buttons keep their state until SetMouseButton changes them.
  d->mouse.dx = d->mouse.dy = d->mouse.wheel = 0;
  return true;
}

bool HeadlessInput::ReadController(std::uint32_t id, ControllerState& state) {
  Device* d = Find(id);
  if (!d || d->readFails || !d->acquired) return false;
  // The controller state is a snapshot: repeated reads return the same values until SetController
  // replaces them.
  state = d->controller;
  return true;
}

}  // namespace vq::input
