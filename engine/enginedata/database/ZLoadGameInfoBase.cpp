/*
 * Keeps the one load-game information object and its pair of file names: construction makes it
 * available through FindLoadGameInfo, destruction withdraws it, and the two names are set or
 * cleared together.
 */
#include "engine/enginedata/database/ZLoadGameInfoBase.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

namespace vq {

static ZLoadGameInfoBase* s_pLoadGameInfo = nullptr;

ZLoadGameInfoBase* FindLoadGameInfo() { return s_pLoadGameInfo; }

ZLoadGameInfoBase::ZLoadGameInfoBase() {
  VQ_ASSERT_MSG(s_pLoadGameInfo == nullptr, "a second load-game information");
  s_pLoadGameInfo = this;
}

ZLoadGameInfoBase::~ZLoadGameInfoBase() {
  if (s_pLoadGameInfo == this) s_pLoadGameInfo = nullptr;
}

bool ZLoadGameInfoBase::SetFileNames(const char* control, const char* data) {
  const std::size_t c = control ? std::strlen(control) : 0;
  const std::size_t d = data ? std::strlen(data) : 0;
  // A null name counts as length 0. Both lengths are checked before either assignment, so a
  // refusal can't leave a mixed pair.
  if (c == 0 || d == 0 || c > kMaxName || d > kMaxName) {
    Log("Load game: the state file names must be 1 to %zu characters (%zu and %zu given); refused", kMaxName,
        c, d);
    return false;
  }
  m_Control = control;
  m_Data = data;
  return true;
}

void ZLoadGameInfoBase::ClearFileNames() {
  m_Control.clear();
  m_Data.clear();
}

}  // namespace vq
