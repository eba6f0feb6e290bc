// Times decoding of block maps: PROGRAMS maps of BLOCKS blocks each, shaped as
// report_bench's (a paragraph every 20 blocks, an IF with THEN and ELSE arms every 4, two
// statements a block), encoded in memory. Prints the JSON's size and, best of three runs,
// the seconds decode_map takes over all of them.
// Run by hand: bin/map_decode_bench [PROGRAMS].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_map.h"

namespace {

namespace qbmap = qb::qbmap;

constexpr uint32_t BLOCKS = 1000;

qbmap::BlockMap make_map(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "PGM%04u", i);
  qbmap::BlockMap map;
  map.module = std::string(name) + ".so";
  map.timestamp = "20261224090000";
  map.mode = qbmap::MarkerMode::COUNTS;
  map.item_count = BLOCKS;
  map.sources = {"/home/build/application/src/" + std::string(name) + ".cob"};
  map.programs = {{name, "", 0, 2}};
  uint32_t line = 4;
  std::string paragraph;
  for (uint32_t k = 1; k <= BLOCKS; ++k) {
    qbmap::Block block;
    block.number = k;
    block.program = name;
    block.kind = k % 20 == 1  ? qbmap::BlockKind::PARAGRAPH
                 : k % 4 == 2 ? qbmap::BlockKind::THEN
                 : k % 4 == 3 ? qbmap::BlockKind::ELSE
                              : qbmap::BlockKind::CONTINUATION;
    if (block.kind == qbmap::BlockKind::PARAGRAPH) {
      paragraph = "P-" + std::to_string(k / 20);
      map.paragraphs.push_back({name, "", paragraph, 0, line, line + 60, k});
      ++line;
    }
    if (block.kind == qbmap::BlockKind::THEN) {
      map.branches.push_back(
          {"IF", name, 0, line, {{k, qbmap::BlockKind::THEN}, {k + 1, qbmap::BlockKind::ELSE}}});
      ++line;
    }
    if (block.kind == qbmap::BlockKind::ELSE) ++line;
    block.paragraph = paragraph;
    block.first_line = line;
    block.last_line = line + 1;
    for (int s = 0; s < 2; ++s) block.statements.push_back({0, line++});
    map.blocks.push_back(std::move(block));
  }
  for (auto& p : map.paragraphs) p.last_line = std::min(p.last_line, line - 1);
  return map;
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
