// Crash report: what the process writes when a fatal fault ends it. The report is a header
// naming the build and the exception, the faulting code address, a stack trace of up to 20
// frames and the source lines around the fault, each line handed to a line sink.
//
// Everything here may run inside the fatal-fault handler: it formats into static buffers
// (one report at a time), allocates nothing and writes through the platform's handler-safe
// helpers. `ReportFatalSignal` is the report callback for os::InstallFatalSignalHandlers;
// it keeps the report on standard error and in the error log (see ZErrorLog.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/OsSignals.h"

namespace vq {

// The fault being reported (exception code, parameters, addresses).
using ZExceptionPointers = os::FatalSignalInfo;

// Receives one report line, without its line feed.
using ZCrashSink = void (*)(const char* line, void* user);

constexpr std::size_t kCrashLineMax = 2048;
constexpr int kCrashStackFrames = 20;
constexpr int kCrashSourceRadius = 8;

// The whole report: header, fault line, stack trace, source dump. A null sink means the
// default sink (standard error).
void WriteCrashReport(const ZExceptionPointers* pointers, ZCrashSink sink, void* user);

// Symbol services are counted: every successful InitDebugHelp is matched by ReleaseDebugHelp.
bool InitDebugHelp();
void ReleaseDebugHelp();

// Makes `sink` the current sink (null: default) and writes the header lines.
void WriteReportHeader(const ZExceptionPointers* pointers, ZCrashSink sink, void* user);
// One line describing a code address: module, address, symbol, source file and line.
void FormatFrame(const void* address, char* out, std::size_t outSize);
// FormatFrame of the faulting address, to the current sink.
void WriteFaultLine(const void* address);
// The call chain from the faulting instruction, at most `maxFrames` lines.
void WriteStackTrace(const ZExceptionPointers* pointers, int maxFrames);
// The source lines within `radius` of the line holding `address`, the line itself marked.
void WriteSourceDump(const void* address, int radius);

// The exception's display name, formatted into one static buffer when it carries values.
const char* ExceptionName(std::uint32_t code, int paramCount, const std::uintptr_t* params);
// Formats an address as the report prints it: 16 upper-case hexadecimal digits.
void FormatAddress(const void* address, char out[17]);
// Writes frame lines for a captured chain (stops at a repeated address with
// "Breaking stack walk").
void WriteStackFrames(void* const* frames, int count, int maxFrames);
// The dump of `text` (a source file's contents) around `line`.
void WriteSourceLines(const char* fileName, const char* text, std::size_t length, int line, int radius);

// The fixed text naming this build in the header.
const char* BuildIdentification();

// The sink used when none is given: the line and a line feed to standard error.
void DefaultCrashSink(const char* line, void* user);

// Report callback for the fatal-fault handler: the report goes to standard error and is
// appended to the error log file when one has been named (StartErrorLog).
void ReportFatalSignal(const os::FatalSignalInfo& info, void* user);

}  // namespace vq
