#pragma once
// Cells of a body (KVXPolyBody): vertices (dimension 0), edges (1) and faces
// (2). A face carries a surface, the mesh of that face. Cells belong to the
// body that made them and die with it; nobody else deletes them.
#include <utility>
#include <vector>

#include "KVXIPolySurface.h"

class KVXPolyBody;
class KVXPolyEdge;
class KVXPolyFace;

class KVXPolyCell {
 public:
  KVXPolyCell(const KVXPolyCell&) = delete;
  KVXPolyCell& operator=(const KVXPolyCell&) = delete;

  // 0 for a vertex, 1 for an edge, 2 for a face.
  virtual int GetDimension() const = 0;
  // The body that made the cell.
  KVXPolyBody* GetBody() const { return _body; }

 protected:
  explicit KVXPolyCell(KVXPolyBody* iBody) : _body(iBody) {}
  virtual ~KVXPolyCell() = default;

 private:
  friend class KVXPolyBody;
  KVXPolyBody* _body;
};

class KVXPolyVertex : public KVXPolyCell {
 public:
  int GetDimension() const override { return 0; }

 private:
  friend class KVXPolyBody;
  explicit KVXPolyVertex(KVXPolyBody* iBody) : KVXPolyCell(iBody) {}
  ~KVXPolyVertex() override = default;
};

// One side of an edge: the face it borders and the edge's vertex line on that
// face's surface, a sequence of positions (from 1) each naming a vertex of the
// face's mesh. Position k of every side of one edge is the same point.
class KVXPolyEdgeSide {
 public:
  KVXPolyEdgeSide(KVXPolyFace* iFace, std::vector<int> iVertices, bool iConstLine = false)
      : _face(iFace), _vertices(std::move(iVertices)), _constLine(iConstLine) {}

  KVXPolyFace* GetFace() const { return _face; }
  // The surface of the face (no new reference); null without face or surface.
  inline KVXIPolySurface* GetSurface() const;
  // A side has a vertex line when it has a surface and at least one position.
  bool HasVertexLine() const { return GetSurface() && !_vertices.empty(); }
  // True when the line lies on iMesh (the mesh view of the side's surface).
  bool IsOnMesh(const KVXIPolyMesh* iMesh) const {
    KVXIPolySurface* s = GetSurface();
    return iMesh && s && s->CastToPolyMesh() == iMesh;
  }
  int GetNbPositions() const { return static_cast<int>(_vertices.size()); }
  // The vertex named at iPosition (1..GetNbPositions()); 0 outside.
  int GetVertex(int iPosition) const {
    return iPosition >= 1 && iPosition <= GetNbPositions() ? _vertices[static_cast<std::size_t>(iPosition - 1)] : 0;
  }
  // The position (from 1) whose vertex is iVertex, the first one; 0 when none.
  int FindPosition(int iVertex) const {
    for (std::size_t k = 0; k < _vertices.size(); ++k)
      if (_vertices[k] == iVertex) return static_cast<int>(k) + 1;
    return 0;
  }
  // Drops position iPosition (the later ones move down by one); false outside.
  bool RemovePosition(int iPosition) {
    if (iPosition < 1 || iPosition > GetNbPositions()) return false;
    _vertices.erase(_vertices.begin() + (iPosition - 1));
    return true;
  }
  // The edges before and after this one along the border of the face, as
  // given when the side was added (null when none was given).
  // Whether the side was given a const vertex line (its surface is not to be edited).
  bool HasConstLine() const { return _constLine; }
  KVXPolyEdge* GetPreviousEdge() const { return _previous; }
  KVXPolyEdge* GetNextEdge() const { return _next; }
  void SetNeighbourEdges(KVXPolyEdge* iPrevious, KVXPolyEdge* iNext) {
    _previous = iPrevious;
    _next = iNext;
  }

 private:
  KVXPolyFace* _face;
  std::vector<int> _vertices;
  bool _constLine;
  KVXPolyEdge* _previous = nullptr;
  KVXPolyEdge* _next = nullptr;
};

class KVXPolyEdge : public KVXPolyCell {
 public:
  int GetDimension() const override { return 1; }

  // The sides of the edge, from 1, in the order they were added; null outside.
  int GetNbSides() const { return static_cast<int>(_sides.size()); }
  const KVXPolyEdgeSide* GetSide(int iIndex) const {
    return iIndex >= 1 && iIndex <= GetNbSides() ? &_sides[static_cast<std::size_t>(iIndex - 1)] : nullptr;
  }
  // Adds a side along iFace (null allowed: a side without line) with its
  // vertex line. Throws std::bad_alloc when memory runs out.
  void AddSide(KVXPolyFace* iFace, std::vector<int> iVertices, bool iConstLine = false) {
    _sides.emplace_back(iFace, std::move(iVertices), iConstLine);
  }
  KVXPolyEdgeSide* GetSide(int iIndex) {
    return iIndex >= 1 && iIndex <= GetNbSides() ? &_sides[static_cast<std::size_t>(iIndex - 1)] : nullptr;
  }

  // The body vertices the edge starts and ends at (one and the same for a
  // closed edge), null until given.
  KVXPolyVertex* GetStartVertex() const { return _start; }
  KVXPolyVertex* GetEndVertex() const { return _end; }
  void SetEndVertices(KVXPolyVertex* iStart, KVXPolyVertex* iEnd) {
    _start = iStart;
    _end = iEnd;
  }
  // Number of distinct faces the sides border (a side without face counts for
  // none); a free edge borders exactly one.
  inline int GetNbFaces() const;
  bool IsFree() const { return GetNbFaces() == 1; }

 private:
  friend class KVXPolyBody;
  explicit KVXPolyEdge(KVXPolyBody* iBody) : KVXPolyCell(iBody) {}
  ~KVXPolyEdge() override = default;
  std::vector<KVXPolyEdgeSide> _sides;
  KVXPolyVertex* _start = nullptr;
  KVXPolyVertex* _end = nullptr;
};

class KVXPolyFace : public KVXPolyCell {
 public:
  int GetDimension() const override { return 2; }
  // The face's surface, without a new reference (the face holds one); null
  // when the face was made without one.
  KVXIPolySurface* GetSurface() const { return _surface; }
  // The body cell of each vertex of the face's surface, one reference to the
  // caller; null without a surface or when the surface has no such layer.
  KVXIPolySurfaceVertexCellConstLayer* GetSurfaceVertexCellLayer() const {
    return _surface ? _surface->GetVertexCellLayer() : nullptr;
  }

 private:
  friend class KVXPolyBody;
  KVXPolyFace(KVXPolyBody* iBody, KVXIPolySurface* iSurface) : KVXPolyCell(iBody), _surface(iSurface) {
    if (_surface) _surface->AddRef();
  }
  ~KVXPolyFace() override {
    if (_surface) _surface->Release();
  }
  KVXIPolySurface* _surface;
};

inline KVXIPolySurface* KVXPolyEdgeSide::GetSurface() const { return _face ? _face->GetSurface() : nullptr; }

inline int KVXPolyEdge::GetNbFaces() const {
  std::vector<const KVXPolyFace*> faces;
  for (const KVXPolyEdgeSide& side : _sides) {
    const KVXPolyFace* face = side.GetFace();
    bool known = !face;
    for (const KVXPolyFace* f : faces) known = known || f == face;
    if (!known) faces.push_back(face);
  }
  return static_cast<int>(faces.size());
}
