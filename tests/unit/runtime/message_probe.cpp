// A module in build/lib, beside the compiled catalogue, that looks messages up through the
// run-time: the look-up beside the code's own file, as the installed library makes it.
#include "runtime/services.h"

extern "C" unsigned qbmsgprobe_get(unsigned set, unsigned number, char* text,
                                   unsigned short* length) {
  return qb::rt::nls_get_msg("qbrn ", static_cast<uint16_t>(set), static_cast<uint16_t>(number),
                             text, 255, length);
}
