#pragma once
// Regularisation step of the planar triangulation (cutting faces into pieces
// the triangulator can take). The triangulator of this stand-in cuts simple
// faces directly, so the step leaves the polygon as it is.
class KVXPolyExactArithmetic;
class KVXPolyPolygon2D;

class KVXPolyRegularizeOper2D {
 public:
  // The arithmetic is kept by pointer, not owned.
  explicit KVXPolyRegularizeOper2D(const KVXPolyExactArithmetic& iArithmetic) : _arithmetic(&iArithmetic) {}
  // Leaves the polygon unchanged; 0.
  long Run(KVXPolyPolygon2D& ioPolygon);
  const KVXPolyExactArithmetic* GetArithmetic() const { return _arithmetic; }

 private:
  const KVXPolyExactArithmetic* _arithmetic;
};
