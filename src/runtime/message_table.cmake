# Generates the C++ table of a message catalogue from its gencat source: $set lines start a
# set, "$quote C" names the quotation character, lines starting with "$ " are comments and
# "NUMBER TEXT" lines are messages (quoted or not). Run as
#   cmake -DSOURCE=qbrn.msg -DOUTPUT=table.cpp -DNAME=qbrn -P message_table.cmake
file(STRINGS ${SOURCE} lines ENCODING UTF-8)
set(quote "")
set(current_set 1)
set(entries "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\$quote[ \t]+(.)")
    set(quote "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^\\$set[ \t]+([0-9]+)")
    set(current_set ${CMAKE_MATCH_1})
  elseif(line MATCHES "^\\$" OR line STREQUAL "")
    # comment or another directive
  elseif(line MATCHES "^([0-9]+)[ \t]+(.*)$")
    set(number ${CMAKE_MATCH_1})
    set(text "${CMAKE_MATCH_2}")
    if(NOT quote STREQUAL "")
      string(LENGTH "${text}" length)
      string(SUBSTRING "${text}" 0 1 first)
      if(first STREQUAL quote AND length GREATER 1)
        math(EXPR inner "${length} - 2")
        string(SUBSTRING "${text}" 1 ${inner} text)
      endif()
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND entries "    {${current_set}, ${number}, \"${text}\"},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from ${NAME}.msg by message_table.cmake; do not edit.
#include \"runtime/message_table.h\"

namespace qb::rt {

const char* const BUILT_IN_CATALOGUE = \"${NAME}\";
const CatalogueMessage BUILT_IN_MESSAGES[] = {
${entries}};
const size_t BUILT_IN_MESSAGE_COUNT = ${count};

}  // namespace qb::rt
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
