// The rebuild of one operand once its intersected triangles are settled:
// vertices for the constructed points, the pieces of every triangle in place
// of it, the bar set split along the split bars, doubled pieces removed at
// the new non-manifold bars and the final vertices written back into the
// segment set. The only step of the retriangulation that edits a mesh.
#include <cstdint>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanTriangulator.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyTriangulateOper2D.h"
#include "KVXTaskParallel.h"

// Each step runs only if the ones before it succeeded, and the order matters: pieces name vertices
// that must exist, and bars are split along chains of those vertices. Returns success without
// touching anything when the operand has no writable mesh or no manager. The observer is told of
// the end on failure too.
KVXResult KVXPolyBooleanTriangulator::RefineOperand(int iMesh) {
  const KVXPolyGriddedMeshAndBars* operand = (iMesh == 0 || iMesh == 1) ? _writable[iMesh] : nullptr;
  KVXIPolyMesh* mesh = operand ? operand->GetMesh() : nullptr;
  KVXPolyBooleanTriangleManager* manager = (iMesh == 0 || iMesh == 1) ? _managers[iMesh].get() : nullptr;
  if (!_segments || !_map || !mesh || !manager) return KVX_S_OK;
  KVXRawCollint triangles;
  manager->GetTriangles(triangles);
  if (_observer) _observer->PrepareToRefineOperand(static_cast<const KVXIPolyMesh&>(*mesh));
  KVXResult rc = _map->CreateVertices(iMesh, *operand);
  if (rc >= 0) {
    // The settled polygons are cut side by side; a triangle with something
    // to report is cut again alone, in list order, so that the result and the
    // messages are those of a serial pass.
    std::vector<KVXPolyBooleanTriangle*> objects(static_cast<std::size_t>(triangles.Size()), nullptr);
    for (int i = 1; i <= triangles.Size(); ++i) {
      KVXPolyBooleanTriangle* object = manager->GetTriangle(triangles[i]);
      objects[static_cast<std::size_t>(i - 1)] = object;
      if (object) object->PrepareCornerMapPoints();
    }
    // One char per triangle rather than vector<bool>, whose packed bits would make tasks writing
    // neighbouring entries race.
    std::vector<char> done(objects.size(), 0);
    KVXPolyTriangulateOper2D* triangulate = _triangulate2D.get();
    KVXTaskParallel::For(static_cast<std::int64_t>(objects.size()), [&](std::int64_t i) {
      const auto at = static_cast<std::size_t>(i);
      if (objects[at]) done[at] = objects[at]->TriangulateQuietly(triangulate) ? 1 : 0;
    });
    // A missing object fails the operand, but the loop goes on so that the other unfinished
    // triangles are still cut and can report.
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (!objects[i] || (!done[i] && objects[i]->Triangulate(triangulate) < 0)) rc = KVX_E_FAIL;
  }
  if (rc >= 0) rc = ReplaceTriangles(iMesh, triangles);
  KVXPolyBars* bars = operand->GetBars();
  if (rc >= 0 && bars && bars->GetNbBars() > 0) rc = SplitOperandBars(iMesh, triangles);
  if (rc >= 0) rc = RemoveNewNonManifoldBars(iMesh);
  // Done last and only on success, so the segment set does not receive vertices of a rebuild that
  // failed.
  if (rc >= 0) _map->UpdateSegmentVertices(iMesh, *_segments);
  if (_observer) _observer->ReactToRefineOperand(static_cast<const KVXIPolyMesh&>(*mesh));
  return rc;
}

