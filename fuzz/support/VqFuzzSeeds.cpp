// vq_fuzz_seeds OUTDIR [SOURCEDIR]: writes a seed corpus for every fuzz target into
// OUTDIR/<target>/, each seed made by the project's own writers (archives by the zip writer,
// packed streams by the packed writer, scene packages from the demo description, ...), so
// that no binary seed is kept in the tree. SOURCEDIR (default: the current folder) is the
// source tree, for the demo scene description.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/material/ZMaterialDataWriter.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/keyanim/ZAnimExtraInitData.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZActionChamberItem.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/frame/ZValueRecorder.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "engine/zstdlib/streams/ZDictionary.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/text/ZStringTable.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzCrowd.h"
#include "velmor3/background/crowds/animation/ZHFlowClipWriter.h"
#include "fuzz/support/VqFuzzPacked.h"
#include "tests/engine/eventsbase/postfilter/PostFilterTestSupport.h"
#include "fuzz/support/VqFuzzPrims.h"
#include "fuzz/support/VqFuzzScene.h"
#include "fuzz/support/VqFuzzState.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "fuzz/support/VqFuzzValuePlay.h"
#include "fuzz/support/VqFuzzZip.h"
#include "platform/d3dx9/EffectCompiler.h"
#include "platform/video/VideoFile.h"
#include "engine/zstdlib/images/ZImageWriters.h"
#include "tools/vqtool/anim/VqAnimDescription.h"
#include "tools/vqtool/render/VqMatDescription.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "tools/vqtool/sound/VqSoundGraphDescription.h"
#include "tools/vqtool/render/VqTexDescription.h"
#include "tools/vqtool/font/VqFontBuild.h"
#include "engine/zwindows/font/ZFontDataWriter.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"
#include "engine/zstdlib/zscriptc/ZScriptState.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"
#include "tests/engine/serializerlib/SerializerTestFixtures.h"
#include "tests/support/VqNavMeshes.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "fuzz/support/VqFuzzNavRoute.h"
#include "tools/vqtool/render/VqLoaderSequenceWriter.h"
#include "tools/vqtool/world/VqNavDescription.h"
#include "tools/vqtool/sound/VqSoundBank.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tests/support/VqSoundDefinitionSample.h"
#include "fuzz/support/VqFuzzSoundSave.h"
#include "common/basic/ZAllocationLock.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/varev/cloth/ZClothDataWriter.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "tests/engine/varev/VqDynamicsEntries.h"

