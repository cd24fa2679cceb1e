/*
 * Integers are cut into bytes with shifts and masks, and signed and float values travel as their
 * 32-bit pattern through PutU32 and GetU32, so those two fix the layout of the 4-byte fields.
 * Writers return nothing and leave a failure in the stream's state, while readers report it as
 * false. Fields carry no tag or padding, so they must be read in the order and widths they were
 * written.
 */
#pragma once
// Little-endian field-by-field reading and writing of the voxel hull's record
// streams, independent of the host's byte order and structure layout.
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace kvxvch {

inline void PutU32(std::ostream& ioOut, std::uint32_t iValue) {
  // 0x01020304 goes out as the bytes 04 03 02 01.
  const char bytes[4] = {static_cast<char>(iValue & 0xFFu), static_cast<char>((iValue >> 8) & 0xFFu),
                         static_cast<char>((iValue >> 16) & 0xFFu), static_cast<char>((iValue >> 24) & 0xFFu)};
  ioOut.write(bytes, 4);
}
inline void PutI32(std::ostream& ioOut, std::int32_t iValue) { PutU32(ioOut, static_cast<std::uint32_t>(iValue)); }
inline void PutF32(std::ostream& ioOut, float iValue) {
  std::uint32_t bits;
  // Copying the bits keeps -0.0 and NaN patterns that a numeric conversion would lose.
  std::memcpy(&bits, &iValue, 4);
  PutU32(ioOut, bits);
}
inline void PutU16(std::ostream& ioOut, std::uint16_t iValue) {
  const char bytes[2] = {static_cast<char>(iValue & 0xFFu), static_cast<char>((iValue >> 8) & 0xFFu)};
  ioOut.write(bytes, 2);
}

// Readers return false (and leave oValue alone) when the stream runs short.
inline bool GetU32(std::istream& ioIn, std::uint32_t& oValue) {
  unsigned char bytes[4];
  // A short read still consumes the bytes that were left.
  if (!ioIn.read(reinterpret_cast<char*>(bytes), 4)) return false;
  oValue = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}
inline bool GetI32(std::istream& ioIn, std::int32_t& oValue) {
  std::uint32_t u;
  if (!GetU32(ioIn, u)) return false;
  oValue = static_cast<std::int32_t>(u);
  return true;
}
inline bool GetF32(std::istream& ioIn, float& oValue) {
  std::uint32_t u;
  if (!GetU32(ioIn, u)) return false;
  std::memcpy(&oValue, &u, 4);
  return true;
}
inline bool GetU16(std::istream& ioIn, std::uint16_t& oValue) {
  unsigned char bytes[2];
  if (!ioIn.read(reinterpret_cast<char*>(bytes), 2)) return false;
  oValue = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

}  // namespace kvxvch
