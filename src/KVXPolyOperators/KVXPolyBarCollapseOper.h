#pragma once
// Collapse of one bar of a triangle mesh, in place: the bar's second vertex
// (the removed vertex) is merged into its first (the kept vertex). The
// triangles holding both disappear, every other triangle of the removed vertex
// takes the kept vertex, and the removed vertex is deleted.
//
// The collapse is judged for a target point, where the kept vertex is meant to
// be afterwards; the operator never moves the kept vertex (a caller that wants
// it at the target sets its position after a successful collapse). Before it
// edits, the operator checks, each check with its own switch:
//   - topology (link test): no bar ends with more than two triangles and no
//     triangle is doubled (a bar of a tetrahedron passes: the callers that
//     must keep closed shells refuse it themselves); no component is deleted
//     (the bar's triangles must touch another triangle across one of their
//     other bars); (hole test) an interior bar whose two
//     ends both lie on borders is not collapsed, which would pinch the surface;
//   - normals: no surviving triangle's normal turns by more than 60 degrees;
//   - sizes: no surviving triangle gets a side shorter than the minimum edge
//     length or an angle below the minimum angle, unless it was no better
//     before and does not get worse;
//   - a derived class's veto of the bar and of each new triangle;
//   - optionally, self-intersections of the new triangles with each other and
//     with the rest of the mesh (KVXPolyCollapseIntersectionGrid), off by
//     default.
// When the mesh carries per-vertex normals indexed by triangle tag (attribute
// of kind 1, KVXPolyAttributeVertexNormal), they are kept consistent.
//
// Use: SetBarToCollapse (and SetVertexHoleStatus when the border state of both
// ends is known), then Run, RunWithoutCheck or CheckBeforeRun, then the result
// getters. One operator serves many collapses on its mesh.
#include <utility>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyCollapseIntersectionGrid;
class KVXPolyMeshImpl;
class KVXPolySurfaceVertexNNormalsLayer;

class KVXPolyBarCollapseOper : public KVXPolyModOper {
 public:
  // Every check on except the self-intersection one; minimum angle 1e-4
  // radians; minimum edge length 0.001. Reads the mesh's normal attribute.
  explicit KVXPolyBarCollapseOper(KVXIPolyMesh* iMesh);
  ~KVXPolyBarCollapseOper() override;
  // A copy checks and collapses the same mesh with the same switches; it has
  // no self-intersection grid of its own (it refuses collapses until
  // SetCheckSelfIntersections builds one) and no results yet.
  KVXPolyBarCollapseOper(const KVXPolyBarCollapseOper& iOther);
  KVXPolyBarCollapseOper& operator=(const KVXPolyBarCollapseOper& iOther);

  // The bar to collapse (iKeptVertex stays, iRemovedVertex goes) and the
  // target point of the checks. Forgets the border states given before.
  void SetBarToCollapse(int iKeptVertex, int iRemovedVertex, const KVXMathPoint& iTarget);
  // Whether each end lies on a border, for the hole test; without it the mesh
  // is asked (IsBoundaryVertex).
  void SetVertexHoleStatus(unsigned char iKeptOnHole, unsigned char iRemovedOnHole);

  // The link test. Off also turns the hole test off.
  void SetCheckNonManifoldBars(unsigned char iCheck);
  // The hole test. On also turns the link test on.
  void SetCheckNonManifoldVertices(unsigned char iCheck);
  void SetCheckNormals(unsigned char iCheck);
  void SetCheckSizes(unsigned char iCheck);
  // Turns the self-intersection test on or off. Turned on the first time, it
  // builds the grid over the mesh as it stands, with cells of iCellSize
  // (positive); the grid then follows this operator's collapses and keeps its
  // cell size. Returns 0, or the failure of building the grid
  // (KVX_E_OUTOFMEMORY, or see KVXPolyCollapseIntersectionGrid::Initialize);
  // after a failure there is no grid, collapses are refused while the test is
  // on, and a later call may try again.
  KVXResult SetCheckSelfIntersections(unsigned char iCheck, double iCellSize);
  // Minimum angle of the size test, in radians.
  void SetMinimumAngle(double iAngle);
  void SetMinimumEdgeLength(double iLength);
  // Turns off the normal test and the derived class's test of new triangles;
  // the size test keeps its setting.
  void DisableGeometricChecks();

  // Checks, then collapses. Returns 0 (or the mesh's success code) when the
  // bar was collapsed; KVX_E_FAIL without a mesh or when a check refuses; the
  // mesh's failure when it could not merge the two vertices. On every failure
  // the mesh, its normals and the grid are as they were and the result lists
  // are empty. With normals, a successful collapse returns the result of
  // merging the removed vertex's normals into the kept vertex's.
  KVXResult Run() override;
  // Collapses without any check and without normal maintenance (the removed
  // vertex's normals go with it; the grid does not follow). Returns the
  // mesh's result; on failure the result lists are empty.
  KVXResult RunWithoutCheck();
  // The answer of the topology and geometric checks alone, without editing:
  // false without a mesh and whenever the link test is off. The derived
  // class's veto of the bar and the self-intersection test are not asked.
  unsigned char CheckBeforeRun();

