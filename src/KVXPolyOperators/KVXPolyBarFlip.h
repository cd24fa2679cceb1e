#pragma once
// Improves a triangle mesh in place by flipping bars (replacing the diagonal
// shared by two triangles by the other diagonal of their quadrilateral), from
// the worst triangle to the best as a triangle data manager orders them
// (typically the shape factor of CreateTriangleShapeFactorManager<0>), and
// only where every filter agrees.
//
// Each processed triangle flips at most one bar per attempt: its longest bar
// that has a cached neighbour and that the filters allow. A boundary bar is
// never flipped, nor a bar whose other diagonal is already a bar of the mesh
// (the flip would duplicate it), nor a bar of three triangles or more, nor a
// bar whose two triangles run it the same way (on those the flip would
// misorient the outer bars). Flipped triangles keep the orientation of
// the pair they replace.
#include "KVXIPolyTriangleCache.h"
#include "KVXMathPoint.h"
#include "KVXPolyModOper.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolyBarFlip : public KVXPolyModOper {
 public:
  using Triangle_Data = KVXIPolyTriangleCache<0>::Triangle_Data;
  using TriangleDataManager = KVXIPolyTriangleCache<0>::TriangleDataManager;

  // Decides which triangles and bars may be flipped. Reference counted (count
  // 1 at creation; the creator releases).
  class Filter : public virtual KVXPolyRefCounted {
   public:
    // Not asked by the flip; true by default.
    virtual bool IsCandidate(const Triangle_Data& iRecord);
    // May this triangle take part in flips; true by default.
    virtual bool IsFlippable(const Triangle_Data& iRecord);
    // May the bar be flipped. The quad is a bar of a triangle t and its
    // neighbour u: iQuad[0] and iQuad[2] are the bar's ends, iQuad[1] is t's
    // third vertex and iQuad[3] is u's, so the flip replaces 0-2 by 1-3.
    // Vertex numbers, positions and valences come in that order.
    virtual bool IsFlipAllowed(const int iVertices[4], const KVXMathPoint iQuad[4], const int iValences[4]) = 0;

    // Allows when the squared distance between the lines 0-2 and 1-3 is below
    // max(0, iDistance) squared.
    static Filter* CreateDistanceFilter(double iDistance);
    // Allows when the two triangles fold by at most max(0, iAngle) radians and
    // the quad, unfolded about the bar, has 0 and 2 strictly on opposite sides
    // of the new diagonal.
    static Filter* CreateNormalAngleFilter(double iAngle);
    // Compares the worse shape factor of the flipped pair (a) with that of the
    // present pair (b), for iRatio clamped to [0, 1]: a moderate change
    // (a > b, or with iWorse a > iRatio b, while b >= iRatio a and
    // iRatio < 1) is allowed only when it brings the valences of the four
    // vertices closer to 6; otherwise a must exceed b by a relative epsilon.
    static Filter* CreateShapeFactorValenceFilter(double iRatio, bool iWorse);

   protected:
    ~Filter() override = default;
  };

  // Takes a reference on iMesh (base) and on iManager.
  KVXPolyBarFlip(KVXIPolyMesh* iMesh, TriangleDataManager* iManager);
  // No mesh yet (see KVXPolyModOper::SetMesh).
  explicit KVXPolyBarFlip(TriangleDataManager* iManager = nullptr);
  // A copy has filters and manager of the source, with references of its own.
  KVXPolyBarFlip(const KVXPolyBarFlip& iOther);
  KVXPolyBarFlip& operator=(const KVXPolyBarFlip& iOther);
  // Drops the references on every filter and on the manager.
  ~KVXPolyBarFlip() override;

  // Adds the filter with a reference of the operator (once; nothing for null).
  void AddFilter(Filter* iFilter);
  void AddDistanceFilter(double iDistance);
  void AddNormalAngleFilter(double iAngle);
  void AddShapeFactorValenceFilter(double iRatio, bool iWorse);
  // Takes the filter out and drops the operator's reference.
  void RemoveFilter(Filter* iFilter);
  // Drops the reference on the old manager and takes one on iManager.
  void SetTriangleDataManager(TriangleDataManager* iManager);

  // Flips bars until no triangle is left to try. Edits the mesh in place.
  //   KVX_S_OK     done;
  //   KVX_E_FAIL   no mesh, no manager, a mesh that is not fully editable, no
  //                triangle iterator; nothing changed;
  //   KVX_E_INVALIDARG a vertex position that is not finite; nothing changed;
  //   KVX_S_FALSE  stopped after a bound on the number of flips (100 per
  //                triangle of the mesh) without settling, which happens when
  //                the filters let flips undo one another; the mesh is valid;
  //   the manager's ComputeData code when it fails while the triangles are
  //   listed (nothing changed), or the code of a failed triangle addition.
  KVXResult Run() override;

  class Engine;

 private:
  Engine* _engine;
};
