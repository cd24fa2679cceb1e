#pragma once
// Environment lookup of the platform: the value of a variable, or null when unset.
const char* KVXGetEnv(const char* iName);
