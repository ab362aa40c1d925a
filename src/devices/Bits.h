#pragma once
// Bit functions on 32-bit values, bit number N in 0..31 (I/O port actuator bits).

#include <cstdint>

namespace vantrel::devices {

inline bool IsBitSet(uint32_t Value, int N) {
    return ((Value >> N) & 1u) != 0;
}
inline void SetBit(uint32_t& Value, int N) {
    Value |= 1u << N;
}
inline void ClearBit(uint32_t& Value, int N) {
    Value &= ~(1u << N);
}

} // namespace vantrel::devices
