#pragma once
// Line openers of the trim operator's diagnostics.
inline constexpr const char* kTrimInfo = "[trim] ";
inline constexpr const char* kTrimFailure = "[trim] ERROR ";
