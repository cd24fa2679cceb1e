/*
 * Builds the error text once, at construction, for std::out_of_range to hold. The public
 * constructor delegates with no location, and Throw supplies one.
 */
#include "KVXGMQIndexOutOfRangeError.h"

namespace {
std::string Describe(int iIndex, int iLow, int iHigh, const char* iFile, int iLine) {
  std::string text = "KVXGMQIndexOutOfRangeError: index " + std::to_string(iIndex) + " outside [" +
                     std::to_string(iLow) + ", " + std::to_string(iHigh) + ")";
  if (iFile && *iFile) text += std::string(" (") + iFile + ":" + std::to_string(iLine) + ")";
  return text;
}
}  // namespace

KVXGMQIndexOutOfRangeError::KVXGMQIndexOutOfRangeError(int iIndex, int iLow, int iHigh)
    : KVXGMQIndexOutOfRangeError(iIndex, iLow, iHigh, nullptr, 0) {}

KVXGMQIndexOutOfRangeError::KVXGMQIndexOutOfRangeError(int iIndex, int iLow, int iHigh, const char* iFile,
                                                       int iLine)
    : std::out_of_range(Describe(iIndex, iLow, iHigh, iFile, iLine)),
      _index(iIndex),
      _low(iLow),
      _high(iHigh),
      _file(iFile ? iFile : ""),
      _line(iLine) {}

// Makes a new object because the what() text is fixed at construction and could not gain the
// location later.
void KVXGMQIndexOutOfRangeError::Throw(const char* iFile, int iLine) const {
  throw KVXGMQIndexOutOfRangeError(_index, _low, _high, iFile, iLine);
}
