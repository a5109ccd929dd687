#include "page/entry_health.h"

#include "bytes/lent_texts.h"
#include "page/list_box.h"
#include "page/path_text.h"
#include "store/expand.h"

#include <QIcon>
#include <QStyle>
#include <QWidget>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// The expansion names the variable in its message; the three forms differ only in case and a
// full stop after "not set".
bool UnsetVariableOf(const std::string& message, std::string& variable) {
    for (std::string_view prefix : {"Environment Variable ", "Environment variable "}) {
        if (message.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::size_t end = message.rfind(" not set");
        if (end == std::string::npos || end < prefix.size())
            return false;
        variable = message.substr(prefix.size(), end - prefix.size());
        return true;
    }
    return false;
}

std::string LookedFor(const std::string& path, const std::string& base) {
    if (base.empty() || (!path.empty() && path.front() == '/'))
        return path;
    std::string full = base;
    if (full.back() != '/')
        full += '/';
    // "./lib/a.ptf" as the add command makes it names base/lib/a.ptf.
    std::string_view rest = path;
    while (rest.size() >= 2 && rest.substr(0, 2) == "./")
        rest.remove_prefix(2);
    if (rest == ".")
        rest = {};
    full += rest;
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}

} // namespace

HealthProbe::~HealthProbe() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool HealthProbe::Readable(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // No directory to keep, or a path ending in a slash (which must name a directory): asked
    // as it stands.
    if (slash == std::string::npos || slash + 1 == path.size())
        return ::access(path.c_str(), R_OK) == 0;
    if (path.compare(0, slash + 1, directory_) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        directory_.assign(path, 0, slash + 1);
        fd_ = ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A directory that cannot be opened still gets its entry's own answer.
    if (fd_ < 0)
        return ::access(path.c_str(), R_OK) == 0;
    return ::faccessat(fd_, path.c_str() + slash + 1, R_OK, 0) == 0;
}

namespace {

std::string NotFound(const std::string& lookedFor) {
    return "Not found: " + lookedFor;
}

// `probe` null: one access() for the one entry, with no directory to keep.
EntryHealth Check(const std::string& entry, const std::string& base, HealthProbe* probe,
                  bool spellOut) {
    EntryHealth health;
    const std::string* path = &entry;
    health.hasReference = entry.find('$') != std::string::npos;
    if (health.hasReference) {
        ExpandResult expanded = ExpandValue(entry);
        if (!expanded.success) {
            health.state = EntryHealth::State::Unexpanded;
            health.variableUnset = UnsetVariableOf(expanded.text, health.variable);
            if (!health.variableUnset)
                health.message = std::move(expanded.text);
            return health;
        }
        health.expansion = std::move(expanded.text);
        path = &health.expansion;
    }
    std::string slashed;
    if (path->find('\\') != std::string::npos) {
        slashed = *path;
        ReplaceChar(slashed, '\\', '/');
        path = &slashed;
    }
    // A relative path is looked up relative to the current directory itself, which `base` names;
    // the full path is spelled out only for the message of a missing entry.
    const bool readable = !path->empty() && (probe != nullptr ? probe->Readable(*path)
                                                              : ::access(path->c_str(), R_OK) == 0);
    health.state = readable ? EntryHealth::State::Present : EntryHealth::State::Missing;
    if (!readable && (spellOut || health.hasReference))
        health.lookedFor = LookedFor(*path, base);
    return health;
}

} // namespace

EntryHealth CheckEntryHealth(const std::string& entry, const std::string& base) {
    return Check(entry, base, nullptr, true);
}

EntryHealth CheckEntryHealth(const std::string& entry, const std::string& base, HealthProbe& probe,
                             bool spellOut) {
    return Check(entry, base, &probe, spellOut);
}

std::string MissingToolTip(const std::string& entry, const std::string& base) {
    if (entry.find('\\') == std::string::npos)
        return NotFound(LookedFor(entry, base));
    std::string slashed = entry;
    ReplaceChar(slashed, '\\', '/');
    return NotFound(LookedFor(slashed, base));
}

std::string HealthToolTip(const EntryHealth& health) {
    std::string tip;
    switch (health.state) {
    case EntryHealth::State::Present:
        break;
    case EntryHealth::State::Missing:
        tip = NotFound(health.lookedFor);
        break;
    case EntryHealth::State::Unexpanded:
        if (health.variableUnset)
            tip = "Environment variable " +
                  (health.variable.empty() ? std::string("(no name)") : health.variable) +
                  " is not set: the entry cannot be expanded";
        else
            tip = "The entry cannot be expanded" +
                  (health.message.empty() ? std::string() : ": " + health.message);
        break;
    }
    if (health.hasReference && health.state != EntryHealth::State::Unexpanded) {
        if (!tip.empty())
            tip += '\n';
        tip += "Expands to: ";
        tip += health.expansion;
    }
    return tip;
}

MarksAside::MarksAside(std::span<const std::string* const> texts, PlainMarkOf plainMarkOf,
                       NoteOf noteOf)
    : texts_(texts), plainMarkOf_(std::move(plainMarkOf)),
      noteOf_(noteOf ? std::make_shared<const NoteOf>(std::move(noteOf)) : nullptr),
      marks_(texts_.size()), worker_([this] { Work(); }) {}

void MarksAside::Work() {
    // Published in steps: each publication may wake the list's thread.
    constexpr std::size_t kStep = 256;
    const std::size_t count = texts_.size();
    // The texts asked for ahead, as every pass over a batch's texts asks for them.
    constexpr std::size_t kAhead = bytes::LentTexts::kAhead;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count)
                __builtin_prefetch(texts_[i + kAhead]->data());
            marks_[i] = plainMarkOf_(*texts_[i]);
            if ((i + 1) % kStep == 0) {
                done_.store(i + 1, std::memory_order_release);
                done_.notify_one();
            }
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
    done_.store(count + 1, std::memory_order_release); // all, or the failure
    done_.notify_one();
}

