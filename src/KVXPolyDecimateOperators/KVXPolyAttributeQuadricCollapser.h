#pragma once
// Collapser of the decimation of body faces: every vertex carries an attribute
// quadric (KVXPolyAttributeQuadric) of the triangles around it, built from
// positions, vertex normals and texture coordinates (each attribute scaled by
// the collapser's normal or texture scale inside the quadric), so that a
// collapsed vertex gets the position minimising the plane quadric and the
// normal and texture coordinates that fit the merged triangles best there.
//
// Cost of a bar (a, b), from the summed quadric Q of its ends (never below 0;
// a cost that is not a number is taken as infinite, so that the bar sinks):
// - both ends on the boundary: the best of the midpoint, a and b (the midpoint
//   on ties, then a);
// - one end on the boundary: the value at that end;
// - neither: the value at the optimum, or the best of three when a system of
//   the solve is singular.
// The target of a free collapse (between two vertices that lie on no body
// cell, neither on the boundary) is that optimum, replaced by the midpoint
// (attributes averaged too) when it lies farther than twice the bar's length
// from an end; the cost stays the one of the optimum.
//
// Body cells (vertex cell layer of the face mesh): a bar inside the face with
// one boundary end keeps that end in place; with both boundary ends it is
// refused when free borders are frozen. A bar along a body edge E (both ends
// on E, or one on E and the other on one of E's end vertices) keeps the end
// that lies on E's end vertex (or the first end) in place, must join two
// consecutive positions of E's vertex line on this mesh, and collapses only
// when the same collapse passes the collapse checks in the meshes of every
// side of E (the platform carries it out along the edge); it is refused when
// E is free and free borders are frozen. Every other bar touching a body cell
// is refused (two body vertices, two edges, a cell and no cell). With an area
// observer, a collapse along an edge must keep the area drift of every face
// along it under 10% (KVXPolyDecimationAreaObserver).
//
// A bar whose collapse is refused gets min(2 max(c, 0) + 0.001, infinity) as
// its new cost and may come back later. Attributes of a kept-in-place vertex
// never change. A target or attribute that is not finite is never written:
// such a collapse is refused, or leaves the attribute as it was.
//
// The mesh and a given collapse operator are neither owned nor referenced.
#include <memory>
#include <utility>
#include <vector>

#include "KVXPolyAttributeQuadric.h"
#include "KVXPolyBarCollapseBase.h"

class KVXPolyBarCollapseOper;
class KVXPolyDecimationAreaObserver;
class KVXPolyEdge;

class KVXPolyAttributeQuadricCollapser : public KVXPolyBarCollapseBase {
 public:
  // On the mesh, with the collapse operator (null: the base makes its own).
  // Normals are used when asked and the mesh has a vertex normal layer;
  // texture coordinates when asked and the mesh has a texture-coordinate layer
  // that is in use.
  KVXPolyAttributeQuadricCollapser(KVXIPolyMesh* iMesh, KVXPolyBarCollapseOper* iCollapseOper,
                                   unsigned char iUseNormals, unsigned char iUseTextureCoordinates);
  ~KVXPolyAttributeQuadricCollapser() override;

  void SetFreezeNonEdgeFreeBars(unsigned char iFreeze) { _freezeNonEdgeFreeBars = iFreeze; }
  // Scales of texture coordinates and normal components inside the quadrics
  // (0: unscaled).
  void SetTextureScale(double iScale) { _textureScale = iScale; }
  void SetNormalScale(double iScale) { _normalScale = iScale; }
  // The face-area guard of collapses along body edges (not owned; null: none).
  void SetAreaObserver(KVXPolyDecimationAreaObserver* iObserver) { _areaObserver = iObserver; }

  bool UsesNormals() const { return _useNormals != 0; }
  bool UsesTextureCoordinates() const { return _useTextureCoordinates != 0; }
  double GetTextureScale() const { return _textureScale; }
  double GetNormalScale() const { return _normalScale; }

