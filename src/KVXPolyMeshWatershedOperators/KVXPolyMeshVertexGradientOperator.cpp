/*
 * Collects, for each vertex, the directions that lead up or down away from it. Run computes the
 * slopes once, lends them to the ridge and valley operator, builds the rings and then walks each
 * vertex's ring: vertex elements give ways along bars, triangle elements give ways across faces.
 * The two lists are sorted by z and stored under the vertex id, where GetVertexGradients reads
 * them, so Run must come first.
 */
#include "KVXPolyMeshVertexGradientOperator.h"

#include <algorithm>
#include <memory>
#include <new>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyMeshRidgeValleyOperator.h"
#include "KVXPolyMeshSteepestSlopeOperator.h"
#include "internal/KVXPolyMeshRingOperatorImpl.h"
#include "internal/KVXPolyMeshWatershedUtil.h"

namespace {

class KVXPolyMeshVertexGradientOperatorImpl : public KVXPolyMeshVertexGradientOperator {
 public:
  KVXPolyMeshVertexGradientOperatorImpl(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance)
      : _mesh(&iMesh), _tolerance(&iTolerance) {}

  KVXResult Run() override;
  VertexGradients_t GetVertexGradients(int iVertex) const override;

 private:
  const KVXIPolyMesh* _mesh;
  const KVXTolerance* _tolerance;
  // Indexed by vertex id; an entry counts only where _present is set at the same index. Both
  // vectors grow together and do not shrink.
  std::vector<VertexGradients_t> _gradients;
  std::vector<char> _present;
};

double Cross2(double iAx, double iAy, double iBx, double iBy) { return iAx * iBy - iAy * iBx; }

}  // namespace

KVXPolyMeshVertexGradientOperator* KVXPolyMeshVertexGradientOperator::CreateInstance(const KVXIPolyMesh& iMesh,
                                                                                     const KVXTolerance& iTolerance) {
  return new (std::nothrow) KVXPolyMeshVertexGradientOperatorImpl(iMesh, iTolerance);
}

KVXPolyMeshVertexGradientOperator::VertexGradients_t KVXPolyMeshVertexGradientOperatorImpl::GetVertexGradients(
    int iVertex) const {
  // Copying the two lists can throw std::bad_alloc; the caller then gets empty lists, as for a
  // vertex without an entry.
  try {
    if (iVertex > 0 && static_cast<std::size_t>(iVertex) < _present.size() && _present[iVertex])
      return _gradients[iVertex];
  } catch (...) {
  }
  return {};
}

