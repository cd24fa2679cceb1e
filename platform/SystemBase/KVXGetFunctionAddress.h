#pragma once
// Address of a function exported by an optional shared library, loaded on the
// first request and kept loaded for the life of the process.
//
// Only a library named by an absolute path is loaded: a bare name would be
// searched along the loader's paths, which the environment can change. The
// trailing arguments are those of the host's call (reserved, always null, -1,
// 1 and 0 in the library's calls) and are not used here.
//
// Null when the path is null, not absolute, the library cannot be loaded or
// it has no such symbol.
void* KVXGetFunctionAddress(const char* iLibraryPath, const char* iFunctionName, void* iReserved = nullptr,
                            int iVersion = -1, int iLoadFlag = 1, int iOptions = 0);
