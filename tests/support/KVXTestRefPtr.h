#pragma once
// Owning holder of one reference of a reference-counted platform object
// (meshes, iterators, layers, callbacks, bars): unique-pointer-like, releases
// its reference when it dies.
#include <utility>

namespace kvxtest {

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes over the reference the caller holds (no AddRef).
  explicit RefPtr(T* iAdopted) : _p(iAdopted) {}
  RefPtr(std::nullptr_t) {}
  RefPtr(RefPtr&& ioOther) noexcept : _p(ioOther._p) { ioOther._p = nullptr; }
  template <class U>
  RefPtr(RefPtr<U>&& ioOther) noexcept : _p(ioOther.release()) {}
  RefPtr& operator=(RefPtr&& ioOther) noexcept {
    if (this != &ioOther) reset(ioOther.release());
    return *this;
  }
  RefPtr(const RefPtr&) = delete;
  RefPtr& operator=(const RefPtr&) = delete;
  ~RefPtr() { reset(); }

  // A new holder of a new reference on iShared (AddRef).
  static RefPtr Share(T* iShared) {
    if (iShared) iShared->AddRef();
    return RefPtr(iShared);
  }

  T* get() const { return _p; }
  T* operator->() const { return _p; }
  T& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }
  // Hands the reference back to the caller.
  T* release() {
    T* p = _p;
    _p = nullptr;
    return p;
  }
  // Releases the held reference and adopts iAdopted.
  void reset(T* iAdopted = nullptr) {
    T* old = _p;
    _p = iAdopted;
    if (old) old->Release();
  }

 private:
  T* _p = nullptr;
};

}  // namespace kvxtest