KVXResult KVXPolyMeshVertexGradientOperatorImpl::Run() {
  using RD = KVXPolyMeshRingDecomposition;
  std::unique_ptr<KVXPolyMeshSteepestSlopeOperator> slope(
      KVXPolyMeshSteepestSlopeOperator::CreateInstance(*_mesh, *_tolerance));
  if (!slope || slope->Run() < 0) return KVX_E_FAIL;
  // Declared after slope, so it is destroyed first, while the slope operator it was given still
  // exists.
  std::unique_ptr<KVXPolyMeshRidgeValleyOperator> ridges(
      KVXPolyMeshRidgeValleyOperator::CreateInstance(*_mesh, *_tolerance));
  if (!ridges) return KVX_E_FAIL;
  // The same slopes serve the ridges (the slope operator stays ours).
  ridges->SetSteepestSlopeOperator(slope.get());
  if (ridges->Run() < 0) return KVX_E_FAIL;
  KVXPolyMeshRingOperatorImpl rings(*_mesh);
  if (rings.Run() < 0) return KVX_E_FAIL;
  std::vector<int> vertices;
  if (!kvxwatershed::CollectVertexIds(*_mesh, vertices)) return KVX_E_FAIL;

  const std::size_t size = static_cast<std::size_t>(std::max(_mesh->GetMaxVertexIndex(), 0)) + 1;
  if (_gradients.size() < size) {
    _gradients.resize(size);
    _present.resize(size, 0);
  }
  RD ring;
  for (const int v : vertices) {
    if (rings.GetDecomposedOneRing(v, ring) < 0) return KVX_E_FAIL;
    if (ring.m_Parts.size() != 1) {
      kvxwatershed::WriteLine("KVXPolyMeshVertexGradientOperatorImpl::Run", " : ");
      return KVX_E_FAIL;
    }
    const RD::RingPart_t& part = ring.m_Parts.front();
    const std::size_t n = part.size();
    const bool cyclic = RD::IsRingPartCyclic(part);
    KVXMathPoint pv;
    _mesh->GetVertexPosition(v, pv);
    VertexGradients_t g;
    for (std::size_t i = 0; i < n; ++i) {
      const RD::AroundElem_t& e = *part[i];
      if (e.kind == RD::kVertexElem) {
        KVXMathPoint pw;
        _mesh->GetVertexPosition(e.id, pw);
        KVXMathVector u = pw - pv;
        u.Normalize();
        const Gradient_t way{u.GetX(), u.GetY(), u.GetZ(), 0, e.id};
        if (ridges->IsRidge({v, e.id})) g.m_Ascent.push_back(way);
        if (ridges->IsValley({v, e.id})) g.m_Descent.push_back(way);
        continue;
      }
      // The elements on either side of a triangle are its two other corners. At an end of an open
      // ring one of them is absent, and the modulo below would wrap to the far end.
      if ((i == 0 || i + 1 >= n) && !cyclic) continue;
      const int a = part[(i + n - 1) % n]->id;
      const int b = part[(i + 1) % n]->id;
      // Stays zero when the triangle has no direction; both cross products below are then 0 and
      // the triangle is dropped.
      KVXMathVector s(0.0, 0.0, 0.0);
      slope->GetSlopeAtTriangle(e.id, s);
      const bool aLower = !rings.IsLower(v, a), bLower = !rings.IsLower(v, b);
      if (aLower != bLower) continue;  // the triangle straddles v's height
      // With both corners below v the descent itself must leave v; with both above, its reverse
      // must, which is the way up.
      const double tx = aLower ? s.GetX() : -s.GetX();
      const double ty = aLower ? s.GetY() : -s.GetY();
      KVXMathPoint pa, pb;
      _mesh->GetVertexPosition(a, pa);
      _mesh->GetVertexPosition(b, pb);
      const double ax = pa.GetX() - pv.GetX(), ay = pa.GetY() - pv.GetY();
      const double bx = pb.GetX() - pv.GetX(), by = pb.GetY() - pv.GetY();
      // Strictly inside the corner of the triangle at v (xy projection),
      // whichever way the ring turns.
      const double turn = Cross2(ax, ay, bx, by);
      if (turn == 0.0) continue;
      // Example: a = (1,0), b = (0,1), t = (0.5,0.5) gives turn 1 and both products 0.5, so t is
      // inside. With a and b swapped, turn is -1 and sense flips both products back to positive. t
      // = (1,0) lies on a bar, one product is 0 and the way is refused.
      const double sense = turn > 0.0 ? 1.0 : -1.0;
      if (!(sense * Cross2(tx, ty, bx, by) > 0.0 && sense * Cross2(ax, ay, tx, ty) > 0.0)) continue;
      if (aLower)
        g.m_Descent.push_back({s.GetX(), s.GetY(), s.GetZ(), 1, e.id});
      else
        g.m_Ascent.push_back({-s.GetX(), -s.GetY(), -s.GetZ(), 1, e.id});
    }
    std::sort(g.m_Ascent.begin(), g.m_Ascent.end(), [](const Gradient_t& p, const Gradient_t& q) { return p.z < q.z; });
    std::sort(g.m_Descent.begin(), g.m_Descent.end(),
              [](const Gradient_t& p, const Gradient_t& q) { return p.z > q.z; });
    if (static_cast<std::size_t>(v) >= size) return KVX_E_FAIL;
    _gradients[v] = std::move(g);
    _present[v] = 1;
  }
  return KVX_S_OK;
}
