// Saved script state: any bytes restored into the test module's three script events (counter,
// spawner, mailbox). A restore either fails cleanly or gives a graph the engine runs as a
// loaded game does: its threads run a few frames and handle messages (a scene message of one
// word, a message of the catalogue's largest data), then the graph saves again and frees. The
// script heap starts empty for every input, and the script clock moves a fixed step at every
// reading, so a run ends at the same place each time.
#include <memory>

#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/zstdlib/zscriptc/ZScriptState.h"
#include "fuzz/support/VqFuzz.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  scripttest::g_FakeCycleStep = 100;
  SetScriptCycleCounter(scripttest::FakeCycleCounter);
  if (!LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetScriptHeap();
  scripttest::g_FakeCycles = 0;
  auto host = std::make_unique<scripttest::TestHost>();
  ZScriptStateBuffer in(data, size);
  ZScriptStateLoader loader;
  bool restored = true;
  for (auto [name, owner] : {std::pair{"test_counter", 5u}, {"test_spawner", 8u}, {"test_mailbox", 3u}})
    restored = loader.Restore(*host->AddEmptyEvent(name, owner), in) && restored;
  loader.Finish();
  if (restored) {
    fuzz::NoteLoaded();
    const std::uint32_t word = 7;
    for (int frame = 0; frame < 4; ++frame) {
      host->Pump();
      host->Advance(300);
      for (auto& event : host->m_Events) {
        event->OnMessage(2051, &word, sizeof word);
        event->OnMessage(2135, &word, sizeof word);
      }
    }
    ZScriptStateSaver saver;
    for (auto& event : host->m_Events) saver.Collect(*event);
    ZScriptStateBuffer out;
    for (auto& event : host->m_Events) saver.Save(*event, out);
  }
  host.reset();  // frees every thread
  return 0;
}
