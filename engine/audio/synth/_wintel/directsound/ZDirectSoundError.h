// The failure report of the DirectSound back-end: every device call that fails is reported
// with the caller's context and a description of the result, composed into a bounded line and
// written to the log. The report never changes the caller's own result.
#pragma once

#include <cstddef>

#include "platform/dsound/DSound.h"

namespace vq {

constexpr std::size_t kDirectSoundReportMax = 512;

// What the device's documentation says a result means: empty for running out of memory (the
// context says enough), "Not yet recorded return value" for a code it does not list.
const char* DescribeDirectSoundResult(dsound::Result result);

// Composes "CONTEXT DESCRIPTION" into `out` (at most kDirectSoundReportMax bytes with its
// terminator, cut when longer) and returns it.
const char* ComposeDirectSoundError(dsound::Result result, const char* context, char (&out)[kDirectSoundReportMax]);

// Composes the report and logs it.
void ReportDirectSoundError(dsound::Result result, const char* context);

}  // namespace vq
