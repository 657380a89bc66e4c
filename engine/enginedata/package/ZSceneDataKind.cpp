/*
 * Holds the fixed table of scene-data kinds with their extensions and mandatory flags, and the
 * lookups built on it. The table is indexed by a kind's numeric value in one direction and scanned
 * by extension in the other. The path builder uses the same table to swap the ending of a scene
 * path for that of the wanted kind.
 */
#include "engine/enginedata/package/ZSceneDataKind.h"

#include "common/basic/ZAssert.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Rows stand in enum order, because GetSceneDataKindInfo uses the kind's value as the row index; a
// new kind needs its row at the same position. The static_assert below compares the number of
// rows, not their order.
static const ZSceneDataKindInfo s_kinds[] = {
    {ZSceneDataKind::kZip, "zip", true},  {ZSceneDataKind::kSup, "sup", true},
    {ZSceneDataKind::kTex, "tex", true},  {ZSceneDataKind::kMat, "mat", false},
    {ZSceneDataKind::kBuf, "buf", true},  {ZSceneDataKind::kPrm, "prm", true},
    {ZSceneDataKind::kLoc, "loc", false}, {ZSceneDataKind::kSnd, "snd", false},
    {ZSceneDataKind::kAnm, "anm", false}, {ZSceneDataKind::kRmc, "rmc", false},
    {ZSceneDataKind::kRmi, "rmi", false}, {ZSceneDataKind::kOct, "oct", false},
    {ZSceneDataKind::kSgp, "sgp", false}, {ZSceneDataKind::kSgd, "sgd", false},
    {ZSceneDataKind::kGms, "gms", true},  {ZSceneDataKind::kZgf, "zgf", false},
    {ZSceneDataKind::kWhd, "whd", false}, {ZSceneDataKind::kWav, "wav", false},
    {ZSceneDataKind::kPrp, "prp", true},  {ZSceneDataKind::kCol, "col", false},
    {ZSceneDataKind::kGst, "gst", false},
};
static_assert(sizeof s_kinds / sizeof s_kinds[0] == static_cast<std::size_t>(ZSceneDataKind::kCount));

const ZSceneDataKindInfo& GetSceneDataKindInfo(ZSceneDataKind kind) {
  const int i = static_cast<int>(kind);
  VQ_ASSERT_MSG(i >= 0 && i < static_cast<int>(ZSceneDataKind::kCount), "not a scene-data kind");
  return s_kinds[i];
}

// `kind` is written on a match and otherwise keeps the caller's value.
bool FindSceneDataKind(const char* extension, ZSceneDataKind& kind) {
  if (!extension) return false;
  for (const ZSceneDataKindInfo& k : s_kinds) {
    if (CompareNoCase(k.extension, extension) == 0) {
      kind = k.kind;
      return true;
    }
  }
  return false;
}

static bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::size_t n = std::char_traits<char>::length(tail);
  return text.size() >= n && CompareNoCase(text.c_str() + text.size() - n, tail) == 0;
}

std::string MakeSceneDataPath(const std::string& scenePath, ZSceneDataKind kind) {
  std::string path = scenePath;
  // The search for a dot starts behind the last separator, so a dot in a folder name does not
  // count: "levels.v2\m01" first becomes "levels.v2\m01.gms" and then, for kBuf,
  // "levels.v2\m01.buf".
  const std::size_t fileStart = path.find_last_of("\\/:");
  const std::size_t dot = path.find('.', fileStart == std::string::npos ? 0 : fileStart + 1);
  if (dot == std::string::npos) path += ".gms";
  if (!EndsWithNoCase(path, ".gms") && !EndsWithNoCase(path, ".zip")) return {};
  // Both endings are four characters: the extension is the last three.
  path.replace(path.size() - 3, 3, GetSceneDataKindInfo(kind).extension);
  return path;
}

}  // namespace vq
