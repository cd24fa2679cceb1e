/*
 * Keeps private copies of a polygon's vertex and triangle arrays and hands out fresh copies on
 * request. The two arrays are handled independently, and a count is nonzero only while its array
 * exists.
 */
#include "KVXPolyTessellatedPolygon.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

// Null stands for a null source, a count of 0 or less, or a failed allocation alike.
template <class T>
T* CopyOf(const T* iFrom, int iCount) {
  if (!iFrom || iCount <= 0) return nullptr;
  T* copy = new (std::nothrow) T[static_cast<std::size_t>(iCount)];
  if (copy) std::copy(iFrom, iFrom + iCount, copy);
  return copy;
}

}  // namespace

KVXPolyTessellatedPolygonArrays::KVXPolyTessellatedPolygonArrays(int iNbVertices, const double* iCoords,
                                                                 int iNbTriangles, const int* iTriangles) {
  // The limit keeps 3 * count within a 32-bit int: 3 * 2^28 is 805306368, below 2147483647.
  if (iNbVertices > 0 && iNbVertices <= (1 << 28)) {
    _coords = CopyOf(iCoords, 3 * iNbVertices);
    if (_coords) _nbVertices = iNbVertices;
  }
  if (iNbTriangles > 0 && iNbTriangles <= (1 << 28)) {
    _triangles = CopyOf(iTriangles, 3 * iNbTriangles);
    if (_triangles) _nbTriangles = iNbTriangles;
  }
}

KVXPolyTessellatedPolygonArrays::~KVXPolyTessellatedPolygonArrays() {
  delete[] _coords;
  delete[] _triangles;
}

void KVXPolyTessellatedPolygonArrays::GetTessellation(int& oNbVertices, double*& oCoords, int& oNbTriangles,
                                                      int*& oTriangles) const {
  oNbVertices = _coords ? _nbVertices : 0;
  oCoords = CopyOf(_coords, 3 * oNbVertices);
  // A failed copy must also reset the count, or the caller would read through a null array.
  if (!oCoords) oNbVertices = 0;
  oNbTriangles = _triangles ? _nbTriangles : 0;
  oTriangles = CopyOf(_triangles, 3 * oNbTriangles);
  if (!oTriangles) oNbTriangles = 0;
}