namespace {

using namespace vq;
using Bytes = std::vector<std::uint8_t>;

std::string g_out;
int g_count = 0;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = std::filesystem::path(g_out) / target;
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ++g_count;
}
void Seed(const std::string& target, const std::string& name, const std::string& text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}
// A seed the target's reader takes whole: named in <target>.load beside the target's folder,
// and the replay fails when it does not load (fuzz::NoteLoaded) through the target.
template <typename Data>
void LoadingSeed(const std::string& target, const std::string& name, const Data& data) {
  Seed(target, name, data);
  std::ofstream list(std::filesystem::path(g_out) / (target + ".load"), std::ios::app);
  list << name << '\n';
}
Bytes Prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes b{first};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadFileAsText(const std::string& path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

using Sink = fuzz::BytesSink;

// Sound banks made by the bank tool's builder: the bank target takes the three files whole;
// the decoder target each sound's header with its data (in memory, a stream with its meta
// pages, a group's interleaved frames, a stereo stream for the low-pass); the stream target
// two streams of one stream file at a time.
tool::SoundBankFiles SoundBank(const std::string& description) {
  tool::SoundBankFiles files;
  std::string error;
  if (!tool::BuildSoundBanks(description, "seed", "", files, error)) {
    std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
    std::exit(1);
  }
  return files;
}

ZSoundHeader SoundHeaderAt(const tool::SoundBankFiles& files, std::uint32_t offset) {
  ZSoundHeader h;
  ReadSoundHeader(files.headers.data(), std::uint32_t(files.headers.size()), offset, h);
  return h;
}

void AppendLe32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// Sound-definition blocks made by the definition builder: the sample level, the same padded
// past the size below which a save holds the block whole, and a block of groups only.
void SoundDefinitionSeeds() {
  const struct {
    const char* name;
    std::string description;
    std::size_t padTo;
  } blocks[] = {
      {"sample", test::SoundDefinitionSample(), 0},
      {"sample_chunked", test::SoundDefinitionSample(), 2600},
      {"groups", "group A\ngroup B parent A user\ngroup C parent B limit max 1\ndefault-group C\n", 0},
  };
  for (const auto& b : blocks) {
    tool::SoundDefinitionBlock block;
    std::string error;
    if (!tool::BuildSoundDefinitions(b.description, "seed", block, error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
      std::exit(1);
    }
    if (block.bytes.size() < b.padTo) block.bytes.resize(b.padTo, 0);
    LoadingSeed("snddef", b.name, block.bytes);
  }
}

// Saved "Sound" entries: the sample level's engine with a few sounds playing (a sound, a list
// variation, a looping sound with a stop notification, one paused), and with none.
void SoundSaveSeeds() {
  // The scene seeds above leave the allocation lock set as a loaded scene's frame does; sounds
  // start during the world tick, where it is clear.
  UnlockAllocations();
  fuzz::SoundSaveRig rig;
  auto save = [&] {
    struct SeedSink final : IOutputStream {
      void Write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
      }
      Bytes bytes;
    } sink;
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
    rig.engine.Save(&out);
    if (!out.Finish()) std::abort();
    return sink.bytes;
  };
  LoadingSeed("soundsave", "no_sounds", save());
  const std::uint32_t tick = rig.engine.Create2DInstance(rig.block.ids.at("Tick"));
  rig.engine.Create2DInstance(rig.block.ids.at("Shuffle"));
  const std::uint32_t amb = rig.engine.Create2DInstance(rig.block.ids.at("Amb"));
  if (!tick || !amb) std::abort();
  rig.engine.GetInstance(tick)->m_uFlags |= ZSoundInstance::kPaused;
  rig.engine.Update();
  LoadingSeed("soundsave", "three_sounds", save());
}

// Sound graph files written from descriptions, as `vqtool snd build` writes them.
void SoundGraphSeeds() {
  const struct {
    const char* name;
    const char* description;
  } graphs[] = {
      {"three_rooms",
       "room RoomA reverb decaytime 1.5\nroom RoomB reverb room -800 roomhf -1200\nroom RoomC\n"
       "portal door RoomA RoomB 1000,0,400 1000,200,400 1000,200,600 1000,0,600 open 0\n"
       "portal arch RoomB RoomC 2000,0,400 2000,200,400 2000,200,600 2000,0,600\n"
       "portal window RoomA RoomB 1000,0,-600 1000,200,-600 1000,200,-400 1000,0,-400 open 0.5\n"
       "link door arch value 7\n"},
      {"via",
       "room A\nroom B\nroom C\nroom D reverb\n"
       "portal ab A B 0,0,0 0,1,0 0,1,1 0,0,1 words 3 4\n"
       "portal bd B D 5,0,0 5,1,0 5,1,1 5,0,1 open 0\n"
       "portal bc B C 9,0,0 9,1,0 9,1,1 9,0,1\nvia A D B\nvia A C B\n"},
      {"one_room", "room Hall reverb environment 5\n"},
  };
  for (const auto& g : graphs) {
    tool::VqSoundGraphDescription description;
    int line = 0;
    std::string what;
    const bool read = tool::ForEachDescriptionLine(g.description, line, what, [&](const auto& tokens) {
      return description.Statement(tokens, what) == tool::VqSoundGraphDescription::EResult::kRead;
    });
    Bytes bytes;
    if (!read || !tool::WriteSoundGraph(description.Contents(), bytes, what)) {
      std::fprintf(stderr, "vq_fuzz_seeds: sound graph %s:%d: %s\n", g.name, line, what.c_str());
      std::exit(1);
    }
    LoadingSeed("soundgraph", g.name, bytes);
  }
}

void SoundSeeds() {
  const struct {
    const char* name;
    const char* description;
  } banks[] = {
      {"memory", "sound beep sine 440 length 0.2\nsound click sine 1000 length 0.1 adpcm block 64\n"},
      {"streamed",
       "sound talk sine 300 length 1.5 rate 16000 adpcm block 256 streamed meta 1 interval 16\n"
       "sound hiss noise length 0.3 channels 2 streamed meta 2 contents byte 7\n"
       "sound music chirp 200 2000 length 0.5 channels 2 vorbis streamed\n"},
      {"group",
       "group engine length 0.5 meta 1 interval 16 contents text \"rpm\" {\n"
       "  track sine 110 rate 11025\n  track sine 220 rate 22050 channels 2\n  track noise rate 11025\n}\n"},
  };
  for (const auto& bank : banks) {
    const tool::SoundBankFiles files = SoundBank(bank.description);
    Bytes input;
    AppendLe32(input, std::uint32_t(files.headers.size()));
    AppendLe32(input, std::uint32_t(files.samples.size()));
    input.insert(input.end(), files.headers.begin(), files.headers.end());
    input.insert(input.end(), files.samples.begin(), files.samples.end());
    input.insert(input.end(), files.stream.begin(), files.stream.end());
    LoadingSeed("soundbank", bank.name, input);

    for (std::uint32_t offset = ZSoundHeader::kSize; offset < files.headers.size(); offset += ZSoundHeader::kSize) {
      ZSoundHeader h = SoundHeaderAt(files, offset);
      if (h.InGroup() && !h.IsGroupFirst()) continue;
      std::uint8_t mode = 0;
      if (h.InGroup()) {
        mode = 3;
        // The other tracks' rates (a multiple of the first's) and channels ride in the
        // unread bytes, where the decoder target looks for them.
        for (int t = 1; t < h.TrackCount(); ++t) {
          const ZSoundHeader track = SoundHeaderAt(files, offset + std::uint32_t(t) * ZSoundHeader::kSize);
          h.unread[2 * t] = std::uint8_t(track.sampleRate / h.sampleRate);
          h.unread[2 * t + 1] = std::uint8_t(track.channels);
        }
      } else if (h.formatTag == ZSoundHeader::kFormatVorbis) {
        mode = 2;
      } else if (h.formatTag == ZSoundHeader::kFormatImaAdpcm) {
        mode = h.IsStreamed() ? 1 : 0;
        // Pieces of 1 to 4,096 samples.
        for (int k = 0; k < 8; ++k) h.unread[k] = std::uint8_t(13 + 29 * k);
      } else if (h.channels == 2) {
        mode = 4;
      } else {
        continue;
      }
      const Bytes& source = h.IsStreamed() ? files.stream : files.samples;
      std::uint64_t length = h.IsStreamed() ? h.StreamTotal() : std::uint64_t(h.encodedSize);
      if (h.InGroup()) {
        length = source.size() - std::uint64_t(h.dataOffset);
        h.metaPageSize = 0;  // the group's frames without the pages between them
      }
      Bytes record(ZSoundHeader::kSize);
      WriteSoundHeader(h, record.data());
      Bytes input{mode, 0};
      input.insert(input.end(), record.begin(), record.end());
      input.insert(input.end(), source.begin() + h.dataOffset, source.begin() + long(h.dataOffset + length));
      LoadingSeed("sounddecode", std::string(bank.name) + "_" + std::to_string(offset), input);
    }
  }

  // Two streams a time: per slot format, loop, words per block, meta page KB, meta interval
  // KB, low-pass mix, 16-bit data offset and 32-bit start offset; then the stream file.
  const tool::SoundBankFiles files = SoundBank(
      "sound talk sine 300 length 1 rate 16000 adpcm block 256 streamed\n"
      "sound music sine 440 length 0.5 channels 2 vorbis streamed\n"
      "sound hiss sine 300 length 1 channels 2 streamed meta 1 interval 16\n");
  const ZSoundHeader talk = SoundHeaderAt(files, 52), music = SoundHeaderAt(files, 104), hiss = SoundHeaderAt(files, 156);
  auto slot = [](Bytes& b, std::uint8_t format, std::uint8_t loop, std::uint8_t words, std::uint8_t pageKb,
                 std::uint8_t intervalKb, std::uint8_t mix, std::uint32_t offset, std::uint32_t start) {
    b.insert(b.end(), {format, loop, words, pageKb, intervalKb, mix, std::uint8_t(offset), std::uint8_t(offset >> 8)});
    AppendLe32(b, start);
  };
  const struct {
    const char* name;
    int first, second;  // 0 talk, 1 music, 2 hiss
    std::uint8_t loop;
    std::uint32_t start;
  } pairs[] = {{"adpcm_and_meta", 0, 2, 0, 0}, {"vorbis_and_meta_seek", 1, 2, 0, 20000}, {"loops", 0, 1, 1, 0}};
  for (const auto& p : pairs) {
    Bytes input;
    for (const int which : {p.first, p.second}) {
      const ZSoundHeader& h = which == 0 ? talk : which == 1 ? music : hiss;
      slot(input, std::uint8_t(which == 0 ? 0 : which == 1 ? 2 : 1), p.loop, 63, std::uint8_t(h.metaPageSize),
           std::uint8_t(h.metaInterval), 100, std::uint32_t(h.dataOffset), which == 2 ? p.start : 0);
    }
    input.insert(input.end(), files.stream.begin(), files.stream.end());
    LoadingSeed("soundstream", p.name, input);
  }
}

void ZipSeeds() {
  const std::string path = fuzz::ScratchDir() + "/seed.zip";
  for (int variant = 0; variant < 3; ++variant) {
    FsZip_t zip;
    if (!zip.Open(path.c_str(), 1)) continue;
    const std::string text(3000, 'a');
    // A fixed time: the same seeds every run.
    const ZFileTime when = FileTimeFromUnix(946684800);
    zip.AddFile("readme.txt", &when, "hello, archive", 14);
    zip.AddFile("dir\\long.txt", &when, text.data(), std::uint32_t(text.size()));
    zip.AddFile("empty", &when, "", 0);
    if (variant >= 1) {
      zip.AddToExtraDirectory();
      zip.AddFile("extra/one.bin", &when, "\x01\x02\x03\x04", 4);
      zip.AddToMainDirectory();
    }
    if (variant == 2) zip.DeleteFile("empty");
    zip.Close();
    Bytes bytes = ReadFile(path);
    for (int mode = 0; mode < 8; ++mode) {
      Bytes b = bytes;
      b.push_back(std::uint8_t(mode));  // the last byte picks the open mode and the merge
      LoadingSeed("zip", "archive" + std::to_string(variant) + "_mode" + std::to_string(mode), b);
    }
  }
}

Bytes WriteChunk(CHUNK& root) {
  const std::uint32_t size = root.ComputeSize(false);
  Bytes out(size);
  std::uint8_t* cursor = out.data();
  root.Write(cursor);
  return out;
}

Bytes EveryPrimType();

// The standard skeleton alone, in prim data with a second, smaller one, and with its optional
// sections dropped; prim data with a resource directory; with splines (one whose count claims
// more knots than it holds); and one prim of every type, stored out of handle order.
void SkeletonSeeds() {
  ZSkeletonPrim standard = MakeStandardSkeleton();
  const Bytes block = WriteSkeletonBlock(standard);
  LoadingSeed("skeleton", "standard_block", Prefixed(0, block));
  ZSkeletonPrim bare = standard;
  bare.constraints.clear();
  bare.hasFacialSet = false;
  bare.facial = ZFacialSet();
  bare.boneRemap.clear();
  LoadingSeed("skeleton", "bare_block", Prefixed(0, WriteSkeletonBlock(bare)));
  auto skinned = [](ZPrimDataWriter& w, const ZSkeletonPrim& s) {
    ZPrimDataWriter::ModelDesc m;
    m.boneRecord = w.AddBoneRecord(BoneRecordOfSkeleton(s));
    return w.AddModel(m);
  };
  {
    ZPrimDataWriter w;
    skinned(w, standard);
    skinned(w, bare);
    LoadingSeed("skeleton", "prm_two", Prefixed(1, w.Write()));
    w.AddResource(3, {1, 2, 3});
    w.AddResource(4, {});
    LoadingSeed("skeleton", "prm_resources", Prefixed(1, w.Write()));
  }
  {
    ZPrimDataWriter w;
    const std::vector<float> ladder = {60, 105, 0, 90, 105, 0, 100, 125, 0, 100, 165, 0, 100, 245, 0,
                                       100, 325, 0, 100, 405, 0, 0, 0, 0, 0, 0, 0};
    w.AddSpline(ladder);
    skinned(w, bare);
    const PrimRef cut = w.AddSpline(ladder);
    ZPrimRecord r;
    r.bytes = w.Block(cut);
    w.Set(cut, r.U32(primdata::spline::kKnotCount, 4));
    LoadingSeed("skeleton", "prm_splines", Prefixed(1, w.Write()));
  }
  LoadingSeed("skeleton", "prm_every_type", Prefixed(1, EveryPrimType()));
}

// Prim data with one prim of every type, stored in shuffled order.
Bytes EveryPrimType() {
  ZPrimDataWriter w;
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  ZPrimDataWriter::LegacyMeshDesc legacy;
  legacy.vertexCount = 4;
  for (int i = 0; i < 4; ++i) {
    const float p[3] = {float(i & 1), float(i >> 1), 0}, n[3] = {0, 0, 1};
    const Bytes v = ZPrimDataWriter::LegacyVertex(p, n, 0xFF808080u, p[0], p[1]);
    legacy.vertices.insert(legacy.vertices.end(), v.begin(), v.end());
  }
  legacy.strips = {{0, 1, 2, 3}};
  std::copy(lo, lo + 3, legacy.min);
  std::copy(hi, hi + 3, legacy.max);
  w.AddLegacyMesh(legacy);
  legacy.type = primdata::kTypeLegacyMeshExtra;
  legacy.extra[0] = w.Add(Bytes(8, 1));
  w.AddLegacyMesh(legacy);
  ZPrimDataWriter::LegacyMeshDesc skinnedLegacy;
  skinnedLegacy.type = primdata::kTypeLegacySkinned;
  skinnedLegacy.vertexCount = 3;
  skinnedLegacy.vertices.assign(3 * 52, 0);
  skinnedLegacy.boneCount = 1;
  skinnedLegacy.boneArrays[4] = w.Add(Bytes(64, 0));
  w.AddLegacyMesh(skinnedLegacy);
  w.AddPlaneVolume(lo, hi, {1, 0, 0, -1, -1, 0, 0, -1});
  ZPrimDataWriter::MeshDesc mesh;
  mesh.vertexCount = 3;
  mesh.vertices.assign(3 * 40, 0);
  mesh.indices = {0, 1, 2};
  ZPrimDataWriter::ModelDesc model;
  model.subPrims = {w.AddMesh(mesh)};
  mesh.recordSize = primdata::mesh::kWeightedRecordSize;
  mesh.vertexStride = primdata::mesh::kVertexWeighted;
  mesh.vertices.assign(3 * 52, 0);
  model.subPrims.push_back(w.AddMesh(mesh));
  model.boneRecord = w.AddBoneRecord(BoneRecordOfSkeleton(MakeStandardSkeleton()));
  model.reflector = w.Add(Bytes(primdata::model::kReflectorSize, 0));
  model.cullingPlanes = true;
  std::copy(hi, hi + 3, model.max);
  w.AddModel(model);
  const float centre[3] = {0, 0, 0};
  w.AddBox(centre, hi, {1, 2, 3, 4});
  w.AddFlatArea(-1, -1, 1, 1);
  for (std::uint8_t kind = 0; kind <= 4; ++kind) {
    ZPrimDataWriter::LightDesc light;
    light.kind = kind;
    light.range = kind == primdata::light::kKindUnbounded ? 0.0f : 10.0f;
    w.AddLight(light);
  }
  w.AddSprite(1, 6, 0);
  w.SetOrder(ZPrimDataWriter::Order::kShuffled, 3);
  return w.Write();
}

// Run-time prim states of the primsave target's scene: empty, a light and a sprite at the bottom
// end, and one whose offset lies in the static data.
void PrimSaveSeeds() {
  auto fields = [](const ZPrimRunTimeState& state) {
    Bytes b;
    auto put = [&b](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(std::uint32_t(state.bytes.size()));
    b.insert(b.end(), state.bytes.begin(), state.bytes.end());
    put(state.firstHandle);
    put(std::uint32_t(state.offsets.size()));
    for (std::uint32_t o : state.offsets) put(o);
    return b;
  };
  const Bytes scene = fuzz::PrimSaveScene();
  ZPrimControlWintel prims;
  prims.InstallPrimData(scene, scene.size() + fuzz::kPrimSaveSpace);
  LoadingSeed("primsave", "empty", fields(prims.Data().SaveRunTimeState()));
  prims.CreateLight(primdata::light::kKindCone);
  prims.CreateSpritePrim(2, 0, 1, true);
  ZPrimRunTimeState state = prims.Data().SaveRunTimeState();
  LoadingSeed("primsave", "light_and_sprite", fields(state));
  state.offsets[0] = 4;
  Seed("primsave", "offset_in_static_data", fields(state));
}

// Scene packages (record form) whose prm entry holds skeleton models and a spline.
void PrimPackageSeeds() {
  ZSceneDesc scene;
  std::string error;
  if (!tool::ParseSceneDescription("skeleton Hero standard\nspline Rail knot 0,0,0 knot 30,0,-60\n"
                                   "object Walker skeleton=Hero\ngeom ZSHAPE Track spline=Rail\n",
                                   "prim.scene", scene, error)) {
    std::fprintf(stderr, "prim seed: %s\n", error.c_str());
    return;
  }
  ZScenePackageFiles files;
  if (!WriteScenePackageFiles("fuzz", scene, files, error)) {
    std::fprintf(stderr, "prim seed: %s\n", error.c_str());
    return;
  }
  const Bytes records = fuzz::WriteSceneRecords(files);
  LoadingSeed("prim", "skeleton_and_spline", records);
}

// Scene packages (record form) whose mat entry is built from the material description of the
// fuzz scenes, alone and with each material left out in turn.
void MatPackageSeeds(const std::string& source) {
  const std::string path = source + "/fuzz/scenes/materials.matdesc";
  ZMaterialDataWriter full;
  std::string error;
  if (!tool::ParseMatDescription(ReadFileAsText(path), path, full, error)) {
    std::fprintf(stderr, "mat seed: %s\n", error.c_str());
    return;
  }
  ZSceneDesc scene;
  if (!tool::ParseSceneDescription("object Crate\n", "mat.scene", scene, error)) {
    std::fprintf(stderr, "mat seed: %s\n", error.c_str());
    return;
  }
  ZScenePackageFiles files;
  if (!WriteScenePackageFiles("fuzz", scene, files, error)) {
    std::fprintf(stderr, "mat seed: %s\n", error.c_str());
    return;
  }
  files.Set(ZSceneDataKind::kMat, full.Write());
  LoadingSeed("mat", "every_binder", fuzz::WriteSceneRecords(files));
  ZMaterialDataWriter empty;
  files.Set(ZSceneDataKind::kMat, empty.Write());
  LoadingSeed("mat", "empty", fuzz::WriteSceneRecords(files));
}

void ChunkSeeds() {
  CHUNK tree(ChunkTag("ROOT"));
  CHUNK* a = tree.AddChild(ChunkTag("AAAA"));
  a->AddText("first");
  a->AddBlock("\x01\x02\x03", 3);
  CHUNK* b = tree.AddChild(ChunkTag("BBBB"));
  b->AddChild(ChunkTag("CCCC"))->AddText("deep");
  tree.AddText("root data");
  LoadingSeed("chunk", "tree", WriteChunk(tree));
  // A big file: per file a tag-1 chunk with the name and a content chunk.
  CHUNK big(ChunkTag("BIGF"));
  const char* names[] = {"data\\one.txt", "two.bin"};
  const char* contents[] = {"content of one", "\x00\x01\x02\x03\x04"};
  for (int i = 0; i < 2; ++i) {
    CHUNK* file = big.AddChild(1);
    file->AddText(names[i]);
    const std::uint32_t n = i == 0 ? 14 : 5;
    file->AddChild(n)->AddBlock(contents[i], n);
  }
  LoadingSeed("chunk", "bigfile", WriteChunk(big));
}

// Navigation payloads from the tool's description reader and the mesh writer: the sample
// description of the tool tests and the walled floor of the search tests (graphs, a door, an
// island); each sound, then cut short and with a count raised.
void NavSeeds(const std::string& source) {
  std::vector<std::pair<std::string, ZNavMeshSource>> sources;
  ZNavMeshSource parsed;
  std::string error;
  const Bytes text = ReadFile(source + "/tests/tools/nav/rooms.navdesc");
  if (tool::ParseNavDescription(std::string(text.begin(), text.end()), "rooms.navdesc", parsed, error))
    sources.push_back({"rooms", parsed});
  else
    std::fprintf(stderr, "nav seed: %s\n", error.c_str());
  sources.push_back({"walled", test::NavWalledFloor()});
  for (const auto& [name, src] : sources) {
    Bytes payload;
    if (!ZNavMeshWriter::Build(src, payload, &error)) {
      std::fprintf(stderr, "nav seed %s: %s\n", name.c_str(), error.c_str());
      continue;
    }
    LoadingSeed("nav", name, payload);
    Seed("nav", name + "_cut", Bytes(payload.begin(), payload.end() - 5));
    Bytes raised = payload;
    raised[2 * 5] = std::uint8_t(raised[2 * 5] + 1);  // one node more than the table holds
    Seed("nav", name + "_raised", raised);
  }
  LoadingSeed("nav", "empty", Bytes(28, 0));
}

// Dynamics blocks from the block writer: hanging chains of bone extension (one tearing, with
// reserves, over two bodies) beside empty vertex extensions; each sound, then cut short and
// with a count raised.
void FdxSeeds() {
  const struct {
    const char* name;
    std::vector<ZDynamicsExtendEntry> entries;
  } blocks[] = {
      {"chain", {test::ChainEntry(5, 20.0f, 1, 0, 0)}},
      {"tearing", {test::EmptyVertexEntry(2), test::ChainEntry(6, 15.0f, 2, 3, 1, 0.3f)}},
  };
  for (const auto& b : blocks) {
    const Bytes block = ZDynamicsExtendBlock::Write(b.entries);
    LoadingSeed("fdx", b.name, block);
    Seed("fdx", std::string(b.name) + "_cut", Bytes(block.begin(), block.end() - 7));
    Bytes raised = block;
    raised[4] = std::uint8_t(raised[4] + 1);  // one bone extension more than the block holds
    Seed("fdx", std::string(b.name) + "_raised", raised);
  }
}

// Static-shadow blocks as `vqtool scene build` writes them from shadow statements, with and
// without a cell index; each sound, then cut short and with a cell naming a region too many.
void StaticShadowSeeds() {
  const std::string regions =
      "shadow region 0,0,0 150,100,100 intensity 128 cells \"101\" \"011\"\n"
      "shadow region 150,0,0 300,100,100 on\n"
      "shadow region -50,0,0 0,50,50 off\n"
      "shadow light 0,0,0 100,100,100 colour 1,0.5,0.25 texture 3 cells \"11\" \"10\"\n";
  for (const bool indexed : {false, true}) {
    ZSceneDesc scene;
    std::string error;
    const std::string text = regions + (indexed ? "shadow index 3 2\n" : "");
    if (!tool::ParseSceneDescription(text, "shadows.scene", scene, error)) {
      std::fprintf(stderr, "staticshadow seed: %s\n", error.c_str());
      continue;
    }
    const Bytes& block = scene.staticShadows;
    const std::string name = indexed ? "indexed" : "regions";
    LoadingSeed("staticshadow", name, block);
    Seed("staticshadow", name + "_cut", Bytes(block.begin(), block.end() - 3));
    if (indexed) {
      Bytes wrong = block;
      const std::uint32_t index = LoadLE32(wrong.data() + 4);
      wrong[index + 28 + LoadLE16(wrong.data() + index + 28)] = 4;  // of 4 regions
      Seed("staticshadow", name + "_region", wrong);
    }
  }
  LoadingSeed("staticshadow", "empty", Bytes(8, 0));
}

// Loading-screen sequence packages from the package writer: sound (with and without tiles), cut
// short, and with the script's terminator gone.
void LoaderSequenceSeeds() {
  const std::string script =
      "<Loader_Sequence_Script><Screen Screen_Size=\"640,480\" Full_Progress_Time=\"1\"/>"
      "<Key_Frame Time=\"0\"><Picture_Settings Picture=\"Logo\" Position=\"0,0\" Opacity=\"1\"/></Key_Frame>"
      "<Key_Frame Time=\"2\"><Picture_Settings Picture=\"Logo\" Position=\"100,50\" Opacity=\"0.5\"/></Key_Frame>"
      "</Loader_Sequence_Script>";
  const auto input = [](const tool::LoaderSequenceParts& parts) {
    Bytes bytes(4);
    const std::uint32_t n = std::uint32_t(parts.gms.size());
    std::memcpy(bytes.data(), &n, 4);
    bytes.insert(bytes.end(), parts.gms.begin(), parts.gms.end());
    bytes.insert(bytes.end(), parts.prm.begin(), parts.prm.end());
    return bytes;
  };
  const tool::LoaderSequenceParts tiled = tool::WriteLoaderSequence(
      script, {{"Logo", {{1, 10.0f, 20.0f, 64.0f, 32.0f}, {2, -5.0f, 0.0f, 8.0f, 8.0f}}}, {"Bar", {}}}, {});
  const Bytes sound = input(tiled);
  LoadingSeed("loadersequence", "tiles", sound);
  LoadingSeed("loadersequence", "bare", input(tool::WriteLoaderSequence(script, {{"Logo", {}}}, {})));
  Seed("loadersequence", "cut", Bytes(sound.begin(), sound.end() - 6));
  tool::LoaderSequenceParts open = tiled;
  std::replace(open.prm.begin(), open.prm.end(), std::uint8_t(0), std::uint8_t(' '));
  Seed("loadersequence", "unterminated", input(open));
}

// Routes the path finder gives on the target's mesh, saved with a walker placed at their
// start: sound, then cut short.
void NavRouteSeeds() {
  Bytes payload;
  std::string error;
  if (!ZNavMeshWriter::Build(fuzz::NavRouteMesh(), payload, &error)) {
    std::fprintf(stderr, "navroute seed: %s\n", error.c_str());
    return;
  }
  const auto nav = PF4RunTime::ZData::Create(payload, "navroute seed");
  if (!nav) return;
  const ZMathRandomSource* previousRandom = SetMathRandomSource(&fuzz::NavRouteRandom());
  const ZVec3 trips[][2] = {{{50, 0, 50}, {60, 0, 70}}, {{50, 0, 350}, {350, 0, 50}}, {{350, 0, 350}, {50, 0, 150}}};
  int n = 0;
  for (const auto& trip : trips) {
    ZNavLocation start, goal;
    nav->Locate(trip[0], start);
    nav->Locate(trip[1], goal);
    ZNavPath route;
    ZNavPathRequest request = ZNavPathRequest::Between(start, goal, route);
    if (!nav->FindPath(request)) continue;
    ZNavAgent agent;
    ZHumanBoid walker(1, nav.get(), &agent, nullptr);
    walker.PlaceAt(trip[0]);
    Sink sink;
    {
      ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
      route.Serialize(out);
      walker.Serialize(out, true);
      out.Finish();
    }
    const Bytes& sound = sink.bytes;
    const std::string name = "route" + std::to_string(n++);
    LoadingSeed("navroute", name, sound);
    Seed("navroute", name + "_cut", Bytes(sound.begin(), sound.begin() + std::ptrdiff_t(sound.size() / 2)));
    nav->FreePath(route);
    nav->RemoveAgent(agent);
  }
  SetMathRandomSource(previousRandom);
}

void PackedSeeds() {
  // Objects that resolve at once, after a pass or two, or never (past the passes the reader
  // allows).
  static const std::int32_t kWaits[][2] = {{0, 0}, {1, 2}, {2, 0}, {100, 1}};
  for (std::uint32_t flags = 0; flags < 16; ++flags) {
    for (std::uint8_t swap = 0; swap < 2; ++swap) {
      for (int split = 0; split < 2; ++split) {
        Sink header, body;
        {
          test::AllFields a;
          a.Fill(flags);
          ZPackedOutput out(&header, split ? &body : nullptr, flags, std::int32_t(flags & 1), swap);
          out.BeginField(out.GetKeyId("root"), kFieldObject);
          out.SerializeObject(a);
          out.EndField(kFieldObject);
          out.SerializeObject(a);
          fuzz::WaitingObject first, second;
          first.passes = kWaits[flags % 4][0];
          second.passes = kWaits[flags % 4][1];
          out.SerializeObject(first);
          out.SerializeObject(second);
          out.Finish();
        }
        const std::string name = "f" + std::to_string(flags) + "_s" + std::to_string(swap);
        Bytes seed{std::uint8_t(split ? 1 : 0)};
        if (split) {
          for (int i = 0; i < 4; ++i) seed.push_back(std::uint8_t(header.bytes.size() >> (8 * i)));
        }
        seed.insert(seed.end(), header.bytes.begin(), header.bytes.end());
        seed.insert(seed.end(), body.bytes.begin(), body.bytes.end());
        // Objects past the passes the reader allows fail the stream at its end.
        if (kWaits[flags % 4][0] < ZPackedStream::kMaxResolvePasses &&
            kWaits[flags % 4][1] < ZPackedStream::kMaxResolvePasses)
          LoadingSeed("packed", name + (split ? "_split" : ""), seed);
        else
          Seed("packed", name + (split ? "_split" : ""), seed);
        // Bodies cut short behind a whole header: data that ends inside an item's tag or
        // inside a value (an untagged stream holds values only).
        if (swap == 0 && split) {
          const std::size_t bodyAt = seed.size() - body.bytes.size();
          for (int eighth = 1; eighth < 8; eighth += 2) {
            const Bytes cut(seed.begin(), seed.begin() + std::ptrdiff_t(bodyAt + body.bytes.size() * eighth / 8));
            Seed("packed", name + "_split_body" + std::to_string(eighth), cut);
          }
        }
        // Streams cut short: data that ends inside an item's tag or inside a value.
        if (swap == 0 && (flags & 3) == 3) {
          for (int eighth = 1; eighth < 8; eighth += 2) {
            const Bytes cut(seed.begin(), seed.begin() + std::ptrdiff_t(seed.size() * eighth / 8));
            Seed("packed", name + (split ? "_split" : "") + "_cut" + std::to_string(eighth), cut);
          }
          for (std::size_t back : {1u, 2u, 5u}) {
            if (seed.size() <= back) continue;
            const Bytes cut(seed.begin(), seed.end() - std::ptrdiff_t(back));
            Seed("packed", name + (split ? "_split" : "") + "_less" + std::to_string(back), cut);
          }
        }
        if (!split) {
          LoadingSeed("packed_dump", name, header.bytes);
          Sink framed;
          {
            ZCRCOutputStream crc(&framed);
            crc.Write(header.bytes.data(), header.bytes.size());
          }
          Seed("packed_dump", name + "_framed", framed.bytes);
        }
      }
    }
  }
}

void DictionarySeeds() {
  ZDictionary dict;
  for (const char* n : {"m_pos", "m_posX", "m_name", "Controllers", "", "zeta", "m_p"}) dict.GetId(n);
  for (std::uint8_t swap = 0; swap < 2; ++swap) {
    Sink sink;
    {
      ZOutputStream out(&sink);
      out.m_swap = swap;
      ZPackedDictionary packed;
      dict.Pack(packed);
      packed.Write(out);
      out.Flush();
      // Names to look up follow the dictionary.
      out.Write("m_pos\0m_name\0zeta\0nope", 23);
    }
    // The first byte picks the reader (its value modulo 3: 0 the trie, 1 the table) and the
    // byte order (bit 7).
    LoadingSeed("dictionary", "trie_s" + std::to_string(swap), Prefixed(swap ? 0x80 | 0x01 : 0x03, sink.bytes));
    Sink table;
    {
      ZOutputStream out(&table);
      out.m_swap = swap;
      ZStringTable t;
      dict.BuildTable(t);
      t.Write(out);
    }
    LoadingSeed("dictionary", "table_s" + std::to_string(swap), Prefixed(swap ? 0x80 | 0x02 : 0x01, table.bytes));
  }
  Bytes list = {3, 0, 0, 0};
  for (const char* n : {"alpha", "beta", "a name with spaces"}) {
    list.push_back(std::uint8_t(std::strlen(n)));
    list.insert(list.end(), n, n + std::strlen(n));
  }
  LoadingSeed("dictionary", "namelist", Prefixed(2, list));
}

void StreamSeeds() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  Sink z;
  {
    ZCompressedOutputStream out(&z);
    out.Write(text.data(), text.size());
    out.Close();
  }
  LoadingSeed("streams", "zlib", Prefixed(0, Prefixed(15, z.bytes)));
  Sink framed;
  {
    ZCRCOutputStream out(&framed);
    out.Write(text.data(), 20000);
    out.Close();
  }
  LoadingSeed("streams", "framed", Prefixed(1, Prefixed(200, framed.bytes)));
  Sink stacked;
  {
    ZCompressedOutputStream zout(&stacked);
    ZCRCOutputStream out(&zout);
    out.Write(text.data(), text.size());
    out.Close();
    zout.Close();
  }
  LoadingSeed("streams", "stacked", Prefixed(2, Prefixed(3, stacked.bytes)));
}

void TextSeeds(const std::string& source) {
  LoadingSeed("xml", "menu",
       "<!-- menu -->\n<menu title=\"Main\" id=7>\n  <item name=\"Start\" key=\"s\"/>\n"
       "  <\"quoted name\" k=\"v\"></\"quoted name\">\n  <empty/>\n</menu>\n");
  LoadingSeed("ini", "ini",
       "\x01Window\r\nResolution 800x600\r\nDrawDll=vq.dll\n  Indented = spaced value\t\r\n//Comment\r\n"
       "ColorDepth 32\nShadowDetail=1\nTextureResolution 0\nDefaultScene \"Demo\"\n");
  LoadingSeed("ini", "ini_full", std::string("\x03") + ReadFileAsText(source + "/demo/main.ini"));
  const std::string commandLine(1, '\0');
  LoadingSeed("ini", "cmdline", commandLine + "-i \"my game.ini\" -o obj -D NAME=1 -d X @other.ini \"quoted \"part -dbg_ini");
  Seed("ini", "cmdline2", commandLine + "game.exe -i \"unterminated");
  int n = 0;
  for (ZActionMapDefinition* d = ZActionMapDefinition::GetHead(); d; d = d->next)
    LoadingSeed("binding", "default" + std::to_string(n++), std::string(d->text));
  Seed("binding", "expressions",
       "MoveX=-hold(kb,right) hold(kb,left);Mode4=0;Sum=+ ana(gc,leftx) ana(gc,rightx);"
       "Twice=* 2 ana(gc,lefty);Turn=rel(ms,x);Neg=!ana(gc,leftx);Big=> ana(gc,leftx) 0.5;Three=3.5;"
       "Grp={A=trigger(kb,space);B=seq(get(A), press(kb,a), release(kb,a));C=~ get(Grp);};");
}

void ValuePlaySeeds() {
  const std::string path = fuzz::ScratchDir() + "/seed.rec";
  {
    ZValueRecorder rec;
    rec.StartRecording(path.c_str());
    const auto input = fuzz::MakeValuePlayInput(rec);
    // Frames of the calls the target plays, with values that differ from frame to frame, and
    // keys, buttons and sticks that change.
    for (int frame = 0; frame < 20; ++frame) {
      for (const fuzz::ValuePlayCall& c : fuzz::kValuePlayCalls) {
        std::uint8_t value[128];
        for (int i = 0; i < c.size; ++i) value[i] = std::uint8_t(frame * 31 + c.id * 7 + i);
        rec.RecordOrPlayValue(value, c.size, c.id, c.file, c.line);
      }
      input->GetDevice(0)->SetControlState(17 + frame % 4, frame % 3 != 0, frame);
      input->GetDevice(1)->AddAxisChange(0, float(frame) - 9.5f);
      input->GetDevice(2)->SetAxisValue(1, float(frame % 5) * 0.25f - 0.5f);
      input->GetDevice(2)->SetControlState(frame % 16, 1, frame);
      input->Poll();
    }
    rec.StopRecording();
  }
  LoadingSeed("valueplay", "run", ReadFile(path));
}

void BitmapSeeds() {
  const std::uint32_t tags[] = {kBitmapTagPal, kBitmapTagPalOpac, kBitmapTag32, kBitmapTagU8V8,
                                kBitmapTagI8,  kBitmapTagDXT1,    kBitmapTagDXT3};
  for (std::uint32_t tag : tags) {
    for (int mips = 0; mips < 2; ++mips) {
      ZBitmap* b = CreateBitmapForTag(tag);
      if (!b) continue;
      const int w = 8, h = 4;
      std::vector<std::uint32_t> pixels(w * h);
      for (int i = 0; i < w * h; ++i) pixels[i] = 0x80000000u | std::uint32_t(i * 0x030507);
      b->SetName("seed");
      b->SetSize(w, h, mips != 0);
      b->BuildLevels(0, w, h, pixels.data());
      Bytes blob(b->GetSerializedSize());
      const bool ok = b->Serialize(blob.data(), blob.size()) != nullptr;
      ZDelete(b);
      if (!ok) continue;
      char name[32];
      std::snprintf(name, sizeof(name), "%08x_%d", tag, mips);
      // A palette bitmap builds nothing from pixels: not one its reader takes.
      if (tag == kBitmapTagPal)
        Seed("bitmap", name, Prefixed(std::uint8_t(mips ? 0x80 : 0), blob));
      else
        LoadingSeed("bitmap", name, Prefixed(std::uint8_t(mips ? 0x80 : 0), blob));
    }
  }
  // The palette kinds build nothing from pixels: their indices, palette and opacity plane
  // are set as they are stored.
  for (const std::uint32_t tag : {kBitmapTagPal, kBitmapTagPalOpac}) {
    for (int mips = 0; mips < 2; ++mips) {
      ZBitmap* b = CreateBitmapForTag(tag);
      auto* pal = static_cast<ZBitmapPal*>(b);
      const int w = 8, h = 4;
      b->SetName("palette");
      b->SetSize(w, h, mips != 0);
      for (int level = 0; level < b->GetLevelCount(); ++level) {
        const int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
        Bytes indices(std::size_t(lw * lh));
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t((i * 5 + level) % 16);
        b->SetLevel(indices.data(), std::uint32_t(indices.size()), lw, lh, level, true);
      }
      std::uint32_t entries[16];
      for (int i = 0; i < 16; ++i) entries[i] = 0xFF000000u | std::uint32_t(i * 0x0F0E0D);
      pal->SetPalette(entries, 16, true);
      if (tag == kBitmapTagPalOpac) {
        Bytes opacity(std::size_t(w * h));
        for (std::size_t i = 0; i < opacity.size(); ++i) opacity[i] = std::uint8_t(i * 8);
        static_cast<ZBitmapPalOpac*>(b)->SetOpacityPlane(opacity.data(), true);
      }
      Bytes blob(b->GetSerializedSize());
      const bool ok = b->Serialize(blob.data(), blob.size()) != nullptr;
      ZDelete(b);
      if (!ok) {
        std::fprintf(stderr, "vq_fuzz_seeds: a palette bitmap (%08x) does not serialise\n", tag);
        continue;
      }
      char name[32];
      std::snprintf(name, sizeof(name), "%08x_%d_palette", tag, mips);
      LoadingSeed("bitmap", name, Prefixed(std::uint8_t(mips ? 0x80 : 0), blob));
    }
  }
  Bytes blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(std::uint8_t(i * 37));
  LoadingSeed("bitmap", "dxtblocks", Prefixed(0xFF, blocks));
}

// Texture data as `vqtool tex build` writes it: the demo's textures under each setting byte,
// and small blocks of every kind, a cube map and an animation.
void TexSeeds(const std::string& source) {
  const std::string path = source + "/demo/scenes/demo.texdesc";
  Bytes demo;
  std::string error;
  if (!tool::BuildTexDescription(ReadFileAsText(path), path, demo, error)) {
    std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
  } else {
    for (std::uint8_t settings : {0x00, 0x01, 0x06, 0x0B, 0x70}) {
      char name[32];
      std::snprintf(name, sizeof(name), "demo_%02x", settings);
      LoadingSeed("tex", name, Prefixed(settings, demo));
    }
  }
  const std::uint32_t tags[] = {kBitmapTag32, kBitmapTagPal, kBitmapTagPalOpac, kBitmapTagU8V8,
                                kBitmapTagI8, kBitmapTagDXT1, kBitmapTagDXT3};
  tool::TexImage image;
  image.width = image.height = 4;
  for (int i = 0; i < 16; ++i) image.pixels.push_back(i % 3 ? 0xFF2040C0u : 0x80C02040u);
  std::vector<tool::TexBlockEntry> entries;
  for (std::uint32_t tag : tags) {
    tool::TexBlockEntry e;
    e.slot = std::uint32_t(entries.size()) + 1;
    ZBitmap* b = tool::BuildTexBitmap(tag, image, 3, error);
    if (!b) continue;
    b->SetTextureIndex(int(e.slot));
    b->SetName("seed");
    const std::uint32_t flags[] = {0, 0x80, 0x800};
    b->SetFlags(flags[e.slot % 3] | (e.slot == 1 ? 0x400u : 0u) | (e.slot == 2 ? 0x100u : 0u));
    e.blob.resize(b->GetSerializedSize());
    b->Serialize(e.blob.data(), e.blob.size());
    ZDelete(b);
    entries.push_back(std::move(e));
  }
  const std::vector<tool::TexBlockList> lists = {{1, {1, 3, 0, 5, 6, 7}}, {2, {3, 4, 5}}};
  LoadingSeed("tex", "kinds", Prefixed(0x00, tool::WriteTexBlock(entries, lists)));
  LoadingSeed("tex", "kinds_fallbacks", Prefixed(0x7C, tool::WriteTexBlock(entries, lists)));
}

void AssetSeeds() {
  Bytes db = {'S', 'F', 'E', 'S', 'T', 'A', 'O', 'G', 2, 0x34, 0x12};
  auto u64 = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) db.push_back(std::uint8_t(v >> (8 * i)));
  };
  db.push_back(0);
  u64(5000);
  db.push_back(2);
  u64(0), u64(999), u64(2000), u64(6000);
  db.push_back(3);
  u64(100);
  db.push_back(1);
  u64(7000), u64(7100);
  LoadingSeed("assetdb", "two_files", db);
}

