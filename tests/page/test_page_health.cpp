#include "page/entry_health.h"
#include "page_fixture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;
using State = EntryHealth::State;

// A current directory holding present.ptf, sub/present.ptf and the directory dir, with
// PAGE_HEALTH_DIR naming it and PAGE_HEALTH_UNSET not set.
class HealthFixture : public PageDriver {
public:
    void SetUp() override {
        PageDriver::SetUp();
        cwd = std::make_unique<CurrentDirectory>();
        base = cwd->Path();
        fs::create_directories(base + "/sub");
        fs::create_directories(base + "/dir");
        std::ofstream(base + "/present.ptf") << "x";
        std::ofstream(base + "/sub/present.ptf") << "x";
        setenv("PAGE_HEALTH_DIR", base.c_str(), 1);
        unsetenv("PAGE_HEALTH_UNSET");
    }
    void TearDown() override {
        PageDriver::TearDown();
        cwd.reset();
    }
    std::unique_ptr<CurrentDirectory> cwd;
    std::string base;
};

struct HealthCase {
    const char* name;
    const char* entry; // "@" stands for the base directory
    State state;
    const char* toolTip; // "@" for the base directory
};
const HealthCase kHealthCases[] = {
    {"present", "./present.ptf", State::Present, ""},
    {"presentWithoutDot", "present.ptf", State::Present, ""},
    {"backslashesAreSeparators", "sub\\present.ptf", State::Present, ""},
    {"directory", "./dir", State::Present, ""},
    {"theBaseItself", ".", State::Present, ""},
    {"absolute", "@/sub/present.ptf", State::Present, ""},
    {"missing", "./missing.ptf", State::Missing, "Not found: @/missing.ptf"},
    {"missingAbsolute", "/nonexistent-dir/x.ptf", State::Missing,
     "Not found: /nonexistent-dir/x.ptf"},
    {"referencePresent", "$PAGE_HEALTH_DIR/present.ptf", State::Present,
     "Expands to: @/present.ptf"},
    {"referenceMissing", "${PAGE_HEALTH_DIR}/gone.ptf", State::Missing,
     "Not found: @/gone.ptf\nExpands to: @/gone.ptf"},
    {"unsetVariable", "$PAGE_HEALTH_UNSET/x.ptf", State::Unexpanded,
     "Environment variable PAGE_HEALTH_UNSET is not set: the entry cannot be expanded"},
    {"unsetInParentheses", "$(PAGE_HEALTH_DIR)/$(PAGE_HEALTH_UNSET)", State::Unexpanded,
     "Environment variable PAGE_HEALTH_UNSET is not set: the entry cannot be expanded"},
    {"brokenReference", "${A-B}/x.ptf", State::Unexpanded,
     "The entry cannot be expanded: Invalid character - found in environment variable name"},
};
void PrintTo(const HealthCase& c, std::ostream* os) {
    *os << c.name;
}

std::string WithBase(std::string text, const std::string& base) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, base), at += base.size();
    return text;
}

class EntryHealthCases : public HealthFixture, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(EntryHealthCases, StateAndToolTip) {
    const HealthCase& c = GetParam();
    const EntryHealth health = CheckEntryHealth(WithBase(c.entry, base), base);
    EXPECT_EQ(health.state, c.state);
    EXPECT_EQ(HealthToolTip(health), WithBase(c.toolTip, base));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryHealthCases, ::testing::ValuesIn(kHealthCases),
                         RowName<HealthCase>);

// Loaded and added entries carry their marks; the marks move with their entries.
// A probe that keeps the last directory open answers as access() does, entry by entry, through
// changes of directory, missing directories, paths without one and a directory removed while
// it is kept open.
TEST_F(HealthFixture, AProbeAnswersAsAccessDoes) {
    const Strings paths{"present.ptf",
                        "sub/present.ptf",
                        "sub/missing.ptf",
                        "./sub/present.ptf",
                        "sub//present.ptf",
                        "sub/",
                        "dir",
                        "dir/",
                        "nowhere/present.ptf",
                        "nowhere/other.ptf",
                        base + "/sub/present.ptf",
                        base + "/present.ptf",
                        "/",
                        "sub/present.ptf/",
                        "sub/present.ptf/x"};
    HealthProbe probe;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            EXPECT_EQ(probe.Readable(path), ::access(path.c_str(), R_OK) == 0);
        }
    }
    ASSERT_TRUE(probe.Readable("sub/present.ptf"));
    fs::remove_all(base + "/sub");
    EXPECT_FALSE(probe.Readable("sub/present.ptf"));
    // Through the page's check too: the same states with or without a probe.
    for (const std::string& path : paths)
        EXPECT_EQ(CheckEntryHealth(path, base, probe).state, CheckEntryHealth(path, base).state)
            << path;
}

