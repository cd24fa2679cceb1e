/*
 * Blends the vertex positions and normals of a base surface towards a set of target shapes, each
 * with its own weight. Init stores the shapes, SetBaseSurface binds the surface, and GetPositions
 * or GetNormals runs Evaluate when a weight or the base has changed since the last blend, as told
 * by _valid. Shapes name vertices by id while the arrays are ordered by rank, the order in which
 * the surface's iterator gives the vertices; RankOf links the two. ChangeBaseSurface fits the
 * targets to another surface with the same number of vertices.
 */
#include "KVXPolyCorrectiveShapeLinear.h"

#include <algorithm>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXMathBox.h"
#include "KVXPolyHeldRef.h"

namespace {

// Size of the triples a coordinate list holds for iNbVertices vertices.
bool HoldsTriples(const KVXRawColldouble& iList, int iNbVertices) { return iList.Size() >= 3 * iNbVertices; }

// The index j counts from 0, whereas the id lists are read from 1: triple j belongs to ids[j + 1].
KVXMathPoint TripleAt(const KVXRawColldouble& iList, int j) {
  const double* d = iList.Data() + 3 * j;
  return {d[0], d[1], d[2]};
}

// Scale of one axis when the shapes move from a box of extent iFrom to one of
// extent iTo. An axis along which the old box is flat carries no scale: its
// offsets are kept as they are (a ratio to the 0.001 floor would flatten them
// onto a flat new box, or blow them up on a thick one).
double Factor(double iFrom, double iTo) { return iFrom < 0.001 ? 1.0 : iTo / iFrom; }

}  // namespace

// Gives back the reference taken by SetBaseSurface or ChangeBaseSurface.
KVXPolyCorrectiveShapeLinear::~KVXPolyCorrectiveShapeLinear() { KVXPolyReleasePtr(_baseSurface); }

bool KVXPolyCorrectiveShapeLinear::Init(int iCount, const KVXRawCollint* iVertexLists, const KVXRawColldouble* iTargets,
                                        const KVXRawColldouble* iNormalTargets, short iTag, const char* iName) {
  _tag = iTag;
  if (iName && *iName) {
    _hasName = true;
    _name = iName;
  }
  if (iCount < 1) return true;
  // Every shape's targets must cover its vertices, or the blend would read past them.
  if (iVertexLists && iTargets)
    for (int s = 0; s < iCount; ++s)
      if (!HoldsTriples(iTargets[s], iVertexLists[s].Size())) return false;
  // Reached only after all lists passed the check, so a refused Init stores no shape. Weights
  // start at 0, which leaves the base undeformed; a list that was not given stays empty and makes
  // Evaluate refuse to blend.
  _count = iCount;
  _weights.assign(static_cast<std::size_t>(iCount), 0.0);
  if (iVertexLists) _vertexLists.assign(iVertexLists, iVertexLists + iCount);
  if (iTargets) _targets.assign(iTargets, iTargets + iCount);
  if (iNormalTargets) _normalTargets.assign(iNormalTargets, iNormalTargets + iCount);
  return true;
}

// Fills oBase only and leaves the object alone, so the caller decides what to do with a partial
// read. Returns 0 when done and 1 when it stopped early. If the iterator gives ids 4, 7, 2 and the
// largest id is 7, rankOf has 8 entries: 0 for id 4, 1 for id 7, 2 for id 2 and -1 for the others.
int KVXPolyCorrectiveShapeLinear::ReadBase(KVXIPolySurface& iSurface, Base& oBase) {
  const int n = iSurface.GetNbVertices();
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(iSurface.GetVertexNormalLayer());
  if (n > 0) {
    oBase.positions.assign(static_cast<std::size_t>(n), KVXMathPoint());
    // Without a normal layer this array stays empty, which is how Evaluate knows to leave normals
    // out.
    if (normals) oBase.normals.assign(static_cast<std::size_t>(n), KVXMathVector());
  }
  if (oBase.positions.empty()) return 0;
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> it(iSurface.GetVertexIterator());
  if (!it) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(iSurface.GetVertexPositionLayer());
  if (!positions) return 1;
  const int maxId = iSurface.GetMaxVertexIndex();
  if (maxId < 0) return 1;
  oBase.rankOf.assign(static_cast<std::size_t>(maxId) + 1, -1);
  oBase.ids.Reserve(n);
  for (it->Begin(); !it->End(); ++*it) {
    const int v = it->Get();
    const int rank = oBase.ids.Size();
    // The arrays are sized from the announced vertex count and largest id, so an iterator that
    // gives more or other vertices must stop here before it writes past them.
    if (rank >= n || v < 0 || v > maxId) return 1;
    oBase.ids.Append(v);
    oBase.rankOf[static_cast<std::size_t>(v)] = rank;
    positions->Get(v, oBase.positions[static_cast<std::size_t>(rank)]);
    if (normals) normals->Get(v, oBase.normals[static_cast<std::size_t>(rank)]);
  }
  return 0;
}

