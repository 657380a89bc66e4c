#include "engine/enginedata/package/ZScenePackage.h"

#include <cstring>

#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

void ZScenePackageFiles::Set(ZSceneDataKind kind, std::vector<std::uint8_t> bytes) {
  m_bytes[Index(kind)] = std::move(bytes);
  m_present[Index(kind)] = true;
}

void ZScenePackageFiles::Remove(ZSceneDataKind kind) {
  m_bytes[Index(kind)].clear();
  m_present[Index(kind)] = false;
}

bool ReadScenePackageFiles(IOFilesystem_t& archive, const std::string& stem, ZScenePackageFiles& files,
                           std::string& error) {
  for (int k = 0; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const ZSceneDataKind kind = static_cast<ZSceneDataKind>(k);
    if (kind == ZSceneDataKind::kZip) continue;
    const std::string name = stem + "." + GetSceneDataKindInfo(kind).extension;
    const std::int64_t size = archive.GetFileSize(name.c_str());
    if (size < 0) {
      files.Remove(kind);
      continue;
    }
    if (size > std::int64_t(kMaxUnpackedSize)) {
      error = "scene \"" + stem + "\", kind " + GetSceneDataKindInfo(kind).extension + ": " +
              std::to_string(size) + " bytes is more than a scene file may hold";
      return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && archive.ReadFile(name.c_str(), bytes.data(), size, 0) != size) {
      error = "scene \"" + stem + "\", kind " + GetSceneDataKindInfo(kind).extension + ": \"" + name +
              "\" cannot be read whole";
      return false;
    }
    files.Set(kind, std::move(bytes));
  }
  return true;
}

bool LoadScenePackageFiles(const std::string& zipPath, ZScenePackageFiles& files, std::string& error) {
  const std::size_t slash = zipPath.find_last_of("\\/:");
  std::string stem = zipPath.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  FsZip_t zip;
  if (!zip.Open(zipPath.c_str(), 5)) {
    error = "scene \"" + stem + "\", kind zip: \"" + zipPath + "\" cannot be opened as a package";
    return false;
  }
  const bool ok = ReadScenePackageFiles(zip, stem, files, error);
  zip.Close();
  return ok;
}

void ZScenePackage::Close() {
  m_view.Clear();
  m_buf.Free();
  m_gms.Free();
  m_zgf.Free();
  m_defines.clear();
  m_controllers.clear();
  m_files = ZScenePackageFiles();
}

bool ZScenePackage::Open(const std::string& sceneName, ZScenePackageFiles files, std::string& error) {
  Close();
  m_sceneName = sceneName;
  m_files = std::move(files);
  auto fail = [&](ZSceneDataKind kind, const std::string& what) {
    error = "scene \"" + sceneName + "\", kind " + GetSceneDataKindInfo(kind).extension + ": " + what;
    Close();
    return false;
  };
  for (int k = 0; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const ZSceneDataKind kind = static_cast<ZSceneDataKind>(k);
    if (kind != ZSceneDataKind::kZip && GetSceneDataKindInfo(kind).mandatory && !m_files.Has(kind))
      return fail(kind, "missing from the package");
  }
  std::string what;
  const std::vector<std::uint8_t>& gms = m_files.Get(ZSceneDataKind::kGms);
  if (!UnpackSceneFile(gms.data(), gms.size(), m_gms, what)) return fail(ZSceneDataKind::kGms, what);
  if (m_files.Has(ZSceneDataKind::kZgf)) {
    const std::vector<std::uint8_t>& zgf = m_files.Get(ZSceneDataKind::kZgf);
    if (!UnpackSceneFile(zgf.data(), zgf.size(), m_zgf, what)) return fail(ZSceneDataKind::kZgf, what);
  }
  const std::vector<std::uint8_t>& buf = m_files.Get(ZSceneDataKind::kBuf);
  if (!m_buf.Allocate(buf.size())) return fail(ZSceneDataKind::kBuf, "too large");
  if (!buf.empty()) std::memcpy(m_buf.Data(), buf.data(), buf.size());
  if (!m_view.Attach(sceneName, m_gms.Data(), m_gms.Size(), m_buf.Data(), m_buf.Size(), error)) {
    Close();
    return false;
  }
  if (!CheckProperties(what)) return fail(ZSceneDataKind::kPrp, what);
  return true;
}

