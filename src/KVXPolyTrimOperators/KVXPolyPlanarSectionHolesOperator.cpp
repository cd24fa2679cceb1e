/*
 * Builds a closed loop from plane-section pieces and arcs of hole borders, then chops it at two
 * given points into two curves. Run first treats the holes one at a time, choosing a closing rule
 * from how many pieces have zero and nonzero flags. It then groups the candidates of several
 * holes, and as a last resort chains the pieces of all holes by following the borders from one
 * plane crossing to the next. SetInputs must come before Run, and CurvePool releases the
 * intermediate curves.
 */
#include "KVXPolyPlanarSectionHolesOperator.h"

#include <utility>
#include <vector>

#include "KVXFatalError.h"
#include "KVXPolyMCurveGroupOper.h"
#include "KVXPolyMCurvePlanarSectionOperator.h"
#include "KVXPolyMCurveUniqueOper.h"
#include "KVXPolyMCurveUtil.h"
#include "KVXPolyUtil.h"

namespace {

KVXPolyMPoint StartOf(const KVXPolyMCurve& iCurve) {
  KVXPolyMPoint p;
  iCurve.GetStartPoint(p);
  return p;
}

KVXPolyMPoint EndOf(const KVXPolyMCurve& iCurve) {
  KVXPolyMPoint p;
  iCurve.GetEndPoint(p);
  return p;
}

// Whether the ends of iA are the ends of iB, in either direction.
bool SameEnds(const KVXPolyMCurve& iA, const KVXPolyMCurve& iB) {
  // An empty curve has no ends to compare, so it matches nothing, not even another empty curve.
  if (iA.GetNumPoints() == 0 || iB.GetNumPoints() == 0) return false;
  const KVXPolyMPoint as = StartOf(iA), ae = EndOf(iA), bs = StartOf(iB), be = EndOf(iB);
  return (as == bs && ae == be) || (as == be && ae == bs);
}

// Releases, at the end of a scope, the curves made along the way.
class CurvePool {
 public:
  CurvePool() = default;
  CurvePool(const CurvePool&) = delete;
  CurvePool& operator=(const CurvePool&) = delete;
  ~CurvePool() { KVXPolyUtil::ReleaseObjects(_curves); }
  KVXPolyMCurve* Make(KVXIPolyMesh* iMesh) { return Keep(new KVXPolyMCurve(iMesh)); }
  // The pool takes over one reference from the caller and gives it back in its destructor. A curve
  // kept twice is released twice, so it needs a reference for each call. The returned pointer is
  // valid only while the pool lives.
  KVXPolyMCurve* Keep(KVXPolyMCurve* iCurve) {
    _curves.Append(iCurve);
    return iCurve;
  }
  void KeepAll(const KVXListPtrKVXPolyMCurve& iCurves) {
    for (int i = 1; i <= iCurves.Size(); ++i)
      if (iCurves[i]) Keep(iCurves[i]);
  }

 private:
  KVXListPtrKVXPolyMCurve _curves;
};

}  // namespace

// A null mesh leaves both helpers unmade, which Run checks before it starts. The mesh reference
// taken here is given back in the destructor after the helpers are gone.
KVXPolyPlanarSectionHolesOperator::KVXPolyPlanarSectionHolesOperator(KVXIPolyMesh* iMesh, const KVXMathPlane& iPlane)
    : _mesh(iMesh) {
  if (!_mesh) return;
  _mesh->AddRef();
  _regularizeHoleOper = new KVXPolyRegularizeHoleOperator(_mesh);
  _planarSectionUtil = new KVXPolyPlanarSectionUtil(_mesh);
  _planarSectionUtil->SetPlane(iPlane);
}

KVXPolyPlanarSectionHolesOperator::~KVXPolyPlanarSectionHolesOperator() {
  delete _regularizeHoleOper;
  if (_planarSectionUtil) _planarSectionUtil->Release();
  if (_mesh) _mesh->Release();
}

// The hole list is assigned to a member, but iPieces and iFlags are kept as pointers to the
// caller's arrays, which must outlive Run. Both need one entry per hole curve. Lists count from 1
// and these arrays from 0, so hole i uses entry i - 1.
void KVXPolyPlanarSectionHolesOperator::SetInputs(const KVXListPtrKVXPolyMCurve& iHoleCurves,
                                                  KVXListPtrKVXPolyMCurve* iPieces, KVXRawCollint* iFlags) {
  _holeCurves = iHoleCurves;
  _pieces = iPieces;
  _flags = iFlags;
}

