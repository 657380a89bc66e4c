#include "engine/system/errors/ZCrashReport.h"

#include <cstring>

#include "engine/system/errors/ZErrorLog.h"
#include "platform/os/OsFile.h"

namespace vq {

namespace {

const char kDashes[] = "-------------------------------------------------------------";
const char kStackTraceTitle[] = "\n----- Stack trace -------------------------------------------";
const char kFunctionDumpTitle[] = "----- Function dump -----------------------------------------";
constexpr std::size_t kSourceBufferSize = 1024 * 1024;

// A bounded text builder over a caller's buffer; what does not fit is cut.
class LineText {
 public:
  LineText(char* buffer, std::size_t capacity) : m_buf(buffer), m_cap(capacity) { m_buf[0] = 0; }
  LineText& Add(const char* text) { return Add(text, std::strlen(text)); }
  LineText& Add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && m_len + 1 < m_cap; ++i) m_buf[m_len++] = text[i];
    m_buf[m_len] = 0;
    return *this;
  }
  LineText& Char(char c) { return Add(&c, 1); }
  LineText& Dec(long value) {
    char tmp[24];
    int n = 0;
    unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) Char('-');
    while (n) Char(tmp[--n]);
    return *this;
  }
  LineText& Hex(std::uint64_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) Char(hex[(value >> (4 * i)) & 15]);
    return *this;
  }
  LineText& Address(const void* address) { return Hex(reinterpret_cast<std::uintptr_t>(address), 16); }
  LineText& RightAligned(const char* text, std::size_t width) {
    for (std::size_t n = std::strlen(text); n < width; ++n) Char(' ');
    return Add(text);
  }
  const char* Text() const { return m_buf; }

 private:
  char* m_buf;
  std::size_t m_cap;
  std::size_t m_len = 0;
};

struct ReportState {
  ZCrashSink sink = nullptr;
  void* user = nullptr;
  int helpCount = 0;
  char line[kCrashLineMax] = {};
  char frameText[kCrashLineMax] = {};
  char name[256] = {};
  void* frames[kCrashStackFrames + 1] = {};
  os::LineInfo lines[kCrashStackFrames + 1];
  os::LineInfo faultLine;
  os::SymbolInfo symbol;
  // The first frame whose source can be read: a fault inside a library (an abort) is
  // dumped at the nearest caller in the build's own code.
  const void* dumpAddress = nullptr;
  bool dumpIsReturnAddress = false;
  char source[kSourceBufferSize] = {};
  char altPath[1024] = {};
};

// Built with the program, not on the first report: the report runs inside the fault handler.
// (All zero, so it takes no room in the program file.)
constinit ReportState s_state;
// The error log while a report is written to it, else -1.
constinit int s_logFd = -1;

ReportState& State() { return s_state; }

void Emit(const char* text) {
  ReportState& s = State();
  (s.sink ? s.sink : &DefaultCrashSink)(text, s.user);
}

void FormatFrameWith(const void* address, const os::LineInfo& line, char* out, std::size_t outSize) {
  ReportState& s = State();
  bool haveModule = os::LookupSymbol(address, s.symbol);
  LineText text(out, outSize);
  text.RightAligned(haveModule && s.symbol.module[0] ? s.symbol.module : "[unknown]", 16).Add(": ").Address(address);
  const char* symbol = line.function[0] ? line.function : s.symbol.symbol;
  if (symbol[0]) {
    text.Char(' ').Add(symbol);
    // Readable names from the line tables already carry their parameter list.
    if (symbol[std::strlen(symbol) - 1] != ')') text.Add("()");
  }
  text.Char(' ');
  if (line.line > 0) {
    text.Add(os::FileNamePart(line.file)).Char('(').Dec(line.line).Char(')');
    if (line.displacement) text.Add(" + ").Dec(static_cast<long>(line.displacement)).Add(" bytes");
  }
}

struct NamedCode {
  std::uint32_t code;
  const char* name;
};

