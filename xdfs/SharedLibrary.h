#pragma once

#include <string>

namespace zarn {

// A system library opened when its work is first asked for rather than
// linked: every library linked is loaded and relocated by every run, and a
// terminal action that never checksums, mounts or reads a compressed image
// would pay for all of them before its work (bench/peer).
class TSharedLibrary {
 public:
  // `name` is the library's soname, as the linker would record it.
  explicit TSharedLibrary(const char* name);
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Sets `into` to the function `symbol` (of `version`, where the library
  // versions its symbols, as the linker binds it), or null; the first
  // failure is kept.
  template <class TFunction>
  void Find(TFunction*& into, const char* symbol, const char* version = nullptr) {
    into = reinterpret_cast<TFunction*>(Address(symbol, version));
  }
  // Empty while the library and every function asked for were found;
  // otherwise the library's name and what the loader said.
  const std::string& Error() const { return FError; }

 private:
  void* Address(const char* symbol, const char* version);
  std::string FName;
  void* Handle = nullptr;
  std::string FError;
};

}  // namespace zarn