TEST_F(HealthFixture, PartTableFileEntriesShowTheirHealthOnThePage) {
    Global().Directive("ppt").Values(LevelProject,
                                     {"./present.ptf", "./missing.ptf", "$PAGE_HEALTH_UNSET/a.ptf",
                                      "$PAGE_HEALTH_DIR/present.ptf"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"./missing.ptf"});
    CQVPptDlg& p = MakePage();
    QListWidget* widget = p.PartTableList.Widget();

    EXPECT_FALSE(p.PartTableList.HasIcon(0));
    EXPECT_TRUE(widget->item(0)->toolTip().isEmpty());
    EXPECT_TRUE(p.PartTableList.HasIcon(1));
    EXPECT_EQ(p.PartTableList.GetNote(1), "Not found: " + base + "/missing.ptf");
    EXPECT_TRUE(ShownToolTip(widget->item(1)->toolTip())
                    .contains(QString::fromStdString(base + "/missing.ptf")));
    EXPECT_EQ(widget->item(1)->data(Qt::AccessibleDescriptionRole).toString().toStdString(),
              p.PartTableList.GetNote(1));
    EXPECT_TRUE(p.PartTableList.HasIcon(2));
    EXPECT_EQ(p.PartTableList.GetNote(2),
              "Environment variable PAGE_HEALTH_UNSET is not set: the entry cannot be expanded");
    EXPECT_FALSE(p.PartTableList.HasIcon(3));
    EXPECT_EQ(p.PartTableList.GetNote(3), "Expands to: " + base + "/present.ptf");
    // Names of part tables are no paths: no marks there.
    EXPECT_FALSE(p.ExcludeList.HasIcon(0));
    EXPECT_TRUE(p.ExcludeList.GetNote(0).empty());

    AddPpt(base + "/later.ptf " + base + "/sub/present.ptf");
    EXPECT_EQ(Entries(p.PartTableList).back(), "./sub/present.ptf");
    EXPECT_TRUE(p.PartTableList.HasIcon(4)); // ./later.ptf
    EXPECT_FALSE(p.PartTableList.HasIcon(5));

    p.PartTableList.SetCurSel(1);
    p.MoveSelected(p.PartTableList, -1);
    EXPECT_EQ(Entries(p.PartTableList)[0], "./missing.ptf");
    EXPECT_TRUE(p.PartTableList.HasIcon(0));
    EXPECT_FALSE(p.PartTableList.HasIcon(1));
    EXPECT_EQ(p.PartTableList.GetNote(0), "Not found: " + base + "/missing.ptf");
}

// A long list is checked beside the fill: every entry still gets the mark its own check gives,
// in place, repeats left out, and a reference keeps its stored text.
TEST_F(HealthFixture, ALongListGetsTheMarksOfCheckingEachEntry) {
    Project().expandValues = 1;
    Strings values;
    Strings shown; // what the page shows: the repeats left out, the references expanded
    Strings stored;
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            std::ofstream(base + "/f" + n + ".ptf") << "x";
            values.push_back("./f" + n + ".ptf");
            break;
        case 1:
            values.push_back("./gone" + n + ".ptf");
            break;
        case 2:
            values.push_back("$PAGE_HEALTH_DIR/f" + std::to_string(i - 2) + ".ptf");
            break;
        case 3:
            values.push_back("$PAGE_HEALTH_UNSET/x" + n + ".ptf");
            break;
        default:
            values.push_back("./F" + std::to_string(i - 4) + ".PTF"); // a repeat of case 0
            continue;
        }
        stored.push_back(values.back());
        shown.push_back(i % 5 == 2 ? base + "/f" + std::to_string(i - 2) + ".ptf" : values.back());
    }
    Global().Directive("ppt").Values(LevelProject, values);
    CQVPptDlg& p = MakePage();
    ASSERT_EQ(Entries(p.PartTableList), shown);
    for (std::size_t row = 0; row < shown.size(); ++row) {
        SCOPED_TRACE(shown[row]);
        const int index = static_cast<int>(row);
        const EntryHealth health = CheckEntryHealth(shown[row], base);
        EXPECT_EQ(p.PartTableList.HasIcon(index), health.state != State::Present);
        EXPECT_EQ(p.PartTableList.GetNote(index), HealthToolTip(health));
        EXPECT_EQ(p.PartTableList.GetStoredText(index), stored[row]);
        // An entry shown expanded tells how it is written, before its note.
        const std::string told =
            (stored[row] != shown[row] ? "Written as " + stored[row] : std::string()) +
            (stored[row] != shown[row] && !HealthToolTip(health).empty() ? "\n" : "") +
            HealthToolTip(health);
        EXPECT_EQ(p.PartTableList.Widget()
                      ->item(index)
                      ->data(Qt::AccessibleDescriptionRole)
                      .toString()
                      .toStdString(),
                  told);
    }
}