// Works in two passes. The first swaps each triangle for its pieces, which inherit its tag; the
// second tests the bars of the pieces. Testing during the first pass would judge bars whose
// neighbouring triangles are not yet replaced.
KVXResult KVXPolyBooleanTriangulator::ReplaceTriangles(int iMesh, const KVXRawCollint& iTriangles) {
  KVXIPolyMesh* mesh = _writable[iMesh]->GetMesh();
  KVXPolyBooleanTriangleManager* manager = _managers[iMesh].get();
  KVXPolyMeshPartitionOper* partition = iMesh == 0 ? _partition : nullptr;
  KVXBucketsOfInt* sides = _sides[iMesh];
  for (auto& list : _newTriangles[iMesh]) list.RemoveAll();
  _nonManifoldBars[iMesh].RemoveAll();
  for (int i = 1; i <= iTriangles.Size(); ++i) {
    const int t = iTriangles[i];
    // The partition is kept for operand 0 only and is told before the mesh drops the triangle,
    // while it can still be looked up there.
    if (partition) partition->RemoveTriangle(mesh, t);
    KVXResult rc = mesh->RemoveTriangle(t, 0);
    if (rc < 0) return rc;
    KVXPolyBooleanTriangle* object = manager->GetTriangle(t);
    if (!object) continue;
    const int tag = object->GetTag();
    object->ResetTriangleIterator();
    int v[3], side = 0;
    while (object->GetNextTriangle(v, side)) {
      int added = 0;
      rc = mesh->AddTriangleWithTag(v[0], v[1], v[2], tag, added);
      if (rc < 0) return rc;
      // No triangle number came back, so there is nothing to enter in the partition, the sides or
      // the lists.
      if (!added) continue;
      if (partition) partition->AddTriangle(mesh, added);
      if (sides) sides->Set(added, side);
      // Side -1 goes to the first list and side 1 to the second; a piece with another side is
      // recorded in the side table only.
      if (side == -1) _newTriangles[iMesh][0].Append(added);
      if (side == 1) _newTriangles[iMesh][1].Append(added);
    }
  }
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  for (int i = 1; i <= iTriangles.Size(); ++i) {
    KVXPolyBooleanTriangle* object = manager->GetTriangle(iTriangles[i]);
    if (!object) continue;
    // The first pass ran the iterator to its end, so it must be reset before the pieces can be
    // read again.
    object->ResetTriangleIterator();
    int v[3], side = 0;
    while (object->GetNextTriangle(v, side))
      for (int k = 0; k < 3; ++k) {
        const int a = v[k], b = v[(k + 1) % 3];
        if (mesh->IsManifoldBar(a, b)) continue;
        // Bars are stored flat as two consecutive entries. A bar shared by several pieces can be
        // entered more than once, which RemoveNewNonManifoldBars tolerates by testing each pair
        // afresh.
        _nonManifoldBars[iMesh].Append(a);
        _nonManifoldBars[iMesh].Append(b);
        out << "** Non-manifold bar **: " << a << " " << b << "\n";
        out << "Mesh " << iMesh << ", Parent Triangle " << iTriangles[i] << "\n";
      }
  }
  return KVX_S_OK;
}

// Replaces each split bar by the links of its vertex chain. Where two triangles share a bar, the
// first one replaces it; the second then finds no bar between the end vertices and skips it.
KVXResult KVXPolyBooleanTriangulator::SplitOperandBars(int iMesh, const KVXRawCollint& iTriangles) {
  KVXPolyBars* bars = _writable[iMesh]->GetBars();
  KVXPolyBooleanTriangleManager* manager = _managers[iMesh].get();
  for (int i = 1; i <= iTriangles.Size(); ++i) {
    const KVXPolyBooleanTriangle* object = manager->GetTriangle(iTriangles[i]);
    if (!object) continue;
    for (int k = 0; k < 3; ++k) {
      KVXRawCollint chain;
      object->GetBarVertices(k, chain);
      // Two vertices are just the ends, so the bar was not split.
      if (chain.Size() <= 2) continue;
      const int first = chain[1], last = chain[chain.Size()];
      const int bar = bars->FindBar(first, last);
      if (!bar) continue;
      int a = 0, b = 0;
      KVXResult rc = bars->GetBar(bar, a, b);
      if (rc >= 0) rc = bars->RemoveBar(bar);
      if (rc < 0) return rc;
      // The links keep the direction of the stored bar. For the chain 5, 9, 7 and a bar stored
      // from 7 to 5, forward is false and the links added are 9 to 5 and 7 to 9.
      const bool forward = a == first;
      for (int j = 2; j <= chain.Size(); ++j) {
        rc = forward ? bars->AddBar(chain[j - 1], chain[j]) : bars->AddBar(chain[j], chain[j - 1]);
        if (rc < 0) return rc;
      }
    }
  }
  return KVX_S_OK;
}

