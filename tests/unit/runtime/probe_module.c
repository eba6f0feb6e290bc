/* A module that calls the test program's entry, as an instrumented program calls an entry
   of the library: program information must describe this module. */
extern int qbtest_program_info(unsigned function, unsigned char* block, char* name,
                               unsigned* length);

int qbprobe_program_info(unsigned function, unsigned char* block, char* name,
                         unsigned* length) {
  int status = qbtest_program_info(function, block, name, length);
  return status; /* not a tail call: the entry must see a return address in this module */
}
