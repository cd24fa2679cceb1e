#pragma once
// The distinct intersection points found between two meshes, or between a
// mesh and a bar set: a 1-based list of intersection records and a hash table
// that recognises a point already found by where it lies on both elements.
//
// Element 0 of every record is a triangle of mesh 0; element 1 a triangle of
// mesh 1, or a bar of the bar set. A point is keyed by the mesh entities it
// lies on, not by local indices: a vertex by its index, a bar by its two end
// vertices in ascending order, a triangle interior by the triangle. So the
// same vertex seen from two triangles, or a bar point seen from the two
// triangles around the bar, is one point.
#include <deque>
#include <memory>

#include "KVXGMQOutput.h"
#include "KVXHashTable.h"
#include "KVXIPolyMesh.h"
#include "KVXPolyBars.h"
#include "KVXPolyIntersectionPoint.h"

class KVXPolyBooleanIntersectionPoints {
 public:
  // Between two meshes (either may be null). The table is sized by the larger
  // of (maximum triangle index + 2 x maximum vertex index) of the two; there
  // is no table when both are null or that size is below 1.
  KVXPolyBooleanIntersectionPoints(const KVXIPolyMesh* iMesh0, const KVXIPolyMesh* iMesh1);
  // Between a mesh and a bar set: element 1 is a bar.
  KVXPolyBooleanIntersectionPoints(const KVXIPolyMesh* iMesh, const KVXPolyBars* iBars);
  ~KVXPolyBooleanIntersectionPoints();
  KVXPolyBooleanIntersectionPoints(const KVXPolyBooleanIntersectionPoints&) = delete;
  KVXPolyBooleanIntersectionPoints& operator=(const KVXPolyBooleanIntersectionPoints&) = delete;

  // Index (from 1) of an equal point already held, else the point is appended
  // and its new index returned. 0 when there is no table or the point could
  // not be stored (out of memory; the set is then unchanged).
  int AddIntersectionPoint(const KVXPolyIntersectionPoint& iPoint);
  // Index of the equal point, 0 when none.
  int GetIndex(const KVXPolyIntersectionPoint& iPoint) const;
  // The point at iIndex (1-based).
  const KVXPolyIntersectionPoint& GetIntersectionPoint(int iIndex) const { return _points[iIndex]; }
  int GetNbIntersectionPoints() const { return _points.Size(); }
  // Mesh 0 or 1; null for another index (and for mesh 1 of the bars form).
  const KVXIPolyMesh* GetMesh(int iMesh) const;

  // "INTERSECTION POINTS:", the count, then one "IP <index>: " line per point.
  void Print(KVXGMQOutput& ioOut) const;

  // What identifies a point in the table; public for the table's hash and
  // compare functions.
  struct Key {
    const KVXPolyBooleanIntersectionPoints* owner;
    int fields[2][3];  // per element: vertex-or-bar pair, then triangle (or bar) slot
    int index;
  };

 private:
  void MakeTable(int iSize);
  // Fields an entity the meshes or bars do not hold reads as 0.
  void FillKey(const KVXPolyIntersectionPoint& iPoint, Key& oKey) const;
  friend unsigned int KVXPolyBooleanIntersectionPointsHash(const void*);

  const KVXIPolyMesh* _mesh0 = nullptr;
  const KVXIPolyMesh* _mesh1 = nullptr;
  const KVXPolyBars* _bars = nullptr;
  int _maxVertex0 = 0;
  int _maxVertex1 = 0;
  KVXListValKVXPolyIntersectionPoint _points;
  std::unique_ptr<KVXHashTable> _table;
  std::deque<Key> _keys;
};