// Cloth input: the row count, the cloth block's length (u32), the cloth block, a bend block.
Bytes ClothInput(std::uint8_t rows, const Bytes& cloth, const Bytes& bends) {
  Bytes b{rows};
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(cloth.size() >> (8 * i)));
  b.insert(b.end(), cloth.begin(), cloth.end());
  b.insert(b.end(), bends.begin(), bends.end());
  return b;
}

// Font data blocks: the DejaVu Sans face the build installs rasterised by the font tool's
// builder at two sizes (with kerning pairs of code points above 0x8000), an empty font, and
// blocks whose counts run past their bytes.
void FontSeeds() {
  const Bytes face = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  struct Build {
    const char* name;
    int size;
    const char* codes;
  };
  for (const Build& b : {Build{"dejavu10_default", 10, ""}, Build{"dejavu8_few", 8, "32,65-90,0xFB01,0xFFFD"}}) {
    tool::VqFontBuildOptions options;
    options.pixelSize = b.size;
    std::string error;
    tool::VqFontBuildResult result;
    if ((*b.codes && !tool::ParseFontCodePoints(b.codes, options.codePoints, error)) ||
        !tool::BuildFont(face, options, result, error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: font %s: %s\n", b.name, error.c_str());
      continue;
    }
    LoadingSeed("font", b.name, result.fontData);
  }
  ZFontDataDesc desc;
  Bytes empty;
  std::string error;
  WriteFontData(desc, empty, error);
  LoadingSeed("font", "empty", empty);
  ZFontGlyph glyph;
  glyph.codePoint = 0x8001;
  desc.glyphs = {glyph};
  desc.kerning = {{0x8001, 0x41, 2}, {0x41, 0x8001, -1}};
  Bytes small;
  WriteFontData(desc, small, error);
  LoadingSeed("font", "high_code_points", small);
  Bytes counts = small;
  counts[8] = 2;
  Seed("font", "glyph_count_past_the_end", counts);
  Seed("font", "header_cut", Bytes(small.begin(), small.begin() + 20));
}

void ClothSeeds() {
  LoadingSeed("cloth", "sheet10x10_two_rows",
              ClothInput(2, WriteClothData(MakeClothSheet(10, 10, 10.0f, 2)), WritePlantBends({})));
  ZClothDataDesc plant;
  plant.rest = {ZVec3{0, 0, 0}, ZVec3{0, 20, 0}, ZVec3{0, 30, 0}};
  // Rest lengths 20 and 10 as a sheet's links give them: k1 = L^2, k2 = 2 L^2.
  plant.constraints = {ZClothConstraint{0, 1, 0.5f, 400.0f, 800.0f}, ZClothConstraint{1, 2, 0.5f, 100.0f, 200.0f}};
  plant.duplicates = {2, 1};
  plant.triangles = {0, 1, 2};
  LoadingSeed("cloth", "plant_with_bend",
              ClothInput(1, WriteClothData(plant), WritePlantBends({ZPlantBend{0, 1, 2, 0, -0.5f, 1.5f}})));
  Seed("cloth", "rows_past_the_block", ClothInput(3, WriteClothData(MakeClothSheet(3, 3, 5.0f, 2)), {}));
}

void OctreeSeeds() {
  for (int count : {1, 20, 300}) {
    ZOctreeBuilder builder;
    for (int i = 0; i < count; ++i) {
      const float x = float((i * 7919) % 1000), y = float((i * 104729) % 100), z = float((i * 31) % 700);
      builder.Add(ZVec3{x, y, z}, ZVec3{x + 1 + i % 13, y + 2, z + 1 + i % 5}, std::uint32_t(i + 1));
    }
    LoadingSeed("octree", "items" + std::to_string(count), builder.Build());
  }
}

// A static-tree table as a tree group reads it: the head (static trees present), then five
// entries of which the second holds a compiled tree over ten boxes.
int CountRooms(const std::vector<ZSceneGeomDesc>& geoms) {
  int rooms = 0;
  for (const ZSceneGeomDesc& g : geoms)
    rooms += (g.classConstant == geomclass::ZROOM.classConstant ? 1 : 0) + CountRooms(g.children);
  return rooms;
}

Bytes StaticTreeTable() {
  auto u32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto f32 = [&](Bytes& b, float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    u32(b, w);
  };
  Bytes octree(16, 0);
  octree[0] = 1;
  ZOctreeBuilder builder;
  for (int i = 0; i < 10; ++i) builder.Add(ZVec3{float(i), 0, 0}, ZVec3{float(i) + 1, 1, 1}, std::uint32_t(i + 1));
  const Bytes tree = builder.Build();
  for (int entry = 0; entry < 5; ++entry) {
    if (entry != 1) {
      octree.insert(octree.end(), 16, 0);
      continue;
    }
    u32(octree, std::uint32_t(tree.size()));
    f32(octree, 0.5f), f32(octree, 1), f32(octree, 2), f32(octree, 3);
    octree.insert(octree.end(), 12, 0);
    octree.insert(octree.end(), tree.begin(), tree.end());
    while (octree.size() % 16) octree.push_back(0);
  }
  return octree;
}

// Scene packages (record form) with collision payloads: the rooms level, whose rooms carry
// volumes (rmc, rmi); a one-object scene with the root's static trees, a mesh octree record
// over two strip entries, the strip table and a room tree naming the object; and the demo's
// course as a room of solid meshes, whose prims, mesh octrees and strip table the scene build
// compiled.
void CollisionSeeds(const std::string& source) {
  const std::string path = source + "/demo/scenes/rooms.scene";
  ZSceneDesc rooms;
  std::string error;
  ZScenePackageFiles files;
  if (!tool::ParseSceneDescription(ReadFileAsText(path), path, rooms, error) ||
      !WriteScenePackageFiles("fuzz", rooms, files, error)) {
    std::fprintf(stderr, "collision seed: %s\n", error.c_str());
    return;
  }
  LoadingSeed("collision", "rooms", fuzz::WriteSceneRecords(files));

  ZSceneDesc one;
  if (!tool::ParseSceneDescription("object Crate position=10,0,10\n", "one.scene", one, error)) {
    std::fprintf(stderr, "collision seed: %s\n", error.c_str());
    return;
  }
  ZRoomVolume v;
  ZMat3::SetIdentity(v.rotation);
  v.halfExtents = {100.0f, 100.0f, 100.0f};
  v.room = 1;
  if (!ZCollisionPayloadWriter::BuildRoomTree({v}, one.roomCollision, &error)) return;
  one.roomMembership = one.roomCollision;
  one.octree = StaticTreeTable();
  ZOctreeBuilder strips;
  strips.Add(ZVec3{0, 0, 0}, ZVec3{10, 1, 10}, 0);
  strips.Add(ZVec3{10, 0, 0}, ZVec3{20, 1, 10}, 8);
  ZCollisionPayloadWriter::AppendMeshOctreeRecord(one.octree, strips.Build());
  ZCollisionPayloadWriter::AppendStripTable(one.octree, {{4, 1}, {0x80010004u, 1}});
  if (!WriteScenePackageFiles("fuzz", one, files, error)) {
    std::fprintf(stderr, "collision seed: %s\n", error.c_str());
    return;
  }
  LoadingSeed("collision", "mesh_records", fuzz::WriteSceneRecords(files));

  // The demo's prims (read beside its description) under its course, as a room, and a crate.
  const std::string coursePath = source + "/demo/scenes/course.scene";
  const char* course =
      "prims \"demo.prims\"\n"
      "geom ZROOM Course {\n"
      "  volume 400,100,-630 160,220,340\n"
      "  object Floor position=400,-10,-500 flags=1 prim=CourseFloor\n"
      "  object Ramp position=400,18.1,-553.67 flags=1 prim=Ramp\n"
      "  object Wall position=400,108,-927 flags=1 prim=Wall\n"
      "}\n"
      "object Crate position=10,0,5 flags=1 prim=Crate\n";
  ZSceneDesc solid;
  if (!tool::ParseSceneDescription(course, coursePath, solid, error) ||
      !WriteScenePackageFiles("fuzz", solid, files, error)) {
    std::fprintf(stderr, "collision seed: %s\n", error.c_str());
    return;
  }
  LoadingSeed("collision", "solid_course", fuzz::WriteSceneRecords(files));
}

// Room records and a static-tree table in the form fuzz_roomdata.cpp reads.
void RoomDataSeeds() {
  Bytes added;
  auto u32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto f32 = [&](Bytes& b, float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    u32(b, w);
  };
  for (int p = 0; p < 2; ++p) {  // two portals: into geom 3, and one without a target
    for (int corner = 0; corner < 4; ++corner) {
      f32(added, float(p)), f32(added, float(corner & 1) * 10), f32(added, float(corner >> 1) * 10);
    }
    u32(added, p == 0 ? 3 : 0);
    added.push_back(0), added.push_back(0), added.push_back(p == 0 ? 0x2 : 0), added.push_back(0);
  }
  const std::uint32_t lists = std::uint32_t(added.size());
  u32(added, 2), u32(added, 2), u32(added, 12), u32(added, 1), u32(added, 4);
  const Bytes octree = StaticTreeTable();
  for (int variant = 0; variant < 2; ++variant) {
    Bytes seed;
    u32(seed, 0), u32(seed, variant ? 0 : 2), u32(seed, lists), u32(seed, 1), u32(seed, std::uint32_t(added.size()));
    seed.insert(seed.end(), added.begin(), added.end());
    if (variant) seed.insert(seed.end(), octree.begin(), octree.end());
    LoadingSeed("roomdata", variant ? "portals_lists_trees" : "portals_lists", seed);
  }
}

// The package file of the files, as the scene target reads it: SCENES\fuzz.zip of a project
// folder, its entries named below the project folder ("SCENES/fuzz.gms").
Bytes PackageBytes(const ZScenePackageFiles& files) {
  const std::string path = fuzz::ScratchDir() + "/package.zip";
  std::string error;
  if (!WriteScenePackageZip(files, std::string(kDefaultSceneEntryFolder) + "/fuzz", path, error)) {
    std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
    return {};
  }
  return ReadFile(path);
}

// Extra init data with a key track and parameter channels, placed at offset 16 of a block
// whose first word gives that offset (as fuzz_keyanim.cpp reads it).
void KeyAnimSeeds() {
  ZKeyTrackDesc keys;
  keys.firstFrame = 0;
  keys.lastFrame = 20;
  keys.frameStep = 2;
  keys.rotationSamples = {0, 10};
  ZQuat turned;
  ZQuat::FromAxisAngle(turned, ZVec3{0, 1, 0}, 1.5f);
  keys.rotations = {{0, 0, 0, 1}, turned};
  keys.positionSamples = {0, 4, 10};
  keys.positions = {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}};
  ZParamTrackDesc params;
  params.startFrame = 0;
  params.endFrame = 10;
  params.channels = {{kParamChannelTagA, {{0, 1.0f}, {10, 2.0f}}}, {kParamChannelTagB, {{0, 255.0f}}}};
  struct Variant {
    const char* name;
    const ZKeyTrackDesc* keys;
    const ZParamTrackDesc* params;
  };
  for (const Variant& v : {Variant{"keys-and-params", &keys, &params}, Variant{"keys", &keys, nullptr},
                           Variant{"params", nullptr, &params}}) {
    ZAnimExtraInitData data;
    std::string error;
    if (!BuildAnimExtraInitData(v.keys, v.params, data, error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
      continue;
    }
    RelocateAnimExtraInitData(data.bytes, data.relocations, 16);
    Bytes block{12, 0, 0, 0};  // the root at 4 + 12
    block.insert(block.end(), 12, 0xEE);
    block.insert(block.end(), data.bytes.begin(), data.bytes.end());
    LoadingSeed("keyanim", v.name, block);
  }
}

void SceneSeeds(const std::string& source) {
  const std::string demo = ReadFileAsText(source + "/demo/scenes/demo.scene");
  const std::string small =
      "define Gravity floats 0 -9.81 0\n"
      "define Target geom \"Room01/Crate\"\n"
      "text Title \"A room\"\n"
      "geom ZROOM Room01 position=1,2,3 {\n"
      "  geom ZDummy Crate position=10,0,5 flags=dynamic|hidden {\n"
      "    int m_lSettings 3\n"
      "    controller TimeOutDelete {\n"
      "      float m_fDelay 0.05\n"
      "    }\n"
      "    controller Action {\n"
      "      string m_sTextKey \"Take\"\n"
      "      string m_eType \"AT_PICKUP\"\n"
      "      geoms m_rTarget \"Room01/List\"\n"
      "    }\n"
      "    controller Action {\n"
      "      bool m_bEnabled false\n"
      "      string m_HideMessage \"Hide\"\n"
      "    }\n"
      "  }\n"
      "  geom ZLIST List {\n"
      "    controller MsgForward {\n"
      "      string m_Filter \"Hide\"\n"
      "    }\n"
      "  }\n"
      "  geom ZTreeGroup Trees groupflags=3 {\n"
      "    object Leaf\n"
      "  }\n"
      "}\n"
      "geom ZCAMERA Camera01\n"
      "skeleton Hero standard\n"
      "object Walker skeleton=Hero position=0,0,40\n";
  Seed("scenedesc", "demo", demo);  // names files beside it, which the target has not
  const std::string kinds = ReadFileAsText(source + "/demo/scenes/kinds.scene");
  LoadingSeed("scenedesc", "kinds", kinds);
  LoadingSeed("scenedesc", "small", small);
  Seed("scenedesc", "mistake", "group A {\n  object B position=1,2\n}\n");
  LoadingSeed("scenedesc", "postfilter",
       "define PostFilterPalettes ints 5\npostfilter palettes 5 {\n  row identity\n  row points 0,0 255,128\n}\n"
       "postfilter set 6 {\n  group 0 1 1 1 1 1 1 1 1 1\n  mask 0.5 0\n  values6 1,0,0 0,1,0\n}\n"
       "postfilter boxes 8 {\n  box 6 priority CAMERA band 1,1,1\n}\npostfilter keys 9 4 {\n  key 0 0.5 1\n}\n"
       "postfilter animation 10 0 0 0 0 9 0 0 0\npostfilter list 11 6\n");
  const std::pair<const char*, const std::string*> descriptions[] = {{"demo", &demo}, {"small", &small}, {"kinds", &kinds}};
  std::vector<ZScenePackageFiles> stored;  // per description, gms stored
  int demoRooms = 0;                       // rooms below the demo's root
  for (const auto& [name, text] : descriptions) {
    ZSceneDesc scene;
    std::string error;
    // The demo descriptions by their paths: they name files beside them (the animations).
    const std::string path = std::string(name) == "small" ? std::string(name) : source + "/demo/scenes/" + name + ".scene";
    if (!tool::ParseSceneDescription(*text, path, scene, error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
      continue;
    }
    if (std::string(name) == "demo") demoRooms = CountRooms(scene.geoms);
    for (int deflate = 0; deflate < 2; ++deflate) {
      scene.deflateGeoms = deflate != 0;
      ZScenePackageFiles files;
      if (!WriteScenePackageFiles("fuzz", scene, files, error)) {
        std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
        continue;
      }
      const Bytes package = PackageBytes(files);
      LoadingSeed("scene", std::string(name) + (deflate ? "_deflated" : "_stored"), package);
      if (!deflate) stored.push_back(files);
      // The demo as the target's mutator writes a package back, every entry stored: the largest
      // input the target must take whole, which its input cap (fuzz/options/scene) holds.
      std::vector<fuzz::ZipEntry> entries;
      if (std::string(name) == "demo" && !deflate && fuzz::SplitZip(package.data(), package.size(), entries))
        LoadingSeed("scene", "demo_entries_stored", fuzz::JoinZip(entries));
    }
  }
  // Sound geoms with each of their events, and the level's sound definitions and graph.
  {
    const std::string path = source + "/fuzz/scenes/sounds.scene";
    ZSceneDesc scene;
    ZScenePackageFiles files;
    std::string error;
    if (tool::ParseSceneDescription(ReadFileAsText(path), path, scene, error) &&
        WriteScenePackageFiles("fuzz", scene, files, error)) {
      LoadingSeed("scene", "sound_geoms", PackageBytes(files));
    } else {
      std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
    }
  }
  if (stored.size() < 2) return;
  // A property stream written for another tree (the geom count does not match).
  ZScenePackageFiles mixed = stored[0];
  mixed.Set(ZSceneDataKind::kPrp, stored[1].Get(ZSceneDataKind::kPrp));
  Seed("scene", "prp_of_another_scene", PackageBytes(mixed));
  // The root's static trees and the end of the collision blocks (no collision world reads
  // any): the octree data of a level, for the mutator to damage.
  // Every room below the root keeps static trees of its own: absent entries for each.
  ZScenePackageFiles withTrees = stored[0];
  Bytes oct = StaticTreeTable();
  oct.insert(oct.end(), std::size_t(demoRooms) * ZTreeGroup::kStaticTrees * 16, 0);
  oct.insert(oct.end(), 4, 0xFF);
  withTrees.Set(ZSceneDataKind::kOct, oct);
  LoadingSeed("scene", "demo_static_trees", PackageBytes(withTrees));
  // Each kind cut in half.
  for (int k = 1; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const auto kind = static_cast<ZSceneDataKind>(k);
    if (!stored[1].Has(kind)) continue;
    ZScenePackageFiles cut = stored[1];
    cut.Mutable(kind).resize(cut.Get(kind).size() / 2);
    Seed("scene", "cut_kind" + std::to_string(k), PackageBytes(cut));
  }
}

// A saved-state seed of the scene loaded in `db`: its saved control and data streams as
// payloads behind the scene's index and the control payload's size. Nothing when the state
// does not save. A `whole` state (not damaged after the load) must load again.
void SavedStateSeed(ZEngineDataBase& db, std::uint8_t sceneIndex, const std::string& name, bool whole = false) {
  Bytes control, data, controlPayload, dataPayload;
  if (!db.SaveSceneState(control, data) || !fuzz::UnframeStateStream(control, false, controlPayload) ||
      !fuzz::UnframeStateStream(data, true, dataPayload))
    return;
  Bytes seed{sceneIndex};
  for (int b = 0; b < 4; ++b) seed.push_back(std::uint8_t(controlPayload.size() >> (8 * b)));
  seed.insert(seed.end(), controlPayload.begin(), controlPayload.end());
  seed.insert(seed.end(), dataPayload.begin(), dataPayload.end());
  if (whole)
    LoadingSeed("state", name, seed);
  else
    Seed("state", name, seed);
}

// Saved states of the actors package (scene 4) with one actor dead, with its state damaged in
// each way its load refuses (a queue position outside the queue, a program number, a move set
// outside the table, a path result, a speed multiplier that is not a number, a queue size below
// 0, a queue entry that is no program, an endless end distance, a variation seed or a script
// animation phase that is not a number), each of which must fail its load with a message, and
// with values at their limits that load (the largest speed multiplier, no door keys, the game's
// state 3).
void ActorStateSeeds(fuzz::PinnedSystem& sys, const std::vector<ZScenePackageFiles>& scenes) {
  if (scenes.size() < 5) return;
  struct ActorDamage {
    const char* name;
    void (*apply)(ZActor*);
  };
  const ActorDamage damages[] = {
      {"_dead", [](ZActor* a) { a->Kill(); }},
      {"_queue_position", [](ZActor* a) { a->m_iQuePos = 5; }},
      {"_program", [](ZActor* a) { a->m_Action0 = 40; }},
      {"_move_set", [](ZActor* a) { a->m_MoveSetNr = 9; }},
      {"_path_result", [](ZActor* a) { a->m_lPathDoneFlag = 3; }},
      {"_speed_multiplier", [](ZActor* a) { a->m_fMoveSpeedMultiplier = std::nanf(""); }},
      {"_queue_size", [](ZActor* a) { a->m_iProgramQueSize = -1; }},
      {"_queue_entry",
       [](ZActor* a) {
         a->m_iProgramQueSize = 1;
         a->m_ProgramQueue[0].m_Program = 77;
       }},
      {"_end_distance", [](ZActor* a) { a->m_fEndDist = INFINITY; }},
      {"_variation", [](ZActor* a) { a->m_VariationSeed = std::nanf(""); }},
      {"_script_animation_phase", [](ZActor* a) { a->m_fScriptUBAnimToPlayPrct = -INFINITY; }},
      // At the limits: these load.
      {"_speed_multiplier_1000", [](ZActor* a) { a->m_fMoveSpeedMultiplier = 1000.0f; }},
      {"_door_keys_none", [](ZActor* a) { a->m_iPathfinderDoorKeyMask = 0; }},
      {"_state_3", [](ZActor* a) { a->SetActorState(ZActor::kStateGame3); }},
  };
  for (const ActorDamage& damage : damages) {
    sys.Pin();
    fuzz::ScopedRuntimeComponents runtime;
    ZEngineDataBase db("fuzz");
    if (!db.LoadScene("fuzz", scenes[4])) continue;
    for (int frame = 1; frame <= 4; ++frame) fuzz::TickSceneFrame(sys, db, frame);
    ZGEOM* actor = FindGeomByScenePath("Hall/Sentry/Body");
    if (!actor || !actor->IsKindOf<ZActor>()) continue;
    damage.apply(static_cast<ZActor*>(actor));
    SavedStateSeed(db, std::uint8_t(4), std::string("actors_after_4_frames") + damage.name);
  }
}

// Saved states of the demo (scene 0) with its player in a movement mode of its own: walking
// (the move mode), on the guide mode; and with its modes saved damaged in each way the load
// refuses: a phase outside [0, 1), a time step that is not a number, a current mode the player
// does not have. Each damaged save must fail its load with a message.
void PlayerStateSeeds(fuzz::PinnedSystem& sys, const std::vector<ZScenePackageFiles>& scenes) {
  // A mode the player's load does not make: a save naming it as current is damaged.
  struct ForeignMode final : ZMovementBase {
    explicit ForeignMode(ZMovementPlayer* player) : ZMovementBase(player, 9) {}
  };
  struct PlayerDamage {
    const char* name;
    void (*apply)(ZPlayer*);
  };
  const PlayerDamage damages[] = {
      {"_player_walking",
       [](ZPlayer* p) {
         p->SetStateFlags(p->GetStateFlags() | movement::kWalk);
         p->SetMovementMode(ZPlayer::kModeMove);
       }},
      {"_player_on_guide", [](ZPlayer* p) { p->SetMovementMode(ZPlayer::kModeGuide); }},
      {"_player_mode_phase",
       [](ZPlayer* p) {
         p->SetMovementMode(ZPlayer::kModeMove);
         p->GetMovementMode()->SetPhase(1.5f);
       }},
      {"_player_mode_time_step", [](ZPlayer* p) { p->GetMovementModeById(ZPlayer::kModeStand)->SetTimeStep(std::nanf("")); }},
      {"_player_foreign_mode",
       [](ZPlayer* p) {
         p->RegisterMovementMode(new ForeignMode(p));
         p->SetMovementMode(9);
       }},
  };
  if (scenes.empty()) return;
  for (const PlayerDamage& damage : damages) {
    sys.Pin();
    fuzz::ScopedRuntimeComponents runtime;
    ZEngineDataBase db("fuzz");
    if (!db.LoadScene("fuzz", scenes[0])) continue;
    for (int frame = 1; frame <= 12; ++frame) fuzz::TickSceneFrame(sys, db, frame);
    ZGEOM* player = FindGeomByScenePath("Player/Body");
    if (!player || !player->IsKindOf<ZPlayer>()) continue;
    damage.apply(static_cast<ZPlayer*>(player));
    SavedStateSeed(db, std::uint8_t(0), std::string("demo_after_12_frames") + damage.name);
  }
}

// Saved states of the demo, kinds and hands packages after a few frames, as payloads.
void StateSeeds(const std::string& source) {
  const std::vector<ZScenePackageFiles> scenes = fuzz::StateScenes(source);
  if (scenes.empty()) {
    std::fprintf(stderr, "vq_fuzz_seeds: the scene descriptions under %s/demo/scenes do not build\n", source.c_str());
    return;
  }
  fuzz::PinnedSystem sys;  // the same seeds every run, as the target sees them
  fuzz::StateWorld world(sys);
  fuzz::UseBuildScriptModules(sys);
  // The demo's walker after its walk began, saved whole and saved damaged: a channel in a
  // state no channel has, a frame that is not a number, a callback id its class does not
  // offer; and saved speaking (lip sync from the sound engine's speech), whole and with its
  // speech state damaged: a channel count whose copy disagrees, a first channel past the
  // count. Each damaged save must fail its load with a message.
  struct Damage {
    const char* name;
    void (*apply)(ZLNKOBJ*);
  };
  static constexpr auto speak = [](ZLNKOBJ* o) {
    const std::uint8_t* window = nullptr;
    std::size_t size = 0;
    ZGeomSoundEngine* sound = FindGeomSoundEngine();
    return sound && sound->GetSpeechWindow(window, size) ? o->StartLipSync(window, 2.0f, 900, 1.0f) : nullptr;
  };
  const Damage damages[] = {
      {"", nullptr},
      {"_channel_state", [](ZLNKOBJ* o) { o->GetChannel(0)->m_Mode |= 7u; }},
      {"_channel_frame", [](ZLNKOBJ* o) { o->GetChannel(0)->m_fFrame = std::nanf(""); }},
      {"_callback_id", [](ZLNKOBJ* o) { o->GetChannel(0)->AddFrameCallback(1e6f, 99, 0); }},
      {"_speech", [](ZLNKOBJ* o) { speak(o); }},
      {"_speech_channel_count",
       [](ZLNKOBJ* o) {
         if (ZLipSyncPlayer* lips = speak(o)) lips->m_nChannelsCopy = 9;
       }},
      {"_speech_first_channel",
       [](ZLNKOBJ* o) {
         if (ZLipSyncPlayer* lips = speak(o)) lips->m_nFirstChannel = 5;
       }},
  };
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    for (int frames : {0, 12}) {
      for (const Damage& damage : damages) {
        if (damage.apply && (i != 0 || frames == 0)) continue;
        sys.Pin();
        fuzz::ScopedRuntimeComponents runtime;
        ZEngineDataBase db("fuzz");
        if (!db.LoadScene("fuzz", scenes[i])) continue;
        for (int frame = 1; frame <= frames; ++frame) fuzz::TickSceneFrame(sys, db, frame);
        if (damage.apply) {
          ZGEOM* walker = FindGeomByScenePath("Room01/Walker/Body");
          if (!walker || !walker->IsKindOf<ZLNKOBJ>()) continue;
          damage.apply(static_cast<ZLNKOBJ*>(walker));
        }
        static const char* const kSceneNames[] = {"demo", "kinds", "hands", "itemactions", "actors", "sounds"};
        SavedStateSeed(db, std::uint8_t(i),
                       std::string(i < std::size(kSceneNames) ? kSceneNames[i] : "scene") + "_after_" + std::to_string(frames) +
                           "_frames" + damage.name,
                       !damage.apply);
      }
    }
  }

  // The demo guard's pistol, held and firing, and saved with values no weapon holds (each is
  // refused on load with a message).
  struct WeaponDamage {
    const char* name;
    void (*apply)(ZItemWeapon*);
  };
  const WeaponDamage weaponDamages[] = {
      {"_pistol_held_firing",
       [](ZItemWeapon* w) {
         w->SetHolder(GetRefFromGeom(FindGeomByScenePath("Room01/Guard/Body")), nullptr, true, true);
         w->SetTriggerDown(true);
         w->SetState(IS_ACTIVATE);
       }},
      {"_pistol_rounds", [](ZItemWeapon* w) { w->m_RoundsInClip = 0xFFFFFFF0u; }},
      {"_pistol_burst", [](ZItemWeapon* w) { w->m_BurstLeft = 50; }},
      {"_pistol_fire_mode", [](ZItemWeapon* w) { w->m_FireMode = WEAPONOPERATION(0x30); }},
      {"_pistol_ammunition",
       [](ZItemWeapon* w) { w->m_rAmmoTemplate = GetRefFromGeom(FindGeomByScenePath("Room01/Guard/Body")); }},
  };
  for (const WeaponDamage& damage : weaponDamages) {
    sys.Pin();
    fuzz::ScopedRuntimeComponents runtime;
    ZEngineDataBase db("fuzz");
    if (!db.LoadScene("fuzz", scenes[0])) continue;
    for (int frame = 1; frame <= 12; ++frame) fuzz::TickSceneFrame(sys, db, frame);
    ZGEOM* pistol = FindGeomByScenePath("Room01/Pistol");
    if (!pistol || !pistol->IsKindOf<ZItemWeapon>()) continue;
    damage.apply(static_cast<ZItemWeapon*>(pistol));
    SavedStateSeed(db, std::uint8_t(0), std::string("demo_after_12_frames") + damage.name);
  }

  // The hands package's porter with the crowbar in its right hand, saved whole and damaged: a
  // hand bone channel no skeleton has, recoil that is not a number; and aiming, whole and with
  // a blend time or an aim point that is not a number. Each damaged save must fail its load
  // with a message.
  struct HandsDamage {
    const char* name;
    void (*apply)(ZLNKWHANDS*);
  };
  // Aiming at a point ahead, half blended in.
  static constexpr auto AimAhead = [](ZLNKWHANDS* o) {
    const ZVec3 point{0.0f, 150.0f, -300.0f};
    o->StartAimAtPoint(&point, 0.5f, nullptr);
  };
  const HandsDamage handsDamages[] = {
      {"", nullptr},
      {"_channel", [](ZLNKWHANDS* o) { o->GetRightHandIK()->m_lBoneId = 200; }},
      {"_recoil", [](ZLNKWHANDS* o) { o->m_fRecoil = std::nanf(""); }},
      {"_aiming", [](ZLNKWHANDS* o) { AimAhead(o); }},
      {"_aim_time",
       [](ZLNKWHANDS* o) {
         AimAhead(o);
         o->GetAimTarget().m_fTime = std::nanf("");
       }},
      {"_aim_point",
       [](ZLNKWHANDS* o) {
         AimAhead(o);
         o->GetAimTarget().m_vTarget.y = std::nanf("");
       }},
  };
  if (scenes.size() > 2) {
    for (const HandsDamage& damage : handsDamages) {
      sys.Pin();
      fuzz::ScopedRuntimeComponents runtime;
      ZEngineDataBase db("fuzz");
      if (!db.LoadScene("fuzz", scenes[2])) continue;
      fuzz::TickSceneFrame(sys, db, 1);
      ZGEOM* porter = FindGeomByScenePath("Store/Porter/Body");
      ZGEOM* crowbar = FindGeomByScenePath("Store/Crowbar");
      if (!porter || !porter->IsKindOf<ZLNKWHANDS>() || !crowbar) continue;
      auto* hands = static_cast<ZLNKWHANDS*>(porter);
      hands->AttachToRightHand(GetRefFromGeom(crowbar));
      if (damage.apply) damage.apply(hands);
      SavedStateSeed(db, std::uint8_t(2), std::string("hands_porter_holding_crowbar") + damage.name, !damage.apply);
    }
  }

  // The item-actions package's porter chambering a round in the pistol in its right hand (the
  // briefcase beside it holds its note), saved whole and damaged: a chamber start time that
  // is not a number. The damaged save must fail its load with a message.
  if (scenes.size() > 3) {
    for (bool damaged : {false, true}) {
      sys.Pin();
      fuzz::ScopedRuntimeComponents runtime;
      ZEngineDataBase db("fuzz");
      if (!db.LoadScene("fuzz", scenes[3])) continue;
      fuzz::TickSceneFrame(sys, db, 1);
      ZGEOM* porter = FindGeomByScenePath("Office/Porter/Body");
      ZGEOM* pistol = FindGeomByScenePath("Office/Pistol");
      if (!porter || !porter->IsKindOf<ZLNKWHANDS>() || !pistol) continue;
      auto* hands = static_cast<ZLNKWHANDS*>(porter);
      hands->AttachToRightHand(GetRefFromGeom(pistol));
      auto* chamber = new ZActionChamberItem(ZLNKWHANDS::kActChamberRight, hands, hands->GetRightHandIK(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr);
      if (!chamber || !hands->GetActionDispatcher()->StartAction(chamber)) continue;
      if (damaged) chamber->m_fChamberStartTime = std::nanf("");
      SavedStateSeed(db, std::uint8_t(3),
                     std::string("itemactions_porter_chambering") + (damaged ? "_start_time" : ""));
    }
  }
  ActorStateSeeds(sys, scenes);
  PlayerStateSeeds(sys, scenes);
}

// Saved script state of the test module's three scripts part-way through their work, and
// parameter inputs of every kind (fuzz_script_params reads: word count, layout words, then per
// word a count byte and the values).
void ScriptSeeds() {
  SetScriptNativeTable(g_ScriptNativeTable);
  if (!LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str())) return;
  // The script clock stands still: the processor's would cut runs at other places in every
  // run of the writer, and the seeds would differ.
  scripttest::g_FakeCycles = 0;
  scripttest::g_FakeCycleStep = 0;
  SetScriptCycleCounter(scripttest::FakeCycleCounter);
  for (int steps = 0; steps < 3; ++steps) {
    scripttest::TestHost host;
    scripttest::TestParameters params;
    params.ints = {1, 2, 3};
    params.floats = {0.5f};
    params.texts = {"North", "South"};
    params.refs = {0x77};
    host.AddEvent("test_counter", 5, &params);
    host.AddEvent("test_spawner", 8);
    scripttest::TestEvent* mailbox = host.AddEvent("test_mailbox", 3);
    for (int i = 0; i < steps; ++i) {
      host.Pump();
      host.Advance(600);
    }
    const std::int32_t word = 7;
    if (mailbox) mailbox->OnMessage(2051, &word, 4);
    ZScriptStateSaver saver;
    for (auto& event : host.m_Events) saver.Collect(*event);
    ZScriptStateBuffer out;
    for (auto& event : host.m_Events) saver.Save(*event, out);
    LoadingSeed("script_state", "scene_after_" + std::to_string(steps) + "_steps", out.Bytes());
  }
  while (GetScriptModuleUsers() > 0) UnloadScriptModule();
  SetScriptCycleCounter(nullptr);
  auto word = [](Bytes& b, std::uint16_t w) {
    b.push_back(std::uint8_t(w));
    b.push_back(std::uint8_t(w >> 8));
  };
  for (std::uint16_t kind = 0; kind <= 5; ++kind) {
    Bytes b{1};
    word(b, ScriptParamWord(ScriptParameterKind(kind), 2));
    b.push_back(2);
    for (int v = 0; v < 2; ++v) {
      if (kind == kScriptParamText) {
        b.push_back(5);
        b.insert(b.end(), {'h', 'e', 'l', 'l', 'o'});
      } else {
        b.insert(b.end(), {std::uint8_t(0x11 * v + 1), 0x22, 0x33, 0x44});
      }
    }
    b.insert(b.end(), {4, 4, 8, 8, 255, 255, 0, 0, 16, 16});
    LoadingSeed("script_params", "kind" + std::to_string(kind), b);
  }
}

}  // namespace

