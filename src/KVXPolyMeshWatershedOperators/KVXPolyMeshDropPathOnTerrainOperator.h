#pragma once
// Paths of steepest descent (to a minimum) and of steepest ascent (to a
// maximum) on a terrain mesh (z up), from a vertex or from a point in a
// triangle. A path is a list of straight elements between places of the mesh:
// vertices, points on triangle sides and points inside triangles. It crosses
// triangles along their steepest slopes, follows valley bars downhill (ridge
// bars uphill), leaves vertices along their steepest bar or triangle, and
// stops at a minimum (maximum), at the mesh border, at a vertex with no way
// on, or when a step would turn back.
//
// Heights are compared in the order z, then x, then y, exactly (see
// KVXPolyMeshRingOperator::LocalCmpPoint).
//
// The crossing test of a triangle side compares a squared-length quantity with
// the tolerance's resolution, so whether a path is found to leave a vertex
// across a triangle depends on the scale of the terrain: the thresholds suit
// cells of about unit size at the default resolution.
#include <memory>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXResult.h"

class KVXIPolyMesh;
class KVXTolerance;
class KVXPolyMeshSteepestSlopeOperator;
class KVXPolyMeshCriticalMorseIndexOperator;
class KVXPolyMeshRidgeValleyOperator;
class KVXPolyMeshWatershedCallback;

// Made by CreateInstance, deleted by the caller through this interface (which
// deletes the sub-operators it made for itself). The mesh and the tolerance
// must outlive the operator and the mesh stays unchanged from Init on.
class KVXPolyMeshDropPathOnTerrainOperator {
 public:
  // The place of a point on the mesh. Path positions:
  //   kind 0, inside triangle m_Triangle;
  //   kind 1, on side (m_A, m_B) of triangle m_Triangle (local numbers, m_B =
  //     (m_A + 1) mod 3): the point t X[a] + (1 - t) X[b], t = m_T; m_C and
  //     m_D are left at -1;
  //   kind 2, on vertex m_Vertex.
  // Positions of the slopes leaving a vertex:
  //   kind 0, along the bar (m_Vertex, m_Neighbor);
  //   kind 1, across triangle m_Triangle, whose vertex of local number m_Local
  //     is the start, to m_Point on the opposite side at parameter m_T.
  // A position is not changed once it is in a path.
  struct Position_t {
    static constexpr int kInTriangle = 0;
    static constexpr int kOnSide = 1;
    static constexpr int kOnVertex = 2;

    int m_Kind = 0;
    int m_Triangle = -1;
    int m_A = -1, m_B = -1, m_C = -1, m_D = -1;
    double m_T = -1.0;
    int m_Vertex = -1;
    int m_Neighbor = -1;
    int m_Local = -1;
    KVXMathPoint m_Point;
  };
  using PositionPtr = std::shared_ptr<const Position_t>;

  // One way out of a vertex: where it leads and its direction (for a bar, the
  // unit vector to the neighbour; for a triangle, its steepest-descent vector
  // when descending and the opposite when climbing).
  struct Slope_t {
    PositionPtr m_Position;
    KVXMathVector m_Direction;
  };

  // One straight element of a path. The end of an element is the start of the
  // next (the same position record). m_Crossing is 1 when the element crosses
  // the inside of triangle m_Triangle, 0 when it runs along a bar (m_Triangle
  // then carries no meaning).
  struct PathElem_t {
    KVXMathPoint m_StartPoint;
    PositionPtr m_StartPosition;
    KVXMathPoint m_EndPoint;
    PositionPtr m_EndPosition;
    int m_Crossing = 0;
    int m_Triangle = 0;
  };
  using Path_t = std::vector<PathElem_t>;

  KVXPolyMeshDropPathOnTerrainOperator() = default;
  KVXPolyMeshDropPathOnTerrainOperator(const KVXPolyMeshDropPathOnTerrainOperator&) {}
  KVXPolyMeshDropPathOnTerrainOperator& operator=(const KVXPolyMeshDropPathOnTerrainOperator&) { return *this; }
  virtual ~KVXPolyMeshDropPathOnTerrainOperator() {}

  // Sub-operators to use instead of making them (the caller keeps them and
  // they are used unchanged; null is ignored). Called before Init.
  virtual void SetSlopeOperator(KVXPolyMeshSteepestSlopeOperator* iOperator) = 0;
  virtual void SetIndexOperator(KVXPolyMeshCriticalMorseIndexOperator* iOperator) = 0;
  virtual void SetRidgeValleyOperator(KVXPolyMeshRidgeValleyOperator* iOperator) = 0;
  // Stores the callback (null removes it); the caller keeps it. Sub-operators
  // made by Init get it too.
  virtual void SetCallback(KVXPolyMeshWatershedCallback* iCallback) = 0;
  // Makes the missing sub-operators, runs the vertex kinds, the triangle slopes
  // and the ridge and valley bars, and builds the tables of the ways out of
  // every vertex and of the triangles across every bar, once (a second Init
  // writes the "has already results, skip" line and returns 0). Returns the
  // first failing sub-operator run's code, 0x80070057 for a non-finite vertex
  // position, 0x80004005 with the line "... : error in InitInternal !" for a
  // failed internal check. An interrupted Init returns 0 without results.
  virtual KVXResult Init() = 0;
  // Appends to ioPath the path from the vertex: iDirection 0 climbs to a
  // maximum, 1 descends to a minimum. Returns 0 when it ends at a maximum or
  // minimum, a border vertex, a vertex with no way on, the border or a turn
  // back; 0x80004005 with the line "... : Too many elt in path - abord " when
  // it holds as many elements as the mesh has triangles, with "... : error in
  // RunInternal !" for a failed internal check; the elements appended before a
  // failure stay. 0x80004005 before Init, 0x80070057 for a direction other
  // than 0 and 1; an id that is not a vertex gives the mesh's failure code.
  // Safe from several threads at once after Init, each with its own path.
  virtual KVXResult Run(int iVertex, int iDirection, Path_t& ioPath) const = 0;
  // The same from a point of the triangle (compared in the xy plane): a point
  // on a vertex starts there, one on a side starts as that side, a point
  // outside the triangle gives 0 and no element. 0x80070057 when the id is not
  // a triangle.
  virtual KVXResult Run(const KVXMathPoint& iPoint, int iTriangle, int iDirection, Path_t& ioPath) const = 0;
  // On (the default): a triangle whose slope is exactly the zero vector is an
  // internal error. Off: such a triangle is crossed along the horizontal part
  // of the path's previous element.
  virtual void ChangeSlopeTestStatus(bool) {}

  // A new operator over iMesh, or null.
  static KVXPolyMeshDropPathOnTerrainOperator* CreateInstance(const KVXIPolyMesh& iMesh, const KVXTolerance& iTolerance);
};
