// vqtool anm build DESCRIPTION OUT.anm: writes an animation resource from an animation
// description (AnimationDescription.txt). The resource is loaded back through the animation
// database before it is written.
//
// vqtool anm dump FILE.anm [--frames LIST]: loads the resource as a scene load does (the chunk
// tree checked, the first tag-4 child's data handed to the animation database with the whole
// tree) and prints what the database answers and what its samplers give, as JSON. Every
// compressed stream is sampled three ways (direct, block decoder, block cache); when they
// disagree bit for bit the tool says where and exits with 1, as it does with the loader's
// message for a file that does not load. Without --frames every integer frame and every
// midpoint is sampled; a listed frame outside an animation's 0 .. F-1 is skipped for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/anim/VqAnimDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Turns text descriptions into animation resource files and prints existing ones as JSON while
// cross-checking the track samplers. AnmMain picks Build or Dump. Build goes from text to
// ZAnimResourceDesc to bytes, and touches the disk only after a ZAnimDataBase has accepted those
// bytes. Dump loads through LoadLikeAScene and calls DumpAnimation for each header, which leans on
// DumpStream and DumpRaw; all append to one string. A single Sampled travels through these calls,
// so a mismatch changes the exit code but not the JSON. Exit code 2 means a bad command line, 1 a
// failure.
int Usage() {
  std::fprintf(stderr,
               "usage: vqtool anm build DESCRIPTION OUT.anm\n"
               "       vqtool anm dump FILE.anm [--frames LIST]\n");
  return 2;
}

// ---- JSON text ----

std::string Number(double v) {
  // JSON has no spelling for NaN or infinity, so both become null and the output stays parseable.
  if (!std::isfinite(v)) return "null";
  char text[40];
  // Nine significant digits are enough to read a float back bit for bit; 0.1f prints as
  // 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// A JSON string; bytes from 0x80 up are read as Latin-1, so any name prints as valid text.
std::string Quote(const char* s) {
  std::string out = "\"";
  // The unsigned view matters: with a signed char, bytes from 0x80 up would be negative and pass
  // for control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += char(*p);
    } else if (*p < 0x20 || *p >= 0x80) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", *p);
      out += esc;
    } else {
      out += char(*p);
    }
  }
  return out + "\"";
}

std::string Floats(const float* v, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + Number(v[i]);
  return out + "]";
}

// Swaps the case of ASCII letters only, so "Walk_1" becomes "wALK_1". The dump uses it to ask each
// name look-up in a second spelling. A name without letters comes back unchanged, which is why
// callers drop duplicates.
std::string SwapCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return out;
}

// ---- build ----

