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

KVXVCHStreamManager::~KVXVCHStreamManager() = default;

KVXVCHStreamManager::NamedStream* KVXVCHStreamManager::Find(const char* iName) const {
  const auto it = _streams.find(iName);
  return it == _streams.end() || it->second.empty() ? nullptr : it->second.front().get();
}

std::ostream* KVXVCHStreamManager::OpenForWrite(const char* iName) {
  if (!iName) return nullptr;
  if (_inMemory) {
    try {
      auto s = std::make_unique<NamedStream>();
      s->name = iName;
      std::vector<std::unique_ptr<NamedStream>>& same = _streams[s->name];
      same.push_back(std::move(s));
      return &same.back()->stream;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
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
  const auto it = _streams.find(iName);
  if (it == _streams.end()) return 0;
  if (!it->second.empty()) it->second.erase(it->second.begin());
  if (it->second.empty()) _streams.erase(it);
  return 0;
}
