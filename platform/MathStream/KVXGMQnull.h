#pragma once
// The platform's null-object error: called where a required object is missing.
// It reports "KVXGMQnull: null object in <file> (<line>)" on the diagnostic
// stream and returns, so that the caller goes on with what it has.
void KVXGMQnull(const char* iFile, int iLine);
