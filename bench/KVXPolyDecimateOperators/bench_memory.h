#pragma once
// Bytes this benchmark program allocates through operator new or maps as
// large blocks: live now, and the peak since the last reset (store
// LiveBytes() into PeakBytes()).
#include <atomic>

namespace bench {
std::atomic<long long>& LiveBytes();
std::atomic<long long>& PeakBytes();
}  // namespace bench
