#pragma once
// Iterators over the vertices and facets of a surface and the triangles of a
// mesh. They are reference-counted (the getter hands one reference to the
// caller). Use:  for (it->Begin(); !it->End(); ++*it) use(it->Get());
// A surface must not be edited while one of its iterators is in use.
#include "KVXPolyRefCounted.h"

class KVXIPolySurfaceIndexIterator : public KVXPolyRefCounted {
 public:
  // Moves to the first element (or to the end when there is none).
  virtual void Begin() = 0;
  // True once past the last element.
  virtual bool End() const = 0;
  // The current element's index.
  virtual int Get() const = 0;
  virtual KVXIPolySurfaceIndexIterator& operator++() = 0;

 protected:
  ~KVXIPolySurfaceIndexIterator() override = default;
};

class KVXIPolySurfaceVertexIterator : public KVXIPolySurfaceIndexIterator {
 protected:
  ~KVXIPolySurfaceVertexIterator() override = default;
};

class KVXIPolySurfaceFacetIterator : public KVXIPolySurfaceIndexIterator {
 protected:
  ~KVXIPolySurfaceFacetIterator() override = default;
};

class KVXIPolyMeshTriangleIterator : public KVXIPolySurfaceIndexIterator {
 public:
  // A new iterator on the heap over the same triangles, at the same position;
  // the caller releases it. Null when out of memory or when the iterator
  // cannot be copied (the default).
  virtual KVXIPolyMeshTriangleIterator* Clone() const { return nullptr; }

 protected:
  ~KVXIPolyMeshTriangleIterator() override = default;
};

// Triangles with their three vertices in orientation order.
class KVXIPolyMeshTriangleVertexIterator : public KVXIPolySurfaceIndexIterator {
 public:
  virtual void GetVertices(int oVertices[3]) const = 0;

 protected:
  ~KVXIPolyMeshTriangleVertexIterator() override = default;
};
