/*
 * Turns the first operand's mesh into the result of a boolean operation by deleting the parts that
 * must go and copying in the needed parts of the second operand. Whole shells are chosen by flags
 * from the segment search, while shells cut by the intersection are split by a flood fill; both
 * routes end in the same list-based deletion and copy. The vertex map ties vertices of the second
 * mesh to the first and must be set before any copy. Copies record bars that become non-manifold,
 * and the last step uses that record to cancel opposite duplicate triangles.
 */
#include "KVXPolyBooleanEdits.h"

#include <utility>

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanFloodFill.h"
#include "KVXPolyPointInPolyhedronOper.h"

namespace {

// Shell table by operation (none, union, intersection, difference) and
// operand.
constexpr int kShellTables[4][2] = {{0, 0}, {1, -1}, {-1, 1}, {1, 1}};

// A positive entry selects shells inside the other operand, a negative one shells outside it, and
// 0 none. Selected means deleted for operand 0 and copied for operand 1: a union, {1, -1}, deletes
// the first operand's inner shells and adds the second's outer ones. An operation out of range
// selects nothing.
int ShellTable(int iOperation, int iOperand) {
  return iOperation >= 0 && iOperation <= 3 ? kShellTables[iOperation][iOperand] : 0;
}

// Same three vertices in opposite order.
bool AreOppositeDuplicates(const int iS[3], const int iT[3]) {
  // The first shared vertex decides, since a triangle's corners are distinct. For s = (4, 7, 9)
  // and t = (7, 4, 9), i is 0 and j is 1; then 7 equals t[0] and 9 equals t[2], so they are
  // opposite. Against (7, 9, 4), which has the same orientation, the test fails.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (iS[i] == iT[j]) return iS[(i + 1) % 3] == iT[(j + 2) % 3] && iS[(i + 2) % 3] == iT[(j + 1) % 3];
  return false;
}

}  // namespace

KVXPolyBooleanEdits::KVXPolyBooleanEdits(KVXIPolyMesh* iMesh0, KVXPolyGriddedMeshAndBars* iGridded0,
                                         KVXIPolyMesh* iMesh1, KVXPolyGriddedMeshAndBars* iGridded1,
                                         KVXPolyMeshPartitionOper* iPartition, int iOperation,
                                         KVXPolyBooleanObserver* iObserver)
    : _meshes{iMesh0, iMesh1},
      _gridded{iGridded0, iGridded1},
      _partition(iPartition),
      _operation(iOperation),
      _observer(iObserver) {}

// ---- Whole shells ------------------------------------------------------------

std::vector<int> KVXPolyBooleanEdits::SetShellFlags(int iOperand, const KVXPolyAttributeDomains* iShells,
                                                    const KVXPolyBooleanSegmentsOper* iSearch) const {
  // An empty vector tells DeleteShells and AddShells that there is nothing to do, so missing input
  // is not an error here.
  if (!iShells || !iSearch || !_meshes[0] || !_meshes[1] || !_gridded[0] || !_gridded[1]) return {};
  const int other = 1 - iOperand;
  const int table = ShellTable(_operation, iOperand);
  const int nbShells = iShells->GetNbDomains();
  // Shells count from 1, so entry 0 stays unused.
  std::vector<int> flags(static_cast<std::size_t>(nbShells) + 1, 0);
  // The test runs against the other operand with that operand's gridded positions, while the
  // tested vertex below comes from this operand's own grid. One tester serves all shells of the
  // call.
  KVXPolyPointInPolyhedronOper inside(*_meshes[other], *_gridded[other]->GetVertexPositions());
  const KVXPolyGriddedPositionsConst& ownPositions = *_gridded[iOperand]->GetVertexPositions();

  for (int d = 1; d <= nbShells; ++d) {
    bool flag = false;
    switch (iSearch->GetShellPosition(iOperand, d)) {
      case KVXPolyBooleanSegmentsOper::Outside:
      case KVXPolyBooleanSegmentsOper::OutsideWithContact:
        flag = table < 0;
        break;
      case KVXPolyBooleanSegmentsOper::ContactOnly:
        // A shell that only touches the other operand is removed from the first operand of a
        // difference and otherwise stays as it is.
        flag = iOperand == 0 && _operation == 3;
        break;
      case KVXPolyBooleanSegmentsOper::InsideWithContact:
      case KVXPolyBooleanSegmentsOper::Inside:
        flag = table > 0;
        break;
      case KVXPolyBooleanSegmentsOper::Crossed:
        // A crossed shell is neither kept nor taken as a whole; its triangles are selected one
        // side at a time by the flood fill.
        break;
      default: {
        // No evidence from the segment search: test one vertex of the shell.
        if (table == 0) break;
        const KVXRawCollint& triangles = iShells->GetTrianglesFromDomain(d);
        if (triangles.Size() == 0) break;
        int v[3];
        if (_meshes[iOperand]->GetTriangle(triangles[1], v) < 0) break;
        KVXMathPoint p;
        if (ownPositions.Get(v[0], p) < 0) break;
        // One vertex is enough because an uncrossed shell lies entirely on one side. IsInside must
        // be positive inside and negative outside to match the table: for a union's second
        // operand, -1 times -1 gives 1 and the shell is added. A vertex answering 0 leaves the
        // shell unflagged.
        flag = table * inside.IsInside(p) > 0;
        break;
      }
    }
    flags[static_cast<std::size_t>(d)] = flag ? 1 : 0;
  }
  return flags;
}

