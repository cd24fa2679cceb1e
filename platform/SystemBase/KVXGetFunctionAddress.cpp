#include "KVXGetFunctionAddress.h"

#include <dlfcn.h>

void* KVXGetFunctionAddress(const char* iLibraryPath, const char* iFunctionName, void*, int, int, int) {
  if (!iLibraryPath || iLibraryPath[0] != '/' || !iFunctionName || !iFunctionName[0]) return nullptr;
  // RTLD_NODELETE keeps the code mapped even if a later dlclose were made, so a
  // pointer handed out stays callable.
  void* library = dlopen(iLibraryPath, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) return nullptr;
  return dlsym(library, iFunctionName);
}
