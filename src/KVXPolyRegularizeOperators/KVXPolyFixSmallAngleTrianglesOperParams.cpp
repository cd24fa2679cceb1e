/*
 * Keeps a record that owns one counted mesh reference and a set of heap int arrays, and makes
 * copying it deep. CopyFrom duplicates the arrays and takes its own mesh reference, Clear gives
 * both back, and the copy constructor, assignment and destructor are built on these two. Array i
 * in _triangleLists has its length at position i of _triangleSizes, so the two collections must
 * grow and empty together.
 */
#include "KVXPolyFixSmallAngleTrianglesOperParams.h"

#include <algorithm>

KVXPolyFixSmallAngleTrianglesOperParams::KVXPolyFixSmallAngleTrianglesOperParams(
    const KVXPolyFixSmallAngleTrianglesOperParams& iOther) {
  CopyFrom(iOther);
}

KVXPolyFixSmallAngleTrianglesOperParams& KVXPolyFixSmallAngleTrianglesOperParams::operator=(
    const KVXPolyFixSmallAngleTrianglesOperParams& iOther) {
  if (this != &iOther) {
    // Build the copy first so that a failed allocation leaves this record whole.
    KVXPolyFixSmallAngleTrianglesOperParams copy(iOther);
    // Once cleared, this record passes no mesh and no arrays to the copy in the swaps, so the
    // copy's destructor has nothing left to free.
    Clear();
    std::swap(_angleTolerance, copy._angleTolerance);
    std::swap(_spare, copy._spare);
    std::swap(_mesh, copy._mesh);
    std::swap(_triangleLists, copy._triangleLists);
    std::swap(_triangleSizes, copy._triangleSizes);
    std::swap(_decimatedTriangles, copy._decimatedTriangles);
    std::swap(_smallTriangles, copy._smallTriangles);
    std::swap(_runDone, copy._runDone);
    std::swap(_apiCalls, copy._apiCalls);
  }
  return *this;
}

KVXPolyFixSmallAngleTrianglesOperParams::~KVXPolyFixSmallAngleTrianglesOperParams() { Clear(); }

void KVXPolyFixSmallAngleTrianglesOperParams::CopyFrom(const KVXPolyFixSmallAngleTrianglesOperParams& iOther) {
  _angleTolerance = iOther._angleTolerance;
  _spare = iOther._spare;
  _triangleSizes = iOther._triangleSizes;
  _decimatedTriangles = iOther._decimatedTriangles;
  _smallTriangles = iOther._smallTriangles;
  _runDone = iOther._runDone;
  _apiCalls = iOther._apiCalls;
  try {
    for (int i = 1; i <= iOther._triangleLists.Size(); ++i) {
      const int n = iOther._triangleSizes[i];
      int* array = new int[static_cast<std::size_t>(std::max(n, 1))];
      std::copy(static_cast<const int*>(iOther._triangleLists[i]),
                static_cast<const int*>(iOther._triangleLists[i]) + n, array);
      _triangleLists.Append(array);
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the arrays already appended are freed
    // here.
    Clear();
    throw;
  }
  SetPolyMesh(iOther._mesh);
}

void KVXPolyFixSmallAngleTrianglesOperParams::Clear() {
  if (_mesh) _mesh->Release();
  _mesh = nullptr;
  for (int i = 1; i <= _triangleLists.Size(); ++i) delete[] static_cast<int*>(_triangleLists[i]);
  _triangleLists.RemoveAll();
  _triangleSizes.RemoveAll();
}

void KVXPolyFixSmallAngleTrianglesOperParams::SetPolyMesh(KVXIPolyMesh* iMesh) {
  // Taking the new reference before dropping the old one keeps the mesh alive when iMesh is the
  // one already held.
  if (iMesh) iMesh->AddRef();
  if (_mesh) _mesh->Release();
  _mesh = iMesh;
}

KVXIPolyMesh* KVXPolyFixSmallAngleTrianglesOperParams::GetPolyMesh() const {
  if (_mesh) _mesh->AddRef();
  return _mesh;
}

void KVXPolyFixSmallAngleTrianglesOperParams::AppendTriangles(const KVXRawCollint& iTriangles) {
  const int n = iTriangles.Size();
  int* array = new int[static_cast<std::size_t>(std::max(n, 1))];
  for (int i = 1; i <= n; ++i) array[i - 1] = iTriangles[i];
  try {
    _triangleLists.Append(array);
    _triangleSizes.Append(n);
  } catch (...) {
    // The sizes tell which append failed: 4 arrays against 3 sizes means the array went in and its
    // size did not, so position 4 is taken out before the array is freed.
    if (_triangleLists.Size() > _triangleSizes.Size()) _triangleLists.RemovePosition(_triangleLists.Size());
    delete[] array;
    throw;
  }
}
