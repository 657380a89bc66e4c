// ZLoadGameInfoBase, the load-game information: the names of a saved game's two scene-state
// files (the control stream and the data stream written by ZEngineDataBase::SaveSceneState)
// and how to open them. The game derives its save-game reader from it; while one exists with
// names set, the next scene the database opens restores that state after its init stages 1
// and 2. The database reads both files at the start of the load and clears the names, so a
// state is restored once. One instance at a time; main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

class ZLoadGameInfoBase {
 public:
  static constexpr std::size_t kMaxName = 255;

  // Becomes the load-game information (a second one is a programming error).
  ZLoadGameInfoBase();
  virtual ~ZLoadGameInfoBase();
  ZLoadGameInfoBase(const ZLoadGameInfoBase&) = delete;
  ZLoadGameInfoBase& operator=(const ZLoadGameInfoBase&) = delete;

  // Both names must be non-empty and at most 255 characters; otherwise the call is refused
  // (logged) and the names stay as they were.
  bool SetFileNames(const char* control, const char* data);
  void ClearFileNames();
  bool HasFileNames() const { return !m_Control.empty(); }
  const std::string& GetControlName() const { return m_Control; }
  const std::string& GetDataName() const { return m_Data; }

  // The file's stream, or null when it cannot be opened.
  virtual std::unique_ptr<IInputStream> OpenStream(const char* name) = 0;

 private:
  std::string m_Control;
  std::string m_Data;
};

// The load-game information, or null.
ZLoadGameInfoBase* FindLoadGameInfo();

}  // namespace vq
