// The production entries of the replaceable table, for the table itself and for code that
// must reach the real service behind a replaced entry.
#pragma once

#include "runtime/services.h"

namespace qb::rt {

LocalTime real_clock();
void real_sleep(uint32_t milliseconds);
uint32_t real_process_id();
Status real_os_info(uint8_t* block);
Status real_program_info(uint32_t function, uint8_t* info_block, char* name_buffer,
                         uint32_t* name_length);
void real_display(std::string_view line);

// The platform's lookup behind get_env, once the name is trimmed and checked: NOT_SET when
// the variable is not set.
Status system_env(const std::string& key, std::string* value);

// Runs the fault-injection entry for a file operation; 0 when none is installed.
Status injected_fault(FileOperation operation, std::string_view name);

}  // namespace qb::rt
