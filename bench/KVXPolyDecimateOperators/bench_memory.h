#pragma once
// Bytes allocated through operator new by this benchmark program: live now,
// and the peak since the last reset (store LiveBytes() into PeakBytes()).
#include <atomic>

namespace bench {
std::atomic<long long>& LiveBytes();
std::atomic<long long>& PeakBytes();
}  // namespace bench
