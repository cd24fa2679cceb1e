#pragma once
// Planar polygon graph of the platform's polygon tools: vertices with plane
// coordinates, directed bars between them, and faces. A face is an outer loop
// of vertices, counter-clockwise for the faces the arrangement operators
// build (KVXPolyPolygonOper2D, KVXPolyBooleanOper2D), with any number of hole
// loops inside it (clockwise); a loop may pass a vertex twice (a slit or a
// dangling chain, walked down and back). Hole faces (IsHoleFace) are not
// material: the unbounded face that the arrangement operators make around
// everything is one, with no outer loop and the outer boundaries of the
// drawing as its holes.
//
// Vertices, bars and faces are owned by their polygon and live until it dies
// (a removed bar or face is no longer listed but its memory stays valid).
// Observers (KVXPolyPolygonObserver2D) are told of the edits that the
// operators make: bar splits, bar merges and removals, vertex merges.
#include <deque>
#include <vector>

#include "KVXMathPoint2D.h"
#include "KVXRawCollPV.h"

class KVXGMQOutput;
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

// A directed bar from its start to its end vertex, with a kind that the
// caller gives (KVXPolyBooleanOper2D reads it: kind 1 bars between two
// material regions are merged away by its operation 3).
class KVXPolyBar2D {
 public:
  KVXPolyVertex2D* GetStartVertex() const { return _start; }
  KVXPolyVertex2D* GetEndVertex() const { return _end; }
  int GetKind() const { return _kind; }
  void SetKind(int iKind) { _kind = iKind; }
  // The 1-based number of the bar in the order bars were made.
  int GetIndex() const { return _index; }
  bool IsRemoved() const { return _removed; }

 private:
  friend class KVXPolyPolygon2D;
  KVXPolyBar2D(KVXPolyVertex2D* iStart, KVXPolyVertex2D* iEnd, int iKind, int iIndex)
      : _start(iStart), _end(iEnd), _kind(iKind), _index(iIndex) {}
  KVXPolyVertex2D* _start;
  KVXPolyVertex2D* _end;
  int _kind;
  int _index;
  bool _removed = false;
};

class KVXPolyFace2D {
 public:
  // The outer loop: its vertex count and vertex i (from 0; null out of range).
  int GetNbVertices() const { return static_cast<int>(_vertices.size()); }
  KVXPolyVertex2D* GetVertex(int i) const {
    return i >= 0 && i < GetNbVertices() ? _vertices[static_cast<std::size_t>(i)] : nullptr;
  }
  // The hole loops (from 0).
  int GetNbHoles() const { return static_cast<int>(_holes.size()); }
  int GetHoleNbVertices(int iHole) const {
    return iHole >= 0 && iHole < GetNbHoles() ? static_cast<int>(_holes[static_cast<std::size_t>(iHole)].size()) : 0;
  }
  KVXPolyVertex2D* GetHoleVertex(int iHole, int i) const {
    if (i < 0 || i >= GetHoleNbVertices(iHole)) return nullptr;
    return _holes[static_cast<std::size_t>(iHole)][static_cast<std::size_t>(i)];
  }
  bool IsHole() const { return _isHole; }
  // One pointer-sized value for the caller, 0 for a new face; the triangles
  // a face is cut into inherit it.
  long long GetAttribute() const { return _attribute; }
  void SetAttribute(long long iValue) { _attribute = iValue; }

 private:
  friend class KVXPolyPolygon2D;
  std::vector<KVXPolyVertex2D*> _vertices;
  std::vector<std::vector<KVXPolyVertex2D*>> _holes;
  long long _attribute = 0;
  int _slot = -1;
  bool _removed = false;
  bool _isHole = false;
};

// The face attribute as the polygon tools' callers reach it: 0 for a null
// face; setting it on a null face does nothing.
namespace Poly {
inline long long GetAttribute(const KVXPolyFace2D* iFace) { return iFace ? iFace->GetAttribute() : 0; }
inline void SetAttribute(KVXPolyFace2D* iFace, long long iValue) {
  if (iFace) iFace->SetAttribute(iValue);
}
}  // namespace Poly

