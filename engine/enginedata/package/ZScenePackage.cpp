/*
 * Reads the files of a scene by kind, from memory or from an archive, and checks the ones the
 * package keeps. ZScenePackage::Open first makes sure the mandatory kinds are there, then unpacks
 * gms and zgf, copies buf, takes prp, attaches the geom view and finally walks the property stream
 * against that view. The order matters: the view needs the gms and buf blocks, and the walk needs
 * the view's geom count and child counts. A failure at any step empties the package again through
 * Close.
 */
#include "engine/enginedata/package/ZScenePackage.h"

#include <cstring>

#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/streams/ZStream.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Presence is kept apart from the bytes, so a file set with an empty vector still counts as
// present: FileSize gives 0 for it and -1 for an absent kind.
void ZScenePackageFiles::Set(ZSceneDataKind kind, std::vector<std::uint8_t> bytes) {
  m_bytes[Index(kind)] = std::move(bytes);
  m_present[Index(kind)] = true;
}

void ZScenePackageFiles::Remove(ZSceneDataKind kind) {
  m_bytes[Index(kind)].clear();
  m_present[Index(kind)] = false;
}

std::int64_t ZScenePackageFiles::FileSize(ZSceneDataKind kind) const {
  return Has(kind) ? std::int64_t(Get(kind).size()) : -1;
}

bool ZScenePackageFiles::ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes,
                                  std::string& error) const {
  if (!Has(kind)) {
    error = "missing from the package";
    return false;
  }
  bytes = Get(kind);
  return true;
}

// The prefix already holds the folder, so "SCENES/Demo" and kBuf give "SCENES/Demo.buf".
std::string ZArchiveSceneSource::Name(ZSceneDataKind kind) const {
  return m_prefix + "." + GetSceneDataKindInfo(kind).extension;
}

std::int64_t ZArchiveSceneSource::FileSize(ZSceneDataKind kind) const {
  return m_archive.GetFileSize(Name(kind).c_str());
}

bool ZArchiveSceneSource::ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes,
                                   std::string& error) const {
  const std::string name = Name(kind);
  const std::int64_t size = m_archive.GetFileSize(name.c_str());
  // The size comes from the archive and is checked before it decides an allocation. A negative
  // size means that the file is absent.
  if (size < 0 || size > std::int64_t(kMaxUnpackedSize)) {
    error = "\"" + name + "\" " +
            (size < 0 ? std::string("is not in the package")
                      : std::to_string(size) + " bytes is more than a scene file may hold");
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), 0);
  // An empty file skips the archive call and succeeds with no bytes. A short read clears the
  // buffer, so the caller does not get a file padded with zeros.
  if (size > 0 && m_archive.ReadFile(name.c_str(), bytes.data(), size, 0) != size) {
    bytes.clear();
    error = "\"" + name + "\" cannot be read whole";
    return false;
  }
  return true;
}

bool FindScenePackagePrefix(IOFilesystem_t& archive, const std::string& stem, std::string& prefix) {
  const std::string file = stem + ".gms";
  // The top of the archive is tried first, which spares listing its files in that case.
  if (archive.Exists(file.c_str())) {
    prefix = stem;
    return true;
  }
  std::vector<std::string> names;
  archive.ListFiles(names);
  for (const std::string& name : names) {
    const std::size_t slash = name.find_last_of("\\/");
    if (slash == std::string::npos || CompareNoCase(name.c_str() + slash + 1, file.c_str()) != 0) continue;
    // Cuts the four characters of ".gms" and keeps the folder as the archive spells it:
    // "SCENES/Demo.gms" gives "SCENES/Demo". The first match in list order wins.
    prefix = name.substr(0, name.size() - 4);
    return true;
  }
  return false;
}

bool ReadScenePackageFiles(const IScenePackageSource& source, ZScenePackageFiles& files, std::string& error) {
  for (int k = 0; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const ZSceneDataKind kind = static_cast<ZSceneDataKind>(k);
    // Kinds the source lacks are removed, so nothing from an earlier use of `files` survives a
    // successful read. The zip kind is the package itself and is not stored as one of its own
    // files.
    if (kind == ZSceneDataKind::kZip || source.FileSize(kind) < 0) {
      files.Remove(kind);
      continue;
    }
    std::vector<std::uint8_t> bytes;
    // On failure `files` keeps the kinds already read, and later kinds keep what they held before,
    // so the caller should not use it then.
    if (!source.ReadFile(kind, bytes, error)) return false;
    files.Set(kind, std::move(bytes));
  }
  return true;
}

