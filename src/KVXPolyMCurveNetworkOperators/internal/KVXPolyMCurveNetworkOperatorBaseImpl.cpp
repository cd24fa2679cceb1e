/*
 * Cuts curves into edges at their intersection points and walks those edges into loops.
 * BuildEdgesNetwork runs its steps in a fixed order: CutCurves makes the edges,
 * RemoveDuplicateEdges joins them to the rings of their end points, SetSupportCurves picks a curve
 * for each new one, and RelateToRemovedEdges uses that choice to match them to the history.
 * RunLoopExtraction turns from edge to edge through those rings, so the edges must be built first.
 * Entries dropped during a pass are set to null and the list is compacted afterwards, which keeps
 * positions valid meanwhile.
 */
#include "KVXPolyMCurveNetworkOperatorBaseImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "KVXGMQOutput.h"
#include "KVXPolyMCNOCurve.h"
#include "KVXPolyMCNOEdge.h"
#include "KVXPolyMCNOLoop.h"
#include "KVXPolyMCNOPoint.h"
#include "KVXPolyMCurve.h"
#include "KVXPolyMCurveNetworkIntersectionPoint.h"

KVXPolyMCurveNetworkOperatorBaseImpl::~KVXPolyMCurveNetworkOperatorBaseImpl() {
  for (void* c : _curves)
    if (c) static_cast<KVXPolyMCNOCurve*>(c)->Release();
  _curves.RemoveAll();
  for (int i = 1; i <= _edges.Size(); ++i)
    if (_edges[i]) _edges[i]->Release();
  _edges.RemoveAll();
  for (void* l : _loops)
    if (l) static_cast<KVXPolyMCNOLoop*>(l)->Release();
  _loops.RemoveAll();
  // Points leave the list without a Release, unlike the curves, edges and loops above;
  // InsertIntersectionPointInMiddleOfCurve likewise appends one without an AddRef.
  _vertices.RemoveAll();
  if (_debugFactory) _debugFactory->Release();
  for (int i = 1; i <= _inputCurves.Size(); ++i)
    if (_inputCurves[i]) _inputCurves[i]->Release();
  for (int i = 1; i <= _records.Size(); ++i) {
    if (_records[i]) _records[i]->Release();
    _records[i] = nullptr;
  }
}

int KVXPolyMCurveNetworkOperatorBaseImpl::GetNetworkIntersectionPoints(
    KVXListPtrKVXPolyMCurveNetworkIntersectionPoint& oRecords) {
  KVXPolyMCurveNetworkIntersectionPoint* const* records = _records.Storage();
  for (int i = 0; i < _records.Size(); ++i) {
    // A null entry is skipped but still counted in the result: three entries with one null append
    // two records and return 3.
    if (!records[i]) continue;
    records[i]->AddRef();
    oRecords.Append(records[i]);
  }
  return _records.Size();
}

void KVXPolyMCurveNetworkOperatorBaseImpl::SetDebugFactory(KVXPolyDebugFactoryItf* iFactory) {
  if (!iFactory) return;
  // The new factory gains its reference before the old one loses its own, so passing the factory
  // already stored cannot drop its count to zero in between.
  iFactory->AddRef();
  if (_debugFactory) _debugFactory->Release();
  _debugFactory = iFactory;
}

KVXPolyMCNOCurve* KVXPolyMCurveNetworkOperatorBaseImpl::FindCurveByID(unsigned int iID) const {
  for (int i = _curves.Size(); i >= 1; --i) {
    KVXPolyMCNOCurve* c = CurveAt(i);
    if (c && c->GetID() == iID) return c;
  }
  return nullptr;
}

// ---- Cutting the curves ----------------------------------------------------

