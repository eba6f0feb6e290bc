// qbr doctor: what a run started in this environment would find, checked step by step
// with the recorder's own configuration reader, each step a line with its verdict.
#pragma once

#include <string>
#include <vector>

namespace qb::qbr::doctor {

enum class Verdict {
  ok,       // as it should be
  setting,  // a setting the run will use
  note,     // worth knowing, no harm to the recording
  warning,  // recording works, something around it does not (the messages)
  problem,  // recording will not work as configured
};

struct Finding {
  Verdict verdict;
  std::string text;
};

class Report {
 public:
  void add(Verdict verdict, std::string text) { findings_.push_back({verdict, std::move(text)}); }
  void ok(std::string text) { add(Verdict::ok, std::move(text)); }
  void note(std::string text) { add(Verdict::note, std::move(text)); }
  void warning(std::string text) { add(Verdict::warning, std::move(text)); }
  void problem(std::string text) { add(Verdict::problem, std::move(text)); }
  const std::vector<Finding>& findings() const { return findings_; }
  size_t problems() const;

 private:
  std::vector<Finding> findings_;
};

// The settings a run would use, as the configuration reader leaves them.
struct Settings {
  bool configured = false;  // the reader ran over a readable ini file
  bool disabled = true;     // the run records nothing
  std::string result;       // settled: leading "./" removed, <PID> and run number in
  bool accumulate = true;
  bool numbered = false;  // RESULT held question marks and ACCUMULATE is off
  bool log_file = false;
  std::string log_name;
  bool echolog = true;
  bool debug = false;
  bool timestamp = true;
  bool commit_trace = false;
  bool stored_procedure = false;
  bool pid_in_names = false;  // RESULT or LOGNAME holds <PID>
};

// The variable QUILBRANE, the ini file, its section and each of its lines, and the
// resulting settings; the settings come from a run of the recorder's reader itself.
Settings check_configuration(Report& report);

// The results and log files the settings name: their folders, and an existing results
// file's contents.
void check_output_files(const Settings& settings, Report& report);

// COB_PRE_LOAD, or a run-time configuration's pre_load, naming a loadable copy of the
// recorder, and the message catalogue that copy finds.
void check_library(Report& report);

}  // namespace qb::qbr::doctor
