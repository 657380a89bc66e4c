/*
 * Checks the input layer in three parts: the scan code tables, a headless host that the test feeds
 * by hand, and the SDL backend fed through SDL's own event queue. The SDL tests create the window
 * before the backend, push events, and call the window's PeekMessage so that they reach the
 * backend, which is then read by device id. Device ids come from Enumerate, which also clears the
 * flag that DevicesChanged reports.
 */
#include "platform/input/PlatformInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window/PlatformWindow.h"

namespace vq::input {
namespace {

// The listed pairs are checked in both directions, and the sweep below then covers the whole
// one-byte range.
TEST(ScanCodeTest, SdlScancodesMapOntoTheEngineNumbering) {
  struct Case {
    int sdl;
    int scan;
  };
  const Case cases[] = {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_A, 30},      {SDL_SCANCODE_SPACE, 57},
                        {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_UP, 200},   {SDL_SCANCODE_KP_COMMA, 179},
                        {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_PAUSE, 197},
                        {SDL_SCANCODE_NONUSBACKSLASH, 86}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScanCodeFromSdl(c.sdl), c.scan) << c.sdl;
    EXPECT_EQ(SdlFromScanCode(static_cast<std::uint8_t>(c.scan)), c.sdl) << c.scan;
  }
  EXPECT_EQ(ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
  // Zero is the answer for "no key", so the sweep starts at 1 and skips codes that have no SDL
  // key. Each mapped code must come back unchanged, which also proves that no two scan codes share
  // an SDL key: the way back could return only one of them.
  for (int scan = 1; scan < 256; ++scan) {
    if (int sdl = SdlFromScanCode(static_cast<std::uint8_t>(scan))) {
      EXPECT_EQ(ScanCodeFromSdl(sdl), scan);
    }
  }
}

// Walks one host through its states in order, so later steps depend on which devices earlier ones
// added, acquired or made to fail.
TEST(HeadlessInputTest, InjectedDevicesAndEvents) {
  HeadlessInput host;
  const auto kb = host.AddDevice(DeviceKind::Keyboard, "Keyboard");
  const auto pad = host.AddDevice(DeviceKind::Controller, "Pad", 6, 14);
  std::vector<DeviceInfo> devices;
  host.Enumerate(devices);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].kind, DeviceKind::Controller);
  EXPECT_EQ(devices[1].buttonCount, 14);

  KeyEvent events[4];
  // The press is queued before the keyboard is acquired. The refused read does not consume it, so
  // the first read after Acquire still delivers it.
  host.QueueKey(kb, 30, true);
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), -1);  // not acquired
  ASSERT_TRUE(host.Acquire(kb));
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), 1);
  EXPECT_EQ(events[0].scanCode, 30);
  EXPECT_TRUE(events[0].down);
  // The queue is now empty, yet the key still counts as held, because no release was ever queued.
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), 0);
  EXPECT_TRUE(host.IsKeyDownNow(30));
  // The first flag turns 'a' into 'A'; with the second flag set, the key gives no character and
  // the answer is -1.
  EXPECT_EQ(host.TranslateKey(30, false, false, false), 'a');
  EXPECT_EQ(host.TranslateKey(30, true, false, false), 'A');
  EXPECT_EQ(host.TranslateKey(30, false, true, false), -1);
  EXPECT_EQ(host.GetKeyName(57), "SPACE");

  ControllerState state;
  state.leftX = 500;
  host.SetController(pad, state);
  ControllerState read;
  // The state is already set, but a controller reads nothing until it is acquired.
  EXPECT_FALSE(host.ReadController(pad, read));
  host.Acquire(pad);
  ASSERT_TRUE(host.ReadController(pad, read));
  EXPECT_EQ(read.leftX, 500);
  // A forced failure makes even an acquired controller fail, the same answer an unknown id gets.
  host.SetReadFails(pad, true);
  EXPECT_FALSE(host.ReadController(pad, read));
  EXPECT_FALSE(host.ReadController(999, read));

  // Adding or removing a device asks for a new enumeration; a removed one reads nothing.
  EXPECT_FALSE(host.DevicesChanged());
  // The first two devices were already enumerated, so only this addition can raise the flag.
  host.AddDevice(DeviceKind::Controller, "Late pad");
  EXPECT_TRUE(host.DevicesChanged());
  host.Enumerate(devices);
  EXPECT_FALSE(host.DevicesChanged());
  // Removing an id that no device has changes nothing and must not ask for an enumeration.
  host.RemoveDevice(999);
  EXPECT_FALSE(host.DevicesChanged());
  // The forced failure is lifted first, so that the failing read below can only come from the
  // removal.
  host.SetReadFails(pad, false);
  host.RemoveDevice(pad);
  EXPECT_TRUE(host.DevicesChanged());
  EXPECT_FALSE(host.ReadController(pad, read));
  host.Enumerate(devices);
  // Keyboard, pad and late pad were added in that order; with the pad gone, the late one moves up
  // to index 1.
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].instanceName, "Late pad");
}