namespace {

class BytesInput final : public IInputStream {
 public:
  BytesInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = size < m_size - m_at ? size : m_size - m_at;
    if (n) std::memcpy(buffer, m_data + m_at, n);
    m_at += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

}  // namespace

bool ZScenePackage::CheckProperties(std::string& what) {
  const std::vector<std::uint8_t>& prp = m_files.Get(ZSceneDataKind::kPrp);
  BytesInput bytes(prp.data(), prp.size());
  ZPackedInput input(&bytes, nullptr);
  ZPackedItemReader in(input);
  auto done = [&](bool ok) {
    // The input must always be finished; its verdict counts only when the walk went well.
    const bool finished = input.Finish();
    return ok && finished;
  };
  if (input.HasError()) {
    what = "the packed stream's header or dictionaries are damaged";
    return done(false);
  }
  if ((input.Flags() & kScenePropertyFlags) != kScenePropertyFlags) {
    what = "the packed stream is not tagged and keyed (flags " + std::to_string(input.Flags()) + ")";
    return done(false);
  }
  if (!ReadSceneDefines(in, m_defines, what)) return done(false);

  const std::int32_t kControllers = input.GetKeyId("Controllers");
  const std::int32_t kControllerName = input.GetKeyId("ControllerName");
  const std::int32_t kChildren = input.GetKeyId("Children");
  const std::size_t n = m_view.GeomCount();
  m_controllers.assign(n, {});
  for (std::size_t i = 0; i < n; ++i) {
    const ZGmsGeom& g = m_view.Geom(i);
    const char* field = g.name[0] ? g.name : kNoNameField;
    const std::string which = "geom " + std::to_string(i) + " (\"" + field + "\")";
    const ZPackedItem* item = &in.Next();
    if (item->kind == ZPackedItem::kEnd || item->kind == ZPackedItem::kBool) {
      what = "the properties end after " + std::to_string(i) + " of " + std::to_string(n) + " geoms";
      return done(false);
    }
    if (item->kind != ZPackedItem::kObjectBegin || item->key != input.GetKeyId(field)) {
      what = "expected the object field of " + which;
      return done(false);
    }
    if (!in.SkipObjectBody()) {
      what = "the properties of " + which + " are cut or damaged";
      return done(false);
    }
    item = &in.Next();
    if (item->kind != ZPackedItem::kArrayBegin || item->key != kControllers || item->integer < 0) {
      what = "expected the array \"Controllers\" of " + which;
      return done(false);
    }
    const std::int32_t controllers = item->integer;
    for (std::int32_t c = 0; c < controllers; ++c) {
      item = &in.Next();
      if (item->kind != ZPackedItem::kString || item->key != kControllerName) {
        what = "expected \"ControllerName\" of controller " + std::to_string(c) + " of " + which;
        return done(false);
      }
      m_controllers[i].push_back(item->text);
      item = &in.Next();
      if (item->kind != ZPackedItem::kObjectBegin || !in.SkipObjectBody()) {
        what = "the properties of controller \"" + m_controllers[i].back() + "\" of " + which +
               " are missing, cut or damaged";
        return done(false);
      }
    }
    if (in.Next().kind != ZPackedItem::kArrayEnd) {
      what = "the array \"Controllers\" of " + which + " holds more than its count";
      return done(false);
    }
    item = &in.Next();
    if (item->kind != ZPackedItem::kCount || item->key != kChildren) {
      what = "expected the count \"Children\" of " + which;
      return done(false);
    }
    if (item->integer < 0 || static_cast<std::uint32_t>(item->integer) != g.childCount) {
      what = which + " has " + std::to_string(item->integer) + " children in the properties and " +
             std::to_string(g.childCount) + " in the geom list";
      return done(false);
    }
  }
  const ZPackedItem& repack = in.Next();
  if (repack.kind != ZPackedItem::kBool || repack.key != input.GetKeyId("SimpleRepack")) {
    what = repack.kind == ZPackedItem::kObjectBegin
               ? "the properties hold more geoms than the geom list's " + std::to_string(n)
               : std::string("expected the boolean \"SimpleRepack\" after the geoms");
    return done(false);
  }
  if (in.Next().kind != ZPackedItem::kEnd) {
    what = "data follows \"SimpleRepack\"";
    return done(false);
  }
  if (!done(true)) {
    what = "the packed stream did not finish";
    return false;
  }
  return true;
}

}  // namespace vq
