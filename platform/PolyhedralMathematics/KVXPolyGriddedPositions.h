#pragma once
// Vertex positions that lie on the grid of one exact arithmetic: the
// abstract reader KVXPolyGriddedPositionsConst and its writable form
// KVXPolyGriddedPositions. Implementations decide where the positions live
// and when they are snapped; the operators only rely on Get giving grid
// values of GetExactArithmetic() and compare arithmetics by address to see
// that two sets of positions share one grid.
//
// The arithmetic is not owned: it must outlive the positions. A derived class
// that overrides Get (or Set) brings the convenience overload below back with
// a using-declaration.
#include "KVXMathPoint.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXResult.h"

class KVXPolyGriddedPositionsConst {
 public:
  explicit KVXPolyGriddedPositionsConst(const KVXPolyExactArithmetic& iArithmetic) : _arithmetic(&iArithmetic) {}
  virtual ~KVXPolyGriddedPositionsConst() = default;

  // Position of a vertex; a negative code (and the outputs untouched) for a
  // vertex the positions do not know.
  virtual KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const = 0;
  KVXResult Get(int iVertex, KVXMathPoint& oPosition) const {
    double x, y, z;
    const KVXResult rc = Get(iVertex, x, y, z);
    if (rc >= 0) oPosition.SetCoord(x, y, z);
    return rc;
  }

  const KVXPolyExactArithmetic& GetExactArithmetic() const { return *_arithmetic; }

 protected:
  KVXPolyGriddedPositionsConst(const KVXPolyGriddedPositionsConst&) = default;
  KVXPolyGriddedPositionsConst& operator=(const KVXPolyGriddedPositionsConst&) = default;

 private:
  const KVXPolyExactArithmetic* _arithmetic;
};

class KVXPolyGriddedPositions : public KVXPolyGriddedPositionsConst {
 public:
  using KVXPolyGriddedPositionsConst::KVXPolyGriddedPositionsConst;

  // Writes a vertex's position; a negative code for an unknown vertex.
  virtual KVXResult Set(int iVertex, double iX, double iY, double iZ) = 0;
  KVXResult Set(int iVertex, const KVXMathPoint& iPosition) {
    return Set(iVertex, iPosition.GetX(), iPosition.GetY(), iPosition.GetZ());
  }

 protected:
  KVXPolyGriddedPositions(const KVXPolyGriddedPositions&) = default;
  KVXPolyGriddedPositions& operator=(const KVXPolyGriddedPositions&) = default;
};
