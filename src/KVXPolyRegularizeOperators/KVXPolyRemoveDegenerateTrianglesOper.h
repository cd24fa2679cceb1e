#pragma once
// Removes triangles whose three vertices are collinear in exact arithmetic, in
// place:
//   - when two of its vertices share one position, the bar between them is
//     collapsed (KVXPolyBarCollapseOper, normal and size checks off) onto the
//     first vertex of the pair, the pairs taken in the order (0, 1), (1, 2),
//     (2, 0);
//   - otherwise the flat triangle and its neighbour across its long side are
//     replaced by two triangles through the middle vertex; a flat triangle on
//     the border (no neighbour there) is only removed.
// The triangles deleted and created by the last run are kept for the caller.
// Errors go to KVXGMQOutput::GetOut().
#include "KVXIPolyMesh.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyModOper.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyRemoveDegenerateTrianglesOper : public KVXPolyModOper {
 public:
  // iExactArithmetic is required (asserted) and not owned: the caller keeps it
  // alive. No mesh: set one with KVXPolyModOper::SetMesh.
  explicit KVXPolyRemoveDegenerateTrianglesOper(KVXPolyExactArithmetic* iExactArithmetic);
  ~KVXPolyRemoveDegenerateTrianglesOper() override;
  KVXPolyRemoveDegenerateTrianglesOper(const KVXPolyRemoveDegenerateTrianglesOper& iOther) = default;
  KVXPolyRemoveDegenerateTrianglesOper& operator=(const KVXPolyRemoveDegenerateTrianglesOper& iOther) = default;

  // RunOnSelectedTriangles on every triangle of the mesh (none without a mesh).
  KVXResult Run() override;
  // Removes the listed triangles that are degenerate, in list order. Returns 0
  // on success (also without a mesh, or when none is degenerate); 1 when a
  // triangle the run created is degenerate again (a run of collinear vertices
  // with nothing else to split against: the edits made stay, the mesh is
  // valid); the failing
  // collapse's code (reported); KVX_E_FAIL for a flat triangle without a
  // middle vertex (reported); a failing mesh call's code. The first failure
  // ends the run and the result lists hold what was done; the split that
  // failed is undone (the new triangles are added before the old ones are
  // removed), so the mesh keeps no hole. Edits in place.
  KVXResult RunOnSelectedTriangles(const KVXRawCollint& iTriangles) override;

  // The triangles the last run deleted (collapsed or replaced) and the ones it
  // created.
  const KVXRawCollint& GetDeletedTriangles() const { return _deletedTriangles; }
  const KVXRawCollint& GetNewTriangles() const { return _newTriangles; }

 private:
  void GetDegenerateTriangles(const KVXRawCollint& iTriangles, KVXRawCollint& oDegenerate) const;
  KVXResult RemoveDegenerateTriangles(const KVXRawCollint& iTriangles);

  KVXPolyExactArithmetic* _exactArithmetic;
  KVXRawCollint _deletedTriangles;
  KVXRawCollint _newTriangles;
};