int KVXPolyMCurveNetworkOperatorBaseImpl::CutCurves(unsigned char iInsertMiddlePoint,
                                                    std::vector<KVXPolyMCNOEdge*>& oNewEdges) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  for (int k = 1; k <= _curves.Size(); ++k) {
    KVXPolyMCNOCurve* c = CurveAt(k);
    if (!c) return -666;
    const int n = c->GetNbPoints();
    int from = 1, to = n;
    // An open curve is walked from 1 to n, and what lies before its first crossing or after its
    // last makes no edge. A closed curve has no natural start, so the walk must begin at a
    // crossing.
    if (c->IsClosed()) {
      int count = 0, first = 0;
      for (int i = 1; i <= n; ++i) {
        KVXPolyMCNOPoint* p = c->GetPoint(i);
        if (p && p->IsIntersectionPoint()) {
          if (!first) first = i;
          ++count;
        }
      }
      if (count == 0) {
        out << "Pas de points d'intersection trouv\xE9s pour la courbe #" << k << "\n";
        continue;
      }
      // A single crossing would give an edge that starts and ends at the same point, which
      // RemoveDuplicateEdges does not join to a ring. The insertion only marks a point already on
      // the curve, so n and first stay valid.
      if (count == 1 && iInsertMiddlePoint) {
        const int rc = InsertIntersectionPointInMiddleOfCurve(c, first);
        if (rc != 0) {
          out << "@@@@ Erreur dans KVXPolyMCurveNetworkOperatorImpl::InsertIntersectionPointInMiddleOfCurve(...)\n";
          return rc;
        }
      }
      // From the first intersection point round to it again.
      from = first;
      // Positions run past n and are wrapped below: with n = 5 and first = 3, pos goes from 3 to 8
      // and visits points 3, 4, 5, 1, 2, 3, so the last edge ends where the first began.
      to = first + n;
    }
    // Holds the points since the last crossing, that crossing included; null while no crossing has
    // been met.
    KVXRawCollPV* chain = nullptr;
    int met = 0;
    for (int pos = from; pos <= to; ++pos) {
      const int i = (pos - 1) % n + 1;
      KVXPolyMCNOPoint* p = c->GetPoint(i);
      if (!p) {
        delete chain;
        return -666;
      }
      if (!p->IsIntersectionPoint()) {
        if (chain) chain->Append(p);
        continue;
      }
      ++met;
      if (!chain) {
        chain = new KVXRawCollPV;
        chain->Append(p);
        continue;
      }
      chain->Append(p);
      auto* a = static_cast<KVXPolyMCNOPoint*>((*chain)[1]);
      if (!a) {
        delete chain;
        return -666;
      }
      // No edge is made when the ring at a already holds one to p, judged by the end points alone,
      // as when an update walks again over a stretch whose edge was kept. Two adjacent crossings
      // at one location are skipped too, but a longer chain that comes back to its starting
      // location is not degenerate.
      const bool known = a->ExistEdgeBasic(p) != nullptr;
      const bool degenerate = chain->Size() == 2 && a->GetLocation() == p->GetLocation();
      if (known || degenerate) {
        delete chain;
      } else {
        // From here the chain goes with the edge and is not deleted in this method. The edge is
        // listed twice: in _edges for the network, and in oNewEdges so that later steps can tell
        // it from edges of an earlier build.
        auto* edge = new KVXPolyMCNOEdge(chain);
        if (c->IsBorderCurve()) edge->SetFreeEdge(1);
        _edges.Append(edge);
        oNewEdges.push_back(edge);
      }
      chain = nullptr;
      // The crossing that ends one edge also starts the next, except at the last position, where
      // nothing follows.
      if (pos != to) {
        chain = new KVXRawCollPV;
        chain->Append(p);
      }
    }
    delete chain;  // the tail of an open curve after its last crossing
    // The walk round a closed curve meets its starting crossing twice, hence the minus one: two
    // crossings give met = 3 and 2 is printed.
    if (_verbose) {
      out << "Nbre de points d'intersection sur la courbe #" << k << ": " << (c->IsClosed() ? met - 1 : met)
          << "\n";
    }
  }
  return 0;
}

