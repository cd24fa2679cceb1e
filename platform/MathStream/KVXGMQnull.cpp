/*
 * Writes one diagnostic line, with "?" replacing a null file name.
 */
#include "KVXGMQnull.h"

#include "KVXGMQOutput.h"

void KVXGMQnull(const char* iFile, int iLine) {
  KVXGMQOutput::GetOut() << "KVXGMQnull: null object in " << (iFile ? iFile : "?") << " (" << iLine << ")\n";
}
