#include "KVXPolyGetHolesOper.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "KVXFatalError.h"
#include "KVXListOfInt.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyUtil.h"

namespace {

// A place on a border: the free bar (first, second) of triangle, in the
// triangle's orientation.
struct BorderCursor {
  int triangle;
  int first;
  int second;
  bool Advance(const KVXPolyTopoUtil& iTopo) { return iTopo.GetNextHoleBar(triangle, first, second) >= 0; }
};

// Walks the border from the free bar (a, b) of triangle t into ioHole, marking
// the triangles it passes with iId. False when the walk reached a triangle of
// another hole or looped without coming back to its start.
bool WalkHole(const KVXPolyTopoUtil& iTopo, std::vector<int>& ioMarks, int iTriangle, int iA, int iB, int iId,
              KVXRawCollint& ioHole) {
  ioHole.Append(iA);
  ioMarks[static_cast<std::size_t>(iTriangle)] = iId;
  BorderCursor walk{iTriangle, iA, iB};
  // Advances once for every two steps of the walk: meeting it again away from
  // the start proves a loop that misses the start (a cycle in the successor of
  // free bars that does not pass through the first bar).
  BorderCursor guard{iTriangle, iA, iB};
  int last = iB;
  bool looped = false;
  for (long long steps = 1;; ++steps) {
    if (!walk.Advance(iTopo)) break;
    if (walk.first == iA && walk.triangle == iTriangle) break;
    int& mark = ioMarks[static_cast<std::size_t>(walk.triangle)];
    if (mark != 0 && mark != iId) break;
    ioHole.Append(walk.first);
    mark = iId;
    last = walk.second;
    if (steps % 2 == 0) {
      guard.Advance(iTopo);
      if (guard.first == walk.first && guard.triangle == walk.triangle) {
        looped = true;
        break;
      }
    }
  }
  ioHole.Append(last);
  return !looped && ioMarks[static_cast<std::size_t>(walk.triangle)] == iId;
}

// The smallest vertex that occurs twice in the hole (its closing entry left
// out), 0 when none does.
int SmallestRepeatedVertex(const KVXRawCollint& iHole, std::vector<int>& ioScratch) {
  int n = iHole.Size();
  if (n > 1 && iHole[n] == iHole[1]) --n;
  ioScratch.assign(iHole.begin(), iHole.begin() + n);
  std::sort(ioScratch.begin(), ioScratch.end());
  for (std::size_t i = 1; i < ioScratch.size(); ++i)
    if (ioScratch[i] == ioScratch[i - 1]) return ioScratch[i];
  return 0;
}

}  // namespace

KVXPolyGetHolesOper::KVXPolyGetHolesOper() = default;

KVXPolyGetHolesOper::KVXPolyGetHolesOper(const KVXIPolyMesh& iMesh) : KVXPolyAnalyzeOper(iMesh) {}

KVXPolyGetHolesOper::~KVXPolyGetHolesOper() { ReleaseHoles(); }

KVXPolyGetHolesOper::KVXPolyGetHolesOper(const KVXPolyGetHolesOper& iOther) : KVXPolyAnalyzeOper(iOther) {
  CopyHoles(iOther._holes);
}

KVXPolyGetHolesOper& KVXPolyGetHolesOper::operator=(const KVXPolyGetHolesOper& iOther) {
  if (this != &iOther) {
    KVXPolyAnalyzeOper::operator=(iOther);
    ReleaseHoles();
    CopyHoles(iOther._holes);
  }
  return *this;
}

void KVXPolyGetHolesOper::ReleaseHoles() { KVXPolyUtil::ReleaseKVXListOfInt(_holes); }

void KVXPolyGetHolesOper::CopyHoles(const KVXRawCollPV& iHoles) {
  for (void* hole : iHoles)
    _holes.Append(hole ? new KVXListOfInt(*static_cast<const KVXListOfInt*>(hole)) : nullptr);
}

const KVXRawCollint* KVXPolyGetHolesOper::GetHolePtr(int iHole) const {
  if (!KVX_ASSERT(iHole >= 1 && iHole <= _holes.Size())) return nullptr;
  const auto* hole = static_cast<const KVXListOfInt*>(_holes[iHole]);
  KVX_ASSERT(hole != nullptr);
  return hole;
}