bool LoadScenePackageFiles(const std::string& zipPath, ZScenePackageFiles& files, std::string& error) {
  const std::size_t slash = zipPath.find_last_of("\\/:");
  std::string stem = zipPath.substr(slash == std::string::npos ? 0 : slash + 1);
  // The last dot ends the stem, so "C:\data\Demo.v2.zip" gives the stem "Demo.v2" and the search
  // is for "Demo.v2.gms".
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  FsZip_t zip;
  if (!zip.Open(zipPath.c_str(), 5)) {
    error = "scene \"" + stem + "\", kind zip: \"" + zipPath + "\" cannot be opened as a package";
    return false;
  }
  std::string prefix;
  bool ok = FindScenePackagePrefix(zip, stem, prefix);
  if (!ok) {
    error = "scene \"" + stem + "\", kind gms: \"" + zipPath + "\" holds no \"" + stem + ".gms\"";
  } else if (!ReadScenePackageFiles(ZArchiveSceneSource(zip, prefix), files, error)) {
    error = "scene \"" + stem + "\": " + error;
    ok = false;
  }
  // Both the failed and the successful way after opening come through here, so the archive is
  // closed once. The temporary source that refers to it is gone by then.
  zip.Close();
  return ok;
}

void ZScenePackage::Close() {
  // The view was attached to the memory of the gms and buf blocks, so it is cleared before they
  // are freed.
  m_view.Clear();
  m_buf.Free();
  m_gms.Free();
  m_zgf.Free();
  m_defines.clear();
  m_controllers.clear();
  // Assigning a new vector lets go of the storage; clear() would keep its capacity.
  m_prp = std::vector<std::uint8_t>();
}

// Beside the scene data block, the defines and the controller names also stay readable after this
// call, as they are copies of their own.
void ZScenePackage::ReleaseLoadData() {
  m_view.Clear();
  m_gms.Free();
  m_zgf.Free();
  m_prp = std::vector<std::uint8_t>();
}

bool ZScenePackage::Open(const std::string& sceneName, const IScenePackageSource& source, std::string& error) {
  Close();
  m_sceneName = sceneName;
  // Builds the message before Close empties the package, and returns false so that a step can fail
  // in one statement.
  auto fail = [&](ZSceneDataKind kind, const std::string& what) {
    error = "scene \"" + sceneName + "\", kind " + GetSceneDataKindInfo(kind).extension + ": " + what;
    Close();
    return false;
  };
  // Presence is checked for the mandatory kinds before anything is read or unpacked. For sup, tex
  // and prm this is the only check here, as Open does not read them.
  for (int k = 0; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const ZSceneDataKind kind = static_cast<ZSceneDataKind>(k);
    if (kind != ZSceneDataKind::kZip && GetSceneDataKindInfo(kind).mandatory && source.FileSize(kind) < 0)
      return fail(kind, "missing from the package");
  }
  std::string what;
  // The packed files are let go as soon as they are unpacked.
  {
    std::vector<std::uint8_t> gms;
    if (!source.ReadFile(ZSceneDataKind::kGms, gms, what)) return fail(ZSceneDataKind::kGms, what);
    if (!UnpackSceneFile(gms.data(), gms.size(), m_gms, what)) return fail(ZSceneDataKind::kGms, what);
  }
  // zgf is optional: without it m_zgf stays as the Close at the start left it, and that is no
  // error.
  if (source.FileSize(ZSceneDataKind::kZgf) >= 0) {
    std::vector<std::uint8_t> zgf;
    if (!source.ReadFile(ZSceneDataKind::kZgf, zgf, what)) return fail(ZSceneDataKind::kZgf, what);
    if (!UnpackSceneFile(zgf.data(), zgf.size(), m_zgf, what)) return fail(ZSceneDataKind::kZgf, what);
  }
  {
    std::vector<std::uint8_t> buf;
    if (!source.ReadFile(ZSceneDataKind::kBuf, buf, what)) return fail(ZSceneDataKind::kBuf, what);
    if (!m_buf.Allocate(buf.size())) return fail(ZSceneDataKind::kBuf, "too large");
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!buf.empty()) std::memcpy(m_buf.Data(), buf.data(), buf.size());
  }
  if (!source.ReadFile(ZSceneDataKind::kPrp, m_prp, what)) return fail(ZSceneDataKind::kPrp, what);
  // Attach receives the scene name and `error` directly, so its message is passed on as it is
  // instead of going through `fail`.
  if (!m_view.Attach(sceneName, m_gms.Data(), m_gms.Size(), m_buf.Data(), m_buf.Size(), error)) {
    Close();
    return false;
  }
  if (!CheckProperties(what)) return fail(ZSceneDataKind::kPrp, what);
  return true;
}