  // After a collapse: oCount := the number of removed triangles; the first two
  // of them (0 where there are fewer) and their third vertices.
  bool GetCollapseResults(int& oTriangle1, int& oTriangle2, int& oVertex1, int& oVertex2, int& oCount) const;
  // The first two removed triangles as above, and every triangle whose
  // vertices or shape the collapse changed (around the kept vertex first).
  bool GetModifiedTriangles(int& oTriangle1, int& oTriangle2, KVXRawCollint& oModified) const;
  const KVXRawCollint& GetRemovedTriangles() const { return _removedTriangles; }

 protected:
  // A derived class's veto of the bar; the base accepts every bar.
  virtual unsigned char IsBarOkToCollapse(int iKeptVertex, int iRemovedVertex, const KVXMathPoint& iTarget) const;
  // A derived class's test of one new triangle: iBarEnds are the two other
  // corners (in orientation order after the moving vertex), iOldPosition the
  // moving vertex's position, iTarget where it goes. The base accepts and turns
  // its own calls off, so an operator without an override pays for it once.
  virtual unsigned char CheckGeometryExternal(const KVXMathPoint* iBarEnds, const KVXMathPoint& iOldPosition,
                                              const KVXMathPoint& iTarget) const;

 private:
  void InitializeLists();
  bool CheckTopology();
  // Part of the topology test: the bar's triangles are a whole component (the
  // collapse would delete it).
  bool RemovesAComponent() const;
  bool CheckGeometry(int iVertex, const KVXMathPoint& iTarget, const KVXRawCollint& iFan,
                     const std::vector<int>& iOppositeBars) const;
  bool CheckGeometricFans() const;
  // CheckGeometricFans on the concrete mesh with the normal or the size test
  // on: the two fans' triangles in one run of lanes. False when the fans hold
  // more triangles than it takes (the caller then checks fan by fan);
  // otherwise oAccepted := CheckGeometricFans' answer.
  bool CheckFansTogether(bool& oAccepted) const;
  bool CheckTriangleSize(const KVXMathPoint& iOld, const KVXMathPoint& iNew, const KVXMathPoint& iA,
                         const KVXMathPoint& iB) const;
  bool CheckSelfIntersections();
  bool IsVertexToKeepHole() const;
  bool IsVertexToRemoveHole() const;
  bool GetOppositeBar(int iTriangle, int iVertex, int oBar[2]) const;
  void RemoveTriangleAndVertexNormals(int iPosition);
  KVXResult UpdateVertexNormals();
  KVXResult InitializeChecker(double iCellSize);
  bool GeometricChecksOn() const { return _checkNormals || _checkSizes || _checkExternal; }
  // The normal layer and the grid belong to the mesh they were made for; a
  // new mesh (SetMesh) gets its own layer and no grid.
  void FollowMesh();
  void ClearLists();
  void ClearAllocatedData();
  // oMerged: whether the mesh merged the two vertices.
  KVXResult RunChecked(bool& oMerged);

  KVXPolySurfaceVertexNNormalsLayer* _normalLayer;
  unsigned char _checkNonManifoldBars;
  unsigned char _checkNonManifoldVertices;
  unsigned char _checkNormals;
  unsigned char _checkSizes;
  // Cleared by the base CheckGeometryExternal, a const member.
  mutable unsigned char _checkExternal;
  unsigned char _checkSelfIntersections;
  KVXPolyCollapseIntersectionGrid* _grid;
  double _cosMinimumAngle;
  double _minimumEdgeLength;
  int _keptVertex;
  int _removedVertex;
  KVXMathPoint _target;
  int _keptHoleStatus;
  int _removedHoleStatus;
  KVXRawCollint _removedTriangles;
  KVXRawCollint _oppositeVertices;
  KVXRawCollint _keptFan;
  KVXRawCollint _removedFan;
  // With normals: the tags of the removed triangles, read before the merge.
  KVXRawCollint _removedTriangleTags;
  KVXRawCollint _normalIndices;
  KVXRawCollint _trianglesAroundVertex;
  // Scratch of one check or collapse, emptied at its end (the storage stays
  // for the next collapse). Opposite bars: two vertices per fan entry; tags:
  // one per fan entry from position 1, -1 for a removed triangle.
  std::vector<int> _keptOppositeBars;
  mutable KVXRawCollint _barScratch;
  std::vector<int> _removedOppositeBars;
  std::vector<int> _keptTags;
  std::vector<int> _removedTags;
  // Scratch of the link test for crowded fans: the kept fan's link ends, and
  // the removed fan's ends met among them.
  std::vector<int> _linkEnds;
  std::vector<int> _linkMet;
  KVXIPolyMesh* _boundMesh;
  // _boundMesh when it is exactly the platform's concrete mesh, whose arrays
  // answer the fan and position questions; null otherwise.
  const KVXPolyMeshImpl* _concreteMesh = nullptr;
};