// What the polygon tells of its edits. Every hook does nothing by default.
class KVXPolyPolygonObserver2D {
 public:
  virtual ~KVXPolyPolygonObserver2D() = default;
  // iOld (now removed) was cut at iVertex into iFirst (start to iVertex) and
  // iSecond (iVertex to end); iParameter in [0, 1] is where iVertex falls
  // along iOld, measured from its start.
  virtual void ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D* iVertex, KVXPolyBar2D* iFirst,
                               KVXPolyBar2D* iSecond, double iParameter) {
    (void)iOld, (void)iVertex, (void)iFirst, (void)iSecond, (void)iParameter;
  }
  // iRemoved, a duplicate of iKept, is about to be removed.
  virtual void ReactToMergeBars(KVXPolyBar2D* iKept, const KVXPolyBar2D* iRemoved) { (void)iKept, (void)iRemoved; }
  // The bar is about to be removed (after a cancellation, a merge of regions
  // or because its ends came together).
  virtual void ReactToRemoveBar(const KVXPolyBar2D* iBar) { (void)iBar; }
  // Every bar on iRemoved now uses iKept, which lies at the same place;
  // iRemoved stays as a vertex on no bar.
  virtual void ReactToMergeVertices(KVXPolyVertex2D* iKept, const KVXPolyVertex2D* iRemoved) {
    (void)iKept, (void)iRemoved;
  }
};

class KVXPolyPolygon2D {
 public:
  // Orientation marks (GetOrientation): not known, counter-clockwise, clockwise.
  static constexpr int OrientationUnknown = 0;
  static constexpr int OrientationCCW = 1;
  static constexpr int OrientationCW = 2;

  KVXPolyPolygon2D();
  ~KVXPolyPolygon2D();
  KVXPolyPolygon2D(const KVXPolyPolygon2D&) = delete;
  KVXPolyPolygon2D& operator=(const KVXPolyPolygon2D&) = delete;

  // A new vertex at the point. 0; KVX_E_OUTOFMEMORY (oVertex null) when memory runs out.
  long AddVertex(const KVXMathPoint2D& iPoint, KVXPolyVertex2D*& oVertex);
  // A new face through the listed vertices (KVXPolyVertex2D*, in orientation
  // order), without holes. 0; KVX_E_INVALIDARG (oFace null) for fewer than
  // three vertices, a null entry or a vertex of another polygon; KVX_E_OUTOFMEMORY.
  long AddFace(const KVXRawCollPV& iVertices, KVXPolyFace2D*& oFace);
  // A face with an outer loop (possibly empty for a hole face) and hole loops.
  // The same checks on the outer loop when it is not empty, and on every
  // hole loop (at least two entries each: a lone bar is walked there and back).
  long AddFace(const std::vector<KVXPolyVertex2D*>& iOuter, const std::vector<std::vector<KVXPolyVertex2D*>>& iHoles,
               bool iIsHole, KVXPolyFace2D*& oFace);
  // Takes a face out of the listing. KVX_E_INVALIDARG for a face that is not
  // listed by this polygon.
  long RemoveFace(KVXPolyFace2D* iFace);
  // Removes every listed face.
  void RemoveAllFaces();

  // A new bar from iStart to iEnd (vertices of this polygon) of the given
  // kind. 0; KVX_E_INVALIDARG (oBar null) for a null vertex, one of another
  // polygon, or both ends the same vertex; KVX_E_OUTOFMEMORY.
  long AddBar(KVXPolyVertex2D* iStart, KVXPolyVertex2D* iEnd, KVXPolyBar2D*& oBar, int iKind = 0);
  // Removes a listed bar, observers told first. KVX_E_INVALIDARG otherwise.
  long RemoveBar(KVXPolyBar2D* iBar);
  // Cuts a listed bar at a vertex of the polygon (not one of its ends) into
  // two bars of its kind, start to iVertex and iVertex to end; the old bar is
  // removed and the observers told (ReactToSplitBar). The vertex need not lie
  // exactly on the bar (a crossing snapped to the grid). KVX_E_INVALIDARG.
  long SplitBar(KVXPolyBar2D* iBar, KVXPolyVertex2D* iVertex, double iParameter, KVXPolyBar2D*& oFirst,
                KVXPolyBar2D*& oSecond);
  // Moves the ends of every listed bar on iRemoved to iKept (observers told
  // once). Bars that then join a vertex to itself are removed.
  long MergeVertices(KVXPolyVertex2D* iKept, KVXPolyVertex2D* iRemoved);
  // The same for many vertices in one pass over the bars: iKept[i] is the
  // number of the vertex that vertex i (1-based; entry 0 unused) merges into,
  // i itself to stay. Every kept vertex must stay itself. KVX_E_INVALIDARG
  // (nothing changed) for a list of the wrong size or a bad entry.
  long MergeVertices(const std::vector<int>& iKept);
  // Tells the observers that iRemoved duplicates iKept, then removes it.
  long MergeBars(KVXPolyBar2D* iKept, KVXPolyBar2D* iRemoved);

