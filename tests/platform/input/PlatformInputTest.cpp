#include "platform/input/PlatformInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/PlatformWindow.h"

namespace vq::input {
namespace {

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
  for (int scan = 1; scan < 256; ++scan) {
    if (int sdl = SdlFromScanCode(static_cast<std::uint8_t>(scan))) {
      EXPECT_EQ(ScanCodeFromSdl(sdl), scan);
    }
  }
}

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
  host.QueueKey(kb, 30, true);
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), -1);  // not acquired
  ASSERT_TRUE(host.Acquire(kb));
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), 1);
  EXPECT_EQ(events[0].scanCode, 30);
  EXPECT_TRUE(events[0].down);
  EXPECT_EQ(host.ReadKeyEvents(kb, events, 4), 0);
  EXPECT_TRUE(host.IsKeyDownNow(30));
  EXPECT_EQ(host.TranslateKey(30, false, false, false), 'a');
  EXPECT_EQ(host.TranslateKey(30, true, false, false), 'A');
  EXPECT_EQ(host.TranslateKey(30, false, true, false), -1);
  EXPECT_EQ(host.GetKeyName(57), "SPACE");

  ControllerState state;
  state.leftX = 500;
  host.SetController(pad, state);
  ControllerState read;
  EXPECT_FALSE(host.ReadController(pad, read));
  host.Acquire(pad);
  ASSERT_TRUE(host.ReadController(pad, read));
  EXPECT_EQ(read.leftX, 500);
  host.SetReadFails(pad, true);
  EXPECT_FALSE(host.ReadController(pad, read));
  EXPECT_FALSE(host.ReadController(999, read));

  // Adding or removing a device asks for a new enumeration; a removed one reads nothing.
  EXPECT_FALSE(host.DevicesChanged());
  host.AddDevice(DeviceKind::Controller, "Late pad");
  EXPECT_TRUE(host.DevicesChanged());
  host.Enumerate(devices);
  EXPECT_FALSE(host.DevicesChanged());
  host.RemoveDevice(999);
  EXPECT_FALSE(host.DevicesChanged());
  host.SetReadFails(pad, false);
  host.RemoveDevice(pad);
  EXPECT_TRUE(host.DevicesChanged());
  EXPECT_FALSE(host.ReadController(pad, read));
  host.Enumerate(devices);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].instanceName, "Late pad");
}

TEST(SdlInputTest, KeyAndWheelEventsReachTheBackendThroughTheWindowPump) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::unique_ptr<window::Window> w = window::CreateSdlWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Create("Corvane", 640, 480));
  std::unique_ptr<InputBackend> input = CreateSdlInput();
  ASSERT_NE(input, nullptr);
  std::vector<DeviceInfo> devices;
  input->Enumerate(devices);
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices[0].kind, DeviceKind::Keyboard);
  EXPECT_EQ(devices[1].kind, DeviceKind::Mouse);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  SDL_PushEvent(&e);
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
  removed.cdevice.which = 12345;
  SDL_PushEvent(&removed);
  w->PeekMessage();
  EXPECT_TRUE(input->DevicesChanged());
  input->Enumerate(devices);
  EXPECT_FALSE(input->DevicesChanged());
}

}  // namespace
}  // namespace vq::input
