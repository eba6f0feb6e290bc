// Messages from the system's message catalogues. A catalogue is looked for beside the file
// that holds this code (the shared library once installed), then through NLSPATH.
#include <dlfcn.h>
#include <nl_types.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "runtime/services.h"

namespace qb::rt {
namespace {

// Gives the directory with its trailing slash, or an empty string when the loader reports no file
// or the path has no slash; open_catalogue then skips this place.
std::string own_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&nls_get_msg), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string file = info.dli_fname;
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Successful opens are cached by name and never closed; a failed one is not cached, so the next
// request searches again.
nl_catd open_catalogue(const std::string& name) {
  static auto* opened = new std::map<std::string, nl_catd>;
  auto it = opened->find(name);
  if (it != opened->end()) return it->second;
  std::string directory = own_directory();
  nl_catd catalogue = reinterpret_cast<nl_catd>(-1);
  if (!directory.empty()) catalogue = catopen((directory + name + ".cat").c_str(), 0);
  // Without a slash in the name catopen searches NLSPATH, and NL_CAT_LOCALE takes the language
  // from LC_MESSAGES instead of LANG.
  if (catalogue == reinterpret_cast<nl_catd>(-1)) catalogue = catopen(name.c_str(), NL_CAT_LOCALE);
  if (catalogue != reinterpret_cast<nl_catd>(-1)) opened->emplace(name, catalogue);
  return catalogue;
}

}  // namespace

Status nls_get_msg(std::string_view catalogue, uint16_t set, uint16_t number, char* text,
                   uint16_t buffer_length, uint16_t* returned_length) {
  // The explicit length 2 keeps the NUL in the search set.
  size_t end = catalogue.find_first_of(std::string_view(" \0", 2));
  std::string name(catalogue.substr(0, end));
  if (name.empty() || name.find('/') != std::string::npos) return CATALOGUE_MISSING;
  if (text == nullptr && buffer_length != 0) return BAD_PARAMETER;
  nl_catd handle = open_catalogue(name);
  if (handle == reinterpret_cast<nl_catd>(-1)) return CATALOGUE_MISSING;
  // catgets returns this very pointer when it finds no message, so comparing addresses tells a
  // missing message from an empty one.
  static const char absent[] = "";
  const char* message = catgets(handle, set, number, absent);
  if (message == absent || message == nullptr) return MESSAGE_MISSING;
  // Five characters in a buffer of 8 get three blanks and length 5; a buffer of 3 takes three,
  // reports 3 and still returns OK.
  size_t length = std::min<size_t>(std::strlen(message), buffer_length);
  if (buffer_length != 0) {
    std::memcpy(text, message, length);
    std::memset(text + length, ' ', buffer_length - length);
  }
  if (returned_length != nullptr) *returned_length = static_cast<uint16_t>(length);
  return OK;
}

}  // namespace qb::rt
