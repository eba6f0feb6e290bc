// End of run with ACCUMULATE on against an existing results file of 1,000 programs x
// 10,000 items, in bit-map and counts modes, beside a baseline that reads and rewrites the
// same bytes of a file with plain pread/pwrite; and the registration of many distinct
// programs, beside std::unordered_map inserts of the same keys.
//
// The programs are real: copies of a small module, each loaded and entering the
// collector from an address inside it, so the run-time's own program information (the
// module table) is part of every figure. Only the console is replaced (the summary's
// lines would otherwise go to the terminal). The registration benchmark that isolates
// the registry replaces program information too, for as long as it runs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "collector/entries.h"
#include "collector/program_record.h"
#include "collector/registry.h"
#include "collector/state.h"
#include "config/gntcfg.h"
#include "ini/qzini.h"
#include "runtime/bytes.h"
#include "runtime/services.h"
#ifdef QB_HAVE_SQLITE
#include "sqlite_rewrite.h"
#endif

namespace {

namespace fs = std::filesystem;
using qb::collector::PCB_SIZE;

constexpr int kPrograms = 1000;
constexpr uint32_t kItems = 10000;
constexpr int kDistinctPrograms = 10000;

std::string g_caller;  // the caller the substituted program information reports

std::string program_name(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "/bench/bin/P%05d.so", i);
  return name;
}

// A private directory holding the ini file and the program modules.
void set_up_process() {
  static bool done = false;
  if (done) return;
  done = true;
  fs::path dir = fs::temp_directory_path() / ("qb-collector-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "bin");
  fs::current_path(dir);
  std::ofstream("bench.ini") << "[QUILBRANE]\nRESULT bench.qbr ACCUMULATE\n";
  setenv("QUILBRANE", (dir / "bench.ini").c_str(), 1);
  qb::rt::define_program(qb::config::program_definition());
  qb::rt::define_program(qb::ini::program_definition());
  qb::rt::ReplaceableServices& services = qb::rt::services();
  services.display = [](std::string_view) {};
  services.sleep = [](uint32_t) {};
}

// Addresses inside the first n program modules, loading the ones not loaded yet (each a
// copy of the bench program named P<number>.so, as an application's modules are).
const std::vector<const void*>& program_modules(int n) {
  static std::vector<const void*> anchors;
  while (static_cast<int>(anchors.size()) < n) {
    char name[64];
    std::snprintf(name, sizeof name, "bin/P%05d.so", static_cast<int>(anchors.size()));
    fs::path copy = fs::absolute(name);
    fs::copy_file(QB_BENCH_PROGRAM_MODULE, copy, fs::copy_options::overwrite_existing);
    void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", copy.c_str(), dlerror());
      std::exit(1);
    }
    anchors.push_back(dlsym(module, "qb_bench_program_anchor"));
  }
  return anchors;
}

// One entry of the program whose module holds the address, as its own code would make it.
void enter_from(const void* module_address, uint8_t* block) {
  qb::rt::CallerScope scope(module_address);
  qb::collector::main_entry(block);
}

struct Block {
  std::array<uint8_t, PCB_SIZE> bytes{};
};

Block make_block(uint8_t mode, uint32_t items) {
  Block b;
  qb::Bytes bytes(b.bytes);
  bytes[qb::collector::PCB_MODE] = mode;
  qb::store_be32(bytes, qb::collector::PCB_ITEM_COUNT, items);
  qb::store_be16(bytes, qb::collector::PCB_VERSION, 2);
  qb::store_text(bytes, qb::collector::PCB_TIMESTAMP, "20261222101500");
  return b;
}

uint8_t* buffer_of(const Block& b) {
  return static_cast<uint8_t*>(qb::rt::from_address32(
      qb::load_native32(qb::ConstBytes(b.bytes), qb::collector::PCB_BUFFER_ADDRESS)));
}

