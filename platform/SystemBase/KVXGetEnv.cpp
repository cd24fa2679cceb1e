/*
 * Looks up an environment variable, answering null for a null name.
 */
#include "KVXGetEnv.h"

#include <cstdlib>

const char* KVXGetEnv(const char* iName) { return iName ? std::getenv(iName) : nullptr; }
