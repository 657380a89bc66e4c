// The error log: "error.log" beside the executable, or the path the "ErrorLog" ini key
// names. When the main loop runs under its catch-all handler ("UseTryCatchMainLoop") the
// engine start recreates it with a start line; a crash report is appended to it whenever a
// path is known, so a crash is kept on disk as well as on standard error.
#pragma once

namespace vq {

// Names the error log (`path` null or empty: "error.log" in the executable's folder) and,
// when `useTryCatchMainLoop` is set, recreates it empty and appends
// "Starting error log on: <local time>". False when the file could not be written.
bool StartErrorLog(bool useTryCatchMainLoop, const char* path);

// The host path of the error log, or "" before StartErrorLog.
const char* ErrorLogPath();

// Forgets the error log path (tests).
void ResetErrorLog();

}  // namespace vq
