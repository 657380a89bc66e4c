// vqtool md5 FILE...: the MD5 digest of each file, one "digest  name" line per file.
#include <cstdio>
#include <vector>

#include "engine/zstdlib/streams/ZFileStreamWintel.h"
#include "engine/zstdlib/core/ZMD5.h"
#include "tools/vqtool/VqTool.h"

namespace {

// Hashes each named file in 64 KiB pieces through one reused buffer, so memory use does not grow
// with file size; a file that fails is reported and skipped, and the exit code is then 1.
int Md5Main(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vqtool md5 FILE...\n");
    return 2;
  }
  int rc = 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (int i = 0; i < argc; ++i) {
    vq::ZFileInputStreamWintel in(argv[i]);
    if (!in.IsOpen()) {
      std::fprintf(stderr, "vqtool md5: cannot open '%s'\n", argv[i]);
      rc = 1;
      continue;
    }
    vq::MD5_CTX ctx;
    vq::MD5Init(&ctx);
    std::int64_t n;
    while ((n = in.Read(buffer.data(), buffer.size())) > 0) vq::MD5Update(&ctx, buffer.data(), static_cast<std::size_t>(n));
    // Checked before the digest is finished, so a partly read file never prints a digest.
    if (in.HasError()) {
      std::fprintf(stderr, "vqtool md5: read error in '%s'\n", argv[i]);
      rc = 1;
      continue;
    }
    unsigned char digest[16];
    vq::MD5Final(&ctx, digest);
    // 16 digest bytes give 32 hex digits plus the terminator.
    char hex[33];
    vq::MD5ToHex(digest, hex);
    std::printf("%s  %s\n", hex, argv[i]);
  }
  return rc;
}

vq::tool::Command s_md5("md5", "FILE...", &Md5Main);

}  // namespace
