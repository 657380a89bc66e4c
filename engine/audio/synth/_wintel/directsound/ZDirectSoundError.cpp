/*
 * Turns a device result code into a log line in three steps that build on each other: a lookup
 * gives the text, a composer joins it to the caller's context in a fixed buffer, and the reporter
 * logs that buffer. Nothing is allocated and no state is kept.
 */
#include "engine/audio/synth/_wintel/directsound/ZDirectSoundError.h"

#include <cstdio>

#include "common/basic/ZLog.h"

namespace vq {

const char* DescribeDirectSoundResult(dsound::Result result) {
  switch (result) {
    case dsound::kOk: return "The method succeeded.";
    case dsound::kErrGeneric: return "An undetermined error occurred inside the sound device.";
    case dsound::kErrInvalidParam: return "An invalid parameter was passed to the returning function.";
    case dsound::kErrInvalidCall: return "This function is not valid for the current state of this object.";
    case dsound::kErrUnsupported: return "The function called is not supported at this time.";
    case dsound::kErrNoInterface: return "The requested interface is not supported by the object.";
    case dsound::kErrControlUnavail:
      return "The buffer control (volume, pan, and so on) requested by the caller is not available.";
    case dsound::kErrBadFormat: return "The specified wave format is not supported.";
    case dsound::kErrAllocated:
      return "The request failed because resources, such as a priority level, were already in use by another caller.";
    // The empty text still leaves the composer's separating space, so the line reads as the
    // context followed by one blank.
    case dsound::kErrOutOfMemory: return "";
    case dsound::kErrNoDriver:
      return "No sound driver is available for use, or the given device identifier is not a valid sound device.";
    case dsound::kErrPrioLevelNeeded:
      return "A cooperative level of priority or higher is required for the function to succeed.";
    case dsound::kErrPropUnsupported: return "The requested property set or property is not supported.";
    default: return "Not yet recorded return value";
  }
}

// `out` is a reference to the whole array, so `sizeof out` is 512 and not a pointer's size. A null
// context becomes an empty string, which leaves the line starting with a space.
const char* ComposeDirectSoundError(dsound::Result result, const char* context, char (&out)[kDirectSoundReportMax]) {
  std::snprintf(out, sizeof out, "%s %s", context ? context : "", DescribeDirectSoundResult(result));
  return out;
}

void ReportDirectSoundError(dsound::Result result, const char* context) {
  char line[kDirectSoundReportMax];
  // The line goes through "%s" so that a percent sign in the context is not taken as a format.
  Log("%s", ComposeDirectSoundError(result, context, line));
}

}  // namespace vq