// Animation resources as `vqtool anm build` writes them: the demo's animations and two small
// descriptions (one frame of raw keys; three blocks of channel tracks of every scalar kind).
void AnmSeeds(const std::string& source) {
  const std::pair<const char*, std::string> descriptions[] = {
      {"demo", ReadFileAsText(source + "/demo/scenes/demo.anim")},
      {"single_frame", "name Still 0\nanimation Still {\n frames 1\n event 0 Pose\n raw 56 {\n  0 0 0 1 1 2 3\n }\n}\n"},
      {"blocks",
       "facialnames A\nanimation Run {\n frames 17\n channel {\n  track 0 3 9 {\n" +
           [] {
             std::string keys;
             for (int f = 0; f < 17; ++f) keys += "   0 " + std::to_string(0.05 * f) + " 0 1\n";
             return keys;
           }() +
           "  }\n  track 10 0 12 {\n" +
           [] {
             std::string keys;
             for (int f = 0; f < 17; ++f) keys += "   " + std::to_string(-3.0 + 0.35 * f) + "\n";
             return keys;
           }() +
           "  }\n  track 40 2 7 -20 90 {\n" +
           [] {
             std::string keys;
             for (int f = 0; f < 17; ++f) keys += "   " + std::to_string((f * 37) % 110 - 20) + "\n";
             return keys;
           }() +
           "  }\n }\n}\n"},
  };
  for (const auto& [name, text] : descriptions) {
    ZAnimResourceDesc desc;
    Bytes bytes;
    std::string error;
    if (!tool::ParseAnimDescription(text, name, desc, error) || !WriteAnimResource(desc, &bytes, &error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: anm %s: %s\n", name, error.c_str());
      continue;
    }
    LoadingSeed("anm", name, bytes);
    if (std::string(name) == "demo") {
      desc.withEventChunks = false;
      for (auto& a : desc.animations) a.events.clear();
      if (WriteAnimResource(desc, &bytes, &error)) Seed("anm", "demo_without_events", bytes);
    }
  }
}

// Post-filter resources behind their selector byte (as fuzz_postfilter.cpp reads them): banks
// with literal rows and back-references, a box table of two records, an animation whose eight
// ids name the key arrays that follow it.
void PostFilterSeeds() {
  Bytes bank = test::MakePaletteBank(3);
  LoadingSeed("postfilter", "bank", Prefixed(0, bank));
  // One row: eight literal bytes, then 120 copied from eight back (the copy overlaps).
  Bytes backRef{2, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0x88, 8, 0};
  LoadingSeed("postfilter", "bank-backref", Prefixed(0, backRef));
  Bytes boxes(2 * kPostFilterBoxBytes, 0);
  for (int r = 0; r < 2; ++r) {
    std::uint8_t* rec = boxes.data() + r * kPostFilterBoxBytes;
    const float band = 2.0f;
    const std::int32_t set = 601 + r;
    for (int k = 0; k < 3; ++k) std::memcpy(rec + 36 + 4 * k, &band, 4);
    std::memcpy(rec + 48, &set, 4);
    rec[56] = 1;
    rec[57] = r == 1 ? 1 : 0;
  }
  LoadingSeed("postfilter", "boxes", Prefixed(1, boxes));
  Bytes animation(32);
  for (std::uint32_t c = 0; c < 8; ++c) StoreLE32(animation.data() + 4 * c, 100 + c);
  // Eight equal pieces of 2 keys of the largest key size: a key at time 0, the end key.
  const std::size_t piece = 2 * 52;
  for (int c = 0; c < 8; ++c) {
    Bytes keys(piece, 0x11);
    StoreLE32(keys.data(), 0);
    StoreLE32(keys.data() + kPostFilterKeyBytes[c], 0xFFFFFFFFu);
    animation.insert(animation.end(), keys.begin(), keys.end());
  }
  LoadingSeed("postfilter", "animation", Prefixed(2, animation));
}

// Cut-sequence tracks: two shots (three keys and two), and a track of no shots.
void CutsSeeds() {
  auto word = [](Bytes& b, std::uint32_t v) {
    std::uint8_t w[4];
    StoreLE32(w, v);
    b.insert(b.end(), w, w + 4);
  };
  auto real = [&](Bytes& b, float v) { word(b, std::bit_cast<std::uint32_t>(v)); };
  const std::vector<std::vector<std::uint32_t>> shots = {{0, 10, 20}, {20, 30}};
  Bytes track;
  word(track, kCutsVersion);
  word(track, std::uint32_t(shots.size()));
  for (const auto& frames : shots) {
    word(track, std::uint32_t(frames.size()));
    for (std::uint32_t v : {5u, 5u, 0x000000u, 0xFFFFFFu, 0x202020u, 0u}) word(track, v);
    for (float v : {2.0f, 900.0f, 1.0f, 1.0f}) real(track, v);
    word(track, 0x00000100u);  // flags C and D, two unused bytes
    word(track, 0);            // the old key-address slot
  }
  for (const auto& frames : shots) {
    for (std::uint32_t frame : frames) {
      word(track, frame);
      for (float v : {float(frame), 1.5f, -2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.2f}) real(track, v);
    }
  }
  LoadingSeed("cuts", "two-shots", track);
  Bytes empty;
  word(empty, kCutsVersion);
  word(empty, 0);
  Seed("cuts", "no-shots", empty);
}

// The effect text with every `#include "NAME"` line but Common.fxh's replaced by NAME's text
// from `folder` (nested ones too): the fuzz target gives an effect Common.fxh alone.
std::string InlineIncludes(const std::string& text, const std::string& folder) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    const std::size_t open = line.find("#include \"");
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 10);
    const std::string name = close == std::string::npos ? "" : line.substr(open + 10, close - open - 10);
    if (name.empty() || name == "Common.fxh")
      out += line;
    else
      out += InlineIncludes(ReadFileAsText(folder + name), folder) + "\n";
    at = end;
  }
  return out;
}

