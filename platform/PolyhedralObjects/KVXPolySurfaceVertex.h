#pragma once
// Handles on the vertices of a surface, as body edits take them.
//   KVXPolySurfaceVertex: one vertex of a surface.
//   KVXPolyCompactSurfaceVertexLine: a sequence of positions (from 1), each
//   naming a vertex of a surface; the vertex line of a body edge on a face.
//   KVXPolyCompactSurfaceVertexConstLine: the same for a surface that is not
//   to be edited (Poly::IsNotEditable): its vertices are given when it is
//   made and cannot be set afterwards.
// Both hold their surface with a reference and are reference-counted.
#include <vector>

#include "KVXIPolySurface.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolySurfaceVertex : public KVXPolyRefCounted {
 public:
  // One reference for the caller; null for a null surface or when memory runs out.
  static KVXPolySurfaceVertex* New(KVXIPolySurface* iSurface, int iVertex);
  KVXIPolySurface* GetSurface() const { return _surface; }
  int GetVertex() const { return _vertex; }

 protected:
  ~KVXPolySurfaceVertex() override;

 private:
  KVXPolySurfaceVertex(KVXIPolySurface* iSurface, int iVertex);
  KVXIPolySurface* _surface;
  int _vertex;
};

class KVXPolyCompactSurfaceVertexLine : public KVXPolyRefCounted {
 public:
  // iNbPositions positions naming vertex 0 until set (iReserved1 and
  // iReserved2 are not read; pass 0). One reference for the caller; null for
  // a null surface, a negative count or when memory runs out.
  static KVXPolyCompactSurfaceVertexLine* New(KVXIPolySurface* iSurface, int iNbPositions, int iReserved1,
                                              int iReserved2);
  KVXIPolySurface* GetSurface() const { return _surface; }
  int GetNbPositions() const { return static_cast<int>(_vertices.size()); }
  // The vertex at iPosition (1..GetNbPositions()); 0 outside.
  int GetVertex(int iPosition) const {
    return iPosition >= 1 && iPosition <= GetNbPositions() ? _vertices[static_cast<std::size_t>(iPosition - 1)] : 0;
  }
  // KVX_E_INVALIDARG outside 1..GetNbPositions(); KVX_E_FAIL on a const line.
  KVXResult SetVertex(int iPosition, int iVertex);
  const std::vector<int>& GetVertices() const { return _vertices; }
  bool IsConst() const { return _const; }

 protected:
  ~KVXPolyCompactSurfaceVertexLine() override;
  KVXPolyCompactSurfaceVertexLine(KVXIPolySurface* iSurface, int iNbPositions);

  std::vector<int> _vertices;
  bool _const = false;

 private:
  KVXIPolySurface* _surface;
};

class KVXPolyCompactSurfaceVertexConstLine : public KVXPolyCompactSurfaceVertexLine {
 public:
  // A line naming iVertices in order. One reference for the caller; null for
  // a null surface or when memory runs out.
  static KVXPolyCompactSurfaceVertexConstLine* New(KVXIPolySurface* iSurface, const std::vector<int>& iVertices);

 protected:
  ~KVXPolyCompactSurfaceVertexConstLine() override = default;

 private:
  using KVXPolyCompactSurfaceVertexLine::KVXPolyCompactSurfaceVertexLine;
};