bool KVXPolyPlanarSectionHolesOperator::ContainsPoint(KVXPolyMCurve* iCurve, const KVXPolyMPoint& iPoint) {
  // Positions count from 1, so a result below 1 means the point is not on the curve.
  return iCurve && KVXPolyMCurveUtil::GetMeshPointIndex(iCurve, iPoint) >= 1;
}

bool KVXPolyPlanarSectionHolesOperator::Chop(KVXPolyMCurve* iLoop, const KVXPolyMPoint& iP0,
                                             const KVXPolyMPoint& iP1, KVXPolyMCurve* ioCurve0,
                                             KVXPolyMCurve* ioCurve1) const {
  return iLoop && KVXPolyMCurveUtil::Chop(iLoop, ioCurve0, ioCurve1, iP0, iP1, 1);
}

// Finds which end of the piece touches the hole. The start is tested first, so it wins when both
// ends lie on the hole.
bool KVXPolyPlanarSectionHolesOperator::GetPieceEndOnHole(const KVXPolyMCurve& iPiece, const KVXPolyMCurve& iHole,
                                                          KVXPolyMPoint& oEnd) const {
  if (iPiece.GetNumPoints() == 0) return false;
  const KVXPolyMPoint s = StartOf(iPiece), e = EndOf(iPiece);
  if (KVXPolyMCurvePlanarSectionOperator::IsMeshPointOnHoleCurve(iHole, s)) {
    oEnd = s;
    return true;
  }
  if (KVXPolyMCurvePlanarSectionOperator::IsMeshPointOnHoleCurve(iHole, e)) {
    oEnd = e;
    return true;
  }
  return false;
}

// Counts the inner bars of an arc that the plane cuts, which tells whether the arc stays on one
// side between its ends. The first and last bars are left out because they touch the piece ends,
// where the section already meets the hole. With 6 points, bars 2-3, 3-4 and 4-5 are tested; below
// 4 points no inner bar exists and the count is 0.
int KVXPolyPlanarSectionHolesOperator::CountPlaneCrossings(const KVXPolyMCurve& iCurve) const {
  const int n = iCurve.GetNumPoints();
  if (n < 4) return 0;
  int count = 0;
  for (int k = 2; k <= n - 2; ++k) {
    KVXPolyMPoint a, b;
    iCurve.GetMeshPoint(k, a);
    iCurve.GetMeshPoint(k + 1, b);
    if (a.GetType() != KVXPoly::eVertex || b.GetType() != KVXPoly::eVertex) continue;
    int va = 0, vb = 0, w = 0;
    a.GetVertex(va);
    b.GetVertex(vb);
    KVXMathPoint p;
    if (_planarSectionUtil->IntersectBar(va, vb, p, w)) ++count;
  }
  return count;
}

// Copies the loop from its second point until a bar meets the plane, then ends the arc at the
// crossing. The caller appends the first point beforehand, and bar 1-2 is not tested since the
// walk starts from it. For A, B, C, D with the plane cutting C-D, oArc receives B, C and a point
// on that bar. Without a crossing it returns false, and oArc keeps the points up to n - 1.
bool KVXPolyPlanarSectionHolesOperator::FollowHoleToPlane(const KVXPolyMCurve& iLoop, KVXPolyMCurve& oArc) const {
  const int n = iLoop.GetNumPoints();
  if (n < 3) return false;
  for (int k = 2; k < n; ++k) {
    KVXPolyMPoint a, b;
    iLoop.GetMeshPoint(k, a);
    iLoop.GetMeshPoint(k + 1, b);
    oArc.AppendPoint(a);
    if (a.GetType() != KVXPoly::eVertex || b.GetType() != KVXPoly::eVertex) continue;
    int va = 0, vb = 0, w = 0;
    a.GetVertex(va);
    b.GetVertex(vb);
    KVXMathPoint p;
    if (!_planarSectionUtil->IntersectBar(va, vb, p, w)) continue;
    KVXPolyMPoint crossing;
    // A nonzero w means the plane passes through a vertex, so the crossing becomes that vertex
    // rather than a point on the bar.
    if (w) {
      crossing.SetVertex(w);
    } else {
      crossing.SetBar(va, vb);
    }
    crossing.SetPosition(p);
    // If the vertex hit is the point just appended, adding it again would repeat it in the arc.
    if (!w || crossing != EndOf(oArc)) oArc.AppendPoint(crossing);
    return true;
  }
  return false;
}

