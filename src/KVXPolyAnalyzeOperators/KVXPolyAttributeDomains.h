#pragma once
// A numbering of a mesh's triangles into domains (shells, zones, patches).
//
// Each domain is an ordered list of triangle indices with identifier 1 to
// GetNbDomains() (its position in the domain list); a triangle lies in at most
// one domain. The object keeps no reference to the mesh and does not follow its
// later edits. Reference-counted: the count is 1 when built and the last Release
// deletes it; it may also live on the stack.
#include "KVXHTableOfIntToInt.h"
#include "KVXHTable_K_D.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyAttributeDomains : public KVXPolyRefCounted {
 public:
  // The argument is accepted for compatibility and not used.
  explicit KVXPolyAttributeDomains(int iUnused = 0);
  ~KVXPolyAttributeDomains() override;
  // A copy owns its own domain lists and table.
  KVXPolyAttributeDomains(const KVXPolyAttributeDomains& iOther);
  KVXPolyAttributeDomains& operator=(const KVXPolyAttributeDomains& iOther);

  // Appends an empty domain and returns its identifier (the new number of
  // domains), or 0 when no list could be allocated.
  int AddDomain();
  // Puts a triangle at the end of a domain. KVX_E_FAIL, with nothing changed,
  // when the triangle already lies in a domain (this one included) or the
  // domain does not exist (an identifier outside 1..GetNbDomains() also fires
  // the bound assertion); KVX_E_OUTOFMEMORY, with nothing changed, when the
  // storage cannot grow.
  KVXResult AddTriangleIntoDomain(int iTriangle, int iDomain);
  // The domain of a triangle, 0 when it lies in none.
  int GetDomainFromTriangle(int iTriangle) const;
  int GetNbDomains() const { return _domains.Size(); }
  // The triangles of a domain in insertion order. An identifier outside
  // 1..GetNbDomains() fires the bound assertion and gives an empty list.
  const KVXRawCollint& GetTrianglesFromDomain(int iDomain) const;
  // Makes room for iNbTriangles triangles in all (a size hint: nothing else
  // changes).
  void Reserve(int iNbTriangles) { _triangleToDomain.Reserve(iNbTriangles); }
  // Removes every domain. The triangles that were in one then map to 0 and can
  // be placed again.
  void Clear();

 private:
  void MapTriangleToDomain(int iTriangle, int iDomain);
  void CopyFrom(const KVXPolyAttributeDomains& iOther);

  // Position d holds the owned triangle list (KVXRawCollint*) of domain d.
  KVXRawCollPV _domains;
  KVXHTable_K_D<int, int, KVXHTableOfIntToInt::Hash> _triangleToDomain;
};
