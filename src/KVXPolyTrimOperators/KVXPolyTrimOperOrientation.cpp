// The orientation check of KVXPolyTrimOper: after the insertion, triangles
// facing against the surface they replaced (the working copy) are reversed.
#include <memory>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXIPolySurfaceIterators.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshConsistentOrientationChecker.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyTrimOper.h"
#include "KVXTaskParallel.h"
#include "internal/KVXPolyTrimOrientation.h"

namespace {
// What the query of one triangle found.
enum class Verdict : unsigned char { kKeep = 0, kReverse = 1, kFailed = 2 };
}  // namespace

int KVXPolyReorientAgainstReference(KVXIPolyMesh& ioMesh, const KVXIPolyMesh& iReference,
                                    const KVXTolerance* iTolerance) {
  if (KVXPolyMeshConsistentOrientationChecker::Check(&ioMesh) == 0) return 0;
  const KVXTolerance& tolerance = iTolerance ? *iTolerance : KVXGetDefaultTolerance();
  const KVXPolyGeoUtil referenceGeometry(&iReference);
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> referenceTriangles(iReference.GetTriangleIterator());
  if (!referenceTriangles) return 1;
  std::unique_ptr<KVXPolyPointMeshDistanceAccelerator> accelerator(
      KVXPolyPointMeshDistanceAccelerator::New(iReference, *referenceTriangles));
  if (!accelerator) return 1;
  const KVXPolyPointMeshDistance distance(tolerance.ConfusionDistance(), tolerance.SecondDistance());
  std::vector<int> triangles;
  {
    KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(ioMesh.GetTriangleIterator());
    if (!it) return 1;
    triangles.reserve(static_cast<std::size_t>(ioMesh.GetNbTriangles() > 0 ? ioMesh.GetNbTriangles() : 0));
    for (it->Begin(); !it->End(); ++(*it)) triangles.push_back(it->Get());
  }
  const KVXPolyGeoUtil meshGeometry(&ioMesh);

  // The queries only read the mesh, the reference and the accelerator (whose
  // queries may run concurrently); each writes its own verdict.
  std::vector<Verdict> verdicts(triangles.size(), Verdict::kKeep);
  const KVXIPolyMesh& mesh = ioMesh;
  KVXTaskParallel::For(static_cast<std::int64_t>(triangles.size()), [&](std::int64_t k) {
    const int t = triangles[static_cast<std::size_t>(k)];
    Verdict& verdict = verdicts[static_cast<std::size_t>(k)];
    KVXMathPoint p[3];
    if (mesh.GetTrianglePositions(t, p) < 0) {
      verdict = Verdict::kFailed;
      return;
    }
    const KVXMathPoint center((p[0].GetX() + p[1].GetX() + p[2].GetX()) / 3.0,
                              (p[0].GetY() + p[1].GetY() + p[2].GetY()) / 3.0,
                              (p[0].GetZ() + p[1].GetZ() + p[2].GetZ()) / 3.0);
    KVXMathVector normal, reference;
    meshGeometry.GetTriangleNormal(t, normal);
    KVXPolyPointMeshDistance::Result closest;
    // 1 means nothing was found: the record's triangle is not one to read.
    if (distance.Run(center, *accelerator, closest) != 0 || closest.triangle <= 0) {
      verdict = Verdict::kFailed;
      return;
    }
    referenceGeometry.GetTriangleNormal(closest.triangle, reference);
    if (normal.Dot(reference) < 0.0) verdict = Verdict::kReverse;
  });

  // Reversals in triangle order up to the first failed query, as a walk of
  // the triangles one by one would leave them.
  std::vector<int> reversed;
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    if (verdicts[k] == Verdict::kFailed) return 1;
    if (verdicts[k] == Verdict::kReverse) {
      reversed.push_back(triangles[k]);
      ioMesh.ReverseTriangle(triangles[k]);
    }
  }
  if (KVXPolyMeshConsistentOrientationChecker::Check(&ioMesh) != 0) {
    KVXGMQOutput::GetOut() << " Resultat mal oriente et reste mal oriente apres InvertTriangle ???? \n";
    for (int t : reversed) ioMesh.ReverseTriangle(t);
  }
  return 0;
}

int KVXPolyTrimOper::CheckOrientation(const KVXTolerance* iTolerance) {
  if (_Error != 0) return _Error;
  if (!_PolyMesh || !_referenceKept) return 1;
  int rc = 0;
  if (KVXPolyMeshConsistentOrientationChecker::Check(_PolyMesh) != 0) {
    rc = BuildWorkingCopy() != 0 ? 1 : KVXPolyReorientAgainstReference(*_PolyMesh, *_workingCopy, iTolerance);
  }
  // The geometry kept for the working copy is read no more.
  _referenceKept = false;
  std::vector<double>().swap(_referencePositions);
  std::vector<int>().swap(_referenceCorners);
  return rc;
}
