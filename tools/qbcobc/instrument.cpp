// Structure, blocks and rewritten text of every source of the call.
#include "instrument.h"

#include <filesystem>

#include "directives.h"
#include "exclusions.h"
#include "files.h"
#include "rewriter.h"
#include "scanner.h"
#include "source_stamp.h"
#include "structure.h"

namespace qb::qbcobc {

namespace fs = std::filesystem;

namespace {

// The first line of every rewritten file: the preprocessed text is free-format, whatever
// format the call starts its files in, and cobc starts each file of a call afresh, so the
// call's other sources keep their own format. Column 8 is valid in either format.
const char* const FREE_FORMAT = "       >>SOURCE FORMAT IS FREE\n";

std::string place_of(const Scan& scan, size_t token) {
  if (scan.tokens.empty()) return "";
  const Token& t = scan.tokens[std::min(token, scan.tokens.size() - 1)];
  return scan.files[t.file] + ":" + std::to_string(t.line);
}

}  // namespace

std::vector<ReadSource> read_sources(const Invocation& inv, const Vocabulary& vocabulary,
                                     std::vector<PreprocessedSource> preprocessed) {
  std::vector<ReadSource> out(preprocessed.size());
  for (size_t s = 0; s < preprocessed.size(); ++s) {
    ReadSource& r = out[s];
    SourceUnit u;
    u.text = std::move(preprocessed[s].text);
    u.scan = scan_text(u.text, vocabulary);
    r.directives = std::move(preprocessed[s].directives);
    r.turning = std::move(preprocessed[s].turning);
    StructureError serr;
    auto structure = parse_structure(u.scan, &serr);
    if (!structure) {
      r.refusal = {place_of(u.scan, serr.token), serr.message};
      continue;
    }
    u.structure = std::move(*structure);
    for (const std::string& f : u.scan.files)
      u.absolute_files.push_back(absolute_path(f.empty() ? inv.args[inv.cobol_sources[s]] : f));
    r.unit = std::move(u);
  }
  return out;
}

Instrumented instrument_modules(const Invocation& inv, std::vector<ReadSource> sources,
                                const std::string& timestamp, const std::string& temp_dir) {
  Instrumented result;
  result.rewritten.resize(inv.cobol_sources.size());
  // Every source is in one group alone, so its unit moves into that group's list.
  for (const OutputGroup& g : inv.groups) {
    std::vector<SourceUnit> units;
    std::vector<size_t> which;
    for (size_t s : g.sources) {
      if (!sources[s].unit) continue;
      units.push_back(std::move(*sources[s].unit));
      which.push_back(s);
    }
    if (units.empty()) continue;
    std::string module = fs::path(g.path).filename().string();
    // An object is linked later, maybe with others into a module of another name: its
    // programs carry the object's path, which names their entry.
    const bool object = inv.build == BuildKind::OBJECTS;
    ModuleInstrumentation mi = find_blocks(units, inv.qb.mode, module, timestamp,
                                           object ? absolute_path(g.path) : std::string());
    stamp_sources(mi.map);
    add_exclusions(mi.map, inv.qb.exclude_paragraphs);
    for (size_t k = 0; k < which.size(); ++k) {
      size_t s = which[k];
      std::string name = fs::path(inv.args[inv.cobol_sources[s]]).filename().string();
      std::string dir = temp_dir + "/" + std::to_string(s);
      fs::create_directories(dir);
      std::string path = dir + "/" + name;
      std::vector<Insertion> insertions = std::move(mi.insertions[k]);
      insertions.insert(insertions.end(), sources[s].directives.begin(),
                        sources[s].directives.end());
      keep_directives_clear_of_inserted_ifs(units[k].text, insertions, sources[s].turning);
      std::string text = FREE_FORMAT + apply_insertions(units[k].text, std::move(insertions));
      if (!write_whole_file(path, text)) {
        result.error = "cannot write " + path;
        return result;
      }
      result.rewritten[s] = path;
      if (inv.qb.keep) {
        fs::path kept =
            fs::path(g.path).parent_path() / (fs::path(name).stem().string() + ".qbcobc.cob");
        write_whole_file(kept.string(), text);
      }
    }
    result.maps.push_back({qbmap::map_path_for_module(g.path), std::move(mi.map)});
  }
  return result;
}

}  // namespace qb::qbcobc