int KVXPolyMCurveNetworkOperatorBaseImpl::RemoveDuplicateEdges() {
  for (int i = _edges.Size(); i >= 1; --i) {
    KVXPolyMCNOEdge* e = _edges[i];
    if (!e) return -666;
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    e->GetExtremities(a, b);
    if (!a || !b) return -666;
    const KVXPolyMCNOEdge* f = _compareWithExtremities ? a->ExistEdgeBasic(e, 1) : a->ExistEdge(e, 1);
    // An edge with no equal joins the rings of both ends. If the lookup returns e itself, it is
    // already in the ring and stays untouched. If it returns another edge, e is dropped; since the
    // pass runs from the end, the later of two equal new edges is the one kept.
    if (a != b && !f) {
      a->AddEdge(e);
      b->AddEdge(e);
    } else if (f != e) {
      a->RemoveEdge(e);
      b->RemoveEdge(e);
      e->Release();
      _edges[i] = nullptr;
    }
  }
  _edges.RemoveNulls();
  return 0;
}

int KVXPolyMCurveNetworkOperatorBaseImpl::SetSupportCurves(const std::vector<KVXPolyMCNOEdge*>& iNewEdges) {
  const std::unordered_set<const KVXPolyMCNOEdge*> isNew(iNewEdges.begin(), iNewEdges.end());
  for (int k = _edges.Size(); k >= 1; --k) {
    KVXPolyMCNOEdge* e = _edges[k];
    if (!isNew.count(e)) continue;
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    e->GetExtremities(a, b);
    std::set<KVXPolyMCNOCurve*> curves;
    e->GetAllSupportingCurves(curves);
    const KVXPolyMCNOCurve* best = nullptr;
    double bestLength = std::numeric_limits<double>::infinity();
    for (KVXPolyMCNOCurve* c : curves) {
      // The length is summed from the lower index to the higher, whichever end comes first: ends
      // at 7 and 3 become i = 3 and j = 7, giving the four segments from 3-4 to 6-7.
      int i = c->GetPointIndex(a), j = c->GetPointIndex(b);
      if (i > j) std::swap(i, j);
      double length = 0;
      for (int q = i; q < j; ++q) {
        const KVXPolyMCNOPoint* p = c->GetPoint(q);
        const KVXPolyMCNOPoint* r = c->GetPoint(q + 1);
        if (!p || !r) return -666;
        length += std::sqrt(p->SquareDistanceTo(*r));
      }
      // The shortest curve wins, so lengths 5.0 and 4.2 select the second. A tie stays with the
      // curve met first, and the set orders curves by address.
      if (!best || length < bestLength) {
        best = c;
        bestLength = length;
      }
    }
    if (!best) return -666;
    e->SetSupportCurveID(best->GetID());
  }
  return 0;
}

namespace {

// Whether edge (a, b) lies on removed edge (s, t) along curve c: walking c from
// its start, the span between s and t must hold both a and b.
bool LiesOnRemovedEdge(const KVXPolyMCNOCurve& c, const KVXPolyMCNOPoint* s, const KVXPolyMCNOPoint* t,
                       const KVXPolyMCNOPoint* a, const KVXPolyMCNOPoint* b) {
  // Stays null until s or t is met, then holds the other one, so the removed edge may run either
  // way along c. With s, t at points 2 and 6, an edge at 2 and 4 counts one meeting at 2 and
  // succeeds at 4; an edge at 4 and 8 fails at 6 with one meeting.
  const KVXPolyMCNOPoint* farEnd = nullptr;
  int meetings = 0;
  for (int i = 1; i <= c.GetNbPoints(); ++i) {
    const KVXPolyMCNOPoint* q = c.GetPoint(i);
    const bool isEdgeEnd = q == a || q == b;
    if (!farEnd) {
      if (q == s || q == t) {
        farEnd = q == s ? t : s;
        if (isEdgeEnd) ++meetings;
        continue;
      }
      // An end met before the removed edge begins lies outside it.
      if (isEdgeEnd) return false;
      continue;
    }
    // Tested before the far end, so that a new edge finishing exactly there still counts.
    if (isEdgeEnd && ++meetings == 2) return true;
    if (q == farEnd) return false;
  }
  return false;
}

}  // namespace