std::vector<int> KVXPolyBooleanEdits::SetShellsToDelete(const KVXPolyAttributeDomains* iShells,
                                                        const KVXPolyBooleanSegmentsOper* iSearch) const {
  return SetShellFlags(0, iShells, iSearch);
}

std::vector<int> KVXPolyBooleanEdits::SetShellsToAdd(const KVXPolyAttributeDomains* iShells,
                                                     const KVXPolyBooleanSegmentsOper* iSearch) const {
  return SetShellFlags(1, iShells, iSearch);
}

// ---- Deletions from the first operand ----------------------------------------

KVXResult KVXPolyBooleanEdits::SelectSide(int iOperand, KVXPolyBooleanSegments2* iSegments,
                                          KVXPolyBooleanTriangulator* iTriangulator, KVXBucketsOfInt* ioMarks,
                                          KVXRawCollint& oSelected) const {
  if (!ioMarks) return KVX_E_FAIL;
  KVXPolyBooleanFloodFill fill(iSegments, iTriangulator, _operation);
  // A failed fill gives a partial side, which the caller does not edit:
  // deleting or copying it would cut the result open.
  return fill.Run(iOperand, oSelected, ioMarks);
}

KVXResult KVXPolyBooleanEdits::DeleteTriangles(KVXPolyBooleanSegments2* iSegments,
                                               KVXPolyBooleanTriangulator* iTriangulator,
                                               KVXBucketsOfInt* ioMarks) const {
  KVXRawCollint selected;
  const KVXResult rc = SelectSide(0, iSegments, iTriangulator, ioMarks, selected);
  // Nothing is removed after a failed selection, so the mesh is still as it was before the call.
  return rc < 0 ? rc : DeleteTriangles(selected);
}

KVXResult KVXPolyBooleanEdits::DeleteTriangles(const KVXRawCollint& iTriangles) const {
  KVXIPolyMesh* mesh = _meshes[0];
  if (!mesh || iTriangles.Size() == 0) return 0;
  // These bars protect vertices: one that still carries a gridded bar stays in the mesh even when
  // its last triangle goes.
  const KVXPolyBars* bars = _gridded[0] ? _gridded[0]->GetBars() : nullptr;
  KVXResult rc = 0;
  for (int i = 1; i <= iTriangles.Size() && rc >= 0; ++i) {
    const int t = iTriangles[i];
    // Triangles that are already gone, such as a repeated number in the list, are passed over
    // instead of failing.
    if (!mesh->IsTriangle(t)) continue;
    // The partition is told while the triangle still exists in the mesh, and the corners are read
    // before the removal because they are needed afterwards.
    if (_partition) _partition->RemoveTriangle(mesh, t);
    int v[3];
    rc = mesh->GetTriangle(t, v);
    if (rc < 0) break;
    rc = mesh->RemoveTriangle(t, 0);
    // The corners can be judged only now that the triangle no longer refers to them; one shared
    // with a remaining triangle is kept.
    for (int m = 0; m < 3 && rc >= 0; ++m)
      if (!mesh->IsVertexReferenced(v[m]) && (!bars || bars->GetNbBarsAtVertex(v[m]) == 0))
        rc = mesh->RemoveVertex(v[m]);
  }
  return rc;
}

KVXResult KVXPolyBooleanEdits::DeleteShells(const KVXPolyAttributeDomains* iShells,
                                            const std::vector<int>& iFlags) const {
  if (!iShells || iFlags.empty()) return 0;
  KVXResult first = 0;
  const int nbShells = iShells->GetNbDomains();
  for (int d = 1; d <= nbShells && static_cast<std::size_t>(d) < iFlags.size(); ++d) {
    if (!iFlags[static_cast<std::size_t>(d)]) continue;
    // A failure in one shell does not spare the others: the loop goes on and the first error is
    // returned at the end. AddShells, in contrast, stops at once.
    const KVXResult rc = DeleteTriangles(iShells->GetTrianglesFromDomain(d));
    if (rc < 0 && first >= 0) first = rc;
  }
  return first;
}