const NamedCode kExceptionNames[] = {
    {0x00000000u, "WAIT_0"},
    {0x00000080u, "ABANDONED_WAIT_0"},
    {0x000000C0u, "USER_APC"},
    {0x00000102u, "TIMEOUT"},
    {0x00000103u, "PENDING"},
    {0x40000005u, "SEGMENT_NOTIFICATION"},
    {0x80000001u, "GUARD_PAGE_VIOLATION"},
    {0x80000002u, "DATATYPE_MISALIGNMENT"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000004u, "SINGLE_STEP"},
    {0xC0000005u, "ACCESS_VIOLATION"},  // without its access parameters
    {0xC0000006u, "IN_PAGE_ERROR"},
    {0xC0000008u, "INVALID_HANDLE"},
    {0xC0000017u, "NO_MEMORY"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "INVALID_DISPOSITION"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "FLOAT_DENORMAL_OPERAND"},
    {0xC000008Eu, "FLOAT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "FLOAT_INEXACT_RESULT"},
    {0xC0000090u, "FLOAT_INVALID_OPERATION"},
    {0xC0000091u, "FLOAT_OVERFLOW"},
    {0xC0000092u, "FLOAT_STACK_CHECK"},
    {0xC0000093u, "FLOAT_UNDERFLOW"},
    {0xC0000094u, "INTEGER_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INTEGER_OVERFLOW"},
    {0xC0000096u, "PRIVILEGED_INSTRUCTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},
    {0xC000013Au, "CONTROL_C_EXIT"},
    {0xC00002B4u, "FLOAT_MULTIPLE_FAULTS"},
    {0xC00002B5u, "FLOAT_MULTIPLE_TRAPS"},
};

// Report sink of the fault handler: the error log first (the copy that is kept), then
// standard error, which may be a pipe nobody reads; a line it refuses is lost there only.
void KeepingSink(const char* line, void*) {
  std::size_t n = std::strlen(line);
  if (s_logFd >= 0) {
    os::WriteAll(s_logFd, line, n);
    os::WriteAll(s_logFd, "\n", 1);
  }
  os::WriteAll(2, line, n);
  os::WriteAll(2, "\n", 1);
}

}  // namespace

const char* BuildIdentification() {
  return "Velmor Quenmar engine, x86-64 Linux, g++ " __VERSION__;
}

void DefaultCrashSink(const char* line, void*) {
  os::WriteAll(2, line, std::strlen(line));
  os::WriteAll(2, "\n", 1);
}

void FormatAddress(const void* address, char out[17]) {
  LineText(out, 17).Address(address);
}

const char* ExceptionName(std::uint32_t code, int paramCount, const std::uintptr_t* params) {
  ReportState& s = State();
  if (code == 0xC0000005u && paramCount >= 2) {
    LineText text(s.name, sizeof(s.name));
    bool write = paramCount > 0 && params[0] != 0;
    const void* address = paramCount > 1 ? reinterpret_cast<const void*>(params[1]) : nullptr;
    text.Add("ACCESS_VIOLATION (").Add(write ? "write to" : "read from").Char(' ').Address(address).Char(')');
    return s.name;
  }
  for (const NamedCode& entry : kExceptionNames)
    if (entry.code == code) return entry.name;
  LineText(s.name, sizeof(s.name)).Add("Unknown exception ").Hex(code, 8);
  return s.name;
}

bool InitDebugHelp() {
  ReportState& s = State();
  if (s.helpCount++ > 0) return true;
  // Symbols come from the loader and the build's line tables; nothing to load up front.
  s.dumpAddress = nullptr;
  return true;
}

void ReleaseDebugHelp() {
  ReportState& s = State();
  if (s.helpCount > 0) --s.helpCount;
}

void WriteReportHeader(const ZExceptionPointers* pointers, ZCrashSink sink, void* user) {
  ReportState& s = State();
  s.sink = sink ? sink : &DefaultCrashSink;
  s.user = sink ? user : nullptr;
  Emit(kDashes);
  Emit(LineText(s.line, sizeof(s.line)).Add("CrashLog for: ").Add(BuildIdentification()).Text());
  Emit(kDashes);
  LineText text(s.line, sizeof(s.line));
  text.Add("Exception at ").Address(pointers ? pointers->exceptionAddress : nullptr).Add(": ");
  if (pointers)
    text.Add(ExceptionName(pointers->exceptionCode, pointers->paramCount, pointers->params));
  else
    text.Add(ExceptionName(0xFFFFFFFFu, 0, nullptr));
  // A signal another process sent says who sent it; the exception address is only where
  // this process was when it came. (An abort or raise is this process's own: its stack
  // trace says where.)
  if (pointers && pointers->sent && !pointers->sentBySelf) {
    text.Add(", signal ").Dec(pointers->signalNumber);
    if (pointers->senderPid > 0)
      text.Add(" sent by process ").Dec(pointers->senderPid);
    else
      text.Add(" sent by another process");
  }
  Emit(text.Text());
}

void FormatFrame(const void* address, char* out, std::size_t outSize) {
  ReportState& s = State();
  if (!InitDebugHelp()) return;
  os::LookupLines(&address, 1, false, &s.faultLine);
  FormatFrameWith(address, s.faultLine, out, outSize);
  ReleaseDebugHelp();
}

// Reads (a prefix of) a source file that the debug information names. Objects name their
// sources relative to the checkout, so that one compile cache serves checkouts in any folder:
// a relative name is looked for under each folder above the executable, the nearest first.
// Last come the sources beside the executable, <exe folder>/Source/<folder>/<file>.
static long ReadSourceFile(const char* file, char* out, std::size_t capacity) {
  ReportState& s = State();
  long length = os::ReadFilePrefix(file, out, capacity);
  if (length >= 0) return length;
  const char* exe = os::ExecutablePath();
  const char* exeBase = os::FileNamePart(exe);
  if (file[0] != '/' && exe[0] == '/') {
    for (const char* end = exeBase; end > exe;) {
      LineText path(s.altPath, sizeof(s.altPath));
      path.Add(exe, static_cast<std::size_t>(end - exe)).Add(file);
      length = os::ReadFilePrefix(s.altPath, out, capacity);
      if (length >= 0) return length;
      --end;  // onto the folder's own '/'; then back to just past its parent's
      while (end > exe && end[-1] != '/') --end;
    }
  }
  LineText path(s.altPath, sizeof(s.altPath));
  path.Add(exe, static_cast<std::size_t>(exeBase - exe)).Add("Source/");
  const char* base = os::FileNamePart(file);
  const char* folderEnd = base;
  if (folderEnd > file) --folderEnd;
  const char* folder = folderEnd;
  while (folder > file && folder[-1] != '/' && folder[-1] != '\\') --folder;
  if (folder < folderEnd) path.Add(folder, static_cast<std::size_t>(folderEnd - folder)).Char('/');
  path.Add(base);
  return os::ReadFilePrefix(s.altPath, out, capacity);
}

void WriteFaultLine(const void* address) {
  ReportState& s = State();
  FormatFrame(address, s.line, sizeof(s.line));
  if (s.faultLine.line > 0 && !s.dumpAddress && ReadSourceFile(s.faultLine.file, s.source, 0) >= 0) {
    s.dumpAddress = address;
    s.dumpIsReturnAddress = false;
  }
  Emit(s.line);
}

void WriteStackFrames(void* const* frames, int count, int maxFrames) {
  ReportState& s = State();
  if (count > maxFrames) count = maxFrames;
  if (count > kCrashStackFrames + 1) count = kCrashStackFrames + 1;
  for (int i = 0; i < count; ++i) s.lines[i] = os::LineInfo();
  // The first frame is the faulting instruction itself; the others are return addresses.
  if (count > 0) os::LookupLines(const_cast<const void* const*>(frames), 1, false, s.lines);
  if (count > 1) os::LookupLines(const_cast<const void* const*>(frames + 1), count - 1, true, s.lines + 1);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && frames[i] == frames[i - 1]) {
      Emit("Breaking stack walk");
      return;
    }
    if (s.lines[i].line > 0 && !s.dumpAddress && ReadSourceFile(s.lines[i].file, s.source, 0) >= 0) {
      s.dumpAddress = frames[i];
      s.dumpIsReturnAddress = i > 0;
    }
    FormatFrameWith(frames[i], s.lines[i], s.frameText, sizeof(s.frameText));
    Emit(s.frameText);
  }
}