namespace {

// Whether t2 holds the three vertices of t1 in the opposite turning.
bool AreDoubled(const int t1[3], const int t2[3]) {
  // The turning is compared from the shared first vertex on. For 4, 7, 9 against 9, 7, 4 the match
  // is at s = 2, followed by 9 and 7, so they are doubled; against 7, 9, 4 it is followed by 7 and
  // they are not.
  for (int s = 0; s < 3; ++s)
    if (t2[s] == t1[0]) return t2[(s + 1) % 3] == t1[2] && t2[(s + 2) % 3] == t1[1];
  return false;
}

}  // namespace

// Removes, for each recorded bar, at most one pair of pieces lying back to back on each other.
// Bars that stay non-manifold are reported and kept in the list, but do not make the step fail.
KVXResult KVXPolyBooleanTriangulator::RemoveNewNonManifoldBars(int iMesh) {
  KVXRawCollint& pairs = _nonManifoldBars[iMesh];
  if (pairs.Size() == 0) return KVX_S_OK;
  KVXIPolyMesh* mesh = _writable[iMesh]->GetMesh();
  KVXPolyMeshPartitionOper* partition = iMesh == 0 ? _partition : nullptr;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  KVXRawCollint kept;
  for (int i = 1; i + 1 <= pairs.Size(); i += 2) {
    const int a = pairs[i], b = pairs[i + 1];
    // Removing a pair for an earlier entry may have taken this bar out of the mesh as well.
    if (a == 0 || b == 0 || !mesh->IsBar(a, b)) continue;
    if (mesh->IsManifoldBar(a, b)) {
      out << "** Manifold bar (nothing to do): ** " << a << " " << b << "\n";
      continue;
    }
    KVXRawCollint around;
    mesh->GetTrianglesAroundBar(a, b, around);
    bool removed = false;
    for (int x = 1; x <= around.Size() && !removed; ++x) {
      int v1[3];
      if (!mesh->IsTriangle(around[x]) || mesh->GetTriangle(around[x], v1) < 0) continue;
      for (int y = x + 1; y <= around.Size(); ++y) {
        int v2[3];
        if (!mesh->IsTriangle(around[y]) || mesh->GetTriangle(around[y], v2) < 0 || !AreDoubled(v1, v2)) continue;
        if (partition) {
          partition->RemoveTriangle(mesh, around[x]);
          partition->RemoveTriangle(mesh, around[y]);
        }
        mesh->RemoveTriangle(around[x], 1);
        mesh->RemoveTriangle(around[y], 1);
        removed = true;
        break;
      }
    }
    if (mesh->IsManifoldBar(a, b)) {
      out << "** Removed non-manifold bar **: " << a << " " << b << "\n";
    } else {
      out << "** Could not remove non-manifold bar **: " << a << " " << b << "\n";
      kept.Append(a);
      kept.Append(b);
    }
  }
  // From here on the list holds only the bars that could not be repaired.
  pairs = kept;
  for (auto& list : _newTriangles[iMesh]) {
    KVXRawCollint live;
    // The lists were filled before the doubled pieces were removed, so numbers of triangles no
    // longer in the mesh are dropped.
    for (int i = 1; i <= list.Size(); ++i)
      if (mesh->IsTriangle(list[i])) live.Append(list[i]);
    list = live;
  }
  return KVX_S_OK;
}