// ---- Copies from the second operand ------------------------------------------

KVXResult KVXPolyBooleanEdits::SetMaps(KVXPolyBooleanSegments2* iSegments) {
  // The map is built once per object; a second call fails because it would forget vertices already
  // copied.
  if (!iSegments || !_meshes[0] || !_meshes[1] || !_vertexMap.empty()) return KVX_E_FAIL;
  const int maxVertex = _meshes[1]->GetMaxVertexIndex();
  // Indexed by vertex of the second mesh, with 0 for one that has no counterpart yet. It has at
  // least one entry even for an empty mesh, so that an empty map means SetMaps has not run.
  _vertexMap.assign(static_cast<std::size_t>(maxVertex > 0 ? maxVertex : 0) + 1, 0);
  for (int k = 1; k <= iSegments->GetNbMeshPoints(); ++k) {
    int p = 0, q = 0;
    if (iSegments->GetMeshPoint(0, k).GetVertex(p) < 0 || iSegments->GetMeshPoint(1, k).GetVertex(q) < 0) continue;
    // The first pair found for a vertex wins, so several intersection points on the same vertex
    // cannot redirect it.
    if (p == 0 || q < 1 || q > maxVertex || _vertexMap[static_cast<std::size_t>(q)] != 0) continue;
    // A vertex that no longer exists in the first mesh is not mapped; AddTriangles creates a new
    // one in its place when it is needed.
    if (!_meshes[0]->IsVertex(p)) continue;
    _vertexMap[static_cast<std::size_t>(q)] = p;
    if (_observer) _observer->ReactToCopyVertex(q, *_meshes[1], p, *_meshes[0]);
  }
  return 0;
}

KVXResult KVXPolyBooleanEdits::AddTriangles(KVXPolyBooleanSegments2* iSegments,
                                            KVXPolyBooleanTriangulator* iTriangulator, KVXBucketsOfInt* ioMarks) {
  // The record starts afresh with the bars already known from the triangulation of the first
  // operand. AddShells must therefore run after this call, or the bars it appended would be lost
  // before RemoveNonManifoldBars reads them.
  _nonManifoldBars.RemoveAll();
  if (iTriangulator)
    if (const KVXRawCollint* bars = iTriangulator->GetNonManifoldBars(0)) _nonManifoldBars.Append(*bars);
  KVXRawCollint selected;
  const KVXResult rc = SelectSide(1, iSegments, iTriangulator, ioMarks, selected);
  return rc < 0 ? rc : AddTriangles(selected);
}

KVXResult KVXPolyBooleanEdits::AddTriangles(const KVXRawCollint& iTriangles) {
  KVXIPolyMesh* target = _meshes[0];
  const KVXIPolyMesh* source = _meshes[1];
  // Without a map nothing is copied and the call still succeeds, so SetMaps has to come first.
  if (!target || !source || _vertexMap.empty() || iTriangles.Size() == 0) return 0;
  const std::size_t mapSize = _vertexMap.size();
  KVXResult rc = 0;
  for (int i = 1; i <= iTriangles.Size() && rc >= 0; ++i) {
    const int t = iTriangles[i];
    int v[3];
    rc = source->GetTriangle(t, v);
    for (int m = 0; m < 3 && rc >= 0; ++m) {
      const int w = v[m];
      // The map keeps the size it had in SetMaps; a vertex created in the second mesh since then
      // lies beyond it and stops the copy.
      if (w < 1 || static_cast<std::size_t>(w) >= mapSize) {
        rc = KVX_E_FAIL;
        break;
      }
      int& mapped = _vertexMap[static_cast<std::size_t>(w)];
      // A vertex is created at its first use only. Later triangles, including those of other
      // calls, find it in the map, which is what keeps the copied triangles joined to each other
      // and to the intersection vertices of the first mesh.
      if (mapped == 0) {
        int n = 0;
        rc = target->AddEmptyVertex(n);
        if (rc < 0) break;
        KVXMathPoint p(0, 0, 0);
        if (_gridded[1]) _gridded[1]->GetVertexPositions()->Get(w, p);
        // The first operand must know the position too, since its vertex numbers are the ones used
        // from here on.
        if (_gridded[0]) _gridded[0]->GetVertexPositions()->Set(n, p);
        if (_observer) _observer->ReactToCopyVertex(w, *source, n, *target);
        mapped = n;
      }
      v[m] = mapped;
    }
    if (rc < 0) break;
    // The difference keeps the second operand's part inside the first: its
    // copy faces the other way.
    if (_operation == 3) std::swap(v[1], v[2]);
    int copy = 0;
    rc = target->AddTriangle(v[0], v[1], v[2], copy);
    if (rc < 0) break;
    if (_observer) _observer->ReactToCopyTriangle(t, *source, copy, *target);
    // No triangle was created, so there is nothing to give to the partition and no bar to check.
    if (copy == 0) continue;
    if (_partition) _partition->AddTriangle(target, copy);
    for (int m = 0; m < 3; ++m) {
      const int a = v[m];
      const int b = v[(m + 1) % 3];
      // Checked while the copy is still under way, so the same bar may be recorded several times
      // and may be manifold again by the end. RemoveNonManifoldBars looks at its state afresh.
      if (target->IsManifoldBar(a, b)) continue;
      _nonManifoldBars.Append(a);
      _nonManifoldBars.Append(b);
      KVXGMQOutput::GetOut() << "** Non-manifold bar **: " << a << " " << b << "\n"
                             << "Mesh 0, Triangle " << copy << " from Mesh 1, Triangle " << t << "\n";
    }
  }
  return rc;
}

