/*
 * Holds skin weights, a skeleton and a joint animation in memory and turns animated joints into
 * bone transformations. The per-vertex and per-record setters work only on room made beforehand by
 * PutWeightsInfo and PutAnimationInfo, which also drop what was held. Skeleton and animation meet
 * in GetTrsfBoneAnimation: it finds the parent joint, converts both records with
 * RecordTransformation and hands them with the rest positions to GetBoneTrsf. Frames, joints,
 * bones and vertices count from 0, while the two skeleton lists are indexed from 1.
 */
#include "KVXPolyFileSkinning.h"

#include <new>

#include "KVXMathAngles.h"
#include "KVXMathQuaternion.h"

namespace {

// Builds the copy in local arrays and swaps it in at the end, so when memory runs out the outputs
// keep what they held. The three inputs must have the same length, as the loop runs over iCounts
// and indexes the others with it.
bool CopyArrays(const std::vector<short>& iCounts, const std::vector<std::unique_ptr<short[]>>& iBones,
                const std::vector<std::unique_ptr<float[]>>& iWeights, std::vector<short>& oCounts,
                std::vector<std::unique_ptr<short[]>>& oBones, std::vector<std::unique_ptr<float[]>>& oWeights) {
  try {
    std::vector<short> counts = iCounts;
    std::vector<std::unique_ptr<short[]>> bones(iBones.size());
    std::vector<std::unique_ptr<float[]>> weights(iWeights.size());
    for (std::size_t v = 0; v < counts.size(); ++v) {
      const std::size_t n = counts[v] > 0 ? static_cast<std::size_t>(counts[v]) : 0;
      if (!n || !iBones[v] || !iWeights[v]) continue;
      bones[v].reset(new short[n]);
      weights[v].reset(new float[n]);
      for (std::size_t k = 0; k < n; ++k) {
        bones[v][k] = iBones[v][k];
        weights[v][k] = iWeights[v][k];
      }
    }
    oCounts.swap(counts);
    oBones.swap(bones);
    oWeights.swap(weights);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

KVXPolyFileSkinning::KVXPolyFileSkinning(const KVXPolyFileSkinning& iOther)
    : _jointPositions(iOther._jointPositions),
      _jointParents(iOther._jointParents),
      _nbBones(iOther._nbBones),
      _nbVertices(iOther._nbVertices),
      _nbFrames(iOther._nbFrames),
      _nbJoints(iOther._nbJoints),
      _valuesPerRecord(iOther._valuesPerRecord),
      _animation(iOther._animation) {
  if (!CopyArrays(iOther._counts, iOther._bones, iOther._weights, _counts, _bones, _weights)) throw std::bad_alloc();
}

KVXPolyFileSkinning& KVXPolyFileSkinning::operator=(const KVXPolyFileSkinning& iOther) {
  if (this == &iOther) return *this;
  // Done before any other member is touched: when this throws, the object still holds its former
  // contents.
  if (!CopyArrays(iOther._counts, iOther._bones, iOther._weights, _counts, _bones, _weights)) throw std::bad_alloc();
  _jointPositions = iOther._jointPositions;
  _jointParents = iOther._jointParents;
  _nbBones = iOther._nbBones;
  _nbVertices = iOther._nbVertices;
  _nbFrames = iOther._nbFrames;
  _nbJoints = iOther._nbJoints;
  _valuesPerRecord = iOther._valuesPerRecord;
  _animation = iOther._animation;
  return *this;
}

// Skeleton ------------------------------------------------------------------

KVXResult KVXPolyFileSkinning::PutSkeleton(const KVXListValKVXMathPoint& iPositions, const KVXRawCollint& iParents) {
  _jointPositions.RemoveAll();
  _jointParents.RemoveAll();
  if (iPositions.Size() != iParents.Size()) return KVX_E_FAIL;
  _jointPositions = iPositions;
  _jointParents = iParents;
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::GetSkeleton(KVXListValKVXMathPoint& oPositions, KVXRawCollint& oParents) const {
  oPositions.RemoveAll();
  oParents.RemoveAll();
  if (_jointPositions.Size() == 0 || _jointPositions.Size() != _jointParents.Size()) return KVX_E_FAIL;
  oPositions = _jointPositions;
  oParents = _jointParents;
  return KVX_S_OK;
}

// Weights -------------------------------------------------------------------

void KVXPolyFileSkinning::FreeWeights() {
  // Swapping with an empty temporary gives the storage back, which clear() would not promise.
  std::vector<short>().swap(_counts);
  std::vector<std::unique_ptr<short[]>>().swap(_bones);
  std::vector<std::unique_ptr<float[]>>().swap(_weights);
  _nbVertices = 0;
}

KVXResult KVXPolyFileSkinning::PutWeightsInfo(int iNbVertices, int iNbBones) {
  FreeWeights();
  _nbBones = 0;
  if (iNbVertices < 0) return KVX_E_FAIL;
  try {
    _counts.assign(static_cast<std::size_t>(iNbVertices), 0);
    _bones.resize(static_cast<std::size_t>(iNbVertices));
    _weights.resize(static_cast<std::size_t>(iNbVertices));
  } catch (const std::bad_alloc&) {
    FreeWeights();
    return KVX_E_FAIL;
  }
  // Set only once all three arrays have their full length, so that a vertex below _nbVertices is a
  // valid index into each.
  _nbVertices = iNbVertices;
  _nbBones = iNbBones;
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::GetWeightsInfo(int& oNbVertices, int& oNbBones) const {
  oNbVertices = _nbVertices;
  oNbBones = _nbBones;
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::PutWeights(int iVertex, short iCount, const short* iBones, const float* iWeights) {
  if (iVertex < 0 || iVertex >= _nbVertices || iCount < 1 || !iBones || !iWeights || _counts.empty())
    return KVX_E_FAIL;
  std::unique_ptr<short[]> bones(new (std::nothrow) short[static_cast<std::size_t>(iCount)]);
  std::unique_ptr<float[]> weights(new (std::nothrow) float[static_cast<std::size_t>(iCount)]);
  // Both copies exist before the vertex is touched, so a failed allocation leaves its earlier
  // weights in place.
  if (!bones || !weights) return KVX_E_FAIL;
  for (int k = 0; k < iCount; ++k) {
    bones[k] = iBones[k];
    weights[k] = iWeights[k];
  }
  const std::size_t v = static_cast<std::size_t>(iVertex);
  _counts[v] = iCount;
  _bones[v] = std::move(bones);
  _weights[v] = std::move(weights);
  return KVX_S_OK;
}

// A vertex never given weights succeeds with count 0 and null arrays. The arrays stay owned here
// and are freed by the next PutWeights on that vertex, by PutWeightsInfo or by an assignment to
// this object.
KVXResult KVXPolyFileSkinning::GetWeights(int iVertex, short& oCount, const short*& oBones,
                                          const float*& oWeights) const {
  oCount = 0;
  oBones = nullptr;
  oWeights = nullptr;
  if (_counts.empty() || iVertex < 0 || iVertex >= _nbVertices) return KVX_E_FAIL;
  const std::size_t v = static_cast<std::size_t>(iVertex);
  oCount = _counts[v];
  oBones = _bones[v].get();
  oWeights = _weights[v].get();
  return KVX_S_OK;
}

// Animation -----------------------------------------------------------------

void KVXPolyFileSkinning::EmptyAnimation() { _animation.RemoveAll(KVXCollec::FreeAllocation); }

KVXResult KVXPolyFileSkinning::PutAnimationInfo(int iNbFrames, int iNbJoints) {
  EmptyAnimation();
  // Cleared before the checks, so that after a failure IsAnimated refuses every frame and joint.
  _nbFrames = _nbJoints = 0;
  _valuesPerRecord = 7;
  const long long records = static_cast<long long>(iNbFrames) * iNbJoints;
  // Keeps the float count within an int: at most 306783378 records, which is 2147483646 floats.
  // The product is taken in 64 bits so that it cannot wrap before this test.
  if (iNbFrames < 0 || iNbJoints < 0 || records > (1LL << 31) / 7) return KVX_E_FAIL;
  try {
    _animation.Size(static_cast<int>(records * 7));
  } catch (const std::bad_alloc&) {
    EmptyAnimation();
    return KVX_E_FAIL;
  }
  float* values = _animation.Data();
  // Offset 6 is w; with x, y and z at 0, a w of 1 means no rotation.
  for (long long r = 0; r < records; ++r) values[7 * r + 6] = 1.0f;
  _nbFrames = iNbFrames;
  _nbJoints = iNbJoints;
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::GetAnimationInfo(int& oNbFrames, int& oNbJoints) const {
  oNbFrames = _nbFrames;
  oNbJoints = _nbJoints;
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::PutJointAnimation(int iFrame, int iJoint, const float* iValues) {
  if (!IsAnimated(iFrame, iJoint) || !iValues) return KVX_E_FAIL;
  // Records run frame by frame: with 5 joints, joint 1 of frame 2 is record 2 * 5 + 1 = 11 and
  // starts at float 77.
  float* record = _animation.Data() + (static_cast<std::size_t>(iFrame) * _nbJoints + iJoint) * 7;
  for (int i = 0; i < 7; ++i) record[i] = iValues[i];
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::PutTrsfJointAnimation(int iFrame, int iJoint,
                                                     const KVXMathTransformation& iTransformation) {
  if (!IsAnimated(iFrame, iJoint)) return KVX_E_FAIL;
  KVXMathQuaternion q;
  q.RotMatrixToQuaternion(iTransformation.GetMatrix());
  double w, x, y, z;
  // The quaternion class gives w first, while a record keeps it last.
  q.GetCoord(w, x, y, z, 0);
  const KVXMathVector& t = iTransformation.GetVector();
  const float values[7] = {static_cast<float>(t.GetX()), static_cast<float>(t.GetY()), static_cast<float>(t.GetZ()),
                           static_cast<float>(x),        static_cast<float>(y),        static_cast<float>(z),
                           static_cast<float>(w)};
  return PutJointAnimation(iFrame, iJoint, values);
}

// Does no range check: the caller must have passed IsAnimated for this frame and joint.
KVXMathTransformation KVXPolyFileSkinning::RecordTransformation(int iFrame, int iJoint, bool iFlip) const {
  const float* v = _animation.Data() + (static_cast<std::size_t>(iFrame) * _nbJoints + iJoint) * 7;
  KVXMathQuaternion q;
  q.SetCoord(v[6], v[3], v[4], v[5], 0);
  // q and -q are the same rotation, so the flip changes the quaternion's sign but not the pose.
  if (iFlip && v[6] < 0.0f) q = -q;
  KVXMath3x3Matrix m;
  q.QuaternionToRotMatrix(m);
  return {m, KVXMathVector(v[0], v[1], v[2])};
}

KVXResult KVXPolyFileSkinning::GetTrsfJointAnimation(int iFrame, int iJoint,
                                                     KVXMathTransformation& oTransformation) const {
  if (!IsAnimated(iFrame, iJoint)) return KVX_E_FAIL;
  oTransformation = RecordTransformation(iFrame, iJoint, false);
  return KVX_S_OK;
}

KVXResult KVXPolyFileSkinning::GetTrsfBoneAnimation(int iFrame, int iBone,
                                                    KVXMathTransformation& oTransformation) const {
  if (iFrame < 0 || iFrame >= _nbFrames || iBone < 0 || iBone + 1 >= _nbJoints) return KVX_E_FAIL;
  const int nbSkeleton = _jointPositions.Size();
  if (nbSkeleton == 0 || nbSkeleton != _jointParents.Size() || iBone + 1 >= nbSkeleton) return KVX_E_FAIL;
  // Bone 2 has joint 3 as its child, whose parent is read from list entry 4; if that holds 1, the
  // parent's rest position is entry 2 and its record is that of joint 1.
  const int child = iBone + 1;
  const int parent = _jointParents[child + 1];
  // The parent indexes both the skeleton and the animation records.
  if (parent < 0 || parent >= nbSkeleton || parent >= _nbJoints) return KVX_E_FAIL;
  if (!IsAnimated(iFrame, parent) || !IsAnimated(iFrame, child)) return KVX_E_FAIL;
  const KVXMathTransformation tp = RecordTransformation(iFrame, parent, true);
  const KVXMathTransformation tc = RecordTransformation(iFrame, child, true);
  return GetBoneTrsf(_jointPositions[parent + 1], tp, _jointPositions[child + 1], tc, oTransformation);
}

KVXResult KVXPolyFileSkinning::GetBoneTrsf(const KVXMathPoint& iParentPosition, const KVXMathTransformation& iParent,
                                           const KVXMathPoint& iChildPosition, const KVXMathTransformation& iChild,
                                           KVXMathTransformation& oTransformation) {
  // m takes the child's rest position to the origin, then applies iChild. The child thus lands on
  // c, and a is where the parent would land if it followed the child rigidly; b is where iParent
  // puts it.
  const KVXMathTransformation m =
      iChild * KVXMathTransformation(KVXMathVector(-iChildPosition.GetX(), -iChildPosition.GetY(), -iChildPosition.GetZ()));
  const KVXMathPoint origin;
  const KVXMathPoint a = m * iParentPosition;
  const KVXMathPoint b = iParent * origin;
  const KVXMathPoint c = iChild * origin;
  const KVXMathVector u = c - a, v = c - b;
  // Written as a negation so that an angle that is not a number also returns m unturned, like one
  // of 0.0001 or less.
  if (!(u.GetAngleTo(v) > 0.0001)) {
    oTransformation = m;
    return KVX_S_OK;
  }
  const KVXMathVector axis = v ^ u;
  double angle = u.GetAngleTo(v, axis);
  // An angle above pi becomes the equal turn the other way: 3pi/2 gives -pi/2.
  if (angle > KVXPI) angle -= KVX2PI;
  // The axis line passes through c, so the turn leaves the child's new position in place and only
  // swings the parent's end from a towards the direction of b.
  const KVXMathTransformation r(KVXMathLine(c, axis), KVXRadianToDegree(angle));
  oTransformation = r * m;
  return KVX_S_OK;
}
