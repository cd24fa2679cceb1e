/*
 * Fills the paged store with one zero quadric per vertex index.
 */
#include "KVXPolyDecimateVAttQMetric.h"

KVXPolyDecimateVAttQMetric::KVXPolyDecimateVAttQMetric(int iNbRecords)
    : _records(IndexErrorFile, IndexErrorLine) {
  const Record zero{};
  for (int i = 0; i < iNbRecords; ++i) _records.AppendRecord(zero);
}