KVXResult KVXPolyBooleanEdits::AddShells(const KVXPolyAttributeDomains* iShells, const std::vector<int>& iFlags) {
  if (!iShells || iFlags.empty()) return 0;
  const int nbShells = iShells->GetNbDomains();
  for (int d = 1; d <= nbShells && static_cast<std::size_t>(d) < iFlags.size(); ++d) {
    if (!iFlags[static_cast<std::size_t>(d)]) continue;
    const KVXResult rc = AddTriangles(iShells->GetTrianglesFromDomain(d));
    // Triangles copied before the failure stay in the mesh.
    if (rc < 0) return rc;
  }
  return 0;
}

// ---- Opposite duplicates -----------------------------------------------------

KVXResult KVXPolyBooleanEdits::RemoveNonManifoldBars() const {
  KVXIPolyMesh* mesh = _meshes[0];
  if (!mesh) return 0;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  int left = 0;
  KVXRawCollint around;
  // The record is a flat list of vertex pairs, hence the step of two.
  for (int i = 1; i + 1 <= _nonManifoldBars.Size(); i += 2) {
    const int a = _nonManifoldBars[i];
    const int b = _nonManifoldBars[i + 1];
    // Earlier removals in this loop may have taken the bar away altogether.
    if (a == 0 || b == 0 || !mesh->IsBar(a, b)) continue;
    if (mesh->IsManifoldBar(a, b)) {
      out << "** Manifold bar (nothing to do): ** " << a << " " << b << "\n";
      continue;
    }
    if (mesh->GetTrianglesAroundBar(a, b, around) >= 0) {
      // The list was gathered before the removals, so both loops ask again whether a triangle
      // still exists. With four triangles of which the second and third are opposite duplicates, x
      // = 2 removes both, x = 3 is skipped, and the first and fourth remain to make the bar
      // manifold.
      for (int x = 1; x <= around.Size(); ++x) {
        const int s = around[x];
        int vs[3];
        if (!mesh->IsTriangle(s) || mesh->GetTriangle(s, vs) < 0) continue;
        for (int y = x + 1; y <= around.Size(); ++y) {
          const int t = around[y];
          int vt[3];
          if (!mesh->IsTriangle(t) || mesh->GetTriangle(t, vt) < 0 || !AreOppositeDuplicates(vs, vt)) continue;
          if (_partition) {
            // As in DeleteTriangles, the partition must let go of both triangles before the mesh
            // drops them.
            _partition->RemoveTriangle(mesh, s);
            _partition->RemoveTriangle(mesh, t);
          }
          mesh->RemoveTriangle(s, 1);
          mesh->RemoveTriangle(t, 1);
          // Triangle s is gone, so it must not be paired again; each triangle cancels at most one
          // other.
          break;
        }
      }
    }
    if (mesh->IsManifoldBar(a, b)) {
      out << "** Removed non-manifold bar **: ";
    } else {
      out << "** Could not remove non-manifold bar **: ";
      ++left;
    }
    out << a << " " << b << "\n";
  }
  // Bars that could not be resolved are only reported in the output; the result stays 0, so a
  // caller cannot learn of them from the return code.
  if (_nonManifoldBars.Size() > 0 && left > 0) out << "** Number of non-manifold bars left **: " << left << "\n";
  return 0;
}
