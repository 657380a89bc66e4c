// MD5 throughput against OpenSSL on the same buffers: its direct MD5() call (its fast path)
// and its EVP digest interface.
#include <benchmark/benchmark.h>

// MD5() is a 1.1.1 interface that OpenSSL 3 keeps but marks deprecated; ask for that API level.
#define OPENSSL_API_COMPAT 10101
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <random>
#include <vector>

#include "engine/zstdlib/core/ZMD5.h"

namespace {

// Hashes one pseudo-random buffer over and over with the engine's MD5 and with two OpenSSL
// interfaces, and reports bytes per second. The fixed seed gives all three rows the same bytes at
// a given size, and the buffer is filled before timing starts.
std::vector<unsigned char> Buffer(std::size_t n) {
  std::vector<unsigned char> v(n);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

void BM_MD5_Engine(benchmark::State& state) {
  const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const vq::ZMD5Digest d = vq::MD5Of(data.data(), data.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_MD5_OpenSSLDirect(benchmark::State& state) {
  const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_MD5_OpenSSLEvp(benchmark::State& state) {
  const auto data = Buffer(static_cast<std::size_t>(state.range(0)));
  // One context serves all iterations, so its allocation is not part of the measured time.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    // Finalising ends a digest, so the context has to be initialised again before each pass.
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &len);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Sizes are 1000, 65536 and 1048576 bytes. MD5 works in 64-byte blocks: 1000 bytes end in a
// partial block that the padding completes, while the other two are exact multiples and need one
// extra block for padding.
BENCHMARK(BM_MD5_Engine)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSLDirect)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSLEvp)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
