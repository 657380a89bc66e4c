// The running process: its executable, whether a debugger traces it, its working folder.
#pragma once

#include <string>

namespace vq::os {

// Full host path of the running executable ("" when the host does not say).
std::string GetExecutablePath();
// True while a debugger (any tracer) is attached to the process.
bool IsDebuggerPresent();
// The current working folder ("" when it cannot be read).
std::string GetCurrentDirectory();
// An environment variable, or null when it is not set.
const char* GetEnvironment(const char* name);

}  // namespace vq::os

namespace vq::os {

// Turns SIGINT and SIGTERM into a quit request the message pump picks up (the counterpart
// of closing the window) instead of ending the process at once.
void InstallQuitSignalHandlers();
// A write to a pipe or socket nobody reads any more (standard output of a terminal that went
// away) fails with an error instead of ending the process.
void IgnoreBrokenPipes();
bool QuitSignalReceived();
void ClearQuitSignal();

}  // namespace vq::os
