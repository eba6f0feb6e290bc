// The collector's one process-wide state and its return to the state at load.
#include "collector/state.h"

#include "collector/log.h"
#include "collector/native_counts.h"

namespace qb::collector {

CollectorState& state() {
  static CollectorState& the_state = *new CollectorState;  // never destroyed: used at process exit
  return the_state;
}

void reset_state() {
  // Assigned in place: the log descriptor refers to the configuration record's name
  // field, so the record must keep its address.
  state() = CollectorState{};
  reset_log_state();
  forget_native_counters();
}

}  // namespace qb::collector