int KVXPolyMCurveNetworkOperatorBaseImpl::RelateToRemovedEdges(const std::vector<KVXPolyMCNOEdge*>& iNewEdges,
                                                               History& ioHistory) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  const std::unordered_set<const KVXPolyMCNOEdge*> isNew(iNewEdges.begin(), iNewEdges.end());
  for (int k = _edges.Size(); k >= 1; --k) {
    KVXPolyMCNOEdge* e = _edges[k];
    if (!isNew.count(e)) continue;
    KVXPolyMCNOPoint *a = nullptr, *b = nullptr;
    e->GetExtremities(a, b);
    for (const auto& record : ioHistory) {
      KVXPolyMCNOEdge* r = record._removed;
      // Only edges with the same support curve are compared, which is why SetSupportCurves has to
      // run before this step.
      if (!r || r->GetSupportCurveID() != e->GetSupportCurveID()) continue;
      const KVXPolyMCNOCurve* c = FindCurveByID(e->GetSupportCurveID());
      if (!c) return -666;
      KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
      r->GetExtremities(s, t);
      if (LiesOnRemovedEdge(*c, s, t, a, b)) {
        record._newEdges.push_back(e);
        // A new edge goes to the first record that contains it and to no other.
        break;
      }
    }
  }
  // Each record's new edges in chain order from the removed edge's start.
  for (const auto& record : ioHistory) {
    if (!record._removed) continue;
    KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
    record._removed->GetExtremities(s, t);
    std::vector<KVXPolyMCNOEdge*>& chain = record._newEdges;
    // Follows the chain from s by swapping the next touching edge into place. For a removed edge 1
    // to 4 with new edges 3-4, 2-1 and 2-3, the first pass brings 2-1 to the front and turns it
    // into 1-2, the next finds 2-3, and 3-4 ends the chain.
    KVXPolyMCNOPoint* current = s;
    for (std::size_t pos = 0; pos < chain.size(); ++pos) {
      std::size_t found = chain.size();
      for (std::size_t q = pos; q < chain.size(); ++q) {
        KVXPolyMCNOPoint *u = nullptr, *v = nullptr;
        chain[q]->GetExtremities(u, v);
        if (u == current || v == current) {
          found = q;
          break;
        }
      }
      // No remaining edge touches the current point, so the whole list is emptied and the dump
      // below reports the removed edge as having no new edges.
      if (found == chain.size()) {
        chain.clear();
        break;
      }
      std::swap(chain[pos], chain[found]);
      KVXPolyMCNOPoint *u = nullptr, *v = nullptr;
      chain[pos]->GetExtremities(u, v);
      // This turns the network's own edge, not a copy, since the record holds the same pointer as
      // _edges.
      if (v == current && u != current) chain[pos]->InvertExtremities();
      current = chain[pos]->GetOtherExtremity(current);
    }
  }
  out << "\nDump de l'historique des edges d\xE9truites dans le r\xE9seau :\n";
  for (const auto& record : ioHistory) {
    KVXPolyMCNOPoint *s = nullptr, *t = nullptr;
    if (record._removed) record._removed->GetExtremities(s, t);
    // A record without a removed edge was skipped in the ordering above but ends the step here.
    if (!s || !t) return -666;
    out << "  OLD NetworkEdge v" << s->GetID() << " ----> v" << t->GetID() << " --> ";
    if (record._newEdges.empty()) {
      out << "removed, no new edges\n";
      continue;
    }
    out << " { " << static_cast<int>(record._newEdges.size()) << " ";
    for (const KVXPolyMCNOEdge* n : record._newEdges) {
      KVXPolyMCNOPoint *u = nullptr, *v = nullptr;
      n->GetExtremities(u, v);
      if (!u || !v) return -666;
      out << "[ edge v" << u->GetID() << " --> v" << v->GetID() << "] ";
    }
    out << "}\n";
  }
  out << "\n";
  return 0;
}

