// Running the built tools as processes for the report end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace qb::report_e2e {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv in cwd with the extra environment; standard output and error apart.
Outcome run(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& environment = {});

bool on_path(const std::string& name);

}  // namespace qb::report_e2e
