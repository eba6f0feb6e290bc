// Times qbr report in every format over a generated application: PROGRAMS programs of
// BLOCKS blocks each (a paragraph every 20 blocks, an IF with THEN and ELSE arms every 4,
// two statements a block on lines of their own), with a results file in counts mode where
// about 70% of the blocks ran. Prints the seconds, output sizes and, for HTML, the number
// of pages and the largest page.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block_map.h"
#include "collector/program_record.h"
#include "collector/results_format.h"
#include "collector/results_header.h"
#include "commands.h"
#include "map_fixture.h"
#include "results_input.h"

namespace {

namespace fs = std::filesystem;
namespace qbmap = qb::qbmap;
using namespace qb;

constexpr uint32_t PROGRAMS = 1000;
constexpr uint32_t BLOCKS = bench::MAP_BLOCKS;
constexpr const char* TIMESTAMP = bench::MAP_TIMESTAMP;

// A fixed hash with no state or seed, so every run generates the same counts for the same program
// and block.
uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 2654435761u ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 2246822519u;
  return h ^ (h >> 13);
}

std::string program_name(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "PGM%04u", i);
  return name;
}

// Writes the source and the map of program i; returns nothing, dies on failure.
void make_program(const fs::path& root, uint32_t i) {
  // A fresh text for each program, as make_block_map appends to it and numbers lines from the
  // start of the source.
  const std::string name = program_name(i);
  std::string text;
  const std::string source = (root / "src" / (name + ".cob")).string();
  const qbmap::BlockMap map = bench::make_block_map(name, source, &text);
  // The temporary stream is flushed and closed at the end of this statement.
  std::ofstream(source) << text;
  std::string error;
  if (!qbmap::write_map_file((root / "maps" / (name + ".qbmap")).string(), map, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
}

// One results file holding an entry per program, counts mode.
void make_results(const fs::path& root) {
  const uint32_t data_size = collector::CELL_SIZE * BLOCKS;
  const uint32_t entry_size = collector::PROGRAM_RECORD_SIZE + data_size;
  // The vector starts zeroed, so record fields not stored below stay 0. The size_t factor keeps
  // the product from being computed in 32 bits.
  std::vector<uint8_t> bytes(collector::RESULTS_HEADER_SIZE + size_t{entry_size} * PROGRAMS);
  for (uint32_t i = 0; i < PROGRAMS; ++i) {
    Bytes entry(bytes.data() + collector::RESULTS_HEADER_SIZE + size_t{entry_size} * i, entry_size);
    Bytes data = entry.subspan(collector::PROGRAM_RECORD_SIZE);
    for (uint32_t k = 0; k < BLOCKS; ++k) {
      uint32_t h = mix(i, k);
      // The last decimal digit of h decides whether the block ran, and the added 1 keeps a block
      // that ran from getting a zero count: h = 1234 gives 235, h = 1230 gives 231, h = 1238 gives
      // 0.
      store_be24(data, size_t{k} * collector::CELL_SIZE, h % 10 < 7 ? 1 + h % 1000 : 0);
    }
    const std::string file_name = (root / "bin" / (program_name(i) + ".so")).string();
    store_be32(entry, collector::PR_ALLOC_SIZE, entry_size);
    store_be32(entry, collector::PR_BUFFER_SIZE, data_size);
    store_be32(entry, collector::PR_ITEM_COUNT, BLOCKS);
    // Counted from the cells, so this must come after the loop that fills them.
    store_be32(entry, collector::PR_ITEMS_EXECUTED,
               collector::count_executed(collector::MODE_COUNTS, BLOCKS, data));
    // The call count is stored little-endian, unlike the other numbers of the record.
    store_le32(entry, collector::PR_CALL_COUNT, 1);
    entry[collector::PR_MODE] = collector::MODE_COUNTS;
    // The 1-based position of the module's name in the path, 3 being the length of ".so": for
    // /tmp/bin/PGM0000.so, 19 - 7 - 3 + 1 = 10, where the P stands.
    store_be16(entry, collector::PR_NAME_START,
               static_cast<uint16_t>(file_name.size() - program_name(i).size() - 3 + 1));
    store_be16(entry, collector::PR_NAME_LENGTH, static_cast<uint16_t>(program_name(i).size() + 3));
    store_be16(entry, collector::PR_FILE_NAME_LENGTH, static_cast<uint16_t>(file_name.size()));
    // The constant make_block_map also puts into each map, so an entry and its map carry equal
    // timestamps.
    store_text(entry, collector::PR_TIMESTAMP, TIMESTAMP);
    store_text(entry, collector::PR_FILE_NAME, file_name);
  }
  collector::store_results_header(Bytes(bytes.data(), collector::RESULTS_HEADER_SIZE), "261224",
                                  "09000000", static_cast<uint32_t>(bytes.size()), 1);
  // Written through a temporary stream, which is closed before load_results opens the file below.
  std::ofstream((root / "results.qbr").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Reads the file back with the report's own loader, so that a mistake in the hand-built layout
  // stops the benchmark here rather than distorting its timings.
  qbr::ResultsFile check;
  if (std::string problem = qbr::load_results((root / "results.qbr").string(), &check);
      !problem.empty() || check.entries.size() != PROGRAMS) {
    std::fprintf(stderr, "generated results unsound: %s\n", problem.c_str());
    std::exit(1);
  }
}

// For a plain file, returns its size and leaves largest and files untouched; for a directory, adds
// up the regular files at any depth. The caller must set both counters to 0 first.
uintmax_t size_of(const fs::path& path, uintmax_t* largest, size_t* files) {
  if (!fs::is_directory(path)) return fs::file_size(path);
  uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(path)) {
    if (!e.is_regular_file()) continue;
    total += e.file_size();
    *largest = std::max(*largest, e.file_size());
    ++*files;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qbr-report-bench";
  // Deletes the whole tree, also when the directory was named on the command line, so that no
  // output of an earlier run is counted in the sizes.
  fs::remove_all(root);
  for (const char* d : {"src", "maps", "bin", "out"}) fs::create_directories(root / d);
  auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < PROGRAMS; ++i) make_program(root, i);
  make_results(root);
  std::printf("generated %u programs x %u blocks in %.2f s under %s\n", PROGRAMS, BLOCKS,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              root.c_str());
  // Decoding the maps alone, a share of every report below.
  start = std::chrono::steady_clock::now();
  // The decoded maps are thrown away; only success and the time matter.
  for (uint32_t i = 0; i < PROGRAMS; ++i) {
    std::string error;
    if (!qbmap::read_map_file((root / "maps" / (program_name(i) + ".qbmap")).string(), &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  std::printf("reading and decoding the %u maps: %.2f s\n", PROGRAMS,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::printf("%-10s %9s %12s %7s %12s\n", "format", "seconds", "bytes", "files", "largest");
  for (const char* format : {"lcov", "cobertura", "sonar", "json", "html"}) {
    const fs::path out = root / "out" / format;
    // These strings are named variables because args keeps bare pointers into them until run_qbr
    // returns.
    const std::string out_text = out.string();
    const std::string maps = (root / "maps").string();
    const std::string results = (root / "results.qbr").string();
    const char* args[] = {"qbr",       "report",     "--format",     format, "-o", out_text.c_str(),
                          "--map-dir", maps.c_str(), results.c_str()};
    std::ostringstream sink_out;
    std::ostringstream sink_err;
    // Restarted after the arguments are built, so only the command itself is timed.
    start = std::chrono::steady_clock::now();
    // Runs the command inside this process, so start-up is not in the figure; 9 is the number of
    // elements in args and must change with them.
    int status = qbr::run_qbr(9, args, sink_out, sink_err);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      std::fprintf(stderr, "%s: status %d: %s\n", format, status, sink_err.str().c_str());
      return 1;
    }
    uintmax_t largest = 0;
    size_t files = 0;
    uintmax_t bytes = size_of(out, &largest, &files);
    // No files counted means that the output is a single file, as size_of counts only inside
    // directories; it is then its own largest.
    if (files == 0) largest = bytes, files = 1;
    std::printf("%-10s %9.2f %12ju %7zu %12ju\n", format, seconds, bytes, files, largest);
  }
  // The peak covers the whole process, generation and all five formats together, not one report.
  // Linux gives ru_maxrss in KiB, hence the division by 1024.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}
