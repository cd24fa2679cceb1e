/*
 * Deforms a polygon surface in place by blending bone motions at each vertex, either as dual
 * quaternions or as matrices. Creation copies the surface's undeformed geometry into arrays
 * indexed by rank, the vertex's place in iterator order; weights are bound to ranks and motions to
 * bones. Run then reads the copied geometry, or a corrective shape's blended one, and writes the
 * result to the surface layers. Since a pass does not read back the positions it wrote, repeated
 * runs do not pile up. Weights and bone motions must be set before Run for a vertex to follow its
 * bones.
 */
#include "KVXPolyDQSkinningOperImpl.h"

#include <cmath>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyHeldRef.h"

namespace {

// Guards the setters: a single NaN or infinity in a bone's motion would spread to every vertex
// bound to it.
bool IsFinite(const KVXMathTransformation& iTransformation) {
  double m[9];
  iTransformation.GetMatrix().GetCoef(m);
  for (double c : m)
    if (!std::isfinite(c)) return false;
  const KVXMathVector& t = iTransformation.GetVector();
  return std::isfinite(t.GetX()) && std::isfinite(t.GetY()) && std::isfinite(t.GetZ());
}

// Ids 0 to 32767 are what a short can hold. At this limit the co-influence table already takes
// 32768 * 32769 / 2 floats, about 2 GiB.
constexpr int kMaxBones = 32768;

// Takes the matrix row by row and applies no translation, so it serves directions as they are;
// callers add the translation for positions.
KVXMathVector Rotate(const double iR[9], const KVXMathVector& iV) {
  const double x = iV.GetX(), y = iV.GetY(), z = iV.GetZ();
  return {iR[0] * x + iR[1] * y + iR[2] * z, iR[3] * x + iR[4] * y + iR[5] * z, iR[6] * x + iR[7] * y + iR[8] * z};
}

}  // namespace

KVXPolyDQSkinningOperImpl::KVXPolyDQSkinningOperImpl(KVXIPolySurface* iSurface, int iNbBones, bool iLinear,
                                                     KVXPolyCorrectiveShape* iShape)
    : _nbBones(iNbBones > 0 ? iNbBones : 0), _linear(iLinear) {
  // Nothing is held until every array is made, so that a failed allocation leaks no reference.
  const int n = iSurface ? iSurface->GetNbVertices() : 0;
  if (n > 0) {
    _nbVertices = n;
    _influences.resize(static_cast<std::size_t>(n));
    _basePositions.assign(static_cast<std::size_t>(n), KVXMathPoint());
  }
  if (_nbBones > 0) {
    if (_linear)
      _boneTransformations.assign(static_cast<std::size_t>(_nbBones), KVXMathTransformation());
    else
      _boneQuaternions.assign(static_cast<std::size_t>(_nbBones), KVXPolyDualQuaternion());
  }
  // A flat triangle holding one entry per pair of bones, larger id first. Row i starts at
  // CoIndex(i, 0), so the pair (3, 1) is at 2 * 3 / 2 + 1 = 4.
  _coInfluence.assign(static_cast<std::size_t>(_nbBones) * (static_cast<std::size_t>(_nbBones) + 1) / 2, 0.0f);
  if (iSurface) {
    iSurface->AddRef();
    _surface = iSurface;
  }
  // The destructor does not run when a constructor throws, so the surface reference must be given
  // back here.
  try {
    InitFromSurface();
  } catch (...) {
    KVXPolyReleasePtr(_surface);
    throw;
  }
  if (iShape) {
    iShape->AddRef();
    _shape = iShape;
    _shape->SetBaseSurface(_surface);
  }
}

KVXPolyDQSkinningOperImpl::~KVXPolyDQSkinningOperImpl() {
  KVXPolyReleasePtr(_surface);
  KVXPolyReleasePtr(_shape);
}

// The arrays are sized for the vertex count at creation, so a surface that has since gained or
// lost vertices must not be indexed by them.
bool KVXPolyDQSkinningOperImpl::SurfaceMatches() const {
  return _surface && _surface->GetNbVertices() == _nbVertices;
}

