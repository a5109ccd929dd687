#include "directive.h"

#include <algorithm>

CSpiDirective::CSpiDirective(std::string directiveName, int32_t level)
    : name(std::move(directiveName)), winningLevel(level) {
    for (auto& list : lists)
        list = ValueListPtr::Empty();
}

int CSpiDirective::CompareValue(const std::string& text) {
    // Compared as Equals compares with a one-value list, so the winning cursor moves as any
    // comparison's.
    return WinningValues().EqualsOne(text) ? SpiResult::Found : SpiResult::Differs;
}

int CSpiDirective::CheckLocks(int32_t levels) {
    int32_t level = -1;
    const int result = QueryLock(levels, level);
    if (level != -1)
        lockLevel = level;
    return result;
}

int CSpiDirective::QueryLock(int32_t levels, int32_t& level) const {
    level = -1;
    // Only the installation and site settings can open the user level.
    const bool allowUser = Controls(LevelInstall).Contains("allow_user_cpm") ||
                           Controls(LevelSite).Contains("allow_user_cpm");
    const int32_t counted = std::min(levels, LevelCount);
    for (int32_t i = 0; i < counted; ++i) {
        if (Controls(i).Contains("lock")) {
            level = i;
            return SpiResult::Locked;
        }
    }
    if (levels == LevelUser && !allowUser)
        return SpiResult::Locked;
    return SpiResult::Free;
}

int CSpiDirective::LockLevel(int32_t& level) {
    if (CheckLocks(LevelUser) == SpiResult::Locked && lockLevel != -1) {
        level = lockLevel;
        return 1;
    }
    return 0;
}

int CSpiDirective::PrepareWrite() {
    if (CheckLocks(TargetLevel()) != SpiResult::Free)
        return SpiResult::Refused;
    if (winningLevel == LevelInstall || winningLevel == LevelSite) {
        // The values in force below the project level are not carried over: the write replaces
        // them at the project level.
        lists[LevelProject] = ValueListPtr::Empty();
        winningLevel = LevelProject;
    }
    if (winningLevel == LevelUser)
        changedUser = 1;
    else
        changedProject = 1;
    return SpiResult::Found;
}

int CSpiDirective::AddValue(const std::string& text) {
    if (PrepareWrite() != SpiResult::Found)
        return SpiResult::Refused;
    WinningValues().Append(text);
    return SpiResult::Found;
}

int CSpiDirective::KeepValues(std::size_t count) {
    const CSpiValueList& inForce = WinningValues();
    count = std::min(count, inForce.Count());
    // A write moves values in force below the project level to a fresh project list: those to
    // keep are carried over, as appending them again would.
    const bool moves = winningLevel == LevelInstall || winningLevel == LevelSite;
    std::vector<std::string> carried;
    if (moves)
        carried.assign(inForce.Values().begin(),
                       inForce.Values().begin() + static_cast<std::ptrdiff_t>(count));
    if (PrepareWrite() != SpiResult::Found)
        return SpiResult::Refused;
    if (moves)
        WinningValues().Assign(std::move(carried));
    else
        WinningValues().Truncate(count);
    return SpiResult::Found;
}

int CSpiDirective::KeepValuesAt(const std::vector<std::size_t>& at) {
    const CSpiValueList& inForce = WinningValues();
    const bool moves = winningLevel == LevelInstall || winningLevel == LevelSite;
    std::vector<std::string> carried;
    if (moves) {
        carried.reserve(at.size());
        for (const std::size_t i : at)
            carried.push_back(inForce.Values()[i]);
    }
    if (PrepareWrite() != SpiResult::Found)
        return SpiResult::Refused;
    if (moves)
        WinningValues().Assign(std::move(carried));
    else
        WinningValues().Keep(at);
    return SpiResult::Found;
}

int CSpiDirective::EraseValues() {
    if (PrepareWrite() != SpiResult::Found)
        return SpiResult::Refused;
    WinningValues().Clear();
    return SpiResult::Found;
}