void WriteStackTrace(const ZExceptionPointers* pointers, int maxFrames) {
  ReportState& s = State();
  Emit(kStackTraceTitle);
  if (maxFrames > kCrashStackFrames) maxFrames = kCrashStackFrames;
  int count = os::CaptureStackTrace(pointers ? pointers->exceptionAddress : nullptr, s.frames, maxFrames);
  WriteStackFrames(s.frames, count, maxFrames);
}

void WriteSourceLines(const char* fileName, const char* text, std::size_t length, int line, int radius) {
  ReportState& s = State();
  int first = line - radius < 1 ? 1 : line - radius;
  int last = line + radius;
  std::size_t pos = 0;
  for (int current = 1; current < first; ++current) {
    while (pos < length && text[pos] != '\n') ++pos;
    if (pos >= length) return;  // the file ends before the first line of the dump
    ++pos;
  }
  if (pos >= length) return;
  Emit(LineText(s.line, sizeof(s.line)).Add(fileName).Add(" (line ").Dec(first).Add(" to ").Dec(last).Add("):\n").Text());
  for (int current = first; current <= last && pos < length; ++current) {
    std::size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    std::size_t lineLength = end - pos;
    if (lineLength > 0 && text[pos + lineLength - 1] == '\r') --lineLength;
    LineText out(s.line, sizeof(s.line));
    if (current == line) {
      // Keep room for the marker even when the source line is very long.
      std::size_t room = sizeof(s.line) - 1 - 11;
      out.Add(text + pos, lineLength < room ? lineLength : room).Add("    <<-----");
    } else {
      out.Add(text + pos, lineLength);
    }
    Emit(out.Text());
    pos = end + 1;
  }
}