// Returns the position of the first match, counted from 1, or 0 when no curve starts at the point.
int KVXPolyPlanarSectionHolesOperator::FindCurveStartingAt(const KVXListPtrKVXPolyMCurve& iCurves,
                                                           const KVXPolyMPoint& iPoint) {
  for (int i = 1; i <= iCurves.Size(); ++i)
    if (iCurves[i] && iCurves[i]->GetNumPoints() > 0 && StartOf(*iCurves[i]) == iPoint) return i;
  return 0;
}

// Tells whether the chain already passes through iPoint at a curve end, which keeps the walk from
// running in circles. The start of the first curve is not counted, because returning there is how
// the chain closes.
bool KVXPolyPlanarSectionHolesOperator::IsEndPointUsed(const KVXListPtrKVXPolyMCurve& iChain,
                                                       const KVXPolyMCurve* iArc, const KVXPolyMPoint& iPoint) {
  for (int i = 1; i <= iChain.Size(); ++i) {
    const KVXPolyMCurve* c = iChain[i];
    if (!c || c == iArc || c->GetNumPoints() == 0) continue;
    if (EndOf(*c) == iPoint) return true;
    if (i > 1 && StartOf(*c) == iPoint) return true;
  }
  return false;
}

// ---- Closing rules -------------------------------------------------------------------

KVXPolyMCurve* KVXPolyPlanarSectionHolesOperator::CloseOnePieceWithHole(int iHole, const KVXPolyMPoint& iP0,
                                                                        const KVXPolyMPoint& iP1) {
  const KVXListPtrKVXPolyMCurve& pieces = _pieces[iHole - 1];
  for (int k = 1; k <= pieces.Size(); ++k) {
    KVXPolyMCurve* piece = pieces[k];
    if (!piece || piece->GetNumPoints() == 0) continue;
    KVXPolyMCurve a(_mesh), b(_mesh);
    if (!_regularizeHoleOper->Run(StartOf(*piece), EndOf(*piece), &a, &b)) continue;
    a.Merge(*piece);
    b.Merge(*piece);
    if (!a.IsClosedLoop() || !b.IsClosedLoop()) continue;
    const bool inA = ContainsPoint(&a, iP0) && ContainsPoint(&a, iP1);
    const bool inB = ContainsPoint(&b, iP0) && ContainsPoint(&b, iP1);
    if (inA && inB) return new KVXPolyMCurve(a.GetLength() < b.GetLength() ? a : b);
    if (inA) return new KVXPolyMCurve(a);
    if (inB) return new KVXPolyMCurve(b);
  }
  return nullptr;
}

// Links two pieces that each touch the hole at one end, using the first non-empty arc between
// those ends. Their other ends may lie elsewhere, so the result can still be open; Run then needs
// the candidates of other holes to close it.
KVXPolyMCurve* KVXPolyPlanarSectionHolesOperator::BridgeTwoOpenPieces(int iHole) {
  const KVXListPtrKVXPolyMCurve& pieces = _pieces[iHole - 1];
  if (!KVX_ASSERT_TEXT(pieces.Size() == 2, "holeMeshCurves.Size() == 2")) return nullptr;
  KVXPolyMCurve* a = pieces[1];
  KVXPolyMCurve* b = pieces[2];
  const KVXPolyMCurve* hole = _holeCurves[iHole];
  KVXPolyMPoint qa, qb;
  if (!a || !b || !GetPieceEndOnHole(*a, *hole, qa) || !GetPieceEndOnHole(*b, *hole, qb)) return nullptr;
  KVXPolyMCurve arc1(_mesh), arc2(_mesh);
  if (!_regularizeHoleOper->Run(qa, qb, &arc1, &arc2)) return nullptr;
  KVXPolyMCurve* arc = arc1.GetNumPoints() > 0 ? &arc1 : (arc2.GetNumPoints() > 0 ? &arc2 : nullptr);
  if (!arc) return nullptr;
  arc->Merge(*a);
  arc->Merge(*b);
  return new KVXPolyMCurve(*arc);
}

