// qbr: the command-line companion for results and trace files.
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) { return qb::qbr::run_qbr(argc, argv, std::cout, std::cerr); }