int KVXPolyMCurveNetworkOperatorBaseImpl::BuildEdgesNetwork(unsigned char iInsertMiddlePoint, History* ioHistory) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  std::vector<KVXPolyMCNOEdge*> newEdges;
  int rc = CutCurves(iInsertMiddlePoint, newEdges);
  if (rc != 0) return rc;
  out << "Nbre d'edges trouv\xE9""es: " << _edges.Size() << "\n";
  if ((rc = RemoveDuplicateEdges()) != 0) return rc;
  out << "Nbre d'edges valides apr\xE8s filtrage des doublons: " << _edges.Size() << "\n";
  // Released duplicates leave newEdges: only addresses still in the list are read.
  if ((rc = SetSupportCurves(newEdges)) != 0) return rc;
  if (ioHistory && !ioHistory->empty()) {
    // newEdges still lists the duplicates just released, so only addresses present in _edges go on
    // to the history. The size printed below is the one before this filter.
    const std::unordered_set<const KVXPolyMCNOEdge*> kept(_edges.Storage(), _edges.Storage() + _edges.Size());
    std::vector<KVXPolyMCNOEdge*> survivors;
    for (KVXPolyMCNOEdge* e : newEdges)
      if (kept.count(e)) survivors.push_back(e);
    out << "newNetworkEdges.size() = " << static_cast<int>(newEdges.size()) << "\n";
    if ((rc = RelateToRemovedEdges(survivors, *ioHistory)) != 0) return rc;
  }
  return 0;
}

int KVXPolyMCurveNetworkOperatorBaseImpl::InsertIntersectionPointInMiddleOfCurve(KVXPolyMCNOCurve* ioCurve,
                                                                                 int iFirst) {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  if (!ioCurve) return -666;
  const int n = ioCurve->GetNbPoints();
  double perimeter = 0;
  for (int i = 1; i <= n; ++i) {
    const KVXPolyMCNOPoint* p = ioCurve->GetPoint(i);
    // The index wraps from n to 1, so the closing segment counts in the perimeter.
    const KVXPolyMCNOPoint* q = ioCurve->GetPoint(i % n + 1);
    if (!p || !q) return -666;
    perimeter += std::sqrt(p->SquareDistanceTo(*q));
  }
  const double half = perimeter / 2;
  double walked = 0;
  KVXPolyMCNOPoint* chosen = nullptr;
  for (int s = 0; s < n; ++s) {
    const int i = (iFirst - 1 + s) % n + 1;
    KVXPolyMCNOPoint* p = ioCurve->GetPoint(i);
    KVXPolyMCNOPoint* q = ioCurve->GetPoint(i % n + 1);
    const double d = std::sqrt(p->SquareDistanceTo(*q));
    // Finds the segment that holds the halfway mark and takes its nearer end, or q on a tie. With
    // sides 3, 4 and 5 from iFirst = 1, half is 6; the second segment covers 3 to 7, r is 3 and d
    // is 4, so q, point 3, is chosen.
    if (walked <= half && half < walked + d) {
      const double r = half - walked;
      chosen = std::fabs(r - d) > std::fabs(r) ? p : q;
      break;
    }
    walked += d;
  }
  // Reached for instance when all points coincide: the perimeter is 0 and no segment has any
  // length to hold the mark.
  if (!chosen) {
    out << "@@@@ Erreur impossible de trouver un nouveau point d'intersection \xE0 ins\xE9rer\n";
    return 1;
  }
  if (chosen->IsIntersectionPoint()) {
    out << "@@@@ Erreur le point est d\xE9j\xE0 un point d'intersection.\n";
    return 1;
  }
  chosen->SetIntersectionPoint(1);
  chosen->AddCurve(ioCurve);
  // RunLoopExtraction starts its walks from this list, so the new crossing has to be in it.
  _vertices.Append(chosen);
  if (chosen->GetLocation().GetType() == KVXPoly::eUndefined) {
    out << "@@@@ Erreur le nouveau point d'intersection n'est pas typ\xE9\n";
    return 1;
  }
  return 0;
}

// ---- Loop extraction -------------------------------------------------------

int KVXPolyMCurveNetworkOperatorBaseImpl::AddLoopUnique(KVXPolyMCNOLoop* iLoop) {
  // On 0 the loop has been dealt with, either stored or released as a repeat. On -666 it still
  // belongs to the caller, which releases it.
  for (void* l : _loops) {
    if (!l) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMCurveNetworkOperatorImpl::AddLoopUnique(...)\n";
      return -666;
    }
    if (static_cast<KVXPolyMCNOLoop*>(l)->IsSameLoop(*iLoop)) {
      iLoop->Release();
      return 0;
    }
  }
  _loops.Append(iLoop);
  return 0;
}