void KVXPolyCorrectiveShapeLinear::TakeBase(Base& ioBase) {
  _vertexIds = std::move(ioBase.ids);
  _rankOf = std::move(ioBase.rankOf);
  _basePositions = std::move(ioBase.positions);
  _baseNormals = std::move(ioBase.normals);
  // The blended arrays get the size of the base ones; Evaluate copies into them without resizing.
  _blendedPositions = _basePositions;
  _blendedNormals = _baseNormals;
  _valid = false;
}

int KVXPolyCorrectiveShapeLinear::SetBaseSurface(KVXIPolySurface* iSurface) {
  if (!iSurface) return 666;
  // A bound surface is not replaced here, because the targets would not follow; ChangeBaseSurface
  // does that.
  if (_baseSurface) return 1;
  try {
    Base base;
    // A read that stops early still binds the surface, with the ranks read so far.
    ReadBase(*iSurface, base);
    TakeBase(base);
  } catch (const std::bad_alloc&) {
    return 666;
  }
  // The reference is taken only after the data is in place, so the failure return above has
  // nothing to give back.
  iSurface->AddRef();
  _baseSurface = iSurface;
  return 0;
}

int KVXPolyCorrectiveShapeLinear::ChangeBaseSurface(KVXIPolySurface* iSurface) {
  if (!_baseSurface || !iSurface || _vertexLists.empty() || _targets.empty()) return 666;
  if (iSurface->GetNbVertices() != static_cast<int>(_basePositions.size())) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> from(_baseSurface->GetVertexPositionConstLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> to(iSurface->GetVertexPositionConstLayer());
  if (from && to) {
    KVXMathBox boxA, boxB;
    KVXMathPoint p;
    // The ids of the old base are looked up in both surfaces, so matching vertices are expected to
    // have the same id. A vertex that a layer cannot give is left out of that layer's box.
    for (int v : _vertexIds) {
      if (from->Get(v, p) >= 0) boxA.AddInside(p);
      if (to->Get(v, p) >= 0) boxB.AddInside(p);
    }
    if (!boxA.IsEmpty() && !boxB.IsEmpty()) {
      const KVXMathVector a = boxA.GetDiagonal(), b = boxB.GetDiagonal();
      // Scales about the lowest corner of the old box, then shifts that corner onto the new one.
      // If x runs from 0 to 2 in the old box and from 10 to 16 in the new, the factor is 3 and the
      // shift 10, so x = 1 goes to 13, the middle of both.
      const KVXMathTransformation scale(KVXMathAxisSystem(boxA.GetMin()), Factor(a.GetX(), b.GetX()),
                                        Factor(a.GetY(), b.GetY()), Factor(a.GetZ(), b.GetZ()));
      const KVXMathTransformation shift(boxB.GetMin() - boxA.GetMin());
      try {
        if (!_move) _move = std::make_unique<KVXMathTransformation>();
      } catch (const std::bad_alloc&) {
        return 666;
      }
      *_move = shift * scale;
    } else {
      _move.reset();
    }
  }
  if (!from || !to) return 1;
  try {
    // Everything is computed into new arrays first and replaces the old ones
    // only once the new surface has been read in full.
    std::vector<KVXRawColldouble> targets = _targets;
    const KVXMathTransformation identity;
    // Without two usable boxes the targets get only the correction per vertex below.
    const KVXMathTransformation& t = _move ? *_move : identity;
    for (int s = 0; s < _count; ++s) {
      const KVXRawCollint& ids = _vertexLists[static_cast<std::size_t>(s)];
      KVXRawColldouble& list = targets[static_cast<std::size_t>(s)];
      const int nb = std::min(ids.Size(), list.Size() / 3);
      for (int j = 0; j < nb; ++j) {
        KVXMathPoint pB, pN;
        KVXMathTransformation m = t;
        if (from->Get(ids[j + 1], pB) >= 0 && to->Get(ids[j + 1], pN) >= 0) {
          // What the box fit misses at this vertex is added to its target when it exceeds 0.001 in
          // length (squared, 1e-6). If the fit takes the old vertex to (5,0,0) and the new one is
          // at (5,2,0), a target fitted to (6,0,0) ends at (6,2,0).
          const KVXMathVector d = pN - t * pB;
          if (d.SquareNorm() > 1e-6) m = KVXMathTransformation(d) * t;
        }
        const KVXMathPoint moved = m * TripleAt(list, j);
        double* out = list.Data() + 3 * j;
        out[0] = moved.GetX();
        out[1] = moved.GetY();
        out[2] = moved.GetZ();
      }
    }
    Base base;
    const int read = ReadBase(*iSurface, base);
    // Unlike in SetBaseSurface, a partial read is a failure here: the old targets and surface stay
    // bound.
    if (read != 0) return read;
    _targets.swap(targets);
    TakeBase(base);
  } catch (const std::bad_alloc&) {
    return 666;
  }
  // The new reference is taken before the old one is released: if both are the same surface, the
  // reverse order could delete it.
  iSurface->AddRef();
  _baseSurface->Release();
  _baseSurface = iSurface;
  return 0;
}

int KVXPolyCorrectiveShapeLinear::SetWeight(int iShape, double iWeight) {
  if (_weights.empty() || iShape < 1 || iShape > _count) return 1;
  // Shapes are numbered from 1. The weight is stored as given, so GetWeight returns it unchanged;
  // limits apply only in Evaluate.
  _weights[static_cast<std::size_t>(iShape - 1)] = iWeight;
  _valid = false;
  return 0;
}

int KVXPolyCorrectiveShapeLinear::ResetWeights() {
  std::fill(_weights.begin(), _weights.end(), 0.0);
  _valid = false;
  return 0;
}

double KVXPolyCorrectiveShapeLinear::GetWeight(int iShape) const {
  if (_weights.empty() || iShape < 1 || iShape > _count) return 0.0;
  return _weights[static_cast<std::size_t>(iShape - 1)];
}

const KVXMathPoint* KVXPolyCorrectiveShapeLinear::GetPositions() {
  // The result of Evaluate is not needed: when it refuses, the array still holds the copy of the
  // base made by TakeBase. The returned pointer is to the object's own array, in rank order, which
  // later blends overwrite.
  if (!_valid) Evaluate();
  return _blendedPositions.empty() ? nullptr : _blendedPositions.data();
}

const KVXMathVector* KVXPolyCorrectiveShapeLinear::GetNormals() {
  if (!_valid) Evaluate();
  return _blendedNormals.empty() ? nullptr : _blendedNormals.data();
}

int KVXPolyCorrectiveShapeLinear::Evaluate() {
  if (_valid) return 0;
  if (_basePositions.empty() || _blendedPositions.empty() || _weights.empty() || _vertexLists.empty() ||
      _targets.empty())
    return 666;
  // After a partial read there are fewer ids than positions, and only the ranks that were read
  // take part.
  const std::size_t nb = std::min(static_cast<std::size_t>(_vertexIds.Size()), _basePositions.size());
  // Each blend starts again from the base, so results of earlier weights do not pile up.
  std::copy(_basePositions.begin(), _basePositions.begin() + static_cast<std::ptrdiff_t>(nb),
            _blendedPositions.begin());
  const bool withNormals = !_baseNormals.empty() && !_blendedNormals.empty();
  if (withNormals)
    std::copy(_baseNormals.begin(), _baseNormals.begin() + static_cast<std::ptrdiff_t>(nb), _blendedNormals.begin());
  for (int s = 0; s < _count; ++s) {
    const double ws = _weights[static_cast<std::size_t>(s)];
    // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
    if (!(ws > 0.0)) continue;
    const double w = std::min(1.0, ws);
    const KVXRawCollint& ids = _vertexLists[static_cast<std::size_t>(s)];
    const KVXRawColldouble& targets = _targets[static_cast<std::size_t>(s)];
    const KVXRawColldouble* normals = _normalTargets.empty() ? nullptr : &_normalTargets[static_cast<std::size_t>(s)];
    const int nbIds = ids.Size();
    const int nbTargets = targets.Size() / 3;
    const int nbNormals = normals ? normals->Size() / 3 : 0;
    for (int j = 0; j < nbIds && j < nbTargets; ++j) {
      const int k = RankOf(ids[j + 1]);
      // An id that has no rank in the base is reported and skipped; the rest of the shape still
      // applies.
      if (k < 0 || static_cast<std::size_t>(k) >= nb) {
        KVXGMQOutput::GetOut() << " Wrong index in CS!!" << "\n";
        continue;
      }
      KVXMathPoint& p = _blendedPositions[static_cast<std::size_t>(k)];
      const KVXMathPoint t = TripleAt(targets, j);
      // Blends from the current point, already moved by earlier shapes, so the order of shapes
      // matters. From x = 0, targets 10 and then 20 at weight 0.5 give 5 and then 12.5; in the
      // other order the result is 10.
      p.SetCoord(w * t.GetX() + (1.0 - w) * p.GetX(), w * t.GetY() + (1.0 - w) * p.GetY(),
                 w * t.GetZ() + (1.0 - w) * p.GetZ());
      // A shape may have fewer normals than vertices, or none; the vertices beyond them keep their
      // current normal. The blended normals are not brought back to unit length here.
      if (withNormals && j < nbNormals) {
        KVXMathVector& n = _blendedNormals[static_cast<std::size_t>(k)];
        const KVXMathPoint tn = TripleAt(*normals, j);
        n.SetCoord((1.0 - w) * n.GetX() + w * tn.GetX(), (1.0 - w) * n.GetY() + w * tn.GetY(),
                   (1.0 - w) * n.GetZ() + w * tn.GetZ());
      }
    }
  }
  _valid = true;
  return 0;
}
