// qbcobc: a drop-in cobc that instruments GnuCOBOL programs for quilbrane.
#include <string>
#include <vector>

#include "driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qb::qbcobc::run_driver(args);
}