int Build(const std::string& description, const std::string& out) {
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(description.c_str(), text)) {
    std::fprintf(stderr, "vqtool anm: cannot read '%s'\n", description.c_str());
    return 1;
  }
  ZAnimResourceDesc desc;
  std::string error;
  if (!ParseAnimDescription(std::string(text.begin(), text.end()), description, desc, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  if (!WriteAnimResource(desc, &bytes, &error)) {
    std::fprintf(stderr, "%s: %s\n", description.c_str(), error.c_str());
    return 1;
  }
  {
    // The trial load sits before any disk access, so a resource the loader rejects leaves neither
    // a new folder nor a changed output file.
    ZAnimDataBase check;
    if (!check.LoadResource(bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "vqtool anm: the resource does not read back: %s\n", error.c_str());
      return 1;
    }
  }
  const std::size_t slash = out.find_last_of('/');
  // A bare file name has no slash and needs no folder. A slash at position 0, as in "/a.anm",
  // would give an empty folder name, so it is left out too.
  if (slash != std::string::npos && slash > 0 && !os::CreateDirectories(out.substr(0, slash).c_str())) {
    std::fprintf(stderr, "vqtool anm: the folder of '%s' cannot be made\n", out.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(out.c_str(), bytes.data(), bytes.size())) {
    std::fprintf(stderr, "vqtool anm: cannot write '%s'\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu animations, %zu bytes\n", out.c_str(), desc.animations.size(), bytes.size());
  return 0;
}

// ---- dump ----

// Loads as the scene load does: the chunk tree checked, the first tag-4 child of the root
// handed over with the whole tree. A tree without one gives no database.
bool LoadLikeAScene(const std::vector<std::uint8_t>& anm, ZSceneAnimationDataBase& animations,
                    std::string* error) {
  // An empty file counts as a successful load without a database. It has to leave here, before the
  // chunk reads, as there is no header to look at.
  if (anm.empty()) return true;
  // Has to pass before the walk below, which takes child pointers and sizes straight from the
  // bytes.
  if (!SerializedChunkValidate(anm.data(), anm.size())) {
    *error = "the chunk tree does not fit its " + std::to_string(anm.size()) + " bytes";
    return false;
  }
  const std::uint32_t children = SerializedChunkChildCount(anm.data());
  for (std::uint32_t i = 0; i < children; ++i) {
    const std::uint8_t* chunk = SerializedChunkChild(anm.data(), i);
    if (!chunk || SerializedChunkTag(chunk) != ZAnimDataBase::kTagDataBase) continue;
    // The word at byte 4 holds the chunk size in the bits of kChunkSizeMask together with flag
    // bits, so it is masked before use as a length.
    const std::uint32_t sizeWord = LoadLE32(chunk + 4);
    const std::uint32_t size = sizeWord & kChunkSizeMask;
    // Data starts right after the tag and size words unless a flag is set; then the word at byte 8
    // gives the start. With size 100 and a start of 24, 76 bytes are handed over.
    std::uint32_t at = 8;
    if (sizeWord & (kChunkHasChildren | kChunkBlockList)) at = LoadLE32(chunk + 8);
    // Both values are unsigned, so without this test size - at would wrap to a huge length. A
    // start equal to the size passes and gives zero bytes of data.
    if (at > size) {
      *error = "the animation chunk's data lies past its end";
      return false;
    }
    return animations.LoadAnimations(anm.data(), anm.size(), chunk + at, size - at, error);
  }
  return true;
}

// Verdict shared by all streams of all animations in one dump. Once ok is false it stays false,
// and disagreement keeps the first mismatch found.
struct Sampled {
  bool ok = true;
  std::string disagreement;
};

// One compressed stream of animation `index` at every frame: its ids and per frame one record
// per sampled track. The block decoder and a block cache must give the direct sampler's bits.
std::string DumpStream(int index, const char* label, const std::uint8_t* stream, int frameCount,
                       const std::vector<float>& frames, int idLimit, Sampled& check) {
  int count = 0;
  const std::uint8_t* ids = Animation::ReadTrackIds(stream, &count);
  // The type bytes follow the id list directly, and each id takes two bytes.
  const std::uint8_t* types = ids + 2 * count;
  // Indexed by track id, with a slot for every 16-bit value; -1 marks an id without output.
  // Entries are float offsets into the output, not record numbers: the third track gets 2 *
  // kBoneRecordFloats.
  std::vector<std::int16_t> remap(65536, -1);
  int sampled = 0;
  // Stops at the first id at or above idLimit, so only the leading run of tracks gets records. The
  // "ids" list printed below still names all tracks, while "samples" covers just this run.
  for (int k = 0; k < count && Animation::TrackIdAt(ids, k) < idLimit; ++k, ++sampled)
    remap[std::size_t(Animation::TrackIdAt(ids, k))] = std::int16_t(k * Animation::kBoneRecordFloats);
  // Room for at least one record keeps the buffers non-empty when no track is sampled.
  const std::size_t floats = std::size_t(std::max(sampled, 1)) * Animation::kBoneRecordFloats;

  std::vector<float> values(std::size_t(Animation::GetTrackBlockFloats(stream)));
  // This entry borrows the memory of values, which must therefore stay alive and unresized while
  // the entry is in use.
  ZAnimBlockCacheEntry standalone;
  standalone.values = values.data();
  standalone.valueCapacity = int(values.size());
  // A block with more floats than kBlockCacheFloats is not tried in the cache; such a stream is
  // compared two ways only.
  const bool cacheable = int(values.size()) <= kBlockCacheFloats;
  // The cache belongs to this one stream, so the constant 0 passed to Find and Allocate cannot mix
  // up blocks of different streams.
  ZAnimBlockCache cache;
  cache.Create(1, 2);

  std::string out = "{\"ids\": [";
  for (int k = 0; k < count; ++k) out += (k ? ", " : "") + std::to_string(Animation::TrackIdAt(ids, k));
  out += "], \"samples\": [";
  bool firstFrame = true;
  for (float frame : frames) {
    // All three buffers start as zeros, so floats that no sampler writes compare equal and cannot
    // raise a false mismatch.
    std::vector<float> direct(floats, 0.0f), block(floats, 0.0f), cached(floats, 0.0f);
    Animation::SampleTrack(stream, frameCount, frame, remap.data(), direct.data(), idLimit);
    const int b = Animation::GetTrackBlockIndex(frameCount, frame);
    Animation::DecodeTrackBlock(stream, frameCount, b, &standalone);
    Animation::SampleTrackBlock(&standalone, frameCount, frame, remap.data(), block.data(), idLimit);
    const char* other = nullptr;
    // Compares bits, not values: 0.0 and -0.0 count as different, while identical NaN patterns
    // count as equal.
    if (std::memcmp(direct.data(), block.data(), floats * sizeof(float)) != 0) other = "block decoder";
    if (!other && cacheable) {
      // One sample per rendered frame: the frame starts with the sweep, as the renderer's does.
      cache.Sweep();
      ZAnimBlockCacheEntry* entry = cache.Find(0, b);
      // Decodes only on a miss. A later frame in the same block can thus be sampled from a kept
      // entry, whereas the standalone entry above is decoded afresh for every frame.
      if (!entry) {
        entry = cache.Allocate(0, b);
        if (entry) Animation::DecodeTrackBlock(stream, frameCount, b, entry);
      }
      if (entry) {
        Animation::SampleTrackBlock(entry, frameCount, frame, remap.data(), cached.data(), idLimit);
        if (std::memcmp(direct.data(), cached.data(), floats * sizeof(float)) != 0) other = "block cache";
      }
    }
    if (other && check.ok) {
      check.ok = false;
      check.disagreement = "animation " + std::to_string(index) + ", " + label + " stream, frame " +
                           Number(frame) + ": the direct sampler and the " + other + " disagree";
    }
    out += std::string(firstFrame ? "" : ", ") + "{\"frame\": " + Number(frame) + ", \"tracks\": [";
    firstFrame = false;
    for (int k = 0; k < sampled; ++k) {
      const float* rec = direct.data() + std::size_t(k) * Animation::kBoneRecordFloats;
      // The kind decides which parts of the record are printed: a rotation in floats 0 to 3, a
      // position in floats 9 to 11 for kinds from 4 up, a single value in float 0 for kinds below
      // 3.
      const int kind = Animation::TrackKind(types[k]);
      out += std::string(k ? ", " : "") + "{\"id\": " + std::to_string(Animation::TrackIdAt(ids, k));
      if (Animation::TrackHasRotation(kind)) out += ", \"q\": " + Floats(rec, 4);
      if (kind >= 4) out += ", \"p\": " + Floats(rec + 9, 3);
      if (kind < 3) out += ", \"v\": " + Floats(rec, 1);
      out += "}";
    }
    out += "]}";
  }
  return out + "]}";
}

// Prints the uncompressed bone keys in the same JSON shape as DumpStream. The data at m_Offset16
// begins with a 32-bit count, followed by one 32-bit bone id per entry.
std::string DumpRaw(const ZAnimDataBase& db, const Animation::Header& h, const std::vector<float>& frames) {
  const std::uint8_t* list = db.GetKeyData() + h.m_Offset16;
  const int count = std::int32_t(LoadLE32(list));
  // Maps a bone id to its record number, with 255 for no record. Numbers follow first appearance:
  // for non-root bones listed as 7, 3, 7 the map gives 7 record 0 and 3 record 1, and the second 7
  // is skipped.
  std::uint8_t boneMap[Animation::kBoneIdCount];
  std::memset(boneMap, 255, sizeof boneMap);
  std::vector<int> bones;
  for (int e = 0; e < count; ++e) {
    const int bone = std::int32_t(LoadLE32(list + 4 + 4 * e));
    // The range tests must stay ahead of the boneMap look-up, which they guard. The root bone is
    // left out here; its motion is printed under "root_motion".
    if (bone == Animation::kRootBone || bone < 0 || bone >= Animation::kBoneIdCount || boneMap[bone] != 255)
      continue;
    boneMap[bone] = std::uint8_t(bones.size());
    bones.push_back(bone);
  }
  std::string out = "{\"ids\": [";
  for (std::size_t i = 0; i < bones.size(); ++i) out += (i ? ", " : "") + std::to_string(bones[i]);
  out += "], \"samples\": [";
  for (std::size_t f = 0; f < frames.size(); ++f) {
    std::vector<float> records(std::max<std::size_t>(bones.size(), 1) * Animation::kBoneRecordFloats, 0.0f);
    h.SampleRawBoneKeys(boneMap, records.data(), frames[f], &db);
    out += std::string(f ? ", " : "") + "{\"frame\": " + Number(frames[f]) + ", \"tracks\": [";
    for (std::size_t i = 0; i < bones.size(); ++i) {
      const float* rec = records.data() + i * Animation::kBoneRecordFloats;
      out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(bones[i]) +
             ", \"q\": " + Floats(rec, 4) + ", \"p\": " + Floats(rec + 9, 3) + "}";
    }
    out += "]}";
  }
  return out + "]}";
}

std::string DumpAnimation(const ZAnimDataBase& db, int index, const std::vector<float>& listed,
                          bool everyFrame, Sampled& check) {
  const Animation::Header& h = *db.GetHeader(index);
  const int F = h.m_nFrames;
  std::vector<float> frames;
  // With F = 3 this gives 0, 0.5, 1, 1.5, 2, so 2F - 1 samples. The last frame gets no midpoint,
  // since nothing follows it to blend with.
  if (everyFrame) {
    for (int f = 0; f < F; ++f) {
      frames.push_back(float(f));
      if (f + 1 < F) frames.push_back(float(f) + 0.5f);
    }
  } else {
    for (float f : listed)
      if (f >= 0.0f && f <= float(F - 1)) frames.push_back(f);
  }
  std::string out =
      "{\"index\": " + std::to_string(index) + ", \"id\": " + std::to_string(db.GetHeaderId(&h)) +
      ", \"name\": " + Quote(db.GetHeaderName(&h)) + ", \"frames\": " + std::to_string(F) +
      ", \"source_rate\": " + std::to_string(h.m_nSourceRate) + ", \"flags\": " + std::to_string(h.m_Flags) +
      ", \"flags2\": " + std::to_string(h.m_Flags2) + ", \"blend_in\": " + Number(h.m_fBlendIn) +
      ", \"root_displacement\": " + Floats(h.m_vRootDisplacement, 3);

  // Events, the iterator walk of every key and the named look-ups.
  const int eventCount = db.GetEventCount(h.m_EventOffset);
  const Animation::Event* events = db.GetEvents(h.m_EventOffset);
  // Distinct keys and names in order of first appearance. They become JSON object keys below,
  // where a repeat would give the same member twice.
  std::vector<int> keys;
  std::vector<std::string> names;
  out += ", \"events\": [";
  for (int e = 0; e < eventCount; ++e) {
    const char* name = db.GetEventName(&events[e]);
    out += std::string(e ? ", " : "") + "{\"frame\": " + std::to_string(events[e].m_nFrame) +
           ", \"key\": " + std::to_string(events[e].m_nKey) +
           ", \"value\": " + std::to_string(events[e].m_nValue) +
           ", \"name\": " + (name ? Quote(name) : "null") + "}";
    if (std::find(keys.begin(), keys.end(), events[e].m_nKey) == keys.end()) keys.push_back(events[e].m_nKey);
    if (name) {
      for (const std::string& n : {std::string(name), SwapCase(name)})
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
  }
  out += "], \"find_event\": {";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    out += std::string(k ? ", " : "") + "\"" + std::to_string(keys[k]) + "\": [";
    // FindEvent moves the iterator on, so it is reset for each key but kept between calls for the
    // same key. The closing -1 is printed as well: events at frames 3 and 9 give [3, 9, -1].
    int iterator = 0;
    for (bool first = true;; first = false) {
      const int frame = db.FindEvent(h.m_EventOffset, keys[k], &iterator);
      out += (first ? "" : ", ") + std::to_string(frame);
      if (frame == -1) break;
    }
    out += "]";
  }
  out += "}, \"find_named_event\": {";
  for (std::size_t n = 0; n < names.size(); ++n)
    out += std::string(n ? ", " : "") + Quote(names[n].c_str()) + ": " +
           std::to_string(db.FindNamedEvent(h.m_EventOffset, names[n].c_str()));
  out += "}, \"has_bone_track\": {";
  for (int bone = 0; bone <= 60; ++bone)
    out += std::string(bone ? ", " : "") + "\"" + std::to_string(bone) +
           "\": " + (h.HasBoneTrack(&db, bone) ? "true" : "false");
  out += "}, \"streams\": {";
  // Collected first and joined afterwards, so the commas come out right whichever streams exist.
  std::vector<std::string> streams;
  if ((h.m_Flags & Animation::kFlagBoneTracks) && h.m_Offset20 != -1)
    streams.push_back("\"bones\": " + DumpStream(index, "bones", db.GetKeyData() + h.m_Offset20, F, frames,
                                                 Animation::kNoIdLimit, check));
  // m_Offset16 is read as a compressed stream under this flag, but as a bone list in DumpRaw under
  // kFlagRawKeys.
  if (h.m_Flags & Animation::kFlagChannelTrack)
    streams.push_back("\"channel\": " + DumpStream(index, "channel", db.GetKeyData() + h.m_Offset16, F,
                                                   frames, Animation::kChannelIdLimitAll, check));
  if ((h.m_Flags & Animation::kFlagFacialTrack) && h.m_FacialTrackOffset != -1)
    streams.push_back("\"facial\": " + DumpStream(index, "facial", db.GetKeyData() + h.m_FacialTrackOffset, F,
                                                  frames, Animation::kNoIdLimit, check));
  if (h.m_Flags & Animation::kFlagRawKeys) streams.push_back("\"raw\": " + DumpRaw(db, h, frames));
  for (std::size_t s = 0; s < streams.size(); ++s) out += (s ? ", " : "") + streams[s];
  out += "}, \"root_motion\": [";
  // Called for its effect on check alone; the returned text is dropped. Raw-key animations skip
  // this comparison, though the loop below samples their root track too.
  if (!(h.m_Flags & Animation::kFlagRawKeys) && h.m_RootTrackOffset != -1) {
    // The root stream is checked three ways like the others; its samples print below.
    DumpStream(index, "root", db.GetKeyData() + h.m_RootTrackOffset, F, frames, Animation::kNoIdLimit, check);
  }
  for (std::size_t f = 0; f < frames.size(); ++f) {
    ZQuat q, qm;
    ZVec3 p, pm;
    h.SampleRootTrack(&db, frames[f], &q, &p, false);
    h.SampleRootTrack(&db, frames[f], &qm, &pm, true);
    const float qv[4] = {q.x, q.y, q.z, q.w}, qmv[4] = {qm.x, qm.y, qm.z, qm.w};
    const float pv[3] = {p.x, p.y, p.z}, pmv[3] = {pm.x, pm.y, pm.z};
    out += std::string(f ? ", " : "") + "{\"frame\": " + Number(frames[f]) + ", \"q\": " + Floats(qv, 4) +
           ", \"p\": " + Floats(pv, 3) + ", \"q_mirrored\": " + Floats(qmv, 4) +
           ", \"p_mirrored\": " + Floats(pmv, 3) + "}";
  }
  return out + "]}";
}

// Parses a list such as "0,2.5,7". Negative or too large frames are accepted here, because the
// valid range differs per animation and DumpAnimation filters them.
bool ParseFrames(const std::string& text, std::vector<float>& frames) {
  std::size_t at = 0;
  // The <= gives a trailing comma one more pass, which sees an empty part and fails. "1,", "1,,2"
  // and an empty text are thus all rejected.
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(at, comma - at);
    char* end = nullptr;
    const float f = std::strtof(part.c_str(), &end);
    // A non-zero *end means characters were left over, as in "3x"; the finite test turns away
    // "inf" and "nan", which strtof accepts.
    if (part.empty() || !end || *end || !std::isfinite(f)) return false;
    frames.push_back(f);
    at = comma + 1;
  }
  return !frames.empty();
}

int Dump(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string file = argv[0];
  std::vector<float> listed;
  bool everyFrame = true;
  for (int i = 1; i < argc; ++i) {
    // A repeated --frames adds to the same list. As the last argument, without a value, it falls
    // through to the usage message.
    if (std::string(argv[i]) == "--frames" && i + 1 < argc) {
      if (!ParseFrames(argv[++i], listed)) {
        std::fprintf(stderr, "vqtool anm dump: --frames takes a comma list of frames\n");
        return 2;
      }
      everyFrame = false;
    } else {
      return Usage();
    }
  }
  std::vector<std::uint8_t> anm;
  if (!os::ReadWholeFile(file.c_str(), anm)) {
    std::fprintf(stderr, "vqtool anm: cannot read '%s'\n", file.c_str());
    return 1;
  }
  ZSceneAnimationDataBase animations;
  std::string error;
  if (!LoadLikeAScene(anm, animations, &error)) {
    std::fprintf(stderr, "vqtool anm: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  // Owned by animations, so it is usable only while that object lives. It may be null, hence the
  // tests below, which still leave complete JSON with empty lists.
  const ZAnimDataBase* db = animations.GetDataBase();

  std::string out = "{\"names\": {";
  ZAnimNameTable table;
  if (db && table.Locate()) {
    std::vector<std::string> names;
    for (int i = 0; i < table.GetCount(); ++i)
      for (const std::string& n : {std::string(table.GetName(i)), SwapCase(table.GetName(i))})
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    for (std::size_t i = 0; i < names.size(); ++i) {
      short id = 0;
      out += std::string(i ? ", " : "") + Quote(names[i].c_str()) + ": " +
             (table.Find(&id, names[i].c_str()) ? std::to_string(id) : "null");
    }
  }
  out += "}, \"facial_names\": [";
  if (db) {
    for (int i = 0; i < db->GetFacialNames().GetCount(); ++i)
      out += (i ? ", " : "") + Quote(db->GetFacialNames().GetName(i));
  }
  out += "], \"animations\": [";
  Sampled check;
  if (db) {
    for (int i = 0; i < db->GetHeaderCount(); ++i)
      out += (i ? ",\n  " : "\n  ") + DumpAnimation(*db, i, listed, everyFrame, check);
  }
  out += "]}\n";
  // The JSON goes out before the verdict, so the differing data can be inspected. The message goes
  // to stderr and keeps stdout parseable.
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!check.ok) {
    std::fprintf(stderr, "vqtool anm: %s: %s\n", file.c_str(), check.disagreement.c_str());
    return 1;
  }
  return 0;
}

// argv starts at the verb, so Dump receives the file name as its argv[0]. "build" needs exactly
// two operands, while Dump checks its own.
int AnmMain(int argc, char** argv) {
  if (argc >= 1 && std::string(argv[0]) == "dump") return Dump(argc - 1, argv + 1);
  if (argc == 3 && std::string(argv[0]) == "build") return Build(argv[1], argv[2]);
  return Usage();
}

// The only reference to AnmMain; without this object the handler would be unreachable.
Command s_anm("anm", "build DESCRIPTION OUT.anm | dump FILE.anm [--frames LIST]", &AnmMain);

}  // namespace
}  // namespace vq::tool
