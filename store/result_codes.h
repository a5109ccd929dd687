#pragma once

#include <cstdint>

// Result codes of the store's operations. Expected failures are results, never exceptions.
namespace SpiResult {
inline constexpr int32_t Found = 0;    // also: a value was read, equal, done
inline constexpr int32_t NotFound = 1; // program or directive not found
inline constexpr int32_t End = 2;      // no more values at the winning level
inline constexpr int32_t Refused = -1; // a write refused by the lock rules
inline constexpr int32_t Differs = -1; // the values differ from the given boolean
inline constexpr int32_t Free = 0;     // lock test: the write may go ahead
inline constexpr int32_t Locked = 7;   // lock test: the write is forbidden
} // namespace SpiResult

// A level index; other indices are legal arguments and name no level.
enum DirectiveLevel : int32_t {
    LevelInstall = 0,
    LevelSite = 1,
    LevelProject = 2,
    LevelUser = 3,
};
inline constexpr int32_t LevelCount = 4;

// Word family of a boolean value; any other number is a legal style that never reads true.
enum BoolStyle : int32_t {
    BoolYesNo = 0,
    BoolOnOff = 1,
    BoolTrueFalse = 2,
};
