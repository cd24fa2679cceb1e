#pragma once
// Holder of what a skinned mesh needs besides the mesh, with its text files:
// - a skeleton: joint rest positions and each joint's parent (0-based, negative
//   for a root);
// - per-vertex skin weights: for each vertex a short list of bone ids and
//   weights;
// - a joint animation: per frame and joint a record of 7 floats, translation
//   x, y, z then the rotation quaternion as x, y, z, w.
// The three parts are independent; each is emptied by its own Put...Info or
// reader (the skeleton reader appends to the joints held).
//
// Readers and writers answer 0 or KVX_E_FAIL, with a diagnostic line for what
// went wrong. Files are read and written in the C locale whatever the host's
// locale. A reader refuses a malformed file (a word of more than 63
// characters, counts or bone ids outside 0..32767, a vertex count beyond what
// the file can hold, non-finite values, a parent that names no joint, too few
// animation values) and empties its part. File names are UTF-8.
#include <memory>
#include <vector>

#include "KVXLISTV_KVXMathPoint.h"
#include "KVXMathPoint.h"
#include "KVXMathTransformation.h"
#include "KVXRawCollfloat.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXUnicodeString.h"

class KVXPolyFileSkinning {
 public:
  KVXPolyFileSkinning() = default;
  ~KVXPolyFileSkinning() = default;
  // Copies own separate weight arrays.
  KVXPolyFileSkinning(const KVXPolyFileSkinning& iOther);
  KVXPolyFileSkinning& operator=(const KVXPolyFileSkinning& iOther);

  // Skeleton. PutSkeleton empties it, then copies both lists (KVX_E_FAIL, left
  // empty, when their sizes differ). GetSkeleton empties the outputs and copies
  // (KVX_E_FAIL without joint).
  KVXResult PutSkeleton(const KVXListValKVXMathPoint& iPositions, const KVXRawCollint& iParents);
  KVXResult GetSkeleton(KVXListValKVXMathPoint& oPositions, KVXRawCollint& oParents) const;
  bool HasSkeleton() const { return _jointPositions.Size() > 0; }

  // Weights. PutWeightsInfo frees the weights and makes iNbVertices empty
  // vertices (KVX_E_FAIL, everything freed, for a negative count or when
  // memory runs out). PutWeights copies iCount (at least 1) ids and weights to
  // vertex iVertex (0-based). GetWeights zeroes its outputs, then gives the
  // held arrays (not copied).
  KVXResult PutWeightsInfo(int iNbVertices, int iNbBones);
  KVXResult GetWeightsInfo(int& oNbVertices, int& oNbBones) const;
  KVXResult PutWeights(int iVertex, short iCount, const short* iBones, const float* iWeights);
  KVXResult GetWeights(int iVertex, short& oCount, const short*& oBones, const float*& oWeights) const;

  // Animation. PutAnimationInfo sizes iNbFrames x iNbJoints identity records.
  // A joint's transformation is its record's translation and rotation; bone b
  // runs from joint b + 1 to that joint's parent (see GetBoneTrsf).
  KVXResult PutAnimationInfo(int iNbFrames, int iNbJoints);
  KVXResult GetAnimationInfo(int& oNbFrames, int& oNbJoints) const;
  KVXResult PutJointAnimation(int iFrame, int iJoint, const float* iValues);
  KVXResult PutTrsfJointAnimation(int iFrame, int iJoint, const KVXMathTransformation& iTransformation);
  KVXResult GetTrsfJointAnimation(int iFrame, int iJoint, KVXMathTransformation& oTransformation) const;
  // KVX_E_FAIL unless the frame is animated, joint b + 1 is a joint of both the
  // skeleton and the animation and its parent is too.
  KVXResult GetTrsfBoneAnimation(int iFrame, int iBone, KVXMathTransformation& oTransformation) const;
  // The transformation of the bone from joint iParentPosition to joint
  // iChildPosition when the joints move by iParent and iChild: the child's
  // transformation relative to its rest position, turned about the child's new
  // position so that the bone points to the parent's new position.
  static KVXResult GetBoneTrsf(const KVXMathPoint& iParentPosition, const KVXMathTransformation& iParent,
                               const KVXMathPoint& iChildPosition, const KVXMathTransformation& iChild,
                               KVXMathTransformation& oTransformation);

  // Files. Skeleton lines "index  x  y  z  parent"; weights "COMPRESSED" (per
  // vertex its count, then its ids, then its weights) or, for reading only,
  // "FULL" (a bone count B, then per vertex B + 1 numbers, the first B being
  // the weights of bones 1 to B, kept above 0.001); animation "Animation PRS",
  // "NbFrame f", "NbJoin j", then the records.
  KVXResult ReadSkeleton(const KVXUnicodeString& iFileName);
  KVXResult ReadWeights(const KVXUnicodeString& iFileName);
  KVXResult ReadAnimation(const KVXUnicodeString& iFileName);
  KVXResult WriteSkeleton(const KVXUnicodeString& iFileName) const;
  KVXResult WriteWeights(const KVXUnicodeString& iFileName) const;
  KVXResult WriteAnimation(const KVXUnicodeString& iFileName) const;

 private:
  // Worker codes: 0 done; 1 inconsistent data or file content; 2 empty or
  // unusable file name; 33 unsupported mode; 666 file not opened or memory
  // run out.
  int Read_Skeleton(const KVXUnicodeString& iFileName);
  int Read_Weights(const KVXUnicodeString& iFileName);
  int Read_Animation(const KVXUnicodeString& iFileName);
  int Write_Skeleton(const KVXUnicodeString& iFileName) const;
  int Write_Weights(const KVXUnicodeString& iFileName) const;
  int Write_Animation(const KVXUnicodeString& iFileName) const;

  void FreeWeights();
  void EmptyAnimation();
  // Record (frame, joint) as a transformation; iFlip negates a quaternion whose w is negative.
  KVXMathTransformation RecordTransformation(int iFrame, int iJoint, bool iFlip) const;
  bool IsAnimated(int iFrame, int iJoint) const {
    return iFrame >= 0 && iFrame < _nbFrames && iJoint >= 0 && iJoint < _nbJoints && _valuesPerRecord == 7 &&
           static_cast<long long>(iFrame * static_cast<long long>(_nbJoints) + iJoint + 1) * 7 <= _animation.Size();
  }

  KVXListValKVXMathPoint _jointPositions;
  KVXRawCollint _jointParents;
  std::vector<short> _counts;
  std::vector<std::unique_ptr<short[]>> _bones;
  std::vector<std::unique_ptr<float[]>> _weights;
  int _nbBones = 0;
  int _nbVertices = 0;
  int _nbFrames = 0;
  int _nbJoints = 0;
  int _valuesPerRecord = 0;
  KVXRawCollfloat _animation;
};
