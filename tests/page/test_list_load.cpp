// One list's load from the store on its own: what it reads, what each entry stands for, and
// its marks worked out on a worker or asked for in turn.
#include "page/entry_health.h"
#include "page/list_load.h"
#include "page_fixture.h"

#include <QListWidget>
#include <QStyle>
#include <atomic>
#include <cstdlib>
#include <optional>

namespace {

using Strings = std::vector<std::string>;

class ListLoadTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        ::setenv("LIST_LOAD_ROOT", "/r", 1);
        Global()
            .Directive("ppt")
            .Values(LevelSite, {"site.ptf"})
            .Values(LevelProject, {"$LIST_LOAD_ROOT/a.ptf", "b.ptf", "B.PTF", "c.ptf"});
        Project().SelectProgram("GLOBAL");
        list.Attach(&widget);
    }

    QListWidget widget;
    ListBox list;
};

// Each case loads the same way with the marks worked out on a worker and asked for in turn: the
// entries, the texts they stand for and the marks come out alike.
TEST_F(ListLoadTest, FillsTheValuesAsReadStandingForTheirStoredText) {
    struct Case {
        const char* name;
        const char* directive;
        int32_t level;
        int32_t expand;
        Strings entries;
        Strings stored;
    };
    const Case cases[] = {
        {"in force",
         "ppt",
         -1,
         0,
         {"$LIST_LOAD_ROOT/a.ptf", "b.ptf", "c.ptf"},
         {"$LIST_LOAD_ROOT/a.ptf", "b.ptf", "c.ptf"}},
        {"in force, expanded",
         "ppt",
         -1,
         1,
         {"/r/a.ptf", "b.ptf", "c.ptf"},
         {"$LIST_LOAD_ROOT/a.ptf", "b.ptf", "c.ptf"}},
        {"a level below", "ppt", LevelSite, 1, {"site.ptf"}, {"site.ptf"}},
        {"missing: the list stays", "include_ppt", -1, 0, {"before"}, {"before"}},
    };
    const QIcon icon = widget.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    auto plain = [](const std::string& text) {
        return PlainMark{text.find('b') != std::string::npos, "note of " + text};
    };
    for (const Case& c : cases) {
        for (const bool aside : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (aside ? ", marked aside" : ", marked in turn"));
            const bool found = c.directive == std::string("ppt");
            Project().expandValues = c.expand;
            list.ResetContent();
            list.AddString("before");
            int widest = 0;
            {
                ListLoad load(&Project(), c.directive, c.level);
                EXPECT_EQ(load.Found(), found);
                if (aside)
                    load.StartMarks(list, plain);
                widest = load.Fill(
                    list,
                    [&](const std::string& text) {
                        const PlainMark mark = plain(text);
                        return std::pair<QIcon, std::string>{mark.icon ? icon : QIcon(), mark.note};
                    },
                    [&] { return icon; });
            }
            EXPECT_EQ(Entries(list), c.entries);
            for (int i = 0; i < list.GetCount(); ++i) {
                SCOPED_TRACE(i);
                const std::string entry = list.GetText(i);
                EXPECT_EQ(list.GetStoredText(i), c.stored[static_cast<std::size_t>(i)]);
                if (!found)
                    continue;
                EXPECT_EQ(list.HasIcon(i), entry.find('b') != std::string::npos);
                EXPECT_EQ(list.GetNote(i), "note of " + entry);
            }
            EXPECT_EQ(widest, found ? WidestWidth(list, c.entries) : 0);
        }
    }
}

// A load whose marks were started and never taken ends its worker when it goes: every mark
// asked for has been made by then, and the list was emptied when the marks started.
TEST_F(ListLoadTest, ALoadEndsItsWorkerWhenItGoesWhetherOrNotItsMarksWereTaken) {
    Strings values;
    for (int i = 0; i < 3000; ++i)
        values.push_back("lib/t" + std::to_string(i) + ".ptf");
    Global().Directive("ppt").Values(LevelProject, values);
    std::atomic<std::size_t> made{0};
    list.AddString("before");
    {
        ListLoad load(&Project(), "ppt");
        ASSERT_TRUE(load.Found());
        EXPECT_EQ(load.Count(), values.size());
        load.StartMarks(list, [&made](const std::string& text) {
            made.fetch_add(1, std::memory_order_relaxed);
            return PlainMark{false, text};
        });
        EXPECT_EQ(list.GetCount(), 0);
    }
    EXPECT_EQ(made.load(), values.size());
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
