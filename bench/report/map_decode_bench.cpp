// Times decoding of block maps: PROGRAMS maps of report_bench's shape (map_fixture.h),
// encoded in memory. Prints the JSON's size and, best of three runs,
// the seconds decode_map takes over all of them.
// Run by hand: bin/map_decode_bench [PROGRAMS].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_map.h"
#include "map_fixture.h"

namespace {

namespace qbmap = qb::qbmap;

qbmap::BlockMap make_map(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "PGM%04u", i);
  return qb::bench::make_block_map(name,
                                   "/home/build/application/src/" + std::string(name) + ".cob");
}

template <typename F>
double best_of_three(F&& f) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t programs = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000;
  std::vector<std::string> texts;
  size_t bytes = 0;
  for (uint32_t i = 0; i < programs; ++i) {
    texts.push_back(qbmap::encode_map(make_map(i)));
    bytes += texts.back().size();
  }
  std::string error;
  auto first = qbmap::decode_map(texts[0], &error);
  if (!first || *first != make_map(0)) {
    std::fprintf(stderr, "map_decode_bench: the first map does not read back: %s\n", error.c_str());
    return 1;
  }
  size_t blocks = 0;
  double decode = best_of_three([&] {
    blocks = 0;
    for (const std::string& t : texts) blocks += qbmap::decode_map(t, &error)->blocks.size();
  });
  double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%u maps, %zu blocks, %.1f MB of JSON\n", programs, blocks, mb);
  std::printf("decode_map: %.3f s, %.1f MB/s\n", decode, mb / decode);
  return 0;
}
