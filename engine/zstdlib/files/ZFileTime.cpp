// File times (100 ns since 1601, UTC) and the local DOS date and time of zip entries.
#include "engine/zstdlib/files/ZFile.h"

#include "platform/os/OsFile.h"

namespace vq {

// From 1601 to 1970 there are 134774 days, and 134774 * 86400 = 11644473600.
static constexpr std::int64_t kUnixEpochIn1601 = 11644473600ll;  // seconds
static constexpr std::int64_t kTicksPerSecond = 10000000ll;

ZFileTime FileTimeFromUnix(std::int64_t unixSeconds) {
  return ZFileTime((unixSeconds + kUnixEpochIn1601) * kTicksPerSecond);
}

std::int64_t FileTimeToUnix(ZFileTime fileTime) {
  // The division drops any fraction of a second.
  return std::int64_t(fileTime / kTicksPerSecond) - kUnixEpochIn1601;
}

ZFileTime FileTimeNow() { return FileTimeFromUnix(os::UnixNow()); }

bool FileTimeToDos(ZFileTime fileTime, std::uint16_t& dosDate, std::uint16_t& dosTime) {
  os::LocalTime t;
  if (!os::UnixToLocalTime(FileTimeToUnix(fileTime), t)) return false;
  // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one that fits.
  if (t.year < 1980 || t.year > 2107) return false;
  // Seconds are kept in steps of two: 13:45:31 packs as 15 | 45 << 5 | 13 << 11 = 28079 and comes
  // back from DosToFileTime as 13:45:30.
  dosTime = std::uint16_t(t.second / 2 | t.minute << 5 | t.hour << 11);
  dosDate = std::uint16_t(t.day | t.month << 5 | (t.year - 1980) << 9);
  return true;
}

ZFileTime DosToFileTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  os::LocalTime t;
  t.year = 1980 + (dosDate >> 9);
  t.month = (dosDate >> 5) & 15;
  t.day = dosDate & 31;
  t.hour = dosTime >> 11;
  t.minute = (dosTime >> 5) & 63;
  t.second = (dosTime & 31) * 2;
  return FileTimeFromUnix(os::LocalTimeToUnix(t));
}

}  // namespace vq
