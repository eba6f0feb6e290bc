// qbr doctor: the checks in order, one line per finding with its verdict, and the exit
// status: 0 when recording will work as configured, 1 when any check found a problem.
#include <ostream>

#include "commands.h"
#include "doctor.h"

namespace qb::qbr {
namespace {

const char* tag(doctor::Verdict verdict) {
  switch (verdict) {
    case doctor::Verdict::ok:
      return "ok       ";
    case doctor::Verdict::setting:
      return "setting  ";
    case doctor::Verdict::note:
      return "note     ";
    case doctor::Verdict::warning:
      return "warning  ";
    case doctor::Verdict::problem:
      return "PROBLEM  ";
  }
  return "         ";
}

}  // namespace

size_t doctor::Report::problems() const {
  size_t n = 0;
  for (const Finding& f : findings_) n += f.verdict == Verdict::problem;
  return n;
}

int run_doctor(const DoctorOptions&, std::ostream& out, std::ostream&) {
  doctor::Report report;
  doctor::Settings settings = doctor::check_configuration(report);
  doctor::check_output_files(settings, report);
  doctor::check_library(report);
  for (const doctor::Finding& f : report.findings()) out << tag(f.verdict) << f.text << "\n";
  size_t problems = report.problems();
  if (problems == 0) {
    out << "recording will work as configured\n";
    return EXIT_SUCCESS_STATUS;
  }
  out << problems << (problems == 1 ? " problem" : " problems")
      << ": recording will not work as configured\n";
  return EXIT_BAD_INPUT;
}

}  // namespace qb::qbr