// Run comes here only after CloseOnePieceWithHole found no loop through both points, so this loop
// need not contain them. It is still useful as a candidate to be grouped with those of other
// holes.
KVXPolyMCurve* KVXPolyPlanarSectionHolesOperator::CloseSinglePiece(int iHole) {
  const KVXListPtrKVXPolyMCurve& pieces = _pieces[iHole - 1];
  if (!KVX_ASSERT_TEXT(pieces.Size() == 1, "holeMeshCurves.Size() == 1")) return nullptr;
  KVXPolyMCurve* piece = pieces[1];
  if (!piece || piece->GetNumPoints() == 0) return nullptr;
  KVXPolyMCurve arc1(_mesh), arc2(_mesh);
  if (!_regularizeHoleOper->Run(StartOf(*piece), EndOf(*piece), &arc1, &arc2)) return nullptr;
  arc1.Merge(*piece);
  return arc1.IsClosedLoop() ? new KVXPolyMCurve(arc1) : nullptr;
}

// Handles two outer pieces (nonzero flag) with one or more inner pieces (flag 0) between them. The
// hole arc joining the outer pieces is rerouted through the inner ones, and the outer pieces are
// merged onto its ends last.
KVXPolyMCurve* KVXPolyPlanarSectionHolesOperator::BridgeWithInternalPieces(int iHole) {
  const KVXListPtrKVXPolyMCurve& pieces = _pieces[iHole - 1];
  const KVXRawCollint& flags = _flags[iHole - 1];
  KVXListPtrKVXPolyMCurve internal;
  KVXPolyMCurve* external[2] = {nullptr, nullptr};
  int nbExternal = 0;
  for (int k = 1; k <= pieces.Size() && k <= flags.Size(); ++k) {
    if (flags[k] == 0) {
      internal.Append(pieces[k]);
    } else if (nbExternal < 2) {
      external[nbExternal++] = pieces[k];
    }
  }
  KVXPolyMCurveUtil::SortByLength(internal);
  if (!KVX_ASSERT_TEXT(internal.Size() > 0, "numInternalMeshCurves > 0") ||
      !KVX_ASSERT_TEXT(external[0], "externalMeshCurve0") || !KVX_ASSERT_TEXT(external[1], "externalMeshCurve1"))
    return nullptr;
  const KVXPolyMCurve* hole = _holeCurves[iHole];
  KVXPolyMPoint q0, q1;
  if (!GetPieceEndOnHole(*external[0], *hole, q0) || !GetPieceEndOnHole(*external[1], *hole, q1)) return nullptr;
  KVXPolyMCurve arc1(_mesh), arc2(_mesh);
  if (!_regularizeHoleOper->Run(q0, q1, &arc1, &arc2)) return nullptr;
  int into1 = 0, into2 = 0;
  for (int k = 1; k <= internal.Size(); ++k) {
    KVXPolyMCurve* piece = internal[k];
    if (!piece || piece->GetNumPoints() == 0) return nullptr;
    const KVXPolyMPoint s = StartOf(*piece), e = EndOf(*piece);
    // The positions are looked up again for each piece, because an earlier Splice may have changed
    // the arc. Both ends must be on the same arc, otherwise the piece cannot be spliced in and the
    // whole attempt fails.
    const int s1 = KVXPolyMCurveUtil::GetMeshPointIndex(&arc1, s), e1 = KVXPolyMCurveUtil::GetMeshPointIndex(&arc1, e);
    const int s2 = KVXPolyMCurveUtil::GetMeshPointIndex(&arc2, s), e2 = KVXPolyMCurveUtil::GetMeshPointIndex(&arc2, e);
    if (s1 >= 1 && e1 >= 1) {
      if (!KVXPolyMCurveUtil::Splice(&arc1, piece, s1, e1)) return nullptr;
      ++into1;
    } else if (s2 >= 1 && e2 >= 1) {
      if (!KVXPolyMCurveUtil::Splice(&arc2, piece, s2, e2)) return nullptr;
      ++into2;
    } else {
      return nullptr;
    }
  }
  // One result can follow only one side of the hole, so pieces spread over both arcs give no
  // answer. With two pieces on arc1 and none on arc2, arc1 is used.
  if (into1 && into2) return nullptr;
  auto* result = new KVXPolyMCurve(into1 ? arc1 : arc2);
  result->Merge(*external[0]);
  result->Merge(*external[1]);
  return result;
}

