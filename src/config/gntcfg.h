// The configuration reader gntcfg: fills the configuration record from the environment
// variable "QUILBRANE" and the section "QUILBRANE" of the ini file it names, then settles
// the results and log names. Called by name by the collector at every start of run and
// cancelled again, so every call starts from the reader's initial storage.
#pragma once

#include <cstdint>

#include "runtime/services.h"

namespace qb::config {

// The program "gntcfg" as the run-time knows it: its entry takes one parameter, the
// 541-byte configuration record; reset_storage brings the reader's storage back to its
// initial values (what a cancel does).
qb::rt::ProgramDefinition program_definition();

// Reads the configuration into the 541-byte record. Works on a copy of the record and
// copies the whole record back before every return. Settings the configuration does not
// mention keep the values the record brought. CFG-DISABLED becomes 1 when the variable is
// not set or its ini file cannot be opened (or when every run number of a numbered results
// name is taken). Problems are shown on the console; nothing is logged. The return value is
// the status of the last run-time service called and carries no meaning.
int32_t gntcfg(uint8_t* config_record);

}  // namespace qb::config
