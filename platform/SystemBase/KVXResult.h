#pragma once
// Result codes shared by the platform and the operators. Codes are 32-bit
// signed integers: negative is a failure, 0 success, 1 a second kind of success.
#include <cstdint>

using KVXResult = std::int32_t;

inline constexpr KVXResult KVX_S_OK = 0;
inline constexpr KVXResult KVX_S_FALSE = 1;
inline constexpr KVXResult KVX_E_FAIL = static_cast<KVXResult>(0x80004005u);
inline constexpr KVXResult KVX_E_OUTOFMEMORY = static_cast<KVXResult>(0x8007000Eu);
inline constexpr KVXResult KVX_E_POINTER = static_cast<KVXResult>(0x80004003u);
inline constexpr KVXResult KVX_E_INVALIDARG = static_cast<KVXResult>(0x80070057u);
inline constexpr KVXResult KVX_E_UNEXPECTED = static_cast<KVXResult>(0x8000FFFFu);
inline constexpr KVXResult KVX_E_NOTIMPL = static_cast<KVXResult>(0x80004001u);
// The operation stopped because its progress callback asked it to.
inline constexpr KVXResult KVX_E_ABORT = static_cast<KVXResult>(0x80004004u);

inline constexpr bool KVXSucceeded(KVXResult r) { return r >= 0; }
inline constexpr bool KVXFailed(KVXResult r) { return r < 0; }