// Repeatedly joins two curves by a hole arc that the plane does not cut, until one is left or no
// pair fits, then tries to close the last one the same way. It returns true only for a single
// closed curve, but oOut receives whatever remains, with references the caller must release.
bool KVXPolyPlanarSectionHolesOperator::JoinPiecesAroundHole(const KVXListPtrKVXPolyMCurve& iList,
                                                             KVXListPtrKVXPolyMCurve& oOut) {
  KVXListPtrKVXPolyMCurve work;
  // The extra reference lets input curves and newly joined ones be released in the same way when
  // they leave the work list.
  for (KVXPolyMCurve* const* it = iList.Storage(); it != iList.Storage() + iList.Size(); ++it) {
    if (!*it) continue;
    (*it)->AddRef();
    work.Append(*it);
  }
  if (work.Size() == 0) return false;
  // Each successful pass replaces two curves by one, so 3 pieces need at most 2 passes, well below
  // the limit of 12.
  const int maxPasses = 4 * work.Size();
  for (int pass = 0; pass < maxPasses && work.Size() > 1; ++pass) {
    KVXPolyMCurve* joined = nullptr;
    int first = 0, second = 0;
    for (int i = 1; i < work.Size() && !joined; ++i) {
      for (int j = i + 1; j <= work.Size() && !joined; ++j) {
        const KVXPolyMPoint endsI[2] = {StartOf(*work[i]), EndOf(*work[i])};
        const KVXPolyMPoint endsJ[2] = {StartOf(*work[j]), EndOf(*work[j])};
        // Either end of one curve may face either end of the other, so up to four pairings are
        // tried. The first one with an uncut arc ends all four loops.
        for (int x = 0; x < 2 && !joined; ++x) {
          for (int y = 0; y < 2 && !joined; ++y) {
            KVXPolyMCurve arc1(_mesh), arc2(_mesh);
            if (!_regularizeHoleOper->Run(endsI[x], endsJ[y], &arc1, &arc2)) continue;
            const KVXPolyMCurve* arc =
                CountPlaneCrossings(arc1) == 0 ? &arc1 : (CountPlaneCrossings(arc2) == 0 ? &arc2 : nullptr);
            if (!arc) continue;
            joined = new KVXPolyMCurve(*arc);
            joined->Merge(*work[i]);
            joined->Merge(*work[j]);
            first = i;
            second = j;
          }
        }
      }
    }
    // A pass that joins nothing would be repeated unchanged.
    if (!joined) break;
    KVXPolyMCurve* ci = work[first];
    KVXPolyMCurve* cj = work[second];
    // second is the larger position, so removing it first leaves first pointing at the right
    // curve.
    work.RemovePosition(second);
    work.RemovePosition(first);
    ci->Release();
    cj->Release();
    work.Append(joined);
  }
  bool closed = false;
  if (work.Size() == 1) {
    // Close a copy: the caller's curve is not changed.
    KVXPolyMCurve* p = new KVXPolyMCurve(*work[1]);
    work[1]->Release();
    work[1] = p;
    KVXPolyMCurve arc1(_mesh), arc2(_mesh);
    if (p->GetNumPoints() > 0 && _regularizeHoleOper->Run(StartOf(*p), EndOf(*p), &arc1, &arc2)) {
      if (CountPlaneCrossings(arc1) == 0)
        p->Merge(arc1);
      else if (CountPlaneCrossings(arc2) == 0)
        p->Merge(arc2);
    }
    closed = p->IsClosedLoop();
  }
  oOut.Append(work);
  return closed;
}

