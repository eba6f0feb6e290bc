// The vocabularies of the unit tests: what `cobc --list-reserved` of GnuCOBOL 3.1.2 printed,
// by default and under -std=cobol85, and the options its `cobc --help` lists, kept as files
// so that no test runs a compiler.
#pragma once

#include <string>

#include "cobc_options.h"
#include "vocabulary.h"

namespace qb::qbcobc {

std::string read_fixture(const std::string& name);
const Vocabulary& default_vocabulary();  // list-reserved-default.txt
const Vocabulary& cobol85_vocabulary();  // list-reserved-cobol85.txt
const CobcOptions& help_options();       // help.txt

}  // namespace qb::qbcobc