// Effects: the project's test effects and the game's effect files as source (the first byte
// picks the macros, a NUL byte puts the include they share behind them) and compiled.
void EffectSeeds(const std::string& source) {
  const std::string game = source + "/demo/Shaders/PC/FX/";
  const std::string gameCommon = InlineIncludes(ReadFileAsText(game + "Common.fxh"), game);
  // No macros; a weighted mesh; a standard mesh with blending and the specular switch.
  const char macroSets[] = {'\0', '\x04', '\x32'};
  for (const char* name :
       {"Standard00.fx", "Standard20.fx", "Sprites00.fx", "StaticShadow00.fx", "Water00.fx", "Fur00.fx", "Old00.fx",
        "Scatter00.fx"}) {
    const std::string text = InlineIncludes(ReadFileAsText(game + name), game);
    for (char set : macroSets)
      LoadingSeed("effect", std::string(name) + "." + std::to_string(int(set)),
                  std::string(1, set) + text + std::string(1, '\0') + gameCommon);
  }
  const std::string folder = source + "/tests/platform/d3dx9/effects/";
  const std::string common = ReadFileAsText(folder + "Common.fxh");
  d3dx9::MapInclude include;
  include.files["Common.fxh"] = common;
  for (const char* name : {"Colour.fx", "Textured.fx"}) {
    const std::string text = ReadFileAsText(folder + name);
    LoadingSeed("effect", name, std::string(1, '\0') + text + std::string(1, '\0') + common);
    LoadingSeed("effect", std::string(name) + ".opaque", std::string(1, '\1') + text + std::string(1, '\0') + common);
    Bytes compiled;
    std::string error;
    if (!d3dx9::CompileEffectToBinary(name, text, {}, &include, &compiled, &error)) {
      std::fprintf(stderr, "vq_fuzz_seeds: %s\n", error.c_str());
      std::exit(1);
    }
    LoadingSeed("effectbin", name, compiled);
    compiled.resize(compiled.size() / 2);
    Seed("effectbin", std::string(name) + ".cut", compiled);
  }
}

