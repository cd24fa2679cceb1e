#pragma once
// The platform's index-out-of-range error: an index outside [low, high) of a
// container. Throw raises it as a C++ exception (a std::out_of_range carrying
// the index, the range and where it was raised). It is meant for use inside a
// library whose entry points run under a guard that turns exceptions into
// result codes (KVXPolyGuardedRun): it never reaches a host.
#include <stdexcept>
#include <string>

class KVXGMQIndexOutOfRangeError : public std::out_of_range {
 public:
  // iIndex was asked for; the valid indices are iLow <= i < iHigh.
  KVXGMQIndexOutOfRangeError(int iIndex, int iLow, int iHigh);

  int GetIndex() const { return _index; }
  int GetLow() const { return _low; }
  int GetHigh() const { return _high; }
  // Where Throw raised it; "" and 0 before.
  const std::string& GetFile() const { return _file; }
  int GetLine() const { return _line; }

  // Throws a copy of this error that records the source file and line.
  [[noreturn]] void Throw(const char* iFile, int iLine) const;

 private:
  KVXGMQIndexOutOfRangeError(int iIndex, int iLow, int iHigh, const char* iFile, int iLine);

  int _index;
  int _low;
  int _high;
  std::string _file;
  int _line;
};
