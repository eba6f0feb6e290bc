// Linking objects: cobc's run, then the module's map from its one instrumented object, for
// objects whose programs the recorder counts under the module.
#include "link.h"

#include <filesystem>
#include <iostream>

#include "block_map.h"
#include "files.h"
#include "generated.h"
#include "process.h"

namespace qb::qbcobc {

namespace fs = std::filesystem;

namespace {

// Whether an instrumented object's programs name the object itself: its absolute path is
// in their control blocks, so the recorder keeps an entry for the object apart from the
// module it is linked into, and the map beside the object is the one its entry finds.
bool recorded_apart(const std::string& object) {
  const std::string name = fitted_unit_name(absolute_path(object));
  std::optional<std::string> bytes = read_whole_file(object);
  return bytes && bytes->find(name) != std::string::npos;
}

}  // namespace

int run_cobc(const Invocation& call) {
  std::vector<std::string> argv = {call.qb.cobc};
  argv.insert(argv.end(), call.args.begin(), call.args.end());
  return run_process(argv, false, false).status;
}

// Objects recorded apart need nothing more. Of the others, one instrumented object in the
// module: its map becomes the module's. More than one: their blocks were numbered apart,
// but the run-time keeps one entry for them all, so they cannot be recorded together; say
// so.
int link_objects(const Invocation& inv) {
  int status = run_cobc(inv);
  bool one_module = inv.build == BuildKind::EXECUTABLE || inv.build == BuildKind::COMBINED_MODULE ||
                    (inv.build == BuildKind::MODULES && inv.files.size() == 1);
  if (status != 0 || !one_module || inv.files.empty()) return status;
  std::vector<std::string> instrumented;
  for (size_t f : inv.files) {
    const std::string& file = inv.args[f];
    if (fs::path(file).extension() != ".o") continue;
    if (fs::exists(qbmap::map_path_for_module(file)) && !recorded_apart(file))
      instrumented.push_back(file);
  }
  if (instrumented.empty()) return status;
  std::string output;
  if (inv.output) {
    output = *inv.output;
  } else {
    output = fs::path(inv.args[inv.files.front()]).stem().string();
    if (inv.build != BuildKind::EXECUTABLE) output += ".so";
  }
  if (instrumented.size() > 1) {
    std::cerr << "qbcobc: warning: " << instrumented.size() << " objects instrumented in "
              << "separate calls are linked into " << output
              << ", whose programs the recorder keeps as one: their counts would mix; "
                 "compile their sources in one qbcobc call (-x or -b) instead\n";
    return status;
  }
  std::string error;
  auto map = qbmap::read_map_file(qbmap::map_path_for_module(instrumented[0]), &error);
  if (!map) {
    std::cerr << "qbcobc: " << error << "\n";
    return 1;
  }
  map->module = fs::path(output).filename().string();
  if (!qbmap::write_map_file(qbmap::map_path_for_module(output), *map, &error)) {
    std::cerr << "qbcobc: " << error << "\n";
    return 1;
  }
  return status;
}

}  // namespace qb::qbcobc
