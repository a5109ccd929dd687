#pragma once

#include "result_codes.h"
#include "value_list.h"
#include "value_list_ptr.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One directive: values and control settings at each of the four levels. `winningLevel` names
// the one level whose values are in force; readers and comparisons look at that level only.
struct CSpiDirective {
    // Entries 0..3: the values at levels 0..3; entries 4..7: the control settings at levels 0..3.
    std::array<ValueListPtr, 8> lists;
    uint8_t changedProject = 0; // set by every write of a level other than the user level
    uint8_t changedUser = 0;    // set by every write of the user level
    std::array<uint8_t, 4> hostFlags{};
    std::string name;
    int32_t winningLevel = LevelInstall;
    int32_t lockLevel = -1; // -1: no lock known; CheckLocks records the level of a "lock" found
    int32_t hostWord = 0;
    int32_t forceWrite = 0; // not 0: replacing writes rewrite even a value already in force

    // Eight empty lists, no marks, `lockLevel` -1.
    CSpiDirective(std::string directiveName, int32_t level);

    CSpiValueList& Values(int32_t level) { return *lists[level]; }
    CSpiValueList& Controls(int32_t level) { return *lists[LevelCount + level]; }
    CSpiValueList& WinningValues() { return Values(winningLevel); }
    const CSpiValueList& Values(int32_t level) const { return *lists[level]; }
    const CSpiValueList& Controls(int32_t level) const { return *lists[LevelCount + level]; }

    // The level writes land at: the user level when the values are in force there, else project.
    int32_t TargetLevel() const { return winningLevel == LevelUser ? LevelUser : LevelProject; }

    // 0 when the winning list holds exactly one value equal to `text` (case ignored), else -1.
    // Moves the winning list's cursor (through Equals).
    int CompareValue(const std::string& text);

    // Lock test for a write whose "lock" words count at levels 0..levels-1: 0 free, 7 locked.
    // A user-level test (levels 3) also needs "allow_user_cpm" at level 0 or 1. Records the
    // lowest locking level in `lockLevel`.
    int CheckLocks(int32_t levels);
    // The same lock test, recording nothing: 0 free, 7 locked. `level` receives the lowest
    // locking level, or -1 when none (free, or a user-level write refused for want of
    // "allow_user_cpm").
    int QueryLock(int32_t levels, int32_t& level) const;
    // 1 with `level` = `lockLevel` when CheckLocks(3) locks and a lock level is recorded;
    // otherwise 0 and `level` untouched.
    int LockLevel(int32_t& level);

    // 0 appended at the target level (moving a winning level 0 or 1 to a fresh project list);
    // -1 refused by the lock rules, nothing changed.
    int AddValue(const std::string& text);
    // 0 the target level emptied and in force (same move and marks as AddValue); -1 refused.
    int EraseValues();
    // EraseValues followed by AddValue of the first `count` values in force, in one step: 0 the
    // target level holds those values and is in force; -1 refused, nothing changed.
    int KeepValues(std::size_t count);
    // The lock test and the level move every write makes first: 0 the write may go on, and
    // the target level is in force and marked changed (values in force below the project level
    // are replaced by an empty project list); -1 refused, nothing changed. A write of several
    // values makes it once and then changes WinningValues() itself.
    int PrepareWrite();
    // The same for the values in force at the ascending positions `at`, which are moved, not
    // copied: 0 done; -1 refused, nothing changed.
    int KeepValuesAt(const std::vector<std::size_t>& at);

private:
    // Copies are for snapshots only: a directive lives in its program's list and is reached by
    // pointer, so a stray copy would be a second directive that nobody sees.
    friend class DirectiveSnapshot;
    CSpiDirective(const CSpiDirective&) = default;
    CSpiDirective& operator=(const CSpiDirective&) = default;
    // Snapshots move when the vectors holding them grow; a moved-from directive has no lists.
    CSpiDirective(CSpiDirective&&) noexcept = default;
    CSpiDirective& operator=(CSpiDirective&&) noexcept = default;
    // Field by field and exact, lists included (CSpiValueList::operator==).
    bool operator==(const CSpiDirective&) const = default;
};
