#pragma once
// Collects loose bars, given by their end points or by vertex numbers, into one
// vertex-and-bar structure, merging end points that a point comparator judges
// equal, and hands out a factory that chains the bars into polyline curves.
//
// The factory and its curves read the concatenator's bars and points: the
// concatenator must outlive them. Nothing is ever removed. Nothing is printed.
#include <cstddef>
#include <cstdint>

#include "KVXBucketsOfPoints.h"
#include "KVXCompareDoublePoints.h"
#include "KVXHTable_K_D.h"
#include "KVXIPolyCurve.h"
#include "KVXMathPoint.h"
#include "KVXPolyBars.h"
#include "KVXPolyBarsToPolyCurveFactory.h"
#include "KVXResult.h"
#include "KVXSetOf3Doubles.h"

class KVXPolyCurveFromBarsConcatenator;

// Positions of the concatenator's vertices, for the curves it makes.
class KVXPolyCurveFromBarsPositionLayer : public KVXIPolyCurveVertexPositionConstLayer {
 public:
  explicit KVXPolyCurveFromBarsPositionLayer(const KVXPolyCurveFromBarsConcatenator& iOwner) : _owner(&iOwner) {}
  // The point store's answer: KVX_E_INVALIDARG for a number it never gave.
  KVXResult Get(int iVertex, KVXMathPoint& oPosition) const override;
  KVXResult Get(int iVertex, double& oX, double& oY, double& oZ) const override;

 private:
  ~KVXPolyCurveFromBarsPositionLayer() override = default;
  const KVXPolyCurveFromBarsConcatenator* _owner;
};

// The factory the concatenator hands out.
class KVXPolyCurveFromBarsFactory : public KVXPolyBarsToPolyCurveFactory {
 public:
  using KVXPolyBarsToPolyCurveFactory::KVXPolyBarsToPolyCurveFactory;
  ~KVXPolyCurveFromBarsFactory() override;
};

class KVXPolyCurveFromBarsConcatenator {
 public:
  // The comparator (not owned, must outlive the concatenator) decides which
  // points are one vertex; null: only exactly equal points. The flag is handed
  // to the curve factory unchanged (bit 0: closed curves repeat their first
  // vertex at the end).
  explicit KVXPolyCurveFromBarsConcatenator(const KVXCompareDoublePoints* iComparator = nullptr,
                                            unsigned char iFlag = 0);
  ~KVXPolyCurveFromBarsConcatenator();
  KVXPolyCurveFromBarsConcatenator(const KVXPolyCurveFromBarsConcatenator&) = delete;
  KVXPolyCurveFromBarsConcatenator& operator=(const KVXPolyCurveFromBarsConcatenator&) = delete;

  // The vertex number of the point: that of a stored point equal to it, or a
  // new one (numbers start at 1). 0 when the point could not be stored.
  int AddVertex(const KVXMathPoint& iPoint);

  // A bar between the vertices of two points (added with AddVertex):
  // 0x80004005 when either could not be stored; 1 (nothing added) when both
  // are one vertex; otherwise KVXPolyBars::AddBar's code (1 also when the bar
  // is already held).
  KVXResult AddBar(const KVXMathPoint& iA, const KVXMathPoint& iB);
  // A bar between two vertex numbers, not checked against the stored points:
  // 0x80004005 when either is 0; otherwise KVXPolyBars::AddBar's code.
  KVXResult AddBar(int iA, int iB);

  // A new factory over the bars and points (the caller deletes it):
  // 0x8007000E (null) when it cannot be made.
  KVXResult GetCurveFactory(KVXPolyBarsToPolyCurveFactory*& oFactory) const;

  const KVXPolyBars& GetBars() const { return _bars; }
  const KVXBucketsOfPoints& GetPoints() const { return _points; }

 private:
  KVXBucketsOfPoints _points;
  KVXPolyBars _bars;
  KVXSetOf3Doubles _pointSet;
  // Stored triples lie 24 bytes apart: their addresses are mixed before use.
  struct AddressHash {
    std::size_t operator()(const double* iAddress) const {
      std::uint64_t h = reinterpret_cast<std::uintptr_t>(iAddress);
      h ^= h >> 33;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
      return static_cast<std::size_t>(h);
    }
  };
  KVXHTable_K_D<const double*, int, AddressHash> _vertexOf;
  KVXPolyCurveFromBarsPositionLayer* _layer;
  unsigned char _flag;
};
