#pragma once
// A named trace channel: a module's diagnostic channel with a comment, a flag,
// an output name ("STDERR" or a file name) and a buffer size. Made and kept
// by the module; nothing is written unless the module calls Write, and the
// channel only records what it was told (this stand-in writes nowhere).
#include <string>

class KVXTrace {
 public:
  KVXTrace(const char* iName, const char* iComment, int iFlag, const char* iOutput, int iSize)
      : _name(iName ? iName : ""),
        _comment(iComment ? iComment : ""),
        _output(iOutput ? iOutput : ""),
        _flag(iFlag),
        _size(iSize) {}
  KVXTrace(const KVXTrace&) = delete;
  KVXTrace& operator=(const KVXTrace&) = delete;

  const std::string& GetName() const { return _name; }
  const std::string& GetComment() const { return _comment; }
  const std::string& GetOutput() const { return _output; }
  int GetFlag() const { return _flag; }
  int GetSize() const { return _size; }
  // Number of lines written so far.
  int GetNbWrites() const { return _writes; }
  void Write(const char*) { ++_writes; }

 private:
  std::string _name, _comment, _output;
  int _flag, _size;
  int _writes = 0;
};
