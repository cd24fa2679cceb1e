/*
 * Ignores its arguments and returns null, so callers must test the result.
 */
#include "KVXLibraryHandler.h"

LibraryHandler* KVXGetFunctionAddress(const char*, const char*, const char*, int, int, int) { return nullptr; }
