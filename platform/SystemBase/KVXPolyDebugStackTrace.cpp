/*
 * Holds the trace hook and its masks, initially off.
 */
#include "KVXPolyDebugStackTrace.h"

KVXPolyDebugStackTrace::CreateFunction KVXPolyDebugStackTrace::s_Create = nullptr;
unsigned int KVXPolyDebugStackTrace::s_TypeMask = 0;
unsigned int KVXPolyDebugStackTrace::s_ClassMask = 0;
