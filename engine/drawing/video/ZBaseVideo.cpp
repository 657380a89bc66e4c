/*
 * Keeps a video's subtitles and overlay in step with its elapsed ticks and swaps the scene's
 * cameras for the subtitle camera. LoadSubtitles turns a level folder's entry names into timed
 * records, and UpdateSubtitles walks them forward with m_iCurrentSubtitle, passing each to
 * ShowSubtitle. StartSubtitles remembers the cameras it switches off, and EndSubtitles needs that
 * list to switch them on again. Everything that reads the level goes through LevelDataBase, so
 * without a loaded scene there are simply no records, window or overlay.
 */
#include "engine/drawing/video/ZBaseVideo.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

// Null when there is no system interface, when its database is of another type, or when no scene
// is loaded; callers treat all three as having no level.
static ZEngineDataBase* LevelDataBase() {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  return database && database->IsSceneLoaded() ? database : nullptr;
}

// The geom a level value of that name refers to, null when it names none.
static ZGEOM* LevelGeom(const char* name) {
  ZEngineDataBase* database = LevelDataBase();
  if (!database) return nullptr;
  const std::optional<ZLevelValue> value = database->FindLevelValue(name);
  return value && !value->refs.empty() ? GetGeomFromRef(value->refs[0]) : nullptr;
}

// A decimal number and nothing else, at most 100,000,000 frames (about 38 days of video), so
// its ticks fit 32 bits.
static bool ParseFrames(const char* text, std::size_t length, std::int64_t& out) {
  // Refuses an empty part, so names such as "-90" and "45-" are left out.
  if (length < 1) return false;
  out = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
    if (out > 100000000) return false;
  }
  return true;
}

ZBaseVideo::~ZBaseVideo() = default;

ResourceCollection* ZBaseVideo::LevelResources() {
  ZEngineDataBase* database = LevelDataBase();
  return database ? &database->Resources() : nullptr;
}

std::vector<ZSubtitleRecord> ZBaseVideo::ParseSubtitleNames(const std::vector<std::string>& names) {
  std::vector<ZSubtitleRecord> records;
  for (const std::string& path : names) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The key field holds 31 characters and its terminator.
    if (name.size() >= sizeof(ZSubtitleRecord::key)) continue;
    // Splits at the first dash. A second dash, or an extension, falls into the end part and fails
    // there as a non-digit.
    const std::size_t dash = name.find('-');
    std::int64_t start = 0, end = 0;
    if (dash == std::string::npos || !ParseFrames(name.c_str(), dash, start) ||
        !ParseFrames(name.c_str() + dash + 1, name.size() - dash - 1, end) || end < start)
      continue;
    ZSubtitleRecord record;
    // Frames to ticks, multiplied in 64 bits before dividing, with the fraction dropped: "45-90"
    // gives 45 * 1024 / 30 = 1536 and 90 * 1024 / 30 = 3072, that is 1.5 s to 3 s.
    record.start = std::int32_t(start * 1024 / kFramesPerSecond);
    record.end = std::int32_t(end * 1024 / kFramesPerSecond);
    std::memcpy(record.key, name.c_str(), name.size() + 1);
    records.push_back(record);
  }
  return records;
}

// Resets the records and the position first, so a missing level, a null or empty name or an empty
// folder leaves no subtitles from an earlier set.
void ZBaseVideo::LoadSubtitles(const char* setName) {
  m_Subtitles.clear();
  m_iCurrentSubtitle = -1;
  m_iSubtitleCount = 0;
  ResourceCollection* resources = LevelResources();
  const int n = resources && setName && *setName ? resources->GetFolderSize(setName) : 0;
  if (n < 1) return;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    ZResourceEntry entry;
    if (resources->GetFolderEntry(setName, i, entry)) names.emplace_back(entry.GetPath());
  }
  m_Subtitles = ParseSubtitleNames(names);
  // ShowSubtitle needs the folder as well as the key to find a text.
  m_SubtitleSet = setName;
  m_iSubtitleCount = int(m_Subtitles.size());
}

// Ramps are linear over 1024 ticks: 1536 gives 512 / 1024 = 0.5 on the way up, and 6656 gives 1 -
// 512 / 1024 = 0.5 on the way down. The fall is not clamped, so it reaches 0 at 7168 and goes on
// to -1 at 8192.
float ZBaseVideo::OverlayOpacity(std::int32_t elapsed) {
  if (elapsed < 1024 || elapsed > 8192) return 0.0f;
  if (elapsed < 2048) return float(elapsed - 1024) / 1024.0f;
  if (elapsed <= 6144) return 1.0f;
  return 1.0f - float(elapsed - 6144) / 1024.0f;
}

