#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Little-endian fields of the database file. Firebird writes its pages in the byte order of
// the machine that made them; every engine this reads (x86, x86-64) is little-endian.
namespace recovery::bytes {

inline std::uint8_t u8(const unsigned char* p) {
    return p[0];
}
inline std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}
inline std::uint64_t u64(const unsigned char* p) {
    return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}
inline std::int16_t s16(const unsigned char* p) {
    return static_cast<std::int16_t>(u16(p));
}
inline std::int32_t s32(const unsigned char* p) {
    return static_cast<std::int32_t>(u32(p));
}
inline std::int64_t s64(const unsigned char* p) {
    return static_cast<std::int64_t>(u64(p));
}
inline float f32(const unsigned char* p) {
    const std::uint32_t bits = u32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline double f64(const unsigned char* p) {
    const std::uint64_t bits = u64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace recovery::bytes
