// End of run with ACCUMULATE on against an existing results file of 1,000 programs x
// 10,000 items, in bit-map and counts modes, beside a baseline that reads and rewrites the
// same bytes of a file with plain pread/pwrite; and the registration of 10,000 distinct
// programs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/entries.h"
#include "collector/program_record.h"
#include "collector/registry.h"
#include "collector/state.h"
#include "config/gntcfg.h"
#include "ini/qzini.h"
#include "runtime/bytes.h"
#include "runtime/services.h"

namespace {

namespace fs = std::filesystem;
using qb::collector::PCB_SIZE;

constexpr int kPrograms = 1000;
constexpr uint32_t kItems = 10000;
constexpr int kDistinctPrograms = 10000;

std::string g_caller;

std::string program_name(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "/bench/bin/P%05d.so", i);
  return name;
}

// A private directory holding the ini file; the run-time reports g_caller as the caller.
void set_up_process() {
  static bool done = false;
  if (done) return;
  done = true;
  fs::path dir = fs::temp_directory_path() / ("qb-collector-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  std::ofstream("bench.ini") << "[QUILBRANE]\nRESULT bench.qbr ACCUMULATE\n";
  setenv("QUILBRANE", (dir / "bench.ini").c_str(), 1);
  qb::rt::define_program(qb::config::program_definition());
  qb::rt::define_program(qb::ini::program_definition());
  qb::rt::ReplaceableServices& services = qb::rt::services();
  services.display = [](std::string_view) {};
  services.sleep = [](uint32_t) {};
  services.program_info = [](uint32_t function, uint8_t* info, char* name,
                             uint32_t* name_length) -> qb::rt::Status {
    if (function == 1) return qb::rt::PROGRAM_NOT_FOUND;  // every area is released
    std::memset(name, ' ', *name_length);
    std::memcpy(name, g_caller.data(), std::min<size_t>(g_caller.size(), *name_length));
    qb::store_native32(qb::Bytes(info, 20), qb::rt::PI_HANDLE, 0);
    return qb::rt::OK;
  };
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
  std::vector<Block> blocks(kPrograms);
  for (int i = 0; i < kPrograms; ++i) {
    blocks[i] = make_block(mode, kItems);
    g_caller = program_name(i);
    qb::collector::main_entry(blocks[i].bytes.data());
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

uint64_t file_size(const char* name) { return fs::file_size(name); }

void BM_EndOfRunAccumulating(benchmark::State& state) {
  set_up_process();
  uint8_t mode = static_cast<uint8_t>(state.range(0));
  fs::remove("bench.qbr");
  register_run(mode);
  qb::collector::exit_entry();  // the existing file of kPrograms entries
  for (auto _ : state) {
    state.PauseTiming();
    register_run(mode);
    state.ResumeTiming();
    qb::collector::exit_entry();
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
  register_run(mode);
  qb::collector::exit_entry();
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

// Registration of kDistinctPrograms programs into an empty registry (each a New program).
void BM_RegisterDistinctPrograms(benchmark::State& state) {
  set_up_process();
  std::vector<std::string> names(kDistinctPrograms);
  for (int i = 0; i < kDistinctPrograms; ++i) names[i] = program_name(i);
  for (auto _ : state) {
    state.PauseTiming();
    qb::collector::reset_state();
    std::vector<Block> blocks(kDistinctPrograms, make_block(qb::collector::MODE_COUNTS, 10));
    g_caller = names[0];
    qb::collector::main_entry(blocks[0].bytes.data());  // start of run outside the timing
    state.ResumeTiming();
    for (int i = 1; i < kDistinctPrograms; ++i) {
      g_caller = names[i];
      qb::collector::main_entry(blocks[i].bytes.data());
    }
    state.PauseTiming();
    for (uint32_t a = qb::collector::state().registry_head; a != 0;) {
      uint8_t* area = qb::collector::record_area(a);
      a = qb::load_native32(qb::ConstBytes(area, qb::collector::PROGRAM_RECORD_SIZE),
                            qb::collector::PR_NEXT);
      qb::rt::free_mem(area);
    }
    qb::rt::exit_proc(qb::rt::EXIT_PROC_DEINSTALL, &qb::collector::exit_procedure);
    state.ResumeTiming();
  }
  state.counters["programs"] = kDistinctPrograms;
}
BENCHMARK(BM_RegisterDistinctPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
