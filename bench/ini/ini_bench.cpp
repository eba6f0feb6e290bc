// Indexing a generated 50 MB ini file (10,000 sections, 500,000 key lines) and looking up
// 100,000 keys through QZINI, beside a baseline that reads the same file line by line
// with std::getline; and look-ups among 1,000 to 100,000 sections of 5 keys each, to show
// how the cost of one depends on the number of sections. The process's peak resident
// memory is reported with each run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ini/qzini.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace {

// Each benchmark here drives QZINI through a Request block: open_file gets a handle, look_up_keys
// asks for keys under it, and close_file gives it back. The sizes make the 50 MB: 10,000 x 50 is
// 500,000 key lines of about 100 bytes, as in key12=1234-12- (14 bytes), 85 of padding and the
// line end.
constexpr int kSections = 10000;
constexpr int kKeysPerSection = 50;
constexpr int kLookups = 100000;

std::string section_name(int s) { return "section" + std::to_string(s); }
std::string key_name(int k) { return "key" + std::to_string(k); }

// The file is made once per process; each key line is padded so that the file is 50 MB.
const std::string& bench_file() {
  // The lambda runs at the first call only, and its stream closes as it returns, so the file is
  // complete before any reader opens it. The process id keeps simultaneous runs apart.
  static const std::string path = [] {
    std::string p = "/tmp/qzini-bench-" + std::to_string(getpid()) + ".ini";
    std::ofstream out(p, std::ios::binary);
    const std::string padding(85, 'v');
    for (int s = 0; s < kSections; ++s) {
      out << "[" << section_name(s) << "]\n";
      for (int k = 0; k < kKeysPerSection; ++k) {
        out << key_name(k) << "=" << s << "-" << k << "-" << padding << "\n";
      }
      out << "\n";
    }
    return p;
  }();
  return path;
}

// A zeroed 27-byte request whose first two bytes hold its own length. The callers below put the
// function number at offset 2, the handle at 4 and lengths at 16, 18 and 20, and read the status
// at 22, where 0 means success. Numbers are in the machine's byte order.
struct Request {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(27, 0);
  Request() { qb::store_native16(qb::Bytes(bytes), 0, 27); }
  void set16(size_t off, uint16_t v) { qb::store_native16(qb::Bytes(bytes), off, v); }
  void set32(size_t off, uint32_t v) { qb::store_native32(qb::Bytes(bytes), off, v); }
  uint16_t get16(size_t off) const { return qb::load_native16(qb::ConstBytes(bytes), off); }
  uint32_t get32(size_t off) const { return qb::load_native32(qb::ConstBytes(bytes), off); }
};

// Returns the handle, or 0 when the status is not zero, so callers test for 0.
uint32_t open_file(const std::string& path) {
  Request r;
  r.set16(2, 1);
  r.bytes[24] = 1;
  r.set16(20, 265);
  std::string name = path;
  // The name goes over as a blank-padded field of exactly the 265 bytes announced at offset 20.
  name.resize(265, ' ');
  qb::ini::qzini(r.bytes.data(), nullptr, name.data(), nullptr);
  return r.get16(22) == 0 ? r.get32(4) : 0;
}

void close_file(uint32_t handle) {
  Request r;
  r.set16(2, 3);
  r.set32(4, handle);
  qb::ini::qzini(r.bytes.data(), nullptr, nullptr, nullptr);
}

void report_peak(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the high-water mark of the whole process, so a figure also
  // reflects the benchmarks that ran before it.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_IndexFile(benchmark::State& state) {
  const std::string& path = bench_file();
  for (auto _ : state) {
    uint32_t handle = open_file(path);
    if (handle == 0) state.SkipWithError("open failed");
    // Closing belongs to the timed work and keeps indexes from piling up over the iterations.
    close_file(handle);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  report_peak(state);
}
BENCHMARK(BM_IndexFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// kLookups random look-ups of a key of a section in the file; every one must be found.
void look_up_keys(benchmark::State& state, const std::string& path, int sections, int keys) {
  // Opened before the timed loop, so indexing is no part of the look-up figures.
  uint32_t handle = open_file(path);
  if (handle == 0) {
    state.SkipWithError("open failed");
    return;
  }
  // A fixed seed asks for the same keys in every run, and the names are built ahead so that the
  // loop times look-ups alone.
  std::mt19937 random(42);
  std::vector<std::pair<std::string, std::string>> wanted;
  for (int i = 0; i < kLookups; ++i) {
    wanted.emplace_back(section_name(static_cast<int>(random() % sections)),
                        key_name(static_cast<int>(random() % keys)));
  }
  int64_t found = 0;
  for (auto _ : state) {
    for (auto& [tag, key] : wanted) {
      // A fresh block for each look-up keeps the previous status and lengths from carrying over.
      Request r;
      r.set16(2, 20);
      r.set32(4, handle);
      r.set16(16, static_cast<uint16_t>(tag.size()));
      r.set16(18, static_cast<uint16_t>(key.size()));
      r.set16(20, 128);
      char value[128];
      qb::ini::qzini(r.bytes.data(), tag.data(), key.data(), value);
      // Adds 1 for a zero status; the total is checked once, after the timing.
      found += r.get16(22) == 0;
    }
  }
  if (found != state.iterations() * kLookups) state.SkipWithError("a key was not found");
  state.counters["lookups"] = static_cast<double>(kLookups);
  // The inverted rate is time divided by 0.1 (100,000 x 1e-6) per iteration: a pass of 0.2 s shows
  // as 2 microseconds per look-up.
  state.counters["us_per_lookup"] = benchmark::Counter(
      static_cast<double>(kLookups) * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  close_file(handle);
  report_peak(state);
}

void BM_Lookups(benchmark::State& state) {
  look_up_keys(state, bench_file(), kSections, kKeysPerSection);
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond)->Iterations(1);

// A file of n sections of 5 short keys each, made once per process and size.
const std::string& sections_file(int n) {
  static std::map<int, std::string> files;
  // A new size gets an empty path here, which marks its file as not made yet; the reference then
  // stores the name for later calls.
  std::string& path = files[n];
  if (path.empty()) {
    path = "/tmp/qzini-bench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".ini";
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < n; ++s) {
      out << "[" << section_name(s) << "]\n";
      for (int k = 0; k < 5; ++k) out << key_name(k) << "=" << s << "-" << k << "\n";
    }
  }
  return path;
}

void BM_LookupsAmongSections(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  look_up_keys(state, sections_file(n), n, 5);
  state.counters["sections"] = n;
  std::remove(sections_file(n).c_str());
}
BENCHMARK(BM_LookupsAmongSections)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_GetlineBaseline(benchmark::State& state) {
  const std::string& path = bench_file();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int64_t lines = 0;
    while (std::getline(in, line)) ++lines;
    // Keeps the compiler from dropping the line count as an unused result.
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  report_peak(state);
}
BENCHMARK(BM_GetlineBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qb::rt::define_program(qb::ini::program_definition());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(bench_file().c_str());
  return 0;
}