// Video containers from the container writer, their pictures from the JPEG writer: with and
// without sound, and a cut one and one whose second picture is damaged.
void VideoSeeds() {
  const auto jpeg = [](int w, int h, std::uint8_t shade) {
    Bytes rgb(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(shade + i % 7 * 9);
    Bytes out(rgb.size() + 2048);
    out.resize(WriteJPEGToMemoryRGB(w, h, rgb.data(), 80, out.data(), out.size()));
    return out;
  };
  const auto makeVideo = [&](int w, int h, int frames, std::uint16_t channels) {
    video::VideoHeader header;
    header.width = std::uint32_t(w);
    header.height = std::uint32_t(h);
    header.rateNumerator = 25;
    header.soundRate = channels ? 8000 : 0;
    header.soundChannels = channels;
    std::vector<video::VideoFrameInput> input(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
      input[std::size_t(k)].jpeg = jpeg(w, h, std::uint8_t(30 * k));
      input[std::size_t(k)].samples.assign(std::size_t(40 * channels), std::int16_t(100 * k - 50));
    }
    Bytes out;
    video::WriteVideoFile(header, input, out, nullptr);
    return out;
  };
  LoadingSeed("video", "stereo", makeVideo(16, 8, 3, 2));
  LoadingSeed("video", "silent", makeVideo(8, 8, 1, 0));
  LoadingSeed("video", "mono_odd_size", makeVideo(13, 5, 2, 1));
  const Bytes good = makeVideo(16, 8, 3, 1);
  Seed("video", "cut", Bytes(good.begin(), good.end() - 9));
  video::VideoFileView view;
  Bytes damaged = good;
  if (video::ParseVideoFile(damaged.data(), damaged.size(), view, nullptr)) {
    damaged[view.frames[1].offset + view.frames[1].pictureBytes / 2] ^= 0xFF;
    LoadingSeed("video", "damaged_picture", damaged);
  }
}

// Crowd grids from the grid writer (the saves' grid, a larger one with blocked cells and a
// lane, a cut one and one whose size runs past its cells), and the saved states of crowds on
// the saves' grid after some play.
// Crowd clip blocks from the clip writer: a walk and a death of nine bones, a clip of one short
// frame, one cut in its keys; and template data blocks with and without accessories.
void CrowdClipSeeds() {
  const auto clip = [](const char* name, int frames, int bones, bool loops, float secondsPerFrame) {
    ZHFlowClipDesc c;
    c.name = name;
    c.boneCount = bones;
    c.loops = loops;
    c.secondsPerFrame = secondsPerFrame;
    c.speed = 90.0f;
    for (int k = 0; k < frames * bones; ++k) {
      ZHFlowClipDesc::Key key;
      key.rotation = ZQuat{0.0f, std::sin(0.05f * float(k)), 0.0f, std::cos(0.05f * float(k))};
      key.position = ZVec3{float(k), 2.0f, -1.0f};
      c.keys.push_back(key);
    }
    return c;
  };
  const Bytes clips = WriteHFlowClipBlock({clip("Walk", 6, 3, true, 1.0f / 30.0f), clip("Die_Forward", 4, 9, false, 0.1f),
                                           clip("Stand_Wave_Right", 1, 2, true, 0.001f)});
  LoadingSeed("crowdclips", "walk_die_wave", Prefixed(0, clips));
  Seed("crowdclips", "keys_cut", Prefixed(0, Bytes(clips.begin(), clips.end() - 5)));
  ZHFlowAccessoryDesc beer;
  beer.name = "Male_Beer";
  beer.meshes[0] = 11, beer.meshes[1] = 12, beer.meshes[2] = 13;
  beer.channels[0] = 7, beer.channels[1] = 7, beer.channels[2] = 7;
  LoadingSeed("crowdclips", "template_beer", Prefixed(1, WriteHFlowTemplateData(21, 22, {beer})));
  LoadingSeed("crowdclips", "template_bare", Prefixed(1, WriteHFlowTemplateData(0, 0, {})));
}

void CrowdSeeds() {
  const Bytes saveGrid = fuzz::CrowdSaveGrid();
  LoadingSeed("crowd", "grid_saves", Prefixed(fuzz::kCrowdGrid, saveGrid));
  ZHFlowGridDesc g;
  g.width = 60;
  g.height = 40;
  std::vector<bool> open(60 * 40);
  for (std::size_t i = 0; i < open.size(); ++i) open[i] = (i * 7919) % 11 != 0;
  std::vector<std::uint8_t> floors(open.size());
  for (std::size_t i = 0; i < floors.size(); ++i) floors[i] = std::uint8_t(i % 5 == 0 ? 120 : 0);
  g.cells = MakeHFlowCells(60, 40, open, floors);
  g.visibilityWidth = 64;
  g.visibilityHeight = 40;
  g.visibility.assign(8 * 40, 0x11);
  g.lightWidth = 30;
  g.lightHeight = 20;
  g.lightMap.assign(30 * 20, 7);
  g.paradeWidth = 60;
  g.paradeHeight = 40;
  g.paradeMap.assign(60 * 40, ZHFlowGrid::kOffRoute);
  for (int x = 0; x < 60; ++x) g.paradeMap[std::size_t(x + 20 * 60)] = 32;
  g.circles.push_back({ZVec3{0.0f, 0.0f, 0.0f}, 50.0f});
  g.circles.push_back({ZVec3{-400.0f, 300.0f, 0.0f}, 80.0f});
  const Bytes wide = WriteHFlowGrid(g);
  LoadingSeed("crowd", "grid_wide", Prefixed(fuzz::kCrowdGrid, wide));
  Seed("crowd", "grid_cut", Prefixed(fuzz::kCrowdGrid, Bytes(wide.begin(), wide.end() - 30)));
  Bytes tall = saveGrid;
  StoreLE32(&tall[20], 2000);
  Seed("crowd", "grid_tall", Prefixed(fuzz::kCrowdGrid, tall));
  for (int frames : {0, 45}) {
    fuzz::CrowdScene scene(saveGrid.data(), saveGrid.size(), fuzz::kCrowdSavePersons);
    if (!scene.Flow()) continue;
    if (frames) scene.Run(frames);
    LoadingSeed("crowd", "save_" + std::to_string(frames), Prefixed(fuzz::kCrowdSave, scene.Save()));
  }
}

// Window pictures' sprite data: two blocks, a picture without blocks, and two blocks drawing
// the same sprites load; a cut block table and a block past the sprites are refused.
void PictureSeeds() {
  auto sprite = [](float x, float y, std::uint32_t colour) {
    primsprite::ZSprite2DRecord s;
    s.position = {x, y, 0.0f};
    primsprite::InitSprite2DTexCoords(s);
    s.width = 16.0f;
    s.height = 8.0f;
    s.colour = colour;
    return s;
  };
  const Bytes two = ZPictureData::Write({{3, {sprite(0, 0, 0xFFFF0000u), sprite(16, 0, 0xFF00FF00u)}},
                                         {5, {sprite(-8, 4, 0x800000FFu)}}});
  LoadingSeed("picture", "two_blocks", two);
  LoadingSeed("picture", "empty", ZPictureData::Write({}));
  Bytes shared = two;
  StoreLE32(shared.data() + shared.size() - 4, 0);  // block 1 starts at sprite 0
  LoadingSeed("picture", "shared_sprites", shared);
  Seed("picture", "blocks_cut", Bytes(two.begin(), two.end() - 5));
  Bytes past = two;
  StoreLE32(past.data() + past.size() - 12, 3);  // block 1 holds 3 sprites from sprite 2
  Seed("picture", "block_past_sprites", past);
}

// Menu files: the demo's own menu files (demo/menu), and the hand-written menu sets of the
// regression corpus (the malformed "bounds_" files there need not load), each a seed that must
// load.
void MenuSeeds(const std::string& source) {
  const auto xmlFiles = [](const std::filesystem::path& dir, bool skipBounds) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".xml" || (skipBounds && name.rfind("bounds_", 0) == 0)) continue;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::filesystem::path demo = std::filesystem::path(source) / "demo" / "menu";
  for (const std::string& name : xmlFiles(demo, false))
    LoadingSeed("menu", "demo_" + name, ReadFile((demo / name).string()));
  const std::filesystem::path dir = std::filesystem::path(source) / "fuzz" / "corpus" / "menu";
  for (const std::string& name : xmlFiles(dir, true))
    LoadingSeed("menu", "seed_" + name, ReadFile((dir / name).string()));
}

