// ZBaseVideo: the platform-neutral side of a full-screen video: the finished flag, subtitles
// read from the level's resource texts, the dated text overlay, and the switch of the scene's
// cameras to the level's subtitle camera while the video plays. A device video (ZWintelVideo)
// opens the file and draws its frames.
//
// Subtitles are the entries of a resource folder named "START-END" in frames at 30 a second
// (two decimal numbers, at most 31 characters so the name fits its 32-byte key with its
// terminator); each shows from START to END, converted to ticks of 1/1024 s. The text shown is
// the resource text of (folder, key). The level's text objects ("FMVSubtitles",
// "FMVTextOverlay") are not built yet: the subtitle shown and the overlay's opacity are kept
// here and each subtitle is written to the log when it appears.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ResourceCollection;
class ZCAMERA;
class ZRender;

struct ZSubtitleRecord {
  std::int32_t start = 0;  // ticks of 1/1024 s after the video's first frame
  std::int32_t end = 0;    // ticks; at least start
  char key[32] = {};       // the entry's name, terminated
};
static_assert(sizeof(ZSubtitleRecord) == 40);

class ZBaseVideo {
 public:
  static constexpr int kFramesPerSecond = 30;  // of subtitle entry names
  static constexpr std::uint32_t kSubtitleCameraFlags = 0x298000u;

  ZBaseVideo() = default;
  virtual ~ZBaseVideo();
  ZBaseVideo(const ZBaseVideo&) = delete;
  ZBaseVideo& operator=(const ZBaseVideo&) = delete;

  virtual bool IsFinished() const { return m_bFinished; }
  virtual void Open(const char* name) = 0;
  // The records of the named resource folder of the current level (none without a level).
  virtual void LoadSubtitles(const char* setName);
  virtual void Begin() {}
  // Counts a subtitle camera on the renderer; with the level's "SubtitleWindow" camera, every
  // active camera of every view goes off and that camera alone shows, in view 0.
  virtual void StartSubtitles();
  // The reverse of StartSubtitles; the texts are cleared.
  virtual void EndSubtitles();
  virtual void DrawFrame() = 0;
  virtual void SetDisplaySize(int width, int height) { (void)width, (void)height; }
  // The subtitle and the overlay at `elapsed` ticks after the first frame.
  virtual void UpdateSubtitles(std::int32_t elapsed);

  // The records from the entry names of a folder, in the folder's order (what LoadSubtitles
  // keeps; a name that is not "START-END" of decimal numbers, is longer than 31 characters or
  // ends before it starts is left out).
  static std::vector<ZSubtitleRecord> ParseSubtitleNames(const std::vector<std::string>& names);
  // The overlay's opacity at `elapsed` ticks: 0 before 1 s, rising over the second second, 1
  // up to 6 s, falling after it (at or below 0 from 7 s), 0 after 8 s.
  static float OverlayOpacity(std::int32_t elapsed);

  const std::vector<ZSubtitleRecord>& GetSubtitles() const { return m_Subtitles; }
  int GetCurrentSubtitle() const { return m_iCurrentSubtitle; }
  // The key of the subtitle showing, empty while none.
  const std::string& GetShownSubtitle() const { return m_ShownSubtitle; }
  // The overlay's opacity at the last update; below 0 when the level has no overlay text for
  // this video.
  float GetOverlayOpacity() const { return m_fOverlayOpacity; }
  const char* GetPath() const { return m_Path; }
  bool IsOpened() const { return m_bOpened; }
  ZGEOMREF GetSubtitleCamera() const { return m_rSubtitleCamera; }

 protected:
  // The level's resources (null without a loaded scene).
  static ResourceCollection* LevelResources();
  void ShowSubtitle(const ZSubtitleRecord* record);

  int m_iSubtitleCount = 0;
  int m_iCurrentSubtitle = -1;
  std::vector<ZSubtitleRecord> m_Subtitles;
  std::vector<ZGEOMREF> m_DeactivatedCameras;
  std::string m_SubtitleSet;
  char m_Path[256] = {};
  bool m_bOpened = false;
  bool m_bFinished = false;

 private:
  ZGEOMREF m_rSubtitleCamera = 0;  // while StartSubtitles has put it in view 0
  bool m_bSubtitlesStarted = false;
  std::string m_ShownSubtitle;
  float m_fOverlayOpacity = -1.0f;
};

}  // namespace vq
