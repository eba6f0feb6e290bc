// The shared library's exported QZINI, found with dlsym as a host finds it: a file opened,
// a value read and the context closed through the C entry, request in native order.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using QziniEntry = int32_t (*)(uint8_t*, char*, char*, char*);

// The 27-byte request is a plain byte array, so fields are copied with memcpy, which needs no
// alignment and keeps the machine's byte order.
void put16(uint8_t* r, size_t off, uint16_t v) { std::memcpy(r + off, &v, 2); }
void put32(uint8_t* r, size_t off, uint32_t v) { std::memcpy(r + off, &v, 4); }
uint16_t get16(const uint8_t* r, size_t off) {
  uint16_t v;
  std::memcpy(&v, r + off, 2);
  return v;
}
uint32_t get32(const uint8_t* r, size_t off) {
  uint32_t v;
  std::memcpy(&v, r + off, 4);
  return v;
}

TEST(ExportedEntry, OpensReadsAndClosesThroughTheCEntry) {
  void* library = dlopen(QB_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto qzini = reinterpret_cast<QziniEntry>(dlsym(library, "QZINI"));
  ASSERT_NE(qzini, nullptr);

  std::string path = "/tmp/qzini-export-" + std::to_string(getpid()) + ".ini";
  std::ofstream(path) << "[Section]\nkey = some value ; comment\n";
  // The name area is blank-padded to 265 characters, the same width that the request gives at
  // offset 20.
  std::string name = path;
  name.resize(265, ' ');

  uint8_t request[27] = {};
  put16(request, 0, 27);
  put16(request, 2, 1);
  put16(request, 20, 265);
  request[24] = 1;
  EXPECT_EQ(qzini(request, nullptr, name.data(), nullptr), 0);
  ASSERT_EQ(get16(request, 22), 0);
  uint32_t handle = get32(request, 4);
  ASSERT_NE(handle, 0u);

  char tag[] = "section";
  char key[] = "KEY ";
  char value[32];
  // Clearing the request also wipes the handle, so it has to be stored again at offset 4 for the
  // read.
  std::memset(request, 0, sizeof request);
  put16(request, 0, 27);
  put16(request, 2, 20);
  put32(request, 4, handle);
  put16(request, 16, 7);
  // Length 4 counts the blank after KEY, and the file writes the key as "key": both trailing blank
  // and case must be ignored.
  put16(request, 18, 4);
  put16(request, 20, sizeof value);
  qzini(request, tag, key, value);
  EXPECT_EQ(get16(request, 22), 0);
  // The entry returns the length at offset 20. The blanks around the value stay and the text from
  // the semicolon on is dropped, which leaves 12 characters.
  EXPECT_EQ(std::string(value, get16(request, 20)), " some value ");

  put16(request, 2, 3);
  qzini(request, nullptr, nullptr, nullptr);
  EXPECT_EQ(get16(request, 22), 0);
  EXPECT_EQ(get32(request, 4), 0u);
  std::remove(path.c_str());
}

}  // namespace