void ZBaseVideo::ShowSubtitle(const ZSubtitleRecord* record) {
  if (!record) {
    m_ShownSubtitle.clear();
    return;
  }
  m_ShownSubtitle = record->key;
  ResourceCollection* resources = LevelResources();
  // Without a level the key itself stands in for the text; a null text is logged as empty.
  const char* text = resources ? resources->GetText(m_SubtitleSet.c_str(), record->key) : record->key;
  Log("Video: subtitle %s: %s", record->key, text ? text : "");
}

void ZBaseVideo::UpdateSubtitles(std::int32_t elapsed) {
  if (m_iSubtitleCount > 0) {
    // The index stays on the expired record, because the next one is found by adding 1 to it.
    // Clearing therefore repeats on each update until the next subtitle starts, which changes
    // nothing.
    if (m_iCurrentSubtitle >= 0 && m_Subtitles[std::size_t(m_iCurrentSubtitle)].end < elapsed) ShowSubtitle(nullptr);
    // Only the next record is examined, so subtitles appear in folder order and one update
    // advances by one at most. The comparison is strict: a start of 0 shows from tick 1.
    if (m_iCurrentSubtitle + 1 < m_iSubtitleCount && m_Subtitles[std::size_t(m_iCurrentSubtitle + 1)].start < elapsed) {
      ++m_iCurrentSubtitle;
      ShowSubtitle(&m_Subtitles[std::size_t(m_iCurrentSubtitle)]);
    }
  } else {
    ShowSubtitle(nullptr);
  }
  // The dated overlay of this video: "/FMVSubtitles/DateOnAvi/" and the file's name without
  // its folder and extension.
  std::string stem = m_Path;
  // The folder goes first, so that a dot in a folder name is not taken for the extension:
  // "clips.old/intro" keeps "intro".
  const std::size_t slash = stem.find_last_of("/\\");
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  ResourceCollection* resources = LevelResources();
  const std::string key = "/FMVSubtitles/DateOnAvi/" + stem;
  m_fOverlayOpacity = resources && resources->HasResource(key.c_str()) ? OverlayOpacity(elapsed) : -1.0f;
}

void ZBaseVideo::StartSubtitles() {
  ZRender* render = GetCurrentRender();
  ZCAMERA* camera = nullptr;
  ZGEOM* window = LevelGeom("SubtitleWindow");
  // Takes the first camera among the window's direct children; deeper levels are not searched.
  if (window && window->IsKindOf<ZGROUP>())
    for (ZBaseGeom* child = static_cast<ZGROUP*>(window)->GetFirstChild(); child && !camera;
         child = child->GetNextSibling())
      if (child->GetGeom() && child->GetGeom()->IsKindOf<ZCAMERA>()) camera = static_cast<ZCAMERA*>(child->GetGeom());
  if (!render) return;
  render->AddSubtitleCamera();
  // Set even if no camera was found, because EndSubtitles relies on it to match the
  // AddSubtitleCamera call above.
  m_bSubtitlesStarted = true;
  IDraw* draw = render->GetDraw();
  if (!camera || !draw) return;
  for (int v = 0; IView* view = render->GetView(v); ++v)
    for (int position = 0; position < view->GetCameraCount(); ++position) {
      ZCAMERA* shown = view->GetCamera(position);
      // Cameras that were already off are not recorded, so EndSubtitles will not switch them on.
      if (!shown || !shown->IsActive()) continue;
      shown->Deactivate();
      m_DeactivatedCameras.push_back(GetRefFromGeom(shown));
    }
  camera->SetRenderRoot(GetRefFromGeom(window));
  camera->GetBaseGeom()->ChangeFlags(kSubtitleCameraFlags, 0);
  // Comes after the loop over the views; had the camera been active in view 0 by then, it would
  // have been switched off and recorded with the others.
  camera->Activate();
  if (IView* view = render->GetView(0)) view->AddCamera(camera);
  m_rSubtitleCamera = GetRefFromGeom(camera);
}

void ZBaseVideo::EndSubtitles() {
  ZRender* render = GetCurrentRender();
  if (render && m_bSubtitlesStarted) render->RemoveSubtitleCamera();
  m_bSubtitlesStarted = false;
  // Cameras are held as refs, so each is looked up again and checked for null and for its kind
  // before use.
  ZGEOM* camera = GetGeomFromRef(m_rSubtitleCamera);
  if (render && camera && camera->IsKindOf<ZCAMERA>())
    if (IView* view = render->GetView(0)) view->RemoveCamera(static_cast<ZCAMERA*>(camera));
  m_rSubtitleCamera = 0;
  ShowSubtitle(nullptr);
  m_fOverlayOpacity = -1.0f;
  // Runs even without a current renderer, so the scene's cameras come back in that case too.
  // Clearing the list afterwards keeps a second call from activating them again.
  for (ZGEOMREF ref : m_DeactivatedCameras) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (geom && geom->IsKindOf<ZCAMERA>()) static_cast<ZCAMERA*>(geom)->Activate();
  }
  m_DeactivatedCameras.clear();
}

}  // namespace vq
