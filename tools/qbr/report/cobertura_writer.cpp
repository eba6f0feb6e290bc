// Cobertura XML: packages by source folder, classes by source file.
#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include "writers.h"

namespace qb::qbr::report {
namespace {

namespace fs = std::filesystem;

// A rate from 0 to 1 with four decimals, truncated; 1 when there is nothing to cover.
std::string rate(uint64_t hit, uint64_t found) {
  // These two exits keep the quotient below between 0 and 9999, so it always fits the four digits
  // after "0.". 2 of 3 gives 20000 / 3 = 6666 and "0.6666"; 99999 of 100000 gives "0.9999", so
  // only full coverage reads as "1".
  if (found == 0 || hit >= found) return "1";
  if (hit == 0) return "0";
  uint64_t ten_thousandths = hit * 10000 / found;
  char text[16];
  std::snprintf(text, sizeof text, "0.%04u", static_cast<unsigned>(ten_thousandths));
  return text;
}

// Truncates as rate does, so 2 of 3 is "66%", and nothing to cover is "100%" to agree with the
// rate of "1".
std::string whole_percent(uint64_t hit, uint64_t found) {
  return std::to_string(found == 0 ? 100 : hit * 100 / found) + "%";
}

// The folder every file lies in (by whole path components), "." when they share none.
std::string common_folder(const Coverage& coverage) {
  if (coverage.files.empty()) return ".";
  fs::path common = fs::path(coverage.files.front().path).parent_path();
  // The shared folder starts as the first file's own and can only get shorter with each file.
  for (const FileCoverage& file : coverage.files) {
    fs::path folder = fs::path(file.path).parent_path();
    fs::path shared;
    auto a = common.begin();
    auto b = folder.begin();
    // Whole components are compared, so /src/ab and /src/abc share /src and not the text
    // "/src/ab".
    for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
    common = shared;
  }
  return common.empty() ? "." : common.string();
}

// Gives the path below root, or the path unchanged when it does not lie there. With root /p/src,
// /p/src/a.cbl becomes a.cbl; with root /p/lib it would be ../src/a.cbl, so the full path stays.
std::string relative_to(const std::string& path, const std::string& root) {
  if (root == ".") return path;
  std::string rel = fs::path(path).lexically_relative(root).string();
  return rel.empty() || rel.rfind("..", 0) == 0 ? path : rel;
}

}  // namespace

void write_cobertura(const Coverage& coverage, const CoberturaSettings& settings,
                     std::ostream& out) {
  // A root given in the settings wins over the computed one. File names and package folders below
  // are both taken relative to it, so they agree with the source element.
  const std::string root =
      settings.source_root.empty() ? common_folder(coverage) : settings.source_root;
  const Totals& t = coverage.totals;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<!DOCTYPE coverage SYSTEM \"http://cobertura.sourceforge.net/xml/coverage-04.dtd\">\n";
  if (!coverage.measured) out << "<!-- " << NOTHING_MEASURED << " -->\n";
  out << "<coverage line-rate=\"" + rate(t.lines_hit, t.lines) + "\" branch-rate=\"" +
             rate(t.arms_hit, t.arms) + "\" lines-covered=\"" + std::to_string(t.lines_hit) +
             "\" lines-valid=\"" + std::to_string(t.lines) + "\" branches-covered=\"" +
             std::to_string(t.arms_hit) + "\" branches-valid=\"" + std::to_string(t.arms) +
             "\" complexity=\"0\" version=\"" + xml_escape(settings.version) + "\" timestamp=\"" +
             std::to_string(settings.timestamp * 1000) + "\">\n";  // milliseconds, as read
  out << "  <sources>\n    <source>" + xml_escape(root) + "</source>\n  </sources>\n";
  out << "  <packages>\n";

  // The map puts packages in folder order whatever the order of the files. The pointers refer into
  // coverage.files, which stays unchanged throughout.
  std::map<std::string, std::vector<const FileCoverage*>> packages;
  for (const FileCoverage& file : coverage.files) {
    std::string folder = fs::path(relative_to(file.path, root)).parent_path().string();
    packages[folder].push_back(&file);
  }
  for (const auto& [folder, files] : packages) {
    // Package rates come from summed counts, not from averaged file rates: files with 1 of 1 and 0
    // of 3 lines hit give 1 of 4, "0.2500".
    Totals pt;
    for (const FileCoverage* f : files) pt.add(f->totals);
    // A file directly in the root has an empty folder, and its package is named ".".
    std::string package_name = folder.empty() ? "." : folder;
    for (char& c : package_name) c = c == '/' ? '.' : c;
    out << "    <package name=\"" + xml_escape(package_name) + "\" line-rate=\"" +
               rate(pt.lines_hit, pt.lines) + "\" branch-rate=\"" + rate(pt.arms_hit, pt.arms) +
               "\" complexity=\"0\">\n      <classes>\n";
    for (const FileCoverage* file : files) {
      const Totals& ft = file->totals;
      // Several branches can share a line, but the line gets a single element, so they are grouped
      // here in the order the file holds them.
      std::map<uint32_t, std::vector<const BranchCoverage*>> branches;
      for (const BranchCoverage& b : file->branches) branches[b.line].push_back(&b);
      auto line_element = [&](uint32_t line, uint64_t count, const std::string& indent) {
        std::string e = indent + "<line number=\"" + std::to_string(line) + "\" hits=\"" +
                        std::to_string(count) + "\"";
        auto it = branches.find(line);
        if (it == branches.end()) return e + " branch=\"false\"/>\n";
        // The line's figure pools the arms of all its branches: one with 1 of 2 taken and one with
        // 3 of 3 give "80% (4/5)", while their conditions show 50% and 100%.
        uint64_t arms = 0, taken = 0;
        for (const BranchCoverage* b : it->second) {
          arms += b->arms.size();
          taken += b->arms_taken();
        }
        e += " branch=\"true\" condition-coverage=\"" + whole_percent(taken, arms) + " (" +
             std::to_string(taken) + "/" + std::to_string(arms) + ")\">\n";
        e += indent + "  <conditions>\n";
        // Conditions are numbered from 0 afresh on each line.
        for (size_t i = 0; i < it->second.size(); ++i) {
          const BranchCoverage* b = it->second[i];
          e += indent + "    <condition number=\"" + std::to_string(i) + "\" type=\"jump\" " +
               "coverage=\"" + whole_percent(b->arms_taken(), b->arms.size()) + "\"/>\n";
        }
        return e + indent + "  </conditions>\n" + indent + "</line>\n";
      };
      std::string name = fs::path(file->path).filename().string();
      out << "        <class name=\"" + xml_escape(name) + "\" filename=\"" +
                 xml_escape(relative_to(file->path, root)) + "\" line-rate=\"" +
                 rate(ft.lines_hit, ft.lines) + "\" branch-rate=\"" + rate(ft.arms_hit, ft.arms) +
                 "\" complexity=\"0\">\n";
      out << "          <methods>\n";
      // A method per paragraph with its rates; its lines are the class's (listed once there,
      // since a large program would otherwise carry every line twice).
      for (const ParagraphCoverage& p : file->paragraphs) {
        Totals mt;
        // The paragraph's range includes its last line. Numbers in it that have no entry in the
        // file's lines are not counted as lines to cover.
        for (auto it = file->lines.lower_bound(p.first_line);
             it != file->lines.end() && it->first <= p.last_line; ++it) {
          mt.lines += 1;
          mt.lines_hit += it->second != 0;
        }
        // The binary search needs the branches in ascending line order; build_coverage provides it
        // by emitting them from a map whose key begins with the line.
        auto first =
            std::lower_bound(file->branches.begin(), file->branches.end(), p.first_line,
                             [](const BranchCoverage& b, uint32_t line) { return b.line < line; });
        for (auto b = first; b != file->branches.end() && b->line <= p.last_line; ++b) {
          mt.arms += b->arms.size();
          mt.arms_hit += b->arms_taken();
        }
        // A paragraph without branches has 0 arms and so a branch rate of "1".
        out << "            <method name=\"" + xml_escape(p.qualified_name()) +
                   "\" signature=\"\" line-rate=\"" + rate(mt.lines_hit, mt.lines) +
                   "\" branch-rate=\"" + rate(mt.arms_hit, mt.arms) + "\" complexity=\"0\">\n";
        out << "              <lines/>\n            </method>\n";
      }
      out << "          </methods>\n          <lines>\n";
      // Branches are written only through their line, so each needs an entry here; build_coverage
      // adds one even for a branch line with no statement of its own.
      for (const auto& [line, count] : file->lines) {
        out << line_element(line, count, "            ");
      }
      out << "          </lines>\n        </class>\n";
    }
    out << "      </classes>\n    </package>\n";
  }
  out << "  </packages>\n</coverage>\n";
}

}  // namespace qb::qbr::report
