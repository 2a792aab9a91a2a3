#include "xdfs/SharedLibrary.h"

#include <dlfcn.h>

namespace zarn {

TSharedLibrary::TSharedLibrary(const char* name) : FName(name), Handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
  if (!Handle) {
    const char* why = ::dlerror();
    FError = why ? why : FName;
  }
}

void* TSharedLibrary::Address(const char* symbol, const char* version) {
  if (!Handle) return nullptr;
  void* found = version ? ::dlvsym(Handle, symbol, version) : ::dlsym(Handle, symbol);
  if (!found && FError.empty()) FError = FName + ": " + symbol + (version ? std::string("@") + version : "");
  return found;
}

}  // namespace zarn
