#pragma once
// One step of square-root-of-three subdivision of a mesh or of a selection of
// its triangles, in place: every triangle is split into three at its centroid,
// every old bar inside the refined region is flipped (so that it joins the
// centres of its two triangles), and the old vertices inside the region move
// towards their neighbours: with n neighbours q1..qn, a vertex at P goes to
// (1 - b) P + (b / n) sum(qi), b = (4 - 2 cos(2 pi / n)) / 9. Positions are
// read before any edit; the new centre vertices are not smoothed. One step
// triples the triangle count of the region, two steps split every old bar into
// three. The new triangles keep their parent's orientation and tag.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"

class KVXPolyMeshSqrt3RefinementOper {
 public:
  // Holds a reference on the mesh for the operator's life.
  explicit KVXPolyMeshSqrt3RefinementOper(KVXIPolyMesh& iMesh);
  // Works on the same mesh, with a reference of its own.
  KVXPolyMeshSqrt3RefinementOper(const KVXPolyMeshSqrt3RefinementOper& iOther);
  KVXPolyMeshSqrt3RefinementOper& operator=(const KVXPolyMeshSqrt3RefinementOper&) = delete;
  virtual ~KVXPolyMeshSqrt3RefinementOper();

  // Both runs refuse, before any edit, a mesh with a vertex position that is
  // not finite (0x80070057).
  //
  // Refines the whole mesh. Vertices on the mesh's boundary keep their
  // positions and boundary bars are not flipped. 0x80004005 before any edit
  // when the mesh gives no triangle or vertex iterator or no vertex-facet
  // neighbourhood; a failed vertex or triangle read returns the mesh's code
  // before any edit; 0x8007000E, also before any edit, when scratch memory
  // runs out. Once the edits begin, a split the mesh refuses (its vertex or
  // one of its triangles) ends the run with the mesh's code: that triangle is
  // left as it was, those split before stay split, and nothing is smoothed or
  // flipped. Otherwise 0: a flip the mesh refuses is part of the scheme (a
  // boundary bar) and is not reported.
  KVXResult Run();

  // Refines the listed triangles (a triangle listed again is taken once). The
  // border of the selection (bars used by exactly one selected triangle,
  // including the mesh's own boundary bars) is kept: its vertices do not move
  // and its bars are not flipped, so the region joins the rest of the mesh
  // along it. Vertices inside the selection are smoothed and its inner bars
  // flipped. A listed triangle that is not in the mesh returns the mesh's
  // code before any edit; no neighbourhood gives 0x80004005 and no scratch
  // memory 0x8007000E, both before any edit. A refused split ends the run as
  // in Run(). Otherwise 0.
  KVXResult Run(const std::vector<int>& iTriangles);

 private:
  // Splits one triangle (its vertices, centroid and tag as read before the
  // edits) at the centroid: the centre vertex and the three children are added
  // before the triangle is removed. The first refused edit returns its code
  // after the vertex and children added are removed again (the triangle
  // stays).
  KVXResult SubdivideTriangle(int iTriangle, const int iVertices[3], const KVXMathPoint& iCentre, int iTag);

  KVXIPolyMesh* _mesh;
};
