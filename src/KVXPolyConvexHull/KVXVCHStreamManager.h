#pragma once
// Named binary record streams of the voxel hull, on files or in memory.
//
// File mode: every name is a file path (relative names resolve against the
// current directory); the name is the host's choice of where the scratch
// streams go. Files are created readable and writable by their owner only.
// Two managers (or processes) given the same name share the same files:
// nothing guards against that, so give every concurrent hull its own name.
//
// Memory mode: every name designates a binary string stream kept by the
// manager until it is deleted by name or the manager is destroyed. A second
// stream of an existing name can be written; look-ups find the first.
//
// Protocol: OpenForWrite, write, Close; OpenForRead (at the start, or at the
// end to learn the length), read, Close; Delete by name. A stream handed out
// belongs to the caller until it is given back to Close. One thread.
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

class KVXVCHStreamManager {
 public:
  explicit KVXVCHStreamManager(int iInMemory);
  ~KVXVCHStreamManager();
  KVXVCHStreamManager(const KVXVCHStreamManager&) = delete;
  KVXVCHStreamManager& operator=(const KVXVCHStreamManager&) = delete;

  int IsInMemory() const { return _inMemory; }

  // A truncated binary stream open for writing; null when it cannot be opened.
  std::ostream* OpenForWrite(const char* iName);
  // A binary stream open for reading at its start (or its end); null when no
  // stream of that name exists or the file cannot be opened.
  std::istream* OpenForRead(const char* iName, bool iAtEnd = false);
  std::istream* OpenForReadAtEnd(const char* iName) { return OpenForRead(iName, true); }

  // Gives a stream back: a file stream is closed and destroyed; a memory stream
  // stays listed with its content. Null is ignored.
  void Close(std::ostream* iStream);
  void Close(std::istream* iStream);

  // File mode: removes the file, 0 on success, non-zero otherwise. Memory mode:
  // destroys the first stream of that name; 0, also when there is none.
  int Delete(const char* iName);
  int Unlink(const char* iName) { return Delete(iName); }

 private:
  struct NamedStream {
    std::string name;
    std::stringstream stream{std::ios::in | std::ios::out | std::ios::binary};
  };
  NamedStream* Find(const char* iName) const;

  // Memory mode: the streams of each name, oldest first (the tree of the
  // input makes thousands of them, looked up by name one at a time).
  std::unordered_map<std::string, std::vector<std::unique_ptr<NamedStream>>> _streams;
  int _inMemory;
};
