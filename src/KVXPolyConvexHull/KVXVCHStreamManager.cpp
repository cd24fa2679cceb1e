#include "KVXVCHStreamManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

namespace {

// Creates (or truncates) the file with owner-only permissions before the
// standard stream opens it, so scratch data is never readable by others.
bool PrepareOwnerOnlyFile(const char* iPath) {
  const int fd = ::open(iPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

KVXVCHStreamManager::KVXVCHStreamManager(int iInMemory) : _inMemory(iInMemory ? 1 : 0) {}

KVXVCHStreamManager::~KVXVCHStreamManager() {
  for (int i = 1; i <= _streams.Size(); ++i) delete static_cast<NamedStream*>(_streams[i]);
}

KVXVCHStreamManager::NamedStream* KVXVCHStreamManager::Find(const char* iName) const {
  for (int i = 1; i <= _streams.Size(); ++i) {
    NamedStream* s = static_cast<NamedStream*>(_streams[i]);
    if (s->name == iName) return s;
  }
  return nullptr;
}

std::ostream* KVXVCHStreamManager::OpenForWrite(const char* iName) {
  if (!iName) return nullptr;
  if (_inMemory) {
    NamedStream* s = new (std::nothrow) NamedStream;
    if (!s) return nullptr;
    s->name = iName;
    _streams.Append(s);
    return &s->stream;
  }
  if (!PrepareOwnerOnlyFile(iName)) return nullptr;
  std::unique_ptr<std::ofstream> f(new (std::nothrow) std::ofstream);
  if (!f) return nullptr;
  // The file was just created or emptied: open it without truncating again.
  // A truncating open of an existing file makes ext4 write the file out when it
  // is closed, and the removal of every scratch file then waits for the disk.
  f->open(iName, std::ios::in | std::ios::out | std::ios::binary);
  if (!f->is_open()) return nullptr;
  return f.release();
}

std::istream* KVXVCHStreamManager::OpenForRead(const char* iName, bool iAtEnd) {
  if (!iName) return nullptr;
  if (_inMemory) {
    NamedStream* s = Find(iName);
    if (!s) return nullptr;
    s->stream.clear();
    s->stream.seekg(0, iAtEnd ? std::ios::end : std::ios::beg);
    return &s->stream;
  }
  std::unique_ptr<std::ifstream> f(new (std::nothrow) std::ifstream);
  if (!f) return nullptr;
  f->open(iName, std::ios::in | std::ios::binary | (iAtEnd ? std::ios::ate : std::ios::openmode{}));
  if (!f->is_open()) return nullptr;
  return f.release();
}

void KVXVCHStreamManager::Close(std::ostream* iStream) {
  if (iStream && !_inMemory) delete iStream;
}

void KVXVCHStreamManager::Close(std::istream* iStream) {
  if (iStream && !_inMemory) delete iStream;
}

int KVXVCHStreamManager::Delete(const char* iName) {
  if (!iName) return -1;
  if (!_inMemory) return std::remove(iName);
  for (int i = 1; i <= _streams.Size(); ++i) {
    NamedStream* s = static_cast<NamedStream*>(_streams[i]);
    if (s->name == iName) {
      _streams.RemovePosition(i);
      delete s;
      break;
    }
  }
  return 0;
}
