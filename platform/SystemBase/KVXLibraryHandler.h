#pragma once
// Optional sibling libraries of the platform, looked up by library and function
// name. This build links every implementation in, so no sibling library is ever
// loaded: the look-up always answers "not found" (null). Should one be needed,
// it would be opened only from an absolute path fixed at build time, never from
// a path or name taken from the environment.

struct LibraryHandler {
  void* _FunctionAddress = nullptr;  // first member: the function found, or null
};

// The handler of iFunction in iLibrary (iAlternate, iVersion, iFlags and
// iOptions select variants of the look-up); null when the function is not found.
LibraryHandler* KVXGetFunctionAddress(const char* iLibrary, const char* iFunction, const char* iAlternate,
                                      int iVersion, int iFlags, int iOptions);
