#include "KVXPolyMeshComponentOper.h"

#include "KVXPolyRunGuard.h"
#include "KVXPolySurfaceContiguousFacetExtractor.h"

namespace {
// Turns the extractor's component reports into domains.
class DomainCollector final : public KVXPolySurfaceContiguousFacetExtractor::Observer {
 public:
  explicit DomainCollector(KVXPolyAttributeDomains& ioDomains) : _domains(ioDomains) {}
  void BeginComponent() override { _current = _domains.AddDomain(); }
  // A triangle already placed is refused by the domains object; that refusal is
  // the documented behaviour, not an error.
  void AddFacet(int iFacet) override {
    if (_current) (void)_domains.AddTriangleIntoDomain(iFacet, _current);
  }
  void EndComponent() override { _current = 0; }

 private:
  KVXPolyAttributeDomains& _domains;
  int _current = 0;
};
}  // namespace

KVXPolyMeshComponentOper::KVXPolyMeshComponentOper() : _domains(nullptr) {}
KVXPolyMeshComponentOper::~KVXPolyMeshComponentOper() = default;

KVXResult KVXPolyMeshComponentOper::Run() {
  if (!_mesh || !_domains) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyMeshComponentOper::Run", [&] {
    DomainCollector collector(*_domains);
    return KVXPolySurfaceContiguousFacetExtractor::Run(*_mesh, collector);
  });
}
