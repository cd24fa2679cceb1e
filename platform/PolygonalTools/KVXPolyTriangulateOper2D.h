#pragma once
// Triangulates the faces of a planar polygon graph in place: every face of
// more than three vertices is replaced by triangles over its own vertices (no
// vertex is added), each in the face's orientation and carrying the face's
// attribute. Faces must be simple loops (no self-crossing; collinear runs of
// vertices are allowed). This stand-in clips ears, every decision an exact
// orientation sign of the given arithmetic (KVXPolyExactArithmetic::Orientation2D).
class KVXPolyExactArithmetic;
class KVXPolyPolygon2D;
class KVXPolyRegularizeOper2D;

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

  // 0 when every face is a triangle afterwards. KVX_E_FAIL when a face cannot
  // be cut (it crosses itself or has fewer than three distinct corners); the
  // faces cut before it stay cut, that face and later ones stay whole. The
  // observer and the list are not used.
  long Run(KVXPolyPolygon2D& ioPolygon, void* iObserver = nullptr, void* iList = nullptr);

 private:
  const KVXPolyExactArithmetic* _arithmetic;
  KVXPolyRegularizeOper2D* _regularize = nullptr;
  int _ignoreFreeVertices = 0;
};