// A check that leaves a missing entry's path unspelt gives the same states, and the tool tip
// made later from the entry alone is the one the full check gives.
TEST_F(HealthFixture, AMissingEntrysToolTipMadeLaterIsTheOneTheCheckGives) {
    const Strings entries{"gone.ptf",
                          "./gone.ptf",
                          "././sub/gone.ptf",
                          "sub\\gone.ptf",
                          ".\\sub\\gone.ptf",
                          "sub/",
                          ".",
                          "",
                          base + "/gone",
                          "/nowhere/x",
                          "nowhere/",
                          "present.ptf",
                          "$PAGE_HEALTH_DIR/gone.ptf",
                          "$PAGE_HEALTH_UNSET/x.ptf"};
    HealthProbe probe;
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        const EntryHealth full = CheckEntryHealth(entry, base);
        const EntryHealth quick = CheckEntryHealth(entry, base, probe, false);
        EXPECT_EQ(quick.state, full.state);
        if (full.state == State::Missing && !full.hasReference)
            EXPECT_EQ(MissingToolTip(entry, base), HealthToolTip(full));
        else
            EXPECT_EQ(HealthToolTip(quick), HealthToolTip(full));
    }
}

TEST_F(HealthFixture, APathThatLooksLikeMarkupIsShownAsText) {
    Global().Directive("ppt").Values(LevelProject, {"./<b>bold</b>&amp;.ptf"});
    CQVPptDlg& p = MakePage();
    const QString tip = p.PartTableList.Widget()->item(0)->toolTip();
    EXPECT_TRUE(ShownToolTip(tip).contains("/<b>bold</b>&amp;.ptf")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>"));
}

} // namespace

// The keys of a list whose load fails part way.
void ThrowingKey(std::string_view text, std::string& key) {
    if (text == "fails")
        throw std::runtime_error("no key");
    key.assign(text);
}

// A long part table list is checked while the other two lists load: theirs load in full beside
// it, and a load where another list fails still waits for the checks before it ends (the failure
// is passed on), after which a load marks every entry as its own check does.
TEST_F(HealthFixture, TheChecksOfALongListRunBesideTheOtherListsLoads) {
    Strings parts;
    Strings names;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0)
            std::ofstream(base + "/p" + n + ".ptf") << "x";
        parts.push_back("./p" + n + ".ptf");
        names.push_back("TABLE_" + n);
    }
    Strings namesWithRepeats = names;
    namesWithRepeats.insert(namesWithRepeats.begin() + 10, "table_3");
    Global().Directive("ppt").Values(LevelProject, parts);
    Global().Directive("exclude_ppt").Values(LevelProject, namesWithRepeats);
    Global().Directive("include_ppt").Values(LevelProject, namesWithRepeats);
    CQVPptDlg& p = MakePage();
    ASSERT_EQ(Entries(p.PartTableList), parts);
    for (std::size_t row = 0; row < parts.size(); ++row) {
        SCOPED_TRACE(parts[row]);
        const int index = static_cast<int>(row);
        const EntryHealth health = CheckEntryHealth(parts[row], base);
        EXPECT_EQ(p.PartTableList.HasIcon(index), row % 2 == 1);
        EXPECT_EQ(p.PartTableList.HasIcon(index), health.state != State::Present);
        EXPECT_EQ(p.PartTableList.GetNote(index), HealthToolTip(health));
    }
    EXPECT_EQ(Entries(p.ExcludeList), names);
    EXPECT_EQ(Entries(p.IncludeList), names);

    Global().Directive("exclude_ppt").Values(LevelProject, Strings{"a", "fails"});
    p.ExcludeList.ResetContent();
    p.ExcludeList.SetKeyForm(&ThrowingKey);
    EXPECT_THROW(p.LoadPage(), std::runtime_error);

    p.ExcludeList.SetKeyForm(nullptr);
    std::ofstream(base + "/p1.ptf") << "x";
    fs::remove(base + "/p0.ptf");
    p.LoadPage();
    ASSERT_EQ(Entries(p.PartTableList), parts);
    EXPECT_TRUE(p.PartTableList.HasIcon(0));
    EXPECT_FALSE(p.PartTableList.HasIcon(1));
    for (std::size_t row = 2; row < parts.size(); ++row)
        EXPECT_EQ(p.PartTableList.HasIcon(static_cast<int>(row)), row % 2 == 1) << parts[row];
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"a", "fails"}));
    EXPECT_EQ(Entries(p.IncludeList), names);
}