const KVXRawCollint& KVXPolyGetHolesOper::GetHole(int iHole) const {
  static const KVXRawCollint empty;
  const KVXRawCollint* hole = GetHolePtr(iHole);
  return hole ? *hole : empty;
}

KVXResult KVXPolyGetHolesOper::Run() {
  ReleaseHoles();
  if (!_mesh) return KVX_E_FAIL;
  const KVXIPolyMesh& mesh = *_mesh;
  const KVXResult result = KVXPolyGuardedRun("KVXPolyGetHolesOper::Run", [&]() -> KVXResult {
    const int maxTriangle = mesh.GetMaxTriangleIndex();
    std::vector<int> marks;
    try {
      marks.assign(static_cast<std::size_t>(maxTriangle > 0 ? maxTriangle : 0) + 1, 0);
    } catch (const std::bad_alloc&) {
      return KVX_E_FAIL;
    }
    const KVXPolyTopoUtil topo(&mesh);
    std::vector<int> scratch;
    // Holes still to be checked for a repeated vertex, by position; a stack so
    // that each split checks the shortened hole before the piece it cut off,
    // as a depth-first recursion would, without the depth.
    std::vector<int> toSplit;
    // The concrete mesh answers the scan's queries from its arrays in place;
    // when memory for its boundary sides runs out, the mesh is asked instead.
    const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(mesh);
    std::optional<KVXPolyMeshArrays> arrays;
    std::vector<unsigned char> boundarySides;
    if (concrete) {
      arrays.emplace(*concrete);
      try {
        arrays->MarkBoundarySides(boundarySides);
      } catch (const std::bad_alloc&) {
        arrays.reset();
      }
    }
    for (int t = 1; t <= maxTriangle; ++t) {
      int u[3] = {0, 0, 0};
      if (marks[static_cast<std::size_t>(t)] != 0) continue;
      if (arrays) {
        if (!arrays->IsTriangle(t)) continue;
        std::copy_n(arrays->Triangle(t), 3, u);
      } else if (!mesh.IsTriangle(t) || mesh.GetTriangle(t, u) < 0) {
        continue;
      }
      for (int k = 0; k < 3 && marks[static_cast<std::size_t>(t)] == 0; ++k) {
        const int a = u[k], b = u[(k + 1) % 3];
        if (!(arrays ? boundarySides[3u * static_cast<std::size_t>(t - 1) + static_cast<std::size_t>(k)] != 0
                     : mesh.IsBoundaryBar(a, b)))
          continue;
        auto hole = std::make_unique<KVXListOfInt>();
        _holes.Append(hole.get());
        KVXListOfInt* walked = hole.release();
        const int id = _holes.Size();
        if (!WalkHole(topo, marks, t, a, b, id, *walked)) {
          delete walked;
          _holes[id] = nullptr;
          return KVX_E_FAIL;
        }
        toSplit.assign(1, id);
        while (!toSplit.empty()) {
          const int current = toSplit.back();
          toSplit.pop_back();
          auto& entries = *static_cast<KVXListOfInt*>(_holes[current]);
          if (entries.Size() < 3) continue;
          const int v = SmallestRepeatedVertex(entries, scratch);
          if (!v) continue;
          const int p = entries.Locate(v, 1);
          const int q = entries.Locate(v, p + 1);
          auto piece = std::make_unique<KVXListOfInt>();
          piece->Reserve(q - p + 1);
          piece->Append(v);
          for (int i = p + 1; i <= q; ++i) piece->Append(entries[i]);
          // Close up the shortened hole: entries after q move down to p + 1.
          KVXListOfInt rest;
          rest.Reserve(entries.Size() - (q - p));
          for (int i = 1; i <= p; ++i) rest.Append(entries[i]);
          for (int i = q + 1; i <= entries.Size(); ++i) rest.Append(entries[i]);
          static_cast<KVXRawCollint&>(entries) = std::move(rest);
          _holes.Append(piece.get());
          const int pieceId = _holes.Size();
          piece.release();
          toSplit.push_back(pieceId);
          toSplit.push_back(current);
        }
      }
    }
    return KVX_S_OK;
  });
  // An exception inside the run (the guard's codes) is a failure of the run.
  return result < 0 ? KVX_E_FAIL : result;
}