void WriteSourceDump(const void* address, int radius) {
  ReportState& s = State();
  Emit(kFunctionDumpTitle);
  if (!address) return;
  os::LineInfo where;
  os::LookupLines(&address, 1, address == s.dumpAddress && s.dumpIsReturnAddress, &where);
  if (where.line <= 0) return;
  const long length = ReadSourceFile(where.file, s.source, sizeof(s.source));
  if (length < 0) return;
  WriteSourceLines(where.file, s.source, static_cast<std::size_t>(length), where.line, radius);
}

void WriteCrashReport(const ZExceptionPointers* pointers, ZCrashSink sink, void* user) {
  ReportState& s = State();
  bool help = InitDebugHelp();
  s.dumpAddress = nullptr;
  WriteReportHeader(pointers, sink, user);
  if (!help) {
    Emit(kStackTraceTitle);
    Emit(kFunctionDumpTitle);
    return;
  }
  const void* address = pointers ? pointers->exceptionAddress : nullptr;
  WriteFaultLine(address);
  WriteStackTrace(pointers, kCrashStackFrames);
  WriteSourceDump(s.dumpAddress, kCrashSourceRadius);
  ReleaseDebugHelp();
}

void ReportFatalSignal(const os::FatalSignalInfo& info, void*) {
  s_logFd = os::OpenAppend(ErrorLogPath());
  WriteCrashReport(&info, &KeepingSink, nullptr);
  os::CloseFd(s_logFd);
  s_logFd = -1;
}

}  // namespace vq
