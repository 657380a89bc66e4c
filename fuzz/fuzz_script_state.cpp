// Saved script state: any bytes restored into the test module's three script events (counter,
// spawner, mailbox). A restore either fails cleanly or gives a graph the engine can save
// again and free; the script heap starts empty for every input.
#include <memory>

#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/zstdlib/zscriptc/ZScriptState.h"
#include "fuzz/VqFuzz.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  if (!LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetScriptHeap();
  auto host = std::make_unique<scripttest::TestHost>();
  ZScriptStateBuffer in(data, size);
  ZScriptStateLoader loader;
  bool restored = true;
  for (auto [name, owner] : {std::pair{"test_counter", 5u}, {"test_spawner", 8u}, {"test_mailbox", 3u}})
    restored = loader.Restore(*host->AddEmptyEvent(name, owner), in) && restored;
  loader.Finish();
  if (restored) {
    fuzz::NoteLoaded();
    ZScriptStateSaver saver;
    for (auto& event : host->m_Events) saver.Collect(*event);
    ZScriptStateBuffer out;
    for (auto& event : host->m_Events) saver.Save(*event, out);
  }
  host.reset();  // frees every thread
  return 0;
}