TEST(SdlInputTest, KeyAndWheelEventsReachTheBackendThroughTheWindowPump) {
  // The last argument 0 keeps a driver already chosen in the environment. The variable must be set
  // before the window is created, since SDL reads it when video starts.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::unique_ptr<window::Window> w = window::CreateSdlWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Create("Corvane", 640, 480));
  std::unique_ptr<InputBackend> input = CreateSdlInput();
  ASSERT_NE(input, nullptr);
  std::vector<DeviceInfo> devices;
  input->Enumerate(devices);
  // Keyboard and mouse come first in this order; further devices may follow, so the count is only
  // a lower bound.
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices[0].kind, DeviceKind::Keyboard);
  EXPECT_EQ(devices[1].kind, DeviceKind::Mouse);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  SDL_PushEvent(&e);
  // The same event is reused, so the release carries the scan code of the press.
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);
  w->PeekMessage();  // drains the queue

  KeyEvent events[8];
  ASSERT_EQ(input->ReadKeyEvents(devices[0].id, events, 8), 2);
  EXPECT_EQ(events[0].scanCode, 157);
  EXPECT_TRUE(events[0].down);
  EXPECT_FALSE(events[1].down);
  // The wheel turned before the mouse was acquired, and the first read afterwards still reports
  // it.
  ASSERT_TRUE(input->Acquire(devices[1].id));
  MouseState mouse;
  ASSERT_TRUE(input->ReadMouse(devices[1].id, mouse));
  EXPECT_EQ(mouse.wheel, -2);
  input->Unacquire(devices[1].id);
  EXPECT_FALSE(input->ReadMouse(devices[1].id, mouse));

  // A controller plugged in or pulled out asks for a new enumeration.
  input->Enumerate(devices);
  EXPECT_FALSE(input->DevicesChanged());
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  // This id belongs to no listed device; the removal event alone is enough to raise the flag.
  removed.cdevice.which = 12345;
  SDL_PushEvent(&removed);
  w->PeekMessage();
  EXPECT_TRUE(input->DevicesChanged());
  input->Enumerate(devices);
  EXPECT_FALSE(input->DevicesChanged());
}

// The characters of key events come from the host's layout: the text SDL sends right after a
// press (here a German layout's shifted 7, an AltGr and a dead-key character) belongs to that
// press and its release, never to a repeated press; the key names are the layout's.
TEST(SdlInputTest, KeyEventsCarryTheCharactersTheLayoutProduced) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::unique_ptr<window::Window> w = window::CreateSdlWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Create("Corvane", 640, 480));
  std::unique_ptr<InputBackend> input = CreateSdlInput();
  ASSERT_NE(input, nullptr);
  std::vector<DeviceInfo> devices;
  input->Enumerate(devices);
  // SDL sends typed text only while text input is active, so real presses would get no characters
  // without it.
  ASSERT_TRUE(SDL_IsTextInputActive());

  // SDL_PushEvent copies the event into the queue, so a local one is enough.
  auto key = [](SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  };
  auto text = [](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
  };
  struct Case {
    const char* what;
    SDL_Scancode code;
    const char* text;  // null: no text event
    std::int32_t character;
  };
  // A character is kept when the text is exactly one code point up to 0xFF. The bytes C3 A9 decode
  // to (3 << 6) + 0x29 = 0xE9 and pass; E2 82 AC decode to 0x20AC and give kCharNone, as does the
  // two-letter text.
  const Case cases[] = {
      {"shift and 7 on a German layout", SDL_SCANCODE_7, "/", '/'},
      {"AltGr and q", SDL_SCANCODE_Q, "@", '@'},
      {"a dead key, then e", SDL_SCANCODE_E, "\xC3\xA9", 0xE9},
      {"a character beyond Latin-1", SDL_SCANCODE_E, "\xE2\x82\xAC", kCharNone},
      {"two characters at once", SDL_SCANCODE_A, "ab", kCharNone},
      {"control keys give none", SDL_SCANCODE_LCTRL, nullptr, kCharNone},
  };
  for (const Case& c : cases) {
    key(c.code, true);
    if (c.text) text(c.text);
    key(c.code, true, true);  // the host's repeat and its text are dropped
    // No case expects 'x', so the character check fails if the repeat's text replaces that of the
    // first press.
    if (c.text) text("x");
    key(c.code, false);
    w->PeekMessage();
    KeyEvent events[8];
    ASSERT_EQ(input->ReadKeyEvents(devices[0].id, events, 8), 2) << c.what;
    EXPECT_EQ(events[0].scanCode, ScanCodeFromSdl(c.code)) << c.what;
    EXPECT_TRUE(events[0].down) << c.what;
    EXPECT_EQ(events[0].character, c.character) << c.what;
    EXPECT_FALSE(events[1].down) << c.what;
    // The release repeats the character of its press, although no text event came with it.
    EXPECT_EQ(events[1].character, c.character) << c.what;
  }
  // Text that follows no press (an input method's commit) belongs to no key.
  text("z");
  // No press of this key was pushed, so only the release arrives, and it must not pick up the
  // stray text.
  key(SDL_SCANCODE_Z, false);
  w->PeekMessage();
  KeyEvent events[4];
  ASSERT_EQ(input->ReadKeyEvents(devices[0].id, events, 4), 1);
  EXPECT_EQ(events[0].character, kCharNone);

  struct Name {
    std::uint8_t scan;
    const char* name;
  };
  for (const Name& n : {Name{30, "A"}, Name{57, "SPACE"}, Name{41, "GRAVE"}, Name{42, "LEFT SHIFT"}})
    EXPECT_EQ(input->GetKeyName(n.scan), n.name) << int(n.scan);
  EXPECT_EQ(input->TranslateKey(30, false, false, false), 'a');
  EXPECT_EQ(input->TranslateKey(30, true, false, false), -1);  // shifted characters come with the events
}

}  // namespace
}  // namespace vq::input
