/*
 * The base behaviour ignores object and event and reports success.
 */
#include "KVXechExt.h"

long KVXechExt::ApplyBehavior(void*, unsigned int) { return 0; }