// Reads the undeformed geometry and defines the ranks. Returns 666 without a surface or vertices,
// and 1 when the count differs or the iterator or position layer is missing. Normals, tangents and
// binormals are optional: an empty array is how the passes know that one is absent.
int KVXPolyDQSkinningOperImpl::InitFromSurface() {
  if (!_surface || _basePositions.empty()) return 666;
  _vertexIds.RemoveAll();
  if (_surface->GetNbVertices() != _nbVertices) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexIterator> it(_surface->GetVertexIterator());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(_surface->GetVertexPositionLayer());
  if (!it || !positions) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(_surface->GetVertexNormalLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> frame(_surface->GetVertexTextureCoordinateLayer());
  const std::size_t n = static_cast<std::size_t>(_nbVertices);
  _baseTangents.clear();
  _baseBinormals.clear();
  _baseNormals.clear();
  if (frame && frame->HasTangents()) _baseTangents.assign(n, KVXMathVector());
  if (frame && frame->HasBinormals()) _baseBinormals.assign(n, KVXMathVector());
  if (normals) _baseNormals.assign(n, KVXMathVector());
  int noTangent = 0, noBinormal = 0;
  _vertexIds.Reserve(_nbVertices);
  for (it->Begin(); !it->End(); ++*it) {
    // The size before the append is the 0-based rank of this vertex.
    const int r = _vertexIds.Size();
    // More vertices than counted: the ranks would run past the arrays.
    if (r >= _nbVertices) {
      _vertexIds.RemoveAll();
      return 1;
    }
    const int v = it->Get();
    _vertexIds.Append(v);
    const std::size_t k = static_cast<std::size_t>(r);
    positions->Get(v, _basePositions[k]);
    if (!_baseNormals.empty()) normals->Get(v, _baseNormals[k]);
    if (!_baseTangents.empty() && frame->GetTangent(v, _baseTangents[k]) < 0) ++noTangent;
    if (!_baseBinormals.empty() && frame->GetBinormal(v, _baseBinormals[k]) < 0) ++noBinormal;
  }
  // The passes test only whether the array is empty, not each vertex, so one vertex without a
  // tangent drops the tangents of all. Binormals follow the same rule.
  if (noTangent > 0) {
    KVXGMQOutput::GetOut() << "@@@ WARNING " << noTangent << " vertices without tangant information !" << "\n";
    std::vector<KVXMathVector>().swap(_baseTangents);
  }
  if (noBinormal > 0) {
    KVXGMQOutput::GetOut() << "@@@ WARNING " << noBinormal << " vertices without bi normal information !" << "\n";
    std::vector<KVXMathVector>().swap(_baseBinormals);
  }
  return 0;
}

// Replaces the influences of one vertex rather than adding to them. The arguments are checked in
// full before anything is stored, so a refused call leaves the earlier influences in place. When
// bone ids are out of range, the result is how many of them there are.
int KVXPolyDQSkinningOperImpl::AddWeight(int iRank, short iCount, const short* iBones, const float* iWeights,
                                         unsigned char iWarn) {
  if (iCount == 0 || !iBones || !iWeights || _influences.empty() || !_surface) return 1;
  if (iRank < 0 || iRank >= _nbVertices || iRank >= _surface->GetNbVertices()) return 2;
  if (iCount < 0) return 0;
  int bad = 0;
  double sum = 0.0;
  for (int k = 0; k < iCount; ++k) {
    if (iBones[k] < 0 || iBones[k] >= _nbBones) ++bad;
    if (!std::isfinite(iWeights[k])) return 1;
    sum += iWeights[k];
  }
  if (bad > 0) {
    KVXGMQOutput::GetOut() << " AddWeight KO for vertex num : " << iRank << "\n";
    return bad;
  }
  // Filled aside and moved in only once both arrays exist, so a failed allocation does not damage
  // the stored influence.
  Influence copy;
  try {
    copy.bones.reset(new short[static_cast<std::size_t>(iCount)]);
    copy.weights.reset(new float[static_cast<std::size_t>(iCount)]);
  } catch (const std::bad_alloc&) {
    return 666;
  }
  copy.count = static_cast<unsigned short>(iCount);
  for (int k = 0; k < iCount; ++k) {
    copy.bones[k] = iBones[k];
    copy.weights[k] = iWeights[k];
  }
  // Weights 0.5 and 0.3 sum to 0.8 and are stored as 0.625 and 0.375. A sum within 0.001 of one is
  // kept as given, and so is a sum of 0.001 or less, which would be no sound divisor. The warning
  // flag changes only the message.
  if (std::fabs(1.0 - sum) > 0.001) {
    if (iWarn) KVXGMQOutput::GetOut() << " AddWeight not normalized! " << "\n";
    if (sum > 0.001)
      for (int k = 0; k < iCount; ++k) copy.weights[k] = static_cast<float>(copy.weights[k] / sum);
  }
  _influences[static_cast<std::size_t>(iRank)] = std::move(copy);
  // The co-influence table keeps the caller's weights, before any division.
  for (int i = 1; i < iCount; ++i)
    for (int j = 0; j < i; ++j) {
      // Each entry keeps the largest product given so far for its pair: with weights 0.5 and 0.3
      // the candidate is 0.15. AlignHemispheres uses it to judge how strongly two bones are
      // blended together.
      const float c = iWeights[i] * iWeights[j];
      const int m = iBones[i] > iBones[j] ? iBones[i] : iBones[j];
      const int k = iBones[i] > iBones[j] ? iBones[j] : iBones[i];
      float& entry = _coInfluence[CoIndex(m, k)];
      if (c > entry) entry = c;
    }
  return 0;
}

float KVXPolyDQSkinningOperImpl::GetCoInfluence(int iBoneA, int iBoneB) const {
  if (iBoneA < 0 || iBoneB < 0 || iBoneA >= _nbBones || iBoneB >= _nbBones || iBoneA == iBoneB) return 0.0f;
  return iBoneA > iBoneB ? _coInfluence[CoIndex(iBoneA, iBoneB)] : _coInfluence[CoIndex(iBoneB, iBoneA)];
}

int KVXPolyDQSkinningOperImpl::SetBoneTransformation(int iBone, const KVXMathTransformation& iTransformation) {
  if (iBone < 0 || iBone >= _nbBones || !IsFinite(iTransformation)) return 1;
  // Only the array of the chosen mode was allocated at creation, so the mode decides where the
  // motion goes.
  if (_linear) {
    _boneTransformations[static_cast<std::size_t>(iBone)] = iTransformation;
  } else {
    KVXPolyDualQuaternion& q = _boneQuaternions[static_cast<std::size_t>(iBone)];
    q = KVXPolyToDualQuaternion(iTransformation, 1e-5);
    KVXPolyNormalizeDualQuaternion(q);
  }
  return 0;
}

int KVXPolyDQSkinningOperImpl::SetGlobalTransformation(const KVXMathTransformation& iTransformation) {
  if (!IsFinite(iTransformation)) return 1;
  // Allocated on first use, because a null pointer tells the passes that there is no global
  // motion. It is held as a dual quaternion in both modes.
  if (!_global) {
    _global.reset(new (std::nothrow) KVXPolyDualQuaternion());
    if (!_global) return 666;
  }
  *_global = KVXPolyToDualQuaternion(iTransformation, 1e-5);
  KVXPolyNormalizeDualQuaternion(*_global);
  return 0;
}

// Weights stay bound to ranks, so the new surface must list its vertices in the same order as the
// old one for them to fit. Equal vertex counts are checked, the order is not.
int KVXPolyDQSkinningOperImpl::SetSurface(KVXIPolySurface* iSurface) {
  if (!iSurface || !_surface) return 666;
  if (iSurface->GetNbVertices() != _surface->GetNbVertices() || iSurface->GetNbVertices() != _nbVertices) return 1;
  if (_shape) {
    // Must come while _surface and the base arrays still belong to the old surface, which gets its
    // undeformed geometry back.
    RestoreSurface();
    _shape->ChangeBaseSurface(iSurface);
  }
  // Taken before the old reference is released, so that passing the surface already held cannot
  // destroy it.
  iSurface->AddRef();
  _surface->Release();
  _surface = iSurface;
  std::vector<KVXMathVector>().swap(_baseNormals);
  std::vector<KVXMathVector>().swap(_baseTangents);
  std::vector<KVXMathVector>().swap(_baseBinormals);
  try {
    InitFromSurface();
  } catch (const std::bad_alloc&) {
    return 666;
  }
  return 0;
}

int KVXPolyDQSkinningOperImpl::RestoreSurface() {
  if (!_surface || _basePositions.empty()) return 666;
  if (!SurfaceMatches()) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(_surface->GetVertexPositionLayer());
  if (!positions) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(_surface->GetVertexNormalLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> frame(_surface->GetVertexTextureCoordinateLayer());
  const int nb = _vertexIds.Size();
  for (int r = 0; r < nb; ++r) {
    // Ranks count from 0 but the id collection from 1, so rank 0 is _vertexIds[1].
    const int v = _vertexIds[r + 1];
    const std::size_t k = static_cast<std::size_t>(r);
    positions->Set(v, _basePositions[k]);
    if (normals && !_baseNormals.empty()) normals->Set(v, _baseNormals[k]);
    if (frame && !_baseBinormals.empty()) frame->SetBinormal(v, _baseBinormals[k]);
    if (frame && !_baseTangents.empty()) frame->SetTangent(v, _baseTangents[k]);
  }
  return 0;
}

// Chooses between the shape's blended geometry and the base copy. Missing positions fail the pass,
// while missing normals only mean that none are written.
int KVXPolyDQSkinningOperImpl::GetInput(Input& oInput) {
  if (_shape) {
    const int length = _shape->GetNbPositions();
    oInput.positions = _shape->GetPositions();
    oInput.normals = _shape->GetNormals();
    // A shape set read from another surface may be shorter than our ranks.
    if (length < _vertexIds.Size()) {
      oInput.positions = nullptr;
      oInput.normals = nullptr;
    }
  } else {
    oInput.positions = _basePositions.empty() ? nullptr : _basePositions.data();
    oInput.normals = _baseNormals.empty() ? nullptr : _baseNormals.data();
  }
  if (!oInput.positions) {
    KVXGMQOutput::GetOut() << "PTR NULL" << "\n";
    return 1;
  }
  return 0;
}

// A quaternion and its negative describe the same motion, yet blending the two cancels out. Each
// bone is compared with the lower-numbered ones, already settled, and flipped when the dot
// products weighted by co-influence sum below zero. The flip stays in the stored quaternion.
int KVXPolyDQSkinningOperImpl::AlignHemispheres() {
  _antipodal = false;
  if (_boneQuaternions.empty()) return 666;
  for (int i = 1; i < _nbBones; ++i) {
    KVXPolyDualQuaternion& qi = _boneQuaternions[static_cast<std::size_t>(i)];
    const float* row = &_coInfluence[CoIndex(i, 0)];
    double s = 0.0;
    for (int j = 0; j < i; ++j)
      if (row[j] != 0.0f) s += qi.RealDot(_boneQuaternions[static_cast<std::size_t>(j)]) * row[j];
    if (s < 0.0) qi.Negate();
    // One sign cannot always suit every neighbour. With co-influences 0.2 and 0.1 and dots -0.9
    // and 0.5, the sum is -0.13, so the bone is flipped; its dot with the second becomes -0.5, and
    // since 0.1 exceeds 0.01 the flag is raised.
    for (int j = 0; j < i && !_antipodal; ++j)
      if (row[j] > 0.01f && qi.RealDot(_boneQuaternions[static_cast<std::size_t>(j)]) < 0.0) _antipodal = true;
  }
  return 0;
}

int KVXPolyDQSkinningOperImpl::DualQuaternionSkinning() {
  if (!_surface || _boneQuaternions.empty() || _influences.empty()) return 666;
  if (!SurfaceMatches()) return 1;
  // Has to precede the blending loop, which relies on both the settled signs and the flag.
  AlignHemispheres();
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(_surface->GetVertexPositionLayer());
  if (!positions) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(_surface->GetVertexNormalLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> frame(_surface->GetVertexTextureCoordinateLayer());
  const bool withTangents = frame && frame->HasTangents() && !_baseTangents.empty();
  const bool withBinormals = frame && frame->HasBinormals() && !_baseBinormals.empty();
  Input in;
  const int got = GetInput(in);
  if (got != 0) return got;
  const bool withNormals = normals && in.normals;
  const int nb = _vertexIds.Size();
  for (int r = 0; r < nb; ++r) {
    const Influence& inf = _influences[static_cast<std::size_t>(r)];
    if (inf.count < 1 || !inf.bones || !inf.weights) continue;
    KVXPolyDualQuaternion b;
    // With a conflict left between bones, the sign is chosen again per vertex against the sum so
    // far. The first bone has nothing to be compared with and keeps its sign.
    if (_antipodal) {
      for (int k = 0; k < inf.count; ++k) {
        const KVXPolyDualQuaternion& q = _boneQuaternions[static_cast<std::size_t>(inf.bones[k])];
        double w = inf.weights[k];
        if (k > 0 && b.RealDot(q) < 0.0) w = -w;
        b.AddScaled(w, q);
      }
    } else {
      for (int k = 0; k < inf.count; ++k)
        b.AddScaled(inf.weights[k], _boneQuaternions[static_cast<std::size_t>(inf.bones[k])]);
    }
    // The global motion is the left factor, so it acts after the bones. Normalizing comes last,
    // since a weighted sum of unit quaternions is generally not of unit length and would not give
    // a pure rotation.
    if (_global) b = KVXPolyDualQuaternionProduct(*_global, b);
    KVXPolyNormalizeDualQuaternion(b);
    double rot[9], t[3];
    KVXPolyDualQuaternionToMatrix(b, rot, t);
    const int v = _vertexIds[r + 1];
    const std::size_t k = static_cast<std::size_t>(r);
    const KVXMathPoint& p = in.positions[k];
    const KVXMathVector moved = Rotate(rot, KVXMathVector(p.GetX(), p.GetY(), p.GetZ()));
    positions->Set(v, moved.GetX() + t[0], moved.GetY() + t[1], moved.GetZ() + t[2]);
    if (withNormals) normals->Set(v, Rotate(rot, in.normals[k]));
    if (withTangents) frame->SetTangent(v, Rotate(rot, _baseTangents[k]));
    if (withBinormals) frame->SetBinormal(v, Rotate(rot, _baseBinormals[k]));
  }
  return 0;
}

int KVXPolyDQSkinningOperImpl::LinearSkinning() {
  if (!_surface || _boneTransformations.empty() || _influences.empty()) return 666;
  if (!SurfaceMatches()) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionLayer> positions(_surface->GetVertexPositionLayer());
  if (!positions) return 1;
  KVXPolyHeldRef<KVXIPolySurfaceVertexNormalLayer> normals(_surface->GetVertexNormalLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexTextureCoordinateLayer> frame(_surface->GetVertexTextureCoordinateLayer());
  const bool withTangents = frame && frame->HasTangents() && !_baseTangents.empty();
  const bool withBinormals = frame && frame->HasBinormals() && !_baseBinormals.empty();
  double globalR[9], globalT[3];
  if (_global) KVXPolyDualQuaternionToMatrix(*_global, globalR, globalT);
  Input in;
  const int got = GetInput(in);
  if (got != 0) return got;
  const bool withNormals = normals && in.normals;
  const int nb = _vertexIds.Size();
  for (int r = 0; r < nb; ++r) {
    const Influence& inf = _influences[static_cast<std::size_t>(r)];
    if (!inf.bones || !inf.weights) continue;
    const std::size_t k = static_cast<std::size_t>(r);
    const KVXMathPoint& p = in.positions[k];
    KVXMathVector pos, nor, tan, bin;
    for (int i = 0; i < inf.count; ++i) {
      const int bone = inf.bones[i];
      // GetWeights hands out writable pointers to these ids, so they are checked again here. A
      // skipped bone's weight is not shared among the others.
      if (bone < 0 || bone >= _nbBones) {
        KVXGMQOutput::GetOut() << " Wrong Num for Bone!" << "\n";
        continue;
      }
      const KVXMathTransformation& m = _boneTransformations[static_cast<std::size_t>(bone)];
      const double w = inf.weights[i];
      const KVXMathPoint q = m * p;
      // Each bone moves the point by itself and the results are averaged: weights of 0.5 on bones
      // that take x to 1 and to 3 give 2.
      pos += KVXMathVector(q.GetX(), q.GetY(), q.GetZ()) * w;
      if (withNormals) nor += (m * in.normals[k]) * w;
      if (withTangents) tan += (m * _baseTangents[k]) * w;
      if (withBinormals) bin += (m * _baseBinormals[k]) * w;
    }
    // Applied once to the blended sum, which for weights summing to one equals applying it to each
    // bone's result. Directions take the rotation only.
    if (_global) {
      pos = Rotate(globalR, pos) + KVXMathVector(globalT[0], globalT[1], globalT[2]);
      nor = Rotate(globalR, nor);
      tan = Rotate(globalR, tan);
      bin = Rotate(globalR, bin);
    }
    const int v = _vertexIds[r + 1];
    positions->Set(v, pos.GetX(), pos.GetY(), pos.GetZ());
    if (withNormals) normals->Set(v, nor);
    if (withBinormals) frame->SetBinormal(v, bin);
    if (withTangents) frame->SetTangent(v, tan);
  }
  return 0;
}

KVXResult KVXPolyDQSkinningOperImpl::Run() {
  const int r = _linear ? LinearSkinning() : DualQuaternionSkinning();
  if (r != 0) {
    KVXGMQOutput::GetOut() << "Skinning Echec ! " << "\n";
    return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

// Gives pointers into the operator's own arrays: the caller must not free them, and they dangle
// once AddWeight replaces this vertex's influence or the operator is destroyed. A vertex without
// weights gives a count of 0 and null pointers.
int KVXPolyDQSkinningOperImpl::GetWeights(int iRank, short& oCount, short*& oBones, float*& oWeights) {
  if (_influences.empty() || !_surface) return 666;
  if (iRank < 0 || iRank >= _nbVertices) return 2;
  Influence& inf = _influences[static_cast<std::size_t>(iRank)];
  oCount = static_cast<short>(inf.count);
  oBones = inf.bones.get();
  oWeights = inf.weights.get();
  return 0;
}

int KVXPolyDQSkinningOperImpl::GetBoneTransformation(int iBone, KVXMathTransformation& oTransformation) {
  if (iBone < 0 || iBone >= _nbBones) return 1;
  // In dual quaternion mode the matrices are not kept, so there is nothing to return.
  if (_boneTransformations.empty()) return 2;
  oTransformation = _boneTransformations[static_cast<std::size_t>(iBone)];
  return 0;
}

KVXPolyDQSkinningOper* KVXCreatePolyDQSkinningOper(KVXIPolySurface* iSurface, int iNbBones, unsigned char iLinear,
                                                  KVXPolyCorrectiveShape* iShape) {
  // Influences name their bones with shorts: more bones could never be bound,
  // and the co-influence table grows with the square of the count.
  if (iNbBones > kMaxBones) return nullptr;
  // Catches more than bad_alloc, since a vector asked for too large a size throws length_error.
  try {
    return new KVXPolyDQSkinningOperImpl(iSurface, iNbBones, iLinear != 0, iShape);
  } catch (const std::exception&) {
    return nullptr;
  }
}