int KVXPolyMCurveNetworkOperatorBaseImpl::RunLoopExtraction() {
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  int holes = 0;
  // A face walk visits each side of each edge at most once; a longer walk
  // means the rings do not describe a graph (a broken invariant).
  const int maxSteps = 2 * _edges.Size() + 2;
  for (int v = 1; v <= _vertices.Size(); ++v) {
    KVXPolyMCNOPoint* p = _vertices[v];
    if (!p || !p->GetAllEdges()) return -666;
    const KVXListPtrKVXPolyMCNOEdge& ring = *p->GetAllEdges();
    for (int r = 1; r <= ring.Size(); ++r) {
      KVXPolyMCNOEdge* e0 = ring[r];
      if (!e0) return -666;
      // An edge has two sides, so two visits use it up. The counts are not reset here: edges
      // already visited twice before the call start no walk.
      if (e0->GetNbVisitedTimes() >= 2) continue;
      auto* loop = new KVXPolyMCNOLoop(p);
      bool hole = true;
      KVXPolyMCNOEdge* c = e0;
      KVXPolyMCNOPoint* q = p;
      for (int step = 0;; ++step) {
        if (!c || step > maxSteps) {
          loop->Release();
          return -666;
        }
        // One edge that is not free is enough for the loop to be kept as a face.
        if (!c->IsFreeEdge()) hole = false;
        loop->AddEdge(c);
        ++c->GetNbVisitedTimes();
        q = c->GetOtherExtremity(q);
        if (!q) {
          loop->Release();
          return -666;
        }
        int position = 0;
        KVXPolyMCNOEdge* next = q->GetPreviousEdgeInRing(c, &position);
        // The walk closes on its return to p, unless the ring sends it straight back along c or it
        // has just walked e0. On a triangle, the third edge arrives at p, the ring gives a
        // different edge, and the loop ends with three edges.
        if (q == p && next != c && c != e0) break;
        c = next;
      }
      if (hole) {
        loop->SetHole(1);
        ++holes;
      }
      if (const int rc = AddLoopUnique(loop); rc != 0) {
        loop->Release();
        return rc;
      }
    }
  }
  out << "Nombre de Loop calcul\xE9""es: " << _loops.Size() << " dont " << holes << " trou(s)\n";
  // Holes are dropped only once all walks are done, so until then AddLoopUnique compares new loops
  // with them as well.
  for (int i = 1; i <= _loops.Size(); ++i) {
    auto* l = static_cast<KVXPolyMCNOLoop*>(_loops[i]);
    if (l && l->IsHole()) {
      l->Release();
      _loops[i] = nullptr;
    }
  }
  for (int i = 1; i <= _loops.Size(); ++i) {
    auto* li = static_cast<KVXPolyMCNOLoop*>(_loops[i]);
    if (!li) continue;
    for (int j = i + 1; j <= _loops.Size(); ++j) {
      auto* lj = static_cast<KVXPolyMCNOLoop*>(_loops[j]);
      if (!lj || !li->IsConfusedWith(*lj)) continue;
      out << "\t! les loop #" << li->GetID() << " et " << lj->GetID() << " sont confondues";
      // The loop with fewer edges goes: 3 against 5 drops the first, while 4 against 4 drops the
      // second. Once li is released the inner loop must stop, as it would go on reading it.
      if (li->GetNbEdges() < lj->GetNbEdges()) {
        out << " supression de la premi\xE8re\n";
        li->Release();
        _loops[i] = nullptr;
        break;
      }
      out << " supression de la deuxi\xE8me\n";
      lj->Release();
      _loops[j] = nullptr;
    }
  }
  KVXRawCollPV kept;
  for (void* l : _loops)
    if (l) kept.Append(l);
  _loops = kept;
  out << "*** Nombre de Loop apr\xE8s filtrage: " << _loops.Size() << " ***\n";
  return 0;
}