  int GetNbVertices() const { return static_cast<int>(_vertices.size()); }
  int GetNbFaces() const { return _nbFaces; }
  int GetNbBars() const { return _nbBars; }
  // The 1-based number of a vertex in the order it was added; 0 for null.
  static int GetVertexIndex(const KVXPolyVertex2D* iVertex) { return iVertex ? iVertex->_index : 0; }
  // Vertex of number i (1-based), null out of range.
  KVXPolyVertex2D* GetVertex(int i) const {
    return i >= 1 && i <= GetNbVertices() ? const_cast<KVXPolyVertex2D*>(&_vertices[static_cast<std::size_t>(i - 1)])
                                          : nullptr;
  }
  // Bar of number i (1-based) whether listed or removed, null out of range.
  KVXPolyBar2D* GetBar(int i) const {
    return i >= 1 && i <= static_cast<int>(_bars.size())
               ? const_cast<KVXPolyBar2D*>(&_bars[static_cast<std::size_t>(i - 1)])
               : nullptr;
  }
  int GetBarSlotCount() const { return static_cast<int>(_bars.size()); }
  // Listed faces in creation order: slot i (0-based) up to GetFaceSlotCount(),
  // null for a removed face. Used by the face iterator.
  int GetFaceSlotCount() const { return static_cast<int>(_faces.size()); }
  KVXPolyFace2D* GetFaceSlot(int i) const;

  // Whether the face is a hole face (not material); false for null.
  static bool IsHoleFace(const KVXPolyFace2D* iFace) { return iFace && iFace->_isHole; }

  // Orientation mark of the polygon's drawing: OrientationUnknown, CCW or CW.
  int GetOrientation() const { return _orientation; }
  void SetOrientation(int iMark) { _orientation = iMark; }

  // Observers (not owned). Registering twice or unregistering an observer
  // that is not registered is refused (KVX_E_INVALIDARG).
  long RegisterObserver(KVXPolyPolygonObserver2D* iObserver);
  long UnregisterObserver(KVXPolyPolygonObserver2D* iObserver);

  // Diagnostic listing: counts, every vertex with its position, every listed
  // bar and every listed face with its loops (vertex numbers) and attribute.
  void Print(KVXGMQOutput& ioOut) const;

 private:
  bool Owns(const KVXPolyVertex2D* iVertex) const { return iVertex && GetVertex(iVertex->_index) == iVertex; }
  bool Owns(const KVXPolyBar2D* iBar) const { return iBar && GetBar(iBar->_index) == iBar; }

  std::deque<KVXPolyVertex2D> _vertices;
  std::deque<KVXPolyBar2D> _bars;
  std::deque<KVXPolyFace2D> _faces;
  std::vector<KVXPolyPolygonObserver2D*> _observers;
  int _nbFaces = 0;
  int _nbBars = 0;
  int _orientation = OrientationUnknown;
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

// Walks the listed bars of a polygon in the order they were made.
class KVXPolyBarIter2D {
 public:
  explicit KVXPolyBarIter2D(const KVXPolyPolygon2D& iPolygon) : _polygon(&iPolygon) {}
  // The next listed bar, null at the end.
  KVXPolyBar2D* Next();
  void Reset() { _position = 0; }

 private:
  const KVXPolyPolygon2D* _polygon;
  int _position = 0;
};

// Walks the listed faces of a polygon in creation order. With the flag set
// (the default) hole faces, the unbounded face among them, are left out.
// Faces added during the walk are given too.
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