namespace {

// Lets the packed-stream reader pull from a block of memory it does not own; the bytes must
// outlive it. With 10 bytes and 8 of them read, a request for 4 returns 2 and the next one returns
// 0. As m_at does not pass m_size, the subtraction cannot wrap.
class PackageBytesInput final : public IInputStream {
 public:
  PackageBytesInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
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

// Walks the property stream once from front to end and compares it with the geom list, filling
// m_defines and m_controllers on the way. Object bodies are skipped, so their values are not
// examined here. Whatever was filled in before a fault is dropped by the Close in Open.
bool ZScenePackage::CheckProperties(std::string& what) {
  PackageBytesInput bytes(m_prp.data(), m_prp.size());
  ZPackedInput input(&bytes, nullptr);
  ZPackedItemReader in(input);
  auto done = [&](bool ok) {
    // The input must always be finished; its verdict counts only when the walk went well.
    const bool finished = input.Finish();
    // Finish is called in a statement of its own because `ok && input.Finish()` would skip it
    // whenever `ok` is false.
    return ok && finished;
  };
  if (input.HasError()) {
    what = "the packed stream's header or dictionaries are damaged";
    return done(false);
  }
  // Both flag bits must be set, while further bits are allowed: flags 7 pass, flags 1 do not.
  if ((input.Flags() & kScenePropertyFlags) != kScenePropertyFlags) {
    what = "the packed stream is not tagged and keyed (flags " + std::to_string(input.Flags()) + ")";
    return done(false);
  }
  if (!ReadSceneDefines(in, m_defines, what)) return done(false);

  const std::int32_t kControllers = input.GetKeyId("Controllers");
  const std::int32_t kControllerName = input.GetKeyId("ControllerName");
  const std::int32_t kChildren = input.GetKeyId("Children");
  const std::size_t n = m_view.GeomCount();
  // Every geom gets a list, even an empty one, so an index into the geom list is valid here too.
  m_controllers.assign(n, {});
  for (std::size_t i = 0; i < n; ++i) {
    const ZGmsGeom& g = m_view.Geom(i);
    const char* field = g.name[0] ? g.name : kNoNameField;
    const std::string which = "geom " + std::to_string(i) + " (\"" + field + "\")";
    const ZPackedItem* item = &in.Next();
    // The boolean "SimpleRepack" follows the last geom, so meeting a boolean or the end here means
    // that the stream holds fewer geoms than the list.
    if (item->kind == ZPackedItem::kEnd || item->kind == ZPackedItem::kBool) {
      what = "the properties end after " + std::to_string(i) + " of " + std::to_string(n) + " geoms";
      return done(false);
    }
    if (item->kind != ZPackedItem::kObjectBegin || item->key != input.GetKeyId(field)) {
      what = "expected the object field of " + which;
      return done(false);
    }
    // The beginning of the object has been taken already; skipping the rest brings the reader to
    // the "Controllers" array.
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
      // The name is stored before the controller's object is checked, so that the message below
      // can quote it.
      m_controllers[i].push_back(item->text);
      item = &in.Next();
      if (item->kind != ZPackedItem::kObjectBegin || !in.SkipObjectBody()) {
        what = "the properties of controller \"" + m_controllers[i].back() + "\" of " + which +
               " are missing, cut or damaged";
        return done(false);
      }
    }
    // Too few controllers are caught in the loop above, where the next name is missing; too many
    // are caught here, where the array should end.
    if (in.Next().kind != ZPackedItem::kArrayEnd) {
      what = "the array \"Controllers\" of " + which + " holds more than its count";
      return done(false);
    }
    item = &in.Next();
    if (item->kind != ZPackedItem::kCount || item->key != kChildren) {
      what = "expected the count \"Children\" of " + which;
      return done(false);
    }
    // The sign is tested before the cast, since -1 would otherwise turn into 4294967295 and be
    // compared as a child count.
    if (item->integer < 0 || static_cast<std::uint32_t>(item->integer) != g.childCount) {
      what = which + " has " + std::to_string(item->integer) + " children in the properties and " +
             std::to_string(g.childCount) + " in the geom list";
      return done(false);
    }
  }
  const ZPackedItem& repack = in.Next();
  if (repack.kind != ZPackedItem::kBool || repack.key != input.GetKeyId("SimpleRepack")) {
    // Another object at this place is taken as one more geom and gets its own message, the
    // counterpart of the early end reported in the loop.
    what = repack.kind == ZPackedItem::kObjectBegin
               ? "the properties hold more geoms than the geom list's " + std::to_string(n)
               : std::string("expected the boolean \"SimpleRepack\" after the geoms");
    return done(false);
  }
  if (in.Next().kind != ZPackedItem::kEnd) {
    what = "data follows \"SimpleRepack\"";
    return done(false);
  }
  // Even when every item was right, the stream's own verdict from Finish still decides the result.
  if (!done(true)) {
    what = "the packed stream did not finish";
    return false;
  }
  return true;
}

}  // namespace vq
