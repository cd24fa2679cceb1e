#pragma once
// Triangulates the faces of a planar polygon graph in place: every material
// face (hole faces are left alone) that is not already a triangle is
// replaced by triangles over its own vertices (no vertex is added), each in
// the orientation of the face's outer loop and carrying the face's
// attribute. A face may have holes, slits and dangling chains (loops that
// pass a vertex twice) and runs of collinear vertices; no triangle of zero
// area is made, and a simple face of n vertices gives n - 2 triangles. Holes
// are first joined to the outer loop by bridges between vertices that see
// each other, then ears are clipped; every decision is an exact sign of the
// given arithmetic (KVXPolyExactArithmetic::Orientation2D). Quadratic in the
// vertices of a face: meant for the small faces of retriangulations and
// sections.
class KVXPolyExactArithmetic;
class KVXPolyFace2D;
class KVXPolyPolygon2D;
class KVXPolyRegularizeOper2D;

// Told of each triangle made (the face it comes from still listed). The
// default observer does nothing.
class KVXPolyTriangulateObserver2D {
 public:
  virtual ~KVXPolyTriangulateObserver2D() = default;
  virtual void ReactToNewTriangle(const KVXPolyFace2D* iFace, KVXPolyFace2D* iTriangle) {
    (void)iFace, (void)iTriangle;
  }
};

class KVXPolyTriangulateOper2D {
 public:
  // The arithmetic is kept by pointer, not owned, and must outlive the
  // operator; the configuration is not used.
  explicit KVXPolyTriangulateOper2D(const KVXPolyExactArithmetic& iArithmetic, void* iConfiguration = nullptr);
  // Run first hands the polygon to this step (not owned; null for none).
  void SetRegularizeOperator(KVXPolyRegularizeOper2D* iRegularize) { _regularize = iRegularize; }
  // Vertices on no face are left alone whatever the setting (no face is made
  // for them); kept for the interface.
  void IgnoreFreeVertices(int iIgnore) { _ignoreFreeVertices = iIgnore; }

  // A new observer that does nothing; the caller deletes it.
  static KVXPolyTriangulateObserver2D* NewDefaultObserver();

  // 0 when every material face is a triangle afterwards. KVX_E_FAIL when a
  // face cannot be cut (it crosses itself, has no area, or a hole cannot be
  // joined to it): the faces cut before it stay cut, that face and later ones
  // stay whole. The observer (optional) is told of each triangle; the list is
  // not used.
  long Run(KVXPolyPolygon2D& ioPolygon, KVXPolyTriangulateObserver2D* iObserver = nullptr, void* iList = nullptr);

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyRegularizeOper2D* _regularize = nullptr;
  int _ignoreFreeVertices = 0;
};
