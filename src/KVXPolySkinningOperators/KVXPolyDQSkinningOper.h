#pragma once
// Skinning of a surface by a skeleton.
//
// Every vertex is bound to a few bones with weights (AddWeight, by the vertex's
// rank in the surface's vertex iterator, from 0); every bone gets a rigid
// transformation (SetBoneTransformation). Run writes the blended position,
// normal, tangent and binormal of every weighted vertex into the surface's
// layers, starting each time from the undeformed geometry read when the
// surface was bound (or from the blend of an attached corrective shape set).
// Vertices without influences are never written.
//
// Two blends, chosen at creation: dual quaternions (the bones' rotations and
// translations blended as unit dual quaternions, with the bones that share
// vertices brought into one hemisphere first) and linear (each bone's
// transformation applied, the results averaged by weight; not renormalised).
//
// Private codes of the operations: 0 done; 1 an unusable argument, a missing
// layer or a vertex-count mismatch; 2 a rank out of range; 666 a missing
// surface or array. The surface is bound to the operator's vertex count at
// creation: a surface with another count (also after edits) is refused.
#include "KVXIPolySurface.h"
#include "KVXMathTransformation.h"
#include "KVXPolyBaseOper.h"
#include "KVXPolyCorrectiveShape.h"
#include "KVXResult.h"

class KVXPolyDQSkinningOper : public KVXPolyBaseOper {
 public:
  ~KVXPolyDQSkinningOper() override = default;

  // Binds iCount bones and weights to the vertex of rank iRank, replacing what
  // it had. Weights whose sum is more than 0.001 away from 1 are divided by it
  // (" AddWeight not normalized! " is written when iWarn is set), unless the
  // sum is 0.001 or less. 1 for a zero count, null arrays, a non-finite weight
  // or no surface; 2 for a rank out of range; 0 for a negative count (nothing
  // stored); the number of bones outside 0..GetNbBones()-1 when there are any
  // (nothing stored); else 0.
  virtual int AddWeight(int iRank, short iCount, const short* iBones, const float* iWeights,
                        unsigned char iWarn) = 0;
  // 1 for a bone out of range or a transformation with a non-finite entry.
  virtual int SetBoneTransformation(int iBone, const KVXMathTransformation& iTransformation) = 0;
  // A transformation applied after the blend (1 when it has a non-finite entry).
  virtual int SetGlobalTransformation(const KVXMathTransformation& iTransformation) = 0;
  // Moves the operator onto iSurface (same vertex count): the attached shape set
  // follows it and the current surface gets its base pose back first. 666 for
  // a null surface or none bound; 1 for another vertex count (nothing changes).
  virtual int SetSurface(KVXIPolySurface* iSurface) = 0;
  // Writes the base geometry back into the surface: 666 without surface, 1
  // without position layer or when the surface's vertex count changed.
  virtual int RestoreSurface() = 0;
  // One skinning pass: 0, or KVX_E_FAIL with "Skinning Echec ! " written (the
  // surface then unchanged).
  virtual KVXResult Run() = 0;
  // The operator's own arrays of rank iRank (not copied): 666 without surface,
  // 2 for a rank out of range.
  virtual int GetWeights(int iRank, short& oCount, short*& oBones, float*& oWeights) = 0;
  // 1 for a bone out of range; 2 in dual-quaternion mode (no transformations kept).
  virtual int GetBoneTransformation(int iBone, KVXMathTransformation& oTransformation) = 0;
  virtual int GetNbBones() = 0;
  virtual unsigned char IsLinear() = 0;
};

// A skinning operator on iSurface (a reference is taken) for iNbBones bones,
// linear or dual-quaternion, with an optional corrective shape set (a reference
// is taken; it is bound to iSurface). Owned by the caller, who deletes it. Null
// for more than 32768 bones (bone ids are shorts) or when memory runs out.
KVXPolyDQSkinningOper* KVXCreatePolyDQSkinningOper(KVXIPolySurface* iSurface, int iNbBones, unsigned char iLinear,
                                                  KVXPolyCorrectiveShape* iShape);
