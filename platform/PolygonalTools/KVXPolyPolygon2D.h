#pragma once
// Planar polygon graph of the platform's polygon tools: vertices with plane
// coordinates and faces, each a closed loop of at least three vertices in
// orientation order. This stand-in keeps only what meshing a planar polygon
// needs; vertices and faces are owned by their polygon and live until it dies
// (a removed face is no longer listed but its memory stays valid).
#include <memory>
#include <vector>

#include "KVXMathPoint2D.h"
#include "KVXRawCollPV.h"

class KVXPolyPolygon2D;

class KVXPolyVertex2D {
 public:
  const KVXMathPoint2D& GetPosition() const { return _position; }

 private:
  friend class KVXPolyPolygon2D;
  KVXPolyVertex2D(const KVXMathPoint2D& iPosition, int iIndex) : _position(iPosition), _index(iIndex) {}
  KVXMathPoint2D _position;
  int _index;
};

class KVXPolyFace2D {
 public:
  int GetNbVertices() const { return static_cast<int>(_vertices.size()); }
  // Vertex i of the loop, from 0; null out of range.
  KVXPolyVertex2D* GetVertex(int i) const {
    return i >= 0 && i < GetNbVertices() ? _vertices[static_cast<std::size_t>(i)] : nullptr;
  }
  // One pointer-sized value for the caller, 0 for a new face; the triangles
  // a face is cut into inherit it.
  long long GetAttribute() const { return _attribute; }
  void SetAttribute(long long iValue) { _attribute = iValue; }

 private:
  friend class KVXPolyPolygon2D;
  std::vector<KVXPolyVertex2D*> _vertices;
  long long _attribute = 0;
  int _slot = -1;
  bool _removed = false;
};

class KVXPolyPolygon2D {
 public:
  KVXPolyPolygon2D();
  ~KVXPolyPolygon2D();
  KVXPolyPolygon2D(const KVXPolyPolygon2D&) = delete;
  KVXPolyPolygon2D& operator=(const KVXPolyPolygon2D&) = delete;

  // A new vertex at the point. 0; KVX_E_OUTOFMEMORY (oVertex null) when memory runs out.
  long AddVertex(const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex);
  // A new face through the listed vertices (KVXPolyVertex2D*, in orientation
  // order). 0; KVX_E_INVALIDARG (oFace null) for fewer than three vertices, a
  // null entry or a vertex of another polygon; KVX_E_OUTOFMEMORY.
  long AddFace(const KVXRawCollPV& iVertices, KVXPolyFace2D*& oFace);
  // Takes a face out of the listing. KVX_E_INVALIDARG for a face that is not
  // listed by this polygon.
  long RemoveFace(KVXPolyFace2D* iFace);

  int GetNbVertices() const { return static_cast<int>(_vertices.size()); }
  int GetNbFaces() const { return _nbFaces; }
  // The 1-based number of a vertex in the order it was added; 0 for null.
  static int GetVertexIndex(const KVXPolyVertex2D* iVertex) { return iVertex ? iVertex->_index : 0; }
  // Vertex of number i (1-based), null out of range.
  KVXPolyVertex2D* GetVertex(int i) const {
    return i >= 1 && i <= GetNbVertices() ? _vertices[static_cast<std::size_t>(i - 1)].get() : nullptr;
  }
  // Listed faces in creation order: slot i (0-based) up to GetFaceSlotCount(),
  // null for a removed face. Used by the face iterator.
  int GetFaceSlotCount() const { return static_cast<int>(_faces.size()); }
  KVXPolyFace2D* GetFaceSlot(int i) const;

 private:
  std::vector<std::unique_ptr<KVXPolyVertex2D>> _vertices;
  std::vector<std::unique_ptr<KVXPolyFace2D>> _faces;
  int _nbFaces = 0;
};

// Walks the vertices of a polygon in the order they were added.
class KVXPolyVertexIter2D {
 public:
  explicit KVXPolyVertexIter2D(const KVXPolyPolygon2D& iPolygon) : _polygon(&iPolygon) {}
  // The next vertex, null at the end.
  KVXPolyVertex2D* Next() { return _polygon->GetVertex(++_position); }
  void Reset() { _position = 0; }

 private:
  const KVXPolyPolygon2D* _polygon;
  int _position = 0;
};

// Walks the listed faces of a polygon in creation order. The flag asks for
// bounded faces only; this stand-in makes no unbounded face, so every listed
// face is given whatever the flag. Faces added during the walk are given too.
class KVXPolyFaceIter2D {
 public:
  KVXPolyFaceIter2D(const KVXPolyPolygon2D& iPolygon, int iBoundedOnly = 1)
      : _polygon(&iPolygon), _boundedOnly(iBoundedOnly) {}
  // The next face, null at the end.
  KVXPolyFace2D* Next();
  void Reset() { _slot = 0; }

 private:
  const KVXPolyPolygon2D* _polygon;
  int _boundedOnly;
  int _slot = 0;
};
