// Line, branch and paragraph coverage from block maps and block counts.
#include "coverage_model.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <tuple>

namespace qb::qbr::report {
namespace {

using qb::qbmap::BlockMap;

// Tests before adding, so a sum too large for 64 bits stays at the maximum. Wrapping could turn a
// large count into 0, which reads as never run.
uint64_t add_held(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// A branch is identified by its place and shape, so that one statement of a copybook
// compiled into several modules is one branch whose arms add up.
using BranchKey = std::tuple<uint32_t, std::string, uint32_t, size_t>;  // line, kind, nth, arms
// A paragraph by place and name, not by program: a copybook's paragraph copied into
// several programs is one paragraph of the copybook, as its lines are.
using ParagraphKey = std::tuple<uint32_t, uint32_t, std::string, std::string>;

// One figure of a source place over the modules that hold it. Executions (counts mode)
// add up. Runs (hits mode) and ran-or-not (bits) do not: one run may have run the place in
// each of two modules, so their sum could exceed the number of runs. The largest of them
// is always true ("ran in at least this many runs"). Mixed with executions, the place ran
// at least once per counted run in each module, so everything adds up to executions.
struct Combined {
  uint64_t sum = 0;
  uint64_t largest = 0;
  bool executions = false;
  void add(uint64_t count, bool counts_mode) {
    sum = add_held(sum, count);
    largest = std::max(largest, count);
    executions = executions || counts_mode;
  }
  uint64_t value() const { return executions ? sum : largest; }
};

// Declared ahead because the two build types point at each other.
struct ProgramBuild;

struct BranchBuild {
  BranchCoverage coverage;
  std::vector<Combined> arms;
};

struct ParagraphBuild {
  ParagraphCoverage coverage;
  Combined count;
  std::vector<std::string> programs;  // every program whose copy this is, in order met
};

struct FileBuild {
  std::map<uint32_t, Combined> lines;
  std::set<uint32_t> excluded_lines;
  std::set<std::string> excluded_paragraphs;
  std::map<BranchKey, BranchBuild> branches;
  std::map<ParagraphKey, ParagraphBuild> paragraphs;
  std::set<const ProgramBuild*> programs;
};

struct ProgramBuild {
  std::pair<std::string, std::string> label;  // module, PROGRAM-ID
  bool ran = false;
  qb::qbmap::MarkerMode mode = qb::qbmap::MarkerMode::COUNTS;
  // Its lines are counted as its one module's lines are placed: a program is code of one
  // compilation, so no line of it comes twice.
  Totals figures;
};

// A line of one module: its count and the programs with a statement on it (nearly always
// one).
struct ModuleLine {
  uint64_t count = 0;
  std::vector<ProgramBuild*> programs;
  void add_program(ProgramBuild* p) {
    if (std::find(programs.begin(), programs.end(), p) == programs.end()) programs.push_back(p);
  }
};

// An outcome the source does not write (ADD ... ON SIZE ERROR without NOT ON SIZE ERROR)
// is named as the phrase it stands for, from the arm that is written.
std::string arm_name(const qb::qbmap::Branch& branch, const qb::qbmap::BranchArm& arm) {
  using K = qb::qbmap::BlockKind;
  if (arm.kind != K::IMPLICIT_PHRASE) return qb::qbmap::block_kind_name(arm.kind);
  static const std::map<K, const char*> opposite{
      {K::SIZE_ERROR, "not on size error"},
      {K::NOT_SIZE_ERROR, "on size error"},
      {K::AT_END, "not at end"},
      {K::NOT_AT_END, "at end"},
      {K::INVALID_KEY, "not invalid key"},
      {K::NOT_INVALID_KEY, "invalid key"},
      {K::OVERFLOW, "not on overflow"},
      {K::NOT_OVERFLOW, "on overflow"},
      {K::EXCEPTION, "not on exception"},
      {K::NOT_EXCEPTION, "on exception"},
      {K::END_OF_PAGE, "not at end of page"},
      {K::NOT_END_OF_PAGE, "at end of page"},
  };
  for (const qb::qbmap::BranchArm& other : branch.arms) {
    if (auto it = opposite.find(other.kind); it != opposite.end()) {
      return std::string(it->second) + " (not written)";
    }
  }
  return "the other outcome (not written)";
}

}  // namespace

// Arm counts are added with add_held(), so the sum cannot wrap.
uint64_t BranchCoverage::executions() const {
  uint64_t sum = 0;
  for (const ArmCoverage& arm : arms) sum = add_held(sum, arm.count);
  return sum;
}

uint32_t BranchCoverage::arms_taken() const {
  return static_cast<uint32_t>(
      std::count_if(arms.begin(), arms.end(), [](const ArmCoverage& a) { return a.count != 0; }));
}

std::string ParagraphCoverage::qualified_name() const {
  std::string name = program;
  if (!section.empty()) name += "." + section;
  // Leaves the name out when it equals its section's: program P with section S and paragraph A
  // gives P.S.A, paragraph S of section S gives P.S, and without a section A gives P.A.
  if (section != this->name || section.empty()) name += "." + this->name;
  return name;
}

void Totals::add(const Totals& o) {
  lines += o.lines;
  lines_hit += o.lines_hit;
  arms += o.arms;
  arms_hit += o.arms_hit;
  paragraphs += o.paragraphs;
  paragraphs_hit += o.paragraphs_hit;
}

const char* count_meaning(qb::qbmap::MarkerMode mode) {
  switch (mode) {
    case qb::qbmap::MarkerMode::HITS:
      return "runs in which it ran";
    case qb::qbmap::MarkerMode::BITS:
      return "ran (1) or not (0)";
    default:
      return "executions";
  }
}

// Rounds down, so 10000 means that everything was hit or that there was nothing to hit.
uint64_t hundredths(uint64_t hit, uint64_t found) {
  return found == 0 ? 10000 : hit * 10000 / found;
}

std::string percent_text(uint64_t hit, uint64_t found) {
  if (found == 0) return "n/a";  // nothing to cover has no share, in every format alike
  uint64_t h = hundredths(hit, found);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u%%", static_cast<unsigned>(h / 100),
                static_cast<unsigned>(h % 100 / 10));
  return text;
}

SourceCheck file_source_check() {
  auto known = std::make_shared<std::map<std::string, std::optional<qb::qbmap::SourceStamp>>>();
  return [known](const std::string& path, const qb::qbmap::SourceStamp& stamp) -> std::string {
    if (stamp.hash.empty()) return {};
    auto it = known->find(path);
    if (it == known->end()) it = known->emplace(path, qb::qbmap::stamp_of_file(path)).first;
    if (!it->second) return {};
    if (it->second->size != stamp.size) {
      return std::to_string(it->second->size) + " bytes now, " + std::to_string(stamp.size) +
             " when compiled";
    }
    if (it->second->hash != stamp.hash) return "its bytes differ from those compiled";
    return {};
  };
}

Coverage build_coverage(const std::vector<ModuleCoverage>& modules, const PathMapper& map_path,
                        const LineFilter& keep, const SourceCheck& check,
                        const std::function<void(size_t)>& done_with) {
  std::vector<ChangedSource> changed_sources;
  std::map<std::string, FileBuild> files;
  // By module, program and the compilation's map (two compilations of a module that both
  // have their entries are two rows).
  std::map<std::tuple<std::string, std::string, const BlockMap*>, ProgramBuild> programs;
  auto kept = [&](const std::string& path, uint32_t line) { return !keep || keep(path, line); };

  for (size_t module_index = 0; module_index < modules.size(); ++module_index) {
    const ModuleCoverage& module = modules[module_index];
    const BlockMap& map = *module.map;
    // Looked up once per module: the mapped path and file of each source, the program
    // figures of each PROGRAM-ID.
    std::vector<std::string> paths;
    std::vector<FileBuild*> file_of;
    // Sources edited since the compilation take no counts; excluded lines count nowhere.
    std::vector<bool> changed(map.sources.size(), false);
    std::vector<std::set<uint32_t>> excluded(map.sources.size());
    for (size_t i = 0; i < map.sources.size(); ++i) {
      paths.push_back(map_path(map.sources[i]));
      if (check && i < map.source_stamps.size()) {
        if (std::string why = check(paths.back(), map.source_stamps[i]); !why.empty()) {
          changed[i] = true;
          changed_sources.push_back({paths.back(), map.module, why});
        }
      }
      file_of.push_back(changed[i] ? nullptr : &files[paths.back()]);
    }
    for (const auto& e : map.exclusions) {
      for (uint32_t l = e.first_line; l <= e.last_line && l != 0; ++l) excluded[e.source].insert(l);
    }
    auto is_excluded = [&](uint32_t source, uint32_t line) {
      return excluded[source].count(line) != 0;
    };
    std::map<std::string, ProgramBuild*, std::less<>> owners;
    auto owner_of = [&](const std::string& program) {
      auto it = owners.find(program);
      if (it == owners.end()) {
        ProgramBuild* build = &programs[{map.module, program, &map}];
        build->label = {map.module, program};
        build->mode = module.mode.value_or(map.mode);
        it = owners.emplace(program, build).first;
      }
      return it->second;
    };
    auto count_of = [&](uint32_t block) -> uint64_t {
      return block >= 1 && block <= module.counts.size() ? module.counts[block - 1] : 0;
    };
    for (const auto& program : map.programs) owner_of(program.name)->ran = module.ran;
    const bool counts_mode = module.mode.value_or(map.mode) == qb::qbmap::MarkerMode::COUNTS;

    // Lines: within the module, the largest count of the statements starting on a line.
    std::map<std::pair<uint32_t, uint32_t>, ModuleLine> lines;
    for (const auto& block : map.blocks) {
      uint64_t count = count_of(block.number);
      ProgramBuild* owner = owner_of(block.program);
      for (const auto& statement : block.statements) {
        ModuleLine& line = lines[{statement.source, statement.line}];
        line.count = std::max(line.count, count);
        line.add_program(owner);
      }
    }
    // Branches, numbered per line in map order so that the same statement matches.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> nth_on_line;
    for (const auto& branch : map.branches) {
      if (changed[branch.source]) continue;
      const std::string& path = paths[branch.source];
      auto place = std::make_pair(branch.source, branch.line);
      uint32_t nth = nth_on_line[place]++;
      BranchCoverage coverage;
      coverage.line = branch.line;
      coverage.kind = branch.kind;
      for (const auto& arm : branch.arms) {
        coverage.arms.push_back({arm_name(branch, arm), count_of(arm.block)});
      }
      ProgramBuild* owner = owner_of(branch.program);
      if (auto [it, fresh] = lines.try_emplace(place); fresh) {
        // A branch line with no statement of its own: it ran as often as its arms together.
        it->second.count = coverage.executions();
        it->second.add_program(owner);
      }
      if (!kept(path, branch.line)) continue;
      if (is_excluded(branch.source, branch.line)) {
        file_of[branch.source]->excluded_lines.insert(branch.line);
        continue;
      }
      owner->figures.arms += coverage.arms.size();
      owner->figures.arms_hit += coverage.arms_taken();
      BranchKey key{branch.line, branch.kind, nth, branch.arms.size()};
      auto [it, fresh] = file_of[branch.source]->branches.try_emplace(key);
      if (fresh) {
        it->second.coverage = coverage;
        it->second.arms.resize(coverage.arms.size());
      }
      for (size_t i = 0; i < coverage.arms.size(); ++i) {
        it->second.arms[i].add(coverage.arms[i].count, counts_mode);
      }
    }
    for (const auto& [place, line] : lines) {
      if (changed[place.first] || !kept(paths[place.first], place.second)) continue;
      FileBuild* file = file_of[place.first];
      if (is_excluded(place.first, place.second)) {
        file->excluded_lines.insert(place.second);
        continue;
      }
      file->lines[place.second].add(line.count, counts_mode);
      for (ProgramBuild* owner : line.programs) {
        owner->figures.lines += 1;
        owner->figures.lines_hit += line.count != 0;
        file->programs.insert(owner);
      }
    }
    for (const auto& paragraph : map.paragraphs) {
      if (changed[paragraph.source]) continue;
      const std::string& path = paths[paragraph.source];
      bool any_kept = !keep;
      for (uint32_t l = paragraph.first_line; !any_kept && l <= paragraph.last_line; ++l) {
        any_kept = keep(path, l);
      }
      if (!any_kept) continue;
      ParagraphCoverage coverage{paragraph.program,   paragraph.section,
                                 paragraph.name,      paragraph.first_line,
                                 paragraph.last_line, count_of(paragraph.block)};
      if (is_excluded(paragraph.source, paragraph.first_line)) {
        file_of[paragraph.source]->excluded_paragraphs.insert(coverage.qualified_name());
        continue;
      }
      ProgramBuild* owner = owner_of(paragraph.program);
      owner->figures.paragraphs += 1;
      owner->figures.paragraphs_hit += coverage.count != 0;
      ParagraphKey key{paragraph.first_line, paragraph.last_line, paragraph.section,
                       paragraph.name};
      auto [it, fresh] = file_of[paragraph.source]->paragraphs.try_emplace(key);
      if (fresh) it->second.coverage = coverage;
      it->second.count.add(coverage.count, counts_mode);
      std::vector<std::string>& names = it->second.programs;
      if (std::find(names.begin(), names.end(), paragraph.program) == names.end()) {
        names.push_back(paragraph.program);
      }
    }
    if (done_with) done_with(module_index);
  }

  Coverage coverage;
  for (auto& [path, build] : files) {
    if (build.lines.empty() && build.branches.empty() && build.paragraphs.empty() &&
        build.excluded_lines.empty()) {
      continue;
    }
    FileCoverage file;
    file.path = path;
    file.excluded_lines = std::move(build.excluded_lines);
    file.excluded_paragraphs.assign(build.excluded_paragraphs.begin(),
                                    build.excluded_paragraphs.end());
    for (const auto& [line, count] : build.lines) {
      const uint64_t value = count.value();
      file.lines.emplace_hint(file.lines.end(), line, value);
      file.totals.lines += 1;
      file.totals.lines_hit += value != 0;
    }
    build.lines.clear();  // freed file by file: a large report never holds both forms
    for (auto& [key, branch] : build.branches) {
      for (size_t i = 0; i < branch.arms.size(); ++i) {
        branch.coverage.arms[i].count = branch.arms[i].value();
      }
      file.totals.arms += branch.coverage.arms.size();
      file.totals.arms_hit += branch.coverage.arms_taken();
      file.branches.push_back(std::move(branch.coverage));
    }
    for (auto& [key, paragraph] : build.paragraphs) {
      paragraph.coverage.count = paragraph.count.value();
      file.totals.paragraphs += 1;
      file.totals.paragraphs_hit += paragraph.coverage.count != 0;
      // A copybook paragraph in several programs is named by all of them: "A+B.PARA".
      std::string programs;
      for (const std::string& name : paragraph.programs) {
        programs += (programs.empty() ? "" : "+") + name;
      }
      paragraph.coverage.program = programs;
      file.paragraphs.push_back(std::move(paragraph.coverage));
    }
    for (const ProgramBuild* program : build.programs) {
      file.programs.push_back(program->label);
      file.modes[program->label.first] = program->mode;
    }
    std::sort(file.programs.begin(), file.programs.end());
    file.programs.erase(std::unique(file.programs.begin(), file.programs.end()),
                        file.programs.end());
    coverage.totals.add(file.totals);
    coverage.files.push_back(std::move(file));
  }
  for (auto& [key, build] : programs) {
    ProgramCoverage program{std::get<0>(key), std::get<1>(key), build.ran, build.mode,
                            build.figures};
    const Totals& t = program.totals;
    if (keep && t.lines == 0 && t.arms == 0 && t.paragraphs == 0) continue;  // nothing changed
    coverage.programs.push_back(std::move(program));
  }
  std::sort(changed_sources.begin(), changed_sources.end(),
            [](const ChangedSource& a, const ChangedSource& b) {
              return std::tie(a.path, a.module) < std::tie(b.path, b.module);
            });
  coverage.changed_sources = std::move(changed_sources);
  return coverage;
}

}  // namespace qb::qbr::report
