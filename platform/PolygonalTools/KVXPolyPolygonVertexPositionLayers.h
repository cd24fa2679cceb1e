#pragma once
// Positions of the vertices of a planar polygon graph: the 3D position layer
// (a point per vertex, set by whoever builds the polygon from a 3D figure) and
// the 2D layer that reads a vertex's plane coordinates as a point with z = 0.
#include <unordered_map>

#include "KVXMathPoint.h"
#include "KVXPolyPolygon2D.h"

class KVXPolyPolygonVertex3DPositionLayer {
 public:
  virtual ~KVXPolyPolygonVertex3DPositionLayer() = default;
  // 0 with the vertex's position; a negative code when it has none.
  virtual long Get(const KVXPolyVertex2D* iVertex, KVXMathPoint& oPosition) const = 0;
  virtual long Set(const KVXPolyVertex2D* iVertex, const KVXMathPoint& iPosition) = 0;
};

// A 3D position layer kept in a table; a vertex never set has no position
// (KVX_E_FAIL).
class KVXPolyPolygonVertex3DPositionLayerImpl : public KVXPolyPolygonVertex3DPositionLayer {
 public:
  long Get(const KVXPolyVertex2D* iVertex, KVXMathPoint& oPosition) const override;
  // KVX_E_INVALIDARG for a null vertex.
  long Set(const KVXPolyVertex2D* iVertex, const KVXMathPoint& iPosition) override;

 private:
  std::unordered_map<const KVXPolyVertex2D*, KVXMathPoint> _positions;
};

// The plane coordinates of a polygon's vertices as points (x, y, 0).
class KVXPolyPolygonVertex2DPositionLayerImpl {
 public:
  explicit KVXPolyPolygonVertex2DPositionLayerImpl(const KVXPolyPolygon2D& iPolygon) : _polygon(&iPolygon) {}
  // KVX_E_INVALIDARG for a null vertex or one of another polygon.
  long Get(const KVXPolyVertex2D* iVertex, KVXMathPoint& oPosition) const;

 private:
  const KVXPolyPolygon2D* _polygon;
};

// Keeps a 3D position layer in step with the polygon while operators edit
// it: a vertex made by splitting a bar gets the position interpolated
// between the bar's end positions at the split's parameter (when it has none
// of its own yet and both ends have one); a vertex merged into another gives
// its position to the kept one when that one has none. Register it on the
// polygon (KVXPolyPolygon2D::RegisterObserver) for the edits to follow, and
// unregister it before either dies; neither is owned.
class KVXPolyPolygonVertex3DPositionLayerObserver : public KVXPolyPolygonObserver2D {
 public:
  KVXPolyPolygonVertex3DPositionLayerObserver(KVXPolyPolygonVertex3DPositionLayer& iPositions,
                                              const KVXPolyPolygon2D& iPolygon)
      : _positions(&iPositions), _polygon(&iPolygon) {}
  void ReactToSplitBar(const KVXPolyBar2D* iOld, KVXPolyVertex2D* iVertex, KVXPolyBar2D* iFirst,
                       KVXPolyBar2D* iSecond, double iParameter) override;
  void ReactToMergeVertices(KVXPolyVertex2D* iKept, const KVXPolyVertex2D* iRemoved) override;
  const KVXPolyPolygon2D* GetPolygon() const { return _polygon; }

 private:
  KVXPolyPolygonVertex3DPositionLayer* _positions;
  const KVXPolyPolygon2D* _polygon;
};