// Starts on a piece containing iP0 and alternates pieces with hole arcs until it returns to the
// start. Where a hole offers two ways on, the one not taken is remembered for backtracking. It
// returns true even when nothing is found, so the caller must look at oOut, which receives closed
// loops only.
bool KVXPolyPlanarSectionHolesOperator::ChainPiecesAlongHoles(const KVXListPtrKVXPolyMCurve& iPieces,
                                                              KVXListPtrKVXPolyMCurve& oOut, const KVXPolyMPoint& iP0,
                                                              const KVXPolyMPoint&) {
  CurvePool pool;
  KVXListPtrKVXPolyMCurve unique, reversed;
  KVXPolyMCurveUniqueOper uniqueOper;
  uniqueOper.Run(iPieces, unique);
  pool.KeepAll(unique);
  // A piece may be met from its far end, so a reversed copy of each is prepared and the walk can
  // always go from start to end.
  for (int i = 1; i <= unique.Size(); ++i) {
    KVXPolyMCurve* r = pool.Keep(new KVXPolyMCurve(*unique[i]));
    r->Reverse();
    reversed.Append(r);
  }
  KVXPolyMCurve* c = nullptr;
  for (int i = 1; i <= unique.Size() && !c; ++i)
    if (ContainsPoint(unique[i], iP0)) c = unique[i];
  if (!c) return true;
  const KVXPolyMPoint start = StartOf(*c);
  // The chain borrows its curves from the pool, so entries can be cut off without being released.
  KVXListPtrKVXPolyMCurve chain;
  std::vector<std::pair<KVXPolyMCurve*, KVXPolyMCurve*>> alternatives;
  // This bounds the walk, as backtracking could otherwise make it very long. For 4 unique pieces
  // at most 41 steps are made.
  const int maxSteps = 10 * unique.Size();
  for (int step = 0; step <= maxSteps && c; ++step) {
    KVXPolyMCurve loop(_mesh);
    KVXPolyMCurve* a = pool.Make(_mesh);
    KVXPolyMCurve* b = pool.Make(_mesh);
    // The hole is entered at the end of the current piece. a follows its border in the loop's
    // direction and b in the opposite one, each up to the next plane crossing.
    if (c->GetNumPoints() > 0 && _regularizeHoleOper->GetHoleLoop(EndOf(*c), &loop) && loop.IsClosedLoop()) {
      a->AppendPoint(StartOf(loop));
      if (FollowHoleToPlane(loop, *a)) {
        KVXPolyMCurve back(loop);
        back.Reverse();
        b->AppendPoint(StartOf(loop));
        FollowHoleToPlane(back, *b);
      }
    }
    bool candidateA = false, candidateB = false;
    // When both directions end at the same point, one candidate is enough. An arc with the same
    // ends as the piece itself is refused, as it would lead straight back to where the piece
    // began.
    if (a->GetNumPoints() > 0 && b->GetNumPoints() > 0 && SameEnds(*a, *b)) {
      candidateA = !SameEnds(*a, *c);
    } else {
      candidateA = a->GetNumPoints() > 0 && !SameEnds(*a, *c);
      candidateB = b->GetNumPoints() > 0 && !SameEnds(*b, *c);
    }
    if (candidateA && !IsEndPointUsed(chain, a, EndOf(*a))) {
      chain.Append(c);
      chain.Append(a);
      if (candidateB) alternatives.emplace_back(c, b);
    } else if (candidateB && !IsEndPointUsed(chain, b, EndOf(*b))) {
      chain.Append(c);
      chain.Append(b);
      if (candidateA) alternatives.emplace_back(c, a);
    } else {
      // Neither direction leads on, so the walk returns to the latest open choice. With chain p1,
      // a1, p2, a2 and the alternative (p1, b1), the cut is at 1, the chain is emptied and it
      // restarts as p1, b1.
      if (alternatives.empty()) break;
      const auto [piece, arc] = alternatives.back();
      alternatives.pop_back();
      int cut = 0;
      for (int i = chain.Size(); i >= 1 && !cut; --i)
        if (chain[i] == piece) cut = i;
      if (cut) chain.Size(cut - 1);
      chain.Append(piece);
      chain.Append(arc);
    }
    const KVXPolyMPoint e = EndOf(*chain[chain.Size()]);
    // The last arc has come back to the first piece's start, so the chain is complete.
    if (e == start) break;
    int next = FindCurveStartingAt(unique, e);
    c = next ? unique[next] : nullptr;
    if (!c) {
      next = FindCurveStartingAt(reversed, e);
      c = next ? reversed[next] : nullptr;
    }
  }
  if (chain.Size() > 0) {
    KVXListPtrKVXPolyMCurve grouped;
    KVXPolyMCurveGroupOper group;
    // Grouping hands over new references: closed curves pass theirs on to oOut, while open ones
    // are released here because no later step takes them.
    if (group.Run(chain, grouped) == 0) {
      for (int i = 1; i <= grouped.Size(); ++i) {
        if (grouped[i]->IsClosedLoop())
          oOut.Append(grouped[i]);
        else
          grouped[i]->Release();
      }
    } else {
      KVXPolyUtil::ReleaseObjects(grouped);
    }
  }
  return true;
}