void MarksAside::WaitFor(std::size_t count) const {
    std::size_t seen = done_.load(std::memory_order_acquire);
    while (seen < count) {
        done_.wait(seen, std::memory_order_acquire);
        seen = done_.load(std::memory_order_acquire);
    }
}

bool MarksAside::Published(std::size_t i) const {
    return done_.load(std::memory_order_acquire) > i;
}

PlainMark* MarksAside::Wait(std::size_t i) {
    WaitFor(i + 1);
    // Past the count the worker has ended, so its failure, if any, is written.
    if (done_.load(std::memory_order_acquire) > texts_.size() && failure_)
        return nullptr;
    return &marks_[i];
}

void MarksAside::Finish() {
    if (worker_.joinable())
        worker_.join();
    if (failure_)
        std::rethrow_exception(failure_);
}

int AddStringsMarkedAside(ListBox& list, std::vector<std::string>& texts,
                          const PlainMarkOf& plainMarkOf, const std::function<QIcon()>& iconOf,
                          std::vector<std::size_t>* keptFrom) {
    std::vector<std::size_t> own;
    std::vector<std::size_t>& from = keptFrom != nullptr ? *keptFrom : own;
    int widest = 0;
    {
        ListBox::NewEntries entries = list.NotListed(LendAll(texts), &from);
        MarksAside marks(entries.texts, plainMarkOf);
        widest = list.AddNew(entries, marks, iconOf);
    }
    // Joined: nothing reads the texts any more.
    KeepOnly(texts, from);
    return widest;
}

std::pair<QIcon, std::string> HealthMarks::HealthMark(const std::string& text,
                                                      const std::string& base, HealthProbe* probe) {
    const EntryHealth health =
        probe != nullptr ? CheckEntryHealth(text, base, *probe) : CheckEntryHealth(text, base);
    if (health.state == EntryHealth::State::Present)
        return {QIcon(), HealthToolTip(health)};
    return {WarningIcon(), HealthToolTip(health)};
}

const QIcon& HealthMarks::WarningIcon() {
    if (warningIcon_.isNull())
        warningIcon_ = widget_.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    return warningIcon_;
}