// Registers kPrograms programs and records every third item in each buffer.
std::vector<Block> register_run(uint8_t mode) {
  const std::vector<const void*>& modules = program_modules(kPrograms);
  std::vector<Block> blocks(kPrograms);
  for (int i = 0; i < kPrograms; ++i) {
    blocks[i] = make_block(mode, kItems);
    enter_from(modules[i], blocks[i].bytes.data());
    uint8_t* buffer = buffer_of(blocks[i]);
    for (uint32_t item = i % 3; item < kItems; item += 3) {
      if (mode == qb::collector::MODE_BIT_MAP) {
        buffer[item / 8] |= static_cast<uint8_t>(1u << (item % 8));
      } else {
        buffer[3 * item + 2] = 1;
      }
    }
  }
  return blocks;
}

// The end of a run leaves the records of programs still loaded in place (their blocks
// still address them); the benchmark's next run brings fresh blocks, so it frees them.
void free_records(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    uint32_t record = qb::load_native32(qb::ConstBytes(b.bytes), qb::collector::PCB_RECORD_ADDRESS);
    if (record != 0) qb::rt::free_mem(qb::rt::from_address32(record));
  }
}

uint64_t file_size(const char* name) { return fs::file_size(name); }

void BM_EndOfRunAccumulating(benchmark::State& state) {
  set_up_process();
  uint8_t mode = static_cast<uint8_t>(state.range(0));
  fs::remove("bench.qbr");
  free_records(register_run(mode));
  qb::collector::exit_entry();  // the existing file of kPrograms entries
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Block> blocks = register_run(mode);
    state.ResumeTiming();
    qb::collector::exit_entry();
    state.PauseTiming();
    free_records(blocks);
    state.ResumeTiming();
  }
  uint64_t size = file_size("bench.qbr");
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
}
BENCHMARK(BM_EndOfRunAccumulating)
    ->Arg(qb::collector::MODE_BIT_MAP)
    ->Arg(qb::collector::MODE_COUNTS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same bytes read and written back entry by entry with pread/pwrite: header, then
// for each entry its record and its data.
void BM_PreadPwriteBaseline(benchmark::State& state) {
  set_up_process();
  uint8_t mode = static_cast<uint8_t>(state.range(0));
  fs::remove("bench.qbr");
  std::vector<Block> blocks = register_run(mode);
  qb::collector::exit_entry();
  free_records(blocks);
  int fd = open("bench.qbr", O_RDWR);
  uint32_t record = qb::collector::PROGRAM_RECORD_SIZE;
  uint32_t data = *qb::collector::coverage_buffer_size(mode, kItems);
  std::vector<uint8_t> header(22), rec(record), buf(data);
  for (auto _ : state) {
    if (pread(fd, header.data(), 22, 0) != 22) state.SkipWithError("short read");
    off_t at = 22;
    for (int i = 0; i < kPrograms; ++i) {
      if (pread(fd, rec.data(), record, at) != record) state.SkipWithError("short read");
      if (pread(fd, buf.data(), data, at + record) != data) state.SkipWithError("short read");
      buf[0] |= 1;
      if (pwrite(fd, rec.data(), record, at) != record) state.SkipWithError("short write");
      if (pwrite(fd, buf.data(), data, at + record) != data) state.SkipWithError("short write");
      at += record + data;
    }
    if (pwrite(fd, header.data(), 22, 0) != 22) state.SkipWithError("short write");
    benchmark::ClobberMemory();
  }
  close(fd);
  uint64_t size = file_size("bench.qbr");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
}
BENCHMARK(BM_PreadPwriteBaseline)
    ->Arg(qb::collector::MODE_BIT_MAP)
    ->Arg(qb::collector::MODE_COUNTS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef QB_HAVE_SQLITE
// SQLite rewriting the same 30 MB durably (1,000 rows of 30,000 bytes, one transaction,
// its default rollback journal), in the same directory as the results file.
void BM_SqliteRewrite(benchmark::State& state) {
  set_up_process();
  sqlite3* db = qb_sqlite_open("rewrite.db");
  if (db == nullptr) {
    state.SkipWithError("cannot create the database");
    return;
  }
  unsigned round = 0;
  for (auto _ : state) {
    if (qb_sqlite_rewrite(db, round++) != 0) state.SkipWithError("rewrite failed");
  }
  sqlite3_close(db);
  fs::remove("rewrite.db");
}
BENCHMARK(BM_SqliteRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Empties the registry of a registration benchmark: its records freed, the state as at
// load, so that whatever runs next (the benchmarks may be interleaved) starts clean.
void discard_registry() {
  for (uint32_t a = qb::collector::state().registry_head; a != 0;) {
    uint8_t* area = qb::collector::record_area(a);
    a = qb::load_native32(qb::ConstBytes(area, qb::collector::PROGRAM_RECORD_SIZE),
                          qb::collector::PR_NEXT);
    qb::rt::free_mem(area);
  }
  qb::rt::exit_proc(qb::rt::EXIT_PROC_DEINSTALL, &qb::collector::exit_procedure);
  qb::collector::reset_state();
}

// Registration of n programs into an empty registry (each a New program); enter(i, block)
// makes program i's entry.
template <typename Enter>
void register_programs(benchmark::State& state, int n, Enter enter) {
  std::vector<Block> blocks;
  for (auto _ : state) {
    state.PauseTiming();
    qb::collector::reset_state();
    blocks.assign(n, make_block(qb::collector::MODE_COUNTS, 10));
    enter(0, blocks[0].bytes.data());  // start of run outside the timing
    state.ResumeTiming();
    for (int i = 1; i < n; ++i) enter(i, blocks[i].bytes.data());
    state.PauseTiming();
    discard_registry();
    state.ResumeTiming();
  }
  state.counters["programs"] = n;
  state.counters["us_per_program"] = benchmark::Counter(
      static_cast<double>(n - 1) * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The registry alone: program information replaced by one that names g_caller, so that
// tens of thousands of programs need no modules.
void BM_RegisterDistinctPrograms(benchmark::State& state) {
  set_up_process();
  int n = static_cast<int>(state.range(0));
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) names[i] = program_name(i);
  qb::rt::ReplaceableServices& services = qb::rt::services();
  auto real_program_info = services.program_info;
  services.program_info = [](uint32_t function, uint8_t* info, char* name,
                             uint32_t* name_length) -> qb::rt::Status {
    if (function == 1) return qb::rt::PROGRAM_NOT_FOUND;
    std::memset(name, ' ', *name_length);
    std::memcpy(name, g_caller.data(), std::min<size_t>(g_caller.size(), *name_length));
    qb::store_native32(qb::Bytes(info, 20), qb::rt::PI_HANDLE, 0);
    return qb::rt::OK;
  };
  register_programs(state, n, [&](int i, uint8_t* block) {
    g_caller = names[i];
    qb::collector::main_entry(block);
  });
  services.program_info = real_program_info;
}
BENCHMARK(BM_RegisterDistinctPrograms)
    ->Arg(kDistinctPrograms)
    ->Arg(2 * kDistinctPrograms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Real programs: kPrograms loaded modules, named by the run-time's program information.
void BM_RegisterLoadedPrograms(benchmark::State& state) {
  set_up_process();
  int n = static_cast<int>(state.range(0));
  const std::vector<const void*>& modules = program_modules(n);
  register_programs(state, n, [&](int i, uint8_t* block) { enter_from(modules[i], block); });
}
BENCHMARK(BM_RegisterLoadedPrograms)->Arg(kPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the registration: inserting the same keys (the programs' file names)
// into a std::unordered_map.
void BM_UnorderedMapInserts(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) names[i] = program_name(i);
  for (auto _ : state) {
    std::unordered_map<std::string, uint32_t> map;
    for (int i = 0; i < n; ++i) map.emplace(names[i], static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(map);
  }
  state.counters["programs"] = n;
}
BENCHMARK(BM_UnorderedMapInserts)
    ->Arg(kDistinctPrograms)
    ->Arg(2 * kDistinctPrograms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
