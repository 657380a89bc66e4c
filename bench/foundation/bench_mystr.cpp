// MYSTR against std::string: copy, append and case-sensitive compare, on engine-sized names
// (8 to 64 characters, MYSTR's inline buffer) and on longer texts (200 and 1000 characters,
// which MYSTR keeps in an exact-size heap block). Both sides run on the same name sets.
//
// MYSTR has no compare of its own: its users compare c_str() with strcmp, so its compare row
// measures strcmp on MYSTR texts, against std::string::compare, which knows both lengths. The
// pairs compared are equal texts in separate objects, so every character is compared.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/text/ZString.h"

namespace {

std::vector<vq::MYSTR> ToMystr(const std::vector<std::string>& names) {
  std::vector<vq::MYSTR> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.emplace_back(n.c_str());
  return out;
}

std::vector<std::string> Names(int length) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) {
    std::string s = "Geom_" + std::to_string(i) + "_";
    while (static_cast<int>(s.size()) < length) s += static_cast<char>('a' + (i * 7 + s.size()) % 26);
    s.resize(static_cast<std::size_t>(length));
    names.push_back(s);
  }
  return names;
}

void BM_MystrCopy(benchmark::State& state) {
  auto names = Names(static_cast<int>(state.range(0)));
  std::vector<vq::MYSTR> src = ToMystr(names);
  std::size_t i = 0;
  for (auto _ : state) {
    vq::MYSTR copy(src[i++ & 63]);
    benchmark::DoNotOptimize(copy.c_str());
  }
}
void BM_StdStringCopy(benchmark::State& state) {
  auto names = Names(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string copy(names[i++ & 63]);
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_MystrAppend(benchmark::State& state) {
  auto names = Names(static_cast<int>(state.range(0)));
  std::vector<vq::MYSTR> src = ToMystr(names);
  vq::MYSTR suffix(".tex");
  std::size_t i = 0;
  for (auto _ : state) {
    vq::MYSTR s(src[i++ & 63]);
    s.Append(suffix);
    benchmark::DoNotOptimize(s.c_str());
  }
}
void BM_StdStringAppend(benchmark::State& state) {
  auto names = Names(static_cast<int>(state.range(0)));
  std::string suffix(".tex");
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s(names[i++ & 63]);
    s.append(suffix);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_MystrCompareStrcmp(benchmark::State& state) {
  auto names = Names(static_cast<int>(state.range(0)));
  std::vector<vq::MYSTR> a = ToMystr(names);
  std::vector<vq::MYSTR> b = ToMystr(names);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t k = i++ & 63;
    benchmark::DoNotOptimize(std::strcmp(a[k].c_str(), b[k].c_str()));
  }
}
void BM_StdStringCompare(benchmark::State& state) {
  auto a = Names(static_cast<int>(state.range(0)));
  auto b = a;
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t k = i++ & 63;
    benchmark::DoNotOptimize(a[k].compare(b[k]));
  }
}

}  // namespace

#define VQ_MYSTR_LENGTHS ->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(200)->Arg(1000)
BENCHMARK(BM_MystrCopy) VQ_MYSTR_LENGTHS;
BENCHMARK(BM_StdStringCopy) VQ_MYSTR_LENGTHS;
BENCHMARK(BM_MystrAppend) VQ_MYSTR_LENGTHS;
BENCHMARK(BM_StdStringAppend) VQ_MYSTR_LENGTHS;
BENCHMARK(BM_MystrCompareStrcmp) VQ_MYSTR_LENGTHS;
BENCHMARK(BM_StdStringCompare) VQ_MYSTR_LENGTHS;
