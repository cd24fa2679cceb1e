/*
 * Runs the first stages of a mesh boolean inside a constructor, so a test starts from finished
 * intersection data. Each input becomes a snapped copy with its own positions, operand and const
 * view; both copies then enter one partition, the search runs over it, and the segments found feed
 * the construction. The constructor only records the two results, so callers check them, and
 * segments for null, before going on.
 */
#pragma once

#include <array>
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
#include "KVXPolySurfaceVertexPositionGridded.h"
#include "KVXTestMeshes.h"

namespace kvxtest {

// Copies of two closed meshes snapped onto one grid (step 2^iGridExponent),
// read and written through their own vertex-position layers, a partition of
// iCells^3 cells over [-iExtent, iExtent]^3, the segment search (union) and
// the constructed segment set, ready for the retriangulation.
struct BooleanPipeline {
  BooleanPipeline(const KVXIPolyMesh& iMesh0, const KVXIPolyMesh& iMesh1, int iGridExponent = -10,
                  double iExtent = 4.0, int iCells = 16)
      : arithmetic(KVXPolyExactArithmetic::GridMode, iGridExponent), partition(iCells, iCells, iCells) {
    const KVXIPolyMesh* given[2] = {&iMesh0, &iMesh1};
    for (int k = 0; k < 2; ++k) {
      // Snapping comes before the position layer is built on the copy. With the default exponent
      // of -10 the step is 1/1024, so 0.5 is exactly 512 steps.
      mesh[k] = Transformed(*given[k], [&](const KVXMathPoint& p) {
        KVXMathPoint q = p;
        arithmetic.Normalize(q);
        return q;
      });
      positions[k] = std::make_unique<KVXPolySurfaceVertexPositionGridded>(arithmetic, *mesh[k]);
      operand[k] = std::make_unique<KVXPolyGriddedMeshAndBars>(*mesh[k], bars[k], *positions[k]);
      view[k] = std::make_unique<KVXPolyGriddedMeshAndBarsConst>(*operand[k]);
      // One domain takes the whole operand, so even separate pieces count as a single shell.
      // Indices start at 1 and may have gaps, hence the IsTriangle test.
      const int d = shells[k].AddDomain();
      for (int t = 1; t <= mesh[k]->GetMaxTriangleIndex(); ++t)
        if (mesh[k]->IsTriangle(t)) shells[k].AddTriangleIntoDomain(t, d);
    }
    // With the defaults each cell edge is 8 / 16 = 0.5; larger meshes need a larger iExtent.
    partition.SetBox(KVXMathBox(KVXMathPoint(-iExtent, -iExtent, -iExtent), KVXMathPoint(iExtent, iExtent, iExtent)));
    for (int k = 0; k < 2; ++k) partition.AddMesh(mesh[k].get(), positions[k].get());
    search = std::make_unique<KVXPolyBooleanSegmentsOper>(*view[0], *view[1], partition);
    search->SetBooleanOperation(1);
    search->SetShells(&shells[0], &shells[1]);
    searchResult = search->Run();
    // Without found segments, segments stays null and constructResult keeps KVX_E_FAIL.
    if (const KVXPolyBooleanSegments1* found = search->GetIntersectionSegments()) {
      segments = std::make_unique<KVXPolyBooleanSegments2>(found);
      KVXPolyBooleanTools tools(arithmetic, view[0].get(), view[1].get());
      constructResult = tools.ConstructBooleanSegments2(*found, *segments);
    }
  }

  // Members are destroyed in reverse order, so arithmetic and the meshes outlive the objects built
  // on them; keep this order.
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
  KVXResult searchResult = KVX_E_FAIL;
  KVXResult constructResult = KVX_E_FAIL;
};

}  // namespace kvxtest
