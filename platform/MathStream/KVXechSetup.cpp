/*
 * Session switches, all off at start; _Initialize sets its own flag and nothing else.
 */
#include "KVXechSetup.h"

bool KVXechSetup::_IsInitialized = false;
bool KVXechSetup::_IsPlayBackActivated = false;
unsigned int KVXechSetup::_Domains = 0;

void KVXechSetup::_Initialize(void*) { _IsInitialized = true; }

void* KVXechSetup::GetCurrentApplicativeStack() { return nullptr; }
