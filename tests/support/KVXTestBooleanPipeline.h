/*
 * Runs the early stages of a mesh boolean in a constructor and keeps every intermediate object as
 * a public member for tests to inspect. Both constructors first settle the grid arithmetic and the
 * partition's cell counts, then call Build. Build snaps each mesh, wraps it in position, operand
 * and view objects, fills the partition, runs the search and, if that yields segments, constructs
 * the second segment set. The outcome of the last two stages is left in searchResult and
 * constructResult.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "KVXBucketsOfInt.h"
#include "KVXPolyAttributeDomains.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolySurfaceVertexPositionGridded.h"
#include "KVXTestMeshes.h"

namespace kvxtest {

// The stages of a boolean up to the retriangulation: copies of two closed
// meshes snapped onto one grid, read and written through their own
// vertex-position layers, a mesh partition over both, the segment search
// (union) and the constructed segment set, with empty bar sets and side
// tables.
struct BooleanPipeline {
  BooleanPipeline(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1, int iGridExponent = -10,
                  double iExtent = 4.0, int iCells = 16)
      : arithmetic(KVXPolyExactArithmetic::GridMode, iGridExponent), partition(iCells, iCells, iCells) {
    // With the defaults the box runs from -4 to 4 on each axis, so 16 cells a side are 0.5 wide.
    Build(iMesh0, iMesh1,
          KVXMathBox(KVXMathPoint(-iExtent, -iExtent, -iExtent), KVXMathPoint(iExtent, iExtent, iExtent)));
  }
  // The grid of the two meshes' common box and a partition of about
  // 1.2 cbrt(n) cells a side over it (n the first mesh's triangles).
  struct FittedGrid {};
  // The FittedGrid argument carries no data; it only selects this overload.
  BooleanPipeline(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1, FittedGrid)
      : arithmetic(FittedArithmetic(iMesh0, iMesh1)), partition(FittedCells(iMesh0), FittedCells(iMesh0), FittedCells(iMesh0)) {
    KVXMathBox box = CommonBox(iMesh0, iMesh1);
    double v[6];
    box.GetLimits(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The box is measured before Build snaps the vertices, and snapping can move one on its faces
    // outward; four grid steps of margin allow for that.
    const double pad = 4 * arithmetic.GetGridStep();
    Build(iMesh0, iMesh1,
          KVXMathBox(KVXMathPoint(v[0] - pad, v[2] - pad, v[4] - pad), KVXMathPoint(v[1] + pad, v[3] + pad, v[5] + pad)));
  }

  static KVXMathBox CommonBox(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1) {
    KVXMathBox b0, b1;
    iMesh0.GetBoundingBox(b0);
    iMesh1.GetBoundingBox(b1);
    b0.AddInside(b1);
    return b0;
  }
  static KVXPolyExactArithmetic FittedArithmetic(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1) {
    KVXMathBox box = CommonBox(iMesh0, iMesh1);
    KVXPolyExactArithmetic* made = nullptr;
    KVXPolyNormalizeUtils::NormalizeBoundingBox(box, made);
    // The arithmetic comes back through a raw pointer; the owner frees it once the return value
    // has been copied.
    std::unique_ptr<KVXPolyExactArithmetic> owned(made);
    return owned ? *owned : KVXPolyExactArithmetic(KVXPolyExactArithmetic::GridMode, -10);
  }
  static int FittedCells(const KVXIPolyMesh& iMesh) {
    // 5000 triangles give 1.2 * 17.1 = 20.5, cut to 20 cells; 12 triangles would give 2, so the
    // floor of 8 applies.
    return std::max(8, static_cast<int>(1.2 * std::cbrt(static_cast<double>(iMesh.GetNbTriangles()))));
  }

  void Build(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1, const KVXMathBox& iBox) {
    const KVXIPolyMesh* given[2] = {&iMesh0, &iMesh1};
    for (int k = 0; k < 2; ++k) {
      mesh[k] = Transformed(*given[k], [&](const KVXMathPoint& p) {
        KVXMathPoint q = p;
        arithmetic.Normalize(q);
        return q;
      });
      // Each of these three objects is built from the one before it, so the order is fixed.
      positions[k] = std::make_unique<KVXPolySurfaceVertexPositionGridded>(arithmetic, *mesh[k]);
      operand[k] = std::make_unique<KVXPolyGriddedMeshAndBars>(*mesh[k], bars[k], *positions[k]);
      view[k] = std::make_unique<KVXPolyGriddedMeshAndBarsConst>(*operand[k]);
      const int d = shells[k].AddDomain();
      // Triangle indices can have gaps, hence the IsTriangle test; all live triangles of a mesh go
      // into its single domain.
      for (int t = 1; t <= mesh[k]->GetMaxTriangleIndex(); ++t)
        if (mesh[k]->IsTriangle(t)) shells[k].AddTriangleIntoDomain(t, d);
    }
    partition.SetBox(iBox);
    for (int k = 0; k < 2; ++k) partition.AddMesh(mesh[k].get(), positions[k].get());
    search = std::make_unique<KVXPolyBooleanSegmentsOper>(*view[0], *view[1], partition);
    search->SetBooleanOperation(1);
    search->SetShells(&shells[0], &shells[1]);
    searchResult = search->Run();
    if (const KVXPolyBooleanSegments1* found = search->GetIntersectionSegments()) {
      segments = std::make_unique<KVXPolyBooleanSegments2>(found);
      KVXPolyBooleanTools tools(arithmetic, view[0].get(), view[1].get());
      constructResult = tools.ConstructBooleanSegments2(*found, *segments);
    }
  }

  // Members are destroyed in reverse order, so the search and the segments go before the
  // partition, shells, views and meshes they were given.
  KVXPolyExactArithmetic arithmetic;
  MeshPtr mesh[2];
  std::unique_ptr<KVXPolySurfaceVertexPositionGridded> positions[2];
  KVXPolyBars bars[2];
  std::unique_ptr<KVXPolyGriddedMeshAndBars> operand[2];
  std::unique_ptr<KVXPolyGriddedMeshAndBarsConst> view[2];
  KVXPolyAttributeDomains shells[2];
  KVXPolyMeshPartitionOper partition;
  std::unique_ptr<KVXPolyBooleanSegmentsOper> search;
  std::unique_ptr<KVXPolyBooleanSegments2> segments;
  KVXBucketsOfInt sides[2];
  // Both start as failures, so a search that yields no segments leaves constructResult failed.
  KVXResult searchResult = KVX_E_FAIL;
  KVXResult constructResult = KVX_E_FAIL;
};

}  // namespace kvxtest