// ---- Run -----------------------------------------------------------------------------

bool KVXPolyPlanarSectionHolesOperator::Run(const KVXPolyMPoint& iP0, const KVXPolyMPoint& iP1,
                                            KVXPolyMCurve* ioCurve0, KVXPolyMCurve* ioCurve1) {
  if (!KVX_ASSERT(_regularizeHoleOper) || !KVX_ASSERT(_planarSectionUtil)) return false;
  if (!_pieces || !_flags || !ioCurve0 || !ioCurve1) return false;
  CurvePool pool;
  KVXListPtrKVXPolyMCurve candidates;
  for (int i = 1; i <= _holeCurves.Size(); ++i) {
    if (!_holeCurves[i]) continue;
    const KVXRawCollint& flags = _flags[i - 1];
    int z = 0, o = 0;
    // The counts choose the rule below: flags 0, 1, 1 give z = 1 and o = 2, hence
    // BridgeWithInternalPieces, while 0, 0 gives z = 2 and o = 0, hence JoinPiecesAroundHole. A
    // combination without a rule, such as a single nonzero flag, yields no candidate for that
    // hole.
    for (int f : flags) (f == 0 ? z : o)++;
    KVXPolyMCurve* c = CloseOnePieceWithHole(i, iP0, iP1);
    if (!c) {
      if (z == 0 && o == 2) {
        c = BridgeTwoOpenPieces(i);
      } else if (z == 1 && o == 0) {
        c = CloseSinglePiece(i);
      } else if (z >= 1 && o == 2) {
        c = BridgeWithInternalPieces(i);
      } else if (z >= 2 && o == 0) {
        KVXListPtrKVXPolyMCurve joined;
        JoinPiecesAroundHole(_pieces[i - 1], joined);
        pool.KeepAll(joined);
        // The pool already owns joined[1], so a copy is made to give the candidate a reference of
        // its own.
        if (joined.Size() == 1) c = new KVXPolyMCurve(*joined[1]);
      }
    }
    if (c) candidates.Append(pool.Keep(c));
  }
  // A lone candidate has nothing to be joined with, so it must be closed already. If it is open or
  // cannot be chopped, the chaining below is still tried.
  if (candidates.Size() == 1) {
    if (candidates[1]->IsClosedLoop() && Chop(candidates[1], iP0, iP1, ioCurve0, ioCurve1)) return true;
  } else if (candidates.Size() >= 2) {
    KVXListPtrKVXPolyMCurve grouped;
    KVXPolyMCurveGroupOper group;
    KVXPolyMCurve* chosen = nullptr;
    if (group.Run(candidates, grouped) == 0) {
      pool.KeepAll(grouped);
      for (int i = 1; i <= grouped.Size(); ++i)
        if (grouped[i]->IsClosedLoop() && ContainsPoint(grouped[i], iP0) && ContainsPoint(grouped[i], iP1))
          chosen = grouped[i];
      // Grouping joins only what the candidates offer, so gaps along a hole can remain. They are
      // bridged with hole arcs, and the result counts only if it closes and contains both points.
      if (!chosen) {
        KVXListPtrKVXPolyMCurve joined;
        const bool ok = JoinPiecesAroundHole(grouped, joined);
        pool.KeepAll(joined);
        for (int i = 1; ok && i <= joined.Size(); ++i)
          if (joined[i]->IsClosedLoop() && ContainsPoint(joined[i], iP0) && ContainsPoint(joined[i], iP1))
            chosen = joined[i];
      }
    } else {
      pool.KeepAll(grouped);
    }
    if (chosen && Chop(chosen, iP0, iP1, ioCurve0, ioCurve1)) return true;
  }
  // Last resort: the per-hole candidates are dropped and the walk starts again from the original
  // pieces of all holes. More than one loop would be ambiguous, so exactly one is required.
  KVXListPtrKVXPolyMCurve all, chained;
  for (int i = 1; i <= _holeCurves.Size(); ++i) all.Append(_pieces[i - 1]);
  ChainPiecesAlongHoles(all, chained, iP0, iP1);
  pool.KeepAll(chained);
  return chained.Size() == 1 && Chop(chained[1], iP0, iP1, ioCurve0, ioCurve1);
}