// Tagged text: the hand-written pages of the regression corpus (the "bounds_" files there end
// in a markup message and need not load), each a seed that must load.
void HtmlSeeds(const std::string& source) {
  const std::filesystem::path dir = std::filesystem::path(source) / "fuzz" / "corpus" / "html";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bounds_", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) LoadingSeed("html", "seed_" + name, ReadFile((dir / name).string()));
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vq_fuzz_seeds OUTDIR [SOURCEDIR]\n");
    return 2;
  }
  fuzz::QuietLog();
  g_out = argv[1];
  const std::string source = argc > 2 ? argv[2] : ".";
  if (!FinaliseSceneClassRegistries()) {
    std::fprintf(stderr, "vq_fuzz_seeds: the geom class registry refused a class\n");
    return 1;
  }
  ZipSeeds();
  ChunkSeeds();
  SkeletonSeeds();
  PrimSaveSeeds();
  PrimPackageSeeds();
  MatPackageSeeds(source);
  PackedSeeds();
  NavSeeds(source);
  FdxSeeds();
  StaticShadowSeeds();
  LoaderSequenceSeeds();
  NavRouteSeeds();
  DictionarySeeds();
  StreamSeeds();
  TextSeeds(source);
  ValuePlaySeeds();
  BitmapSeeds();
  TexSeeds(source);
  AssetSeeds();
  OctreeSeeds();
  ClothSeeds();
  FontSeeds();
  SceneSeeds(source);
  CollisionSeeds(source);
  KeyAnimSeeds();
  PostFilterSeeds();
  CutsSeeds();
  RoomDataSeeds();
  StateSeeds(source);
  ScriptSeeds();
  AnmSeeds(source);
  EffectSeeds(source);
  VideoSeeds();
  CrowdSeeds();
  CrowdClipSeeds();
  SoundSeeds();
  SoundDefinitionSeeds();
  SoundGraphSeeds();
  SoundSaveSeeds();
  PictureSeeds();
  MenuSeeds(source);
  HtmlSeeds(source);
  std::filesystem::remove_all(fuzz::ScratchDir());
  std::printf("vq_fuzz_seeds: %d seeds in %s\n", g_count, g_out.c_str());
  return 0;
}