  // The quadric of a vertex; null before the build or outside its range.
  const KVXPolyAttributeQuadric* GetQuadric(int iVertex) const;
  // The attribute vector of a vertex as it enters the quadrics: position,
  // then the scaled normal and texture coordinates in use.
  void FillVector(int iVertex, KVXPolyVertexAttributeVector& oVector) const;

  // Counts of the targets computed since the collapser was made, and of the
  // far optima replaced by the midpoint among them.
  long GetNbPositions() const { return _nbPositions; }
  long GetNbMidpointReplacements() const { return _nbMidpointReplacements; }

  // One step on the top bar of the heap (see the class comment). 0 after a
  // collapse or a refusal; the collapse operator's KVX_E_OUTOFMEMORY; KVX_E_FAIL
  // when something is missing, the heap is empty or its top bar is invalid.
  KVXResult CollapseNextBar(int& oNbRemovedTriangles, int& oRemovedVertex) override;

 protected:
  bool InitVertexData(const KVXRawCollint& iVertices) override;
  void MergeVertexData(int iKept, int iRemoved) override;
  double ComputeCost(int iFirst, int iSecond) override;
  // The target of a free collapse; also computes the normal and texture
  // coordinates the kept vertex takes there (unscaled).
  KVXResult ComputePosition(int iFirst, int iSecond, KVXMathPoint& oPosition) override;

  // How a bar may collapse: accepted or not; whether its second end is the
  // one kept; whether the kept vertex moves to the optimal target (otherwise
  // it stays in place); the body edge it runs along, if any.
  struct Decision {
    bool accept = false;
    bool keepSecond = false;
    bool optimal = false;
    KVXPolyEdge* edge = nullptr;
  };
  Decision Classify(int iFirst, int iSecond);

 private:
  bool BarOnEdge(const KVXPolyEdge& iEdge, int iFirst, int iSecond) const;
  bool CheckEdgeCollapse(const KVXPolyEdge& iEdge, int iKept, int iRemoved);
  KVXPolyBarCollapseOper* CheckerOn(KVXIPolyMesh* iMesh);

  void ComputeVertexQuadric(int iVertex);
  KVXPolyAttributeQuadric* Quadric(int iVertex) const;
  // The cost of the bar; with oBest, also the chosen vector (and 0 is returned).
  double Cost(int iFirst, int iSecond, KVXPolyVertexAttributeVector* oBest) const;
  double AtVertex(int iVertex, const KVXPolyAttributeQuadric& iQ, KVXPolyVertexAttributeVector* oBest) const;
  double BestOfThree(int iFirst, int iSecond, const KVXPolyAttributeQuadric& iQ,
                     KVXPolyVertexAttributeVector* oBest) const;
  KVXPolyVertexAttributeVector NewVector() const {
    return KVXPolyVertexAttributeVector(_useNormals != 0, _useTextureCoordinates != 0);
  }

  // Quadrics of vertices 1 to the count, in pages that never move.
  static constexpr int QuadricsPerPage = 1024;
  std::vector<std::unique_ptr<KVXPolyAttributeQuadric[]>> _quadricPages;
  int _nbQuadrics;
  unsigned char _useNormals;
  unsigned char _useTextureCoordinates;
  double _textureScale;
  double _normalScale;
  double _textureResult[2];
  double _normalResult[3];
  bool _resultsValid;
  KVXPolyDecimationAreaObserver* _areaObserver;
  unsigned char _freezeNonEdgeFreeBars;
  // The layers read and written, held for the collapser's life.
  KVXIPolySurfaceVertexNormalLayer* _normalLayer;
  KVXIPolySurfaceVertexTextureCoordinateLayer* _textureLayer;
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* _textureConstLayer;
  // One collapse operator per face mesh asked by the edge checks.
  std::vector<std::pair<const KVXIPolyMesh*, std::unique_ptr<KVXPolyBarCollapseOper>>> _checkers;
  long _nbPositions;
  long _nbMidpointReplacements;
  KVXRawCollint _scratch;
};
