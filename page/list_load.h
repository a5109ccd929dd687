#pragma once

#include "page/entry_health.h"
#include "page/list_box.h"

#include <QIcon>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class CSpiProject;

// One list's load from the store: the values of a directive, read where the store keeps them and
// lent to the list (and to the worker that checks them), the expansions that differ from their
// stored text, kept here, and what each entry stands for. Nothing is copied but into the
// entries.
//
// A load lends the store's texts, so the store must not change while it lives: the page keeps
// each load in one scope of its own load, revert or reload, which ends before anything can write
// the store. It cannot be copied or moved, and its destructor ends the worker before anything it
// lends goes.
class ListLoad {
public:
    // Reads the values of `directiveName` in the program selected in `project` (null: none),
    // those of `level` or, for -1, those in force; expanded as NextValue expands them. The cursor
    // is left where a read to the end leaves it: on the first value.
    ListLoad(CSpiProject* project, const std::string& directiveName, int32_t level = -1);
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;
    // Ends the worker, if started, whether or not its marks were taken.
    ~ListLoad();

    // false when the directive is missing: then the list is left as it was.
    bool Found() const { return found_; }
    // The number of values read; until StartMarks, which hands them to the list.
    std::size_t Count() const { return values_.size(); }

    // Empties `list` and starts working out the entries' marks on a worker thread, so that they
    // are made beside the rest of the page's load; `plainMarkOf` must be safe to run beside it.
    // `noteOf` makes the notes the marks leave for later (MarksAside). Nothing when the directive
    // is missing or the marks are started already.
    void StartMarks(ListBox& list, PlainMarkOf plainMarkOf, NoteOf noteOf = nullptr);
    bool Marking() const { return marks_ != nullptr; }
    // Replaces the entries of `list` by the values, repeats (case ignored) dropped; returns the
    // width of the widest in pixels. Marked by the worker when started, each with the icon
    // `iconOf` gives when marked; else each as `markOf` tells, if given. Nothing, 0, when the
    // directive is missing. Once only.
    int Fill(ListBox& list, const ListBox::MarkOf& markOf, const std::function<QIcon()>& iconOf);

private:
    bool found_ = false;
    // Lent by the store or by `expanded_`.
    ListBox::Lent values_;
    // The expansions that differ from their stored text (a deque: the texts stay where they are).
    std::deque<std::string> expanded_;
    // With expansion on, each entry keeps the text it was read from, so that a commit of an
    // entry the user left alone writes the reference back instead of this machine's expansion:
    // one per value, null where the value is shown as stored; empty while none differs.
    ListBox::Written written_;
    // Once the marks are started: the entries they are for, and the worker, last, so that it is
    // joined before the texts it reads go.
    ListBox::NewEntries marked_;
    std::unique_ptr<MarksAside> marks_;
};
