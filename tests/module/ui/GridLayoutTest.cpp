// Grid layouts described and applied on a real grid, offscreen, with the
// host's XML document objects: the layout document a grid gives, the
// layout a document gives a grid (order, captions, widths, flags, grouping,
// footer summaries and their texts, view switches), the edge cases of
// stored layouts that no longer fit the grid, and the automatic width.
#include "GridTestFixture.h"
#include "UiTestFixture.h"

#include "../bills/TestPrinters.h"
#include "GridLayout.h"

#include "ui/uGridTableViewHelper.h"
#include "ui/uQvGrid.h"

#include <QHeaderView>
#include <QTreeView>

using namespace gridtest;

namespace {

// Columns of the standard table: ID NAME KIND AMOUNT selected DAY.
class GridLayoutTest : public qvtest::UiTest {
protected:
    // Each test starts from the standard table filled with rows, a new grid bound to it, and the
    // grid shown offscreen at 900 by 320. The header positions and font metrics the tests read
    // therefore come from a view that has been laid out.
    void SetUp() override
    {
        UiTest::SetUp();
        // The table is filled before the grid is bound, so the grid sees the rows as soon as it
        // gets the data set.
        FillStandard(table);
        grid = std::make_unique<TQvGrid>();
        grid->SetDataSet(&table);
        ShowOffscreen(*grid, {900, 320});
    }
    void TearDown() override
    {
        // The grid is released first, while the fixture base is still set up and the table it was
        // bound to is still alive.
        grid.reset();
        UiTest::TearDown();
    }

    // Col maps a field name to the grid's column index, and most calls below take that index.
    // Options returns the column's options by value, so a test edits the copy and writes it back
    // with SetColumnOptions.
    int Col(const char* field) const { return grid->ColumnOfField(QString::fromLatin1(field)); }
    TQvGridColumnOptions Options(const char* field) const { return grid->ColumnOptions(Col(field)); }

    // A layout document as the host hands it over: its root element.
    static QvPtr<TQVXMLNode> Layout(const QString& text)
    {
        const QvPtr<TQVXMLDocument> document = QvApplication->NewXMLDocument();
        WordBool loaded = QvFalse;
        // When the XML does not load, the text is streamed into the failure message, so a
        // malformed test string shows up in the output. These are EXPECT checks rather than
        // ASSERTs, so the helper still returns whatever root it got.
        EXPECT_EQ(document->LoadXML(QvWide(text).in(), &loaded), S_OK);
        EXPECT_TRUE(loaded) << text.toStdString();
        QvPtr<TQVXMLNode> root;
        EXPECT_EQ(document->GetDocumentElement(root.out()), S_OK);
        return root;
    }

    // isDB defaults to the bound case. Tests pass false to apply the layout as if the view were
    // unbound.
    void Apply(const QString& text, bool isDB = true) { ApplyGridLayout(grid.get(), Layout(text).get(), isDB); }

    // The described layout, read back.
    qvhost::GridLayout Described(bool fixed = true, bool isDB = true, const QString& filter = QString())
    {
        // The text from DescribeGridLayout is parsed back so that tests can check root and column
        // attributes by name instead of comparing strings.
        return qvhost::GridLayout::parse(DescribeGridLayout(grid.get(), fixed, isDB, filter));
    }

    // Lists field names in on-screen order by mapping each header position to its logical index,
    // which is the column index the other calls use. For example, after DAY is moved to position
    // 0, the first entry is DAY.
    QStringList Order() const
    {
        QStringList fields;
        for (int position = 0; position < grid->ColumnCount(); ++position)
            fields << grid->ColumnFieldName(grid->View()->header()->logicalIndex(position));
        return fields;
    }

    TMemTable table;
    std::unique_ptr<TQvGrid> grid;
};

// Returns the first described column whose Name attribute equals name, or nullptr when no
// described column has it.
const qvhost::GridLayoutColumn* Named(const qvhost::GridLayout& layout, const QString& name)
{
    for (const qvhost::GridLayoutColumn& column : layout.columns)
        if (column.attributes.value(QStringLiteral("Name")) == name)
            return &column;
    return nullptr;
}

// The attributes are inserted verbatim, so callers write the quotes themselves.
QString Ie(const QString& attributes) { return QStringLiteral("<Ie ") + attributes + QStringLiteral("/>"); }

QString Root(const QString& rootAttributes, const QString& items)
{
    // An empty CustomFilter child is placed ahead of the items inside a Root element that carries
    // the given attributes.
    return QStringLiteral("<Root ") + rootAttributes + QStringLiteral("><CustomFilter/>") + items + QStringLiteral("</Root>");
}

// Only the exact text "1" turns a flag on. Empty text keeps the current value, and every other
// text turns the flag off, including "true", "yes", " 1" and "2".
TEST(GridLayoutFlags, EmptyKeepsOneIsOnAnythingElseIsOff)
{
    // Both starting values are run, so that keeping the current value on empty text cannot pass as
    // a fixed default.
    for (bool current : {false, true}) {
        EXPECT_EQ(FlagFromText(QString(), current), current);
        EXPECT_TRUE(FlagFromText(QStringLiteral("1"), current));
        for (const char* off : {"0", "true", "yes", " 1", "2"})
            EXPECT_FALSE(FlagFromText(QString::fromLatin1(off), current)) << off;
    }
}

TEST_F(GridLayoutTest, DescribesTheViewAndEveryColumnWithAShownHeader)
{
    TQvGridViewOptions view = grid->ViewOptions();
    view.Indicator = true;
    view.IndicatorSerial = false;
    view.Footer = true;
    view.GroupByBox = false;
    view.Editing = true;
    view.GroupsShow = 2;
    grid->SetViewOptions(view);
    // With its header caption hidden, KIND must not appear among the described columns.
    TQvGridColumnOptions kind = Options("KIND");
    kind.HeaderCaptionShown = false;
    grid->SetColumnOptions(Col("KIND"), kind);
    TQvGridColumnOptions amount = Options("AMOUNT");
    amount.Caption = QStringLiteral("金额");
    amount.Width = 111;
    amount.Sorting = false;
    amount.CellMerging = true;
    grid->SetColumnOptions(Col("AMOUNT"), amount);
    // Grouping selected at index 0 is described as ByBox=0, while ungrouped columns such as AMOUNT
    // give ByBox=-1.
    grid->SetColumnGroupIndex(Col("selected"), 0);
    grid->SetColumnVisible(Col("DAY"), false);
    // The two summaries on AMOUNT show up as F_Sum=1 and F_Max=1, with the other F_ attributes at
    // 0. NAME's count gives F_Count=1.
    grid->AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.00"));
    grid->AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skMax);
    grid->AddFooterSummary(Col("NAME"), TQvSummaryKind::skCount);

    const qvhost::GridLayout layout = Described(true, true, QStringLiteral("FAA12 > '2024-01-01'"));
    const QStringList root = {"Indicator=1", "Indicator_Serial=0", "Footer=1", "GroupBox=0",
                              "Fixed=1",     "ReadOnly=1",         "GroupsShow=2"};
    for (const QString& expected : root) {
        const QStringList pair = expected.split(u'=');
        EXPECT_EQ(layout.root.value(pair[0]), pair[1]) << pair[0].toStdString();
    }
    // The size check rules out any root attribute beyond the seven listed.
    EXPECT_EQ(layout.root.items().size(), root.size());
    // The filter argument comes back unchanged as the layout's custom filter.
    EXPECT_EQ(layout.customFilter, QStringLiteral("FAA12 > '2024-01-01'"));

    // KIND's header caption is hidden: not described.
    QStringList names;
    for (const auto& column : layout.columns)
        names << column.attributes.value(QStringLiteral("Name"));
    EXPECT_EQ(names, QStringList({"ID", "NAME", "AMOUNT", "selected", "DAY"}));

    const auto& money = Named(layout, QStringLiteral("AMOUNT"))->attributes;
    const QStringList expected = {"ByBox=-1", "Caption=金额", "Visible=1", "Editing=1", "Sizing=1", "Width=111",
                                  "Filter=1", "Sort=0",       "Move=1",    "CellMerg=1", "F_Sum=1", "F_Average=0",
                                  "F_Max=1",  "F_Min=0",      "F_Count=0"};
    for (const QString& item : expected) {
        const QStringList pair = item.split(u'=');
        EXPECT_EQ(money.value(pair[0]), pair[1]) << pair[0].toStdString();
    }
    // Bound columns carry no IsNum attribute; the unbound description below has one.
    EXPECT_FALSE(money.has(QStringLiteral("IsNum")));
    EXPECT_EQ(Named(layout, QStringLiteral("NAME"))->attributes.value(QStringLiteral("F_Count")), QStringLiteral("1"));
    EXPECT_EQ(Named(layout, QStringLiteral("selected"))->attributes.value(QStringLiteral("ByBox")), QStringLiteral("0"));
    EXPECT_EQ(Named(layout, QStringLiteral("DAY"))->attributes.value(QStringLiteral("Visible")), QStringLiteral("0"));

    // Treated as unbound: columns are named by index and offer no summaries.
    const qvhost::GridLayout unbound = Described(false, false);
    EXPECT_EQ(unbound.root.value(QStringLiteral("Fixed")), QStringLiteral("0"));
    ASSERT_EQ(unbound.columns.size(), 5);
    EXPECT_EQ(unbound.columns[2].attributes.value(QStringLiteral("Name")), QStringLiteral("Col_3"));
    EXPECT_EQ(unbound.columns[2].attributes.value(QStringLiteral("IsNum")), QStringLiteral("0"));
    EXPECT_FALSE(unbound.columns[2].attributes.has(QStringLiteral("F_Sum")));
}

// A round trip: describe, apply the text to a fresh grid on the same table, and describe again.
// Both texts must be equal.
TEST_F(GridLayoutTest, ADescribedLayoutAppliedToAFreshGridGivesTheSameGrid)
{
    grid->MoveColumn(Col("DAY"), 0);
    grid->SetColumnCaption(Col("NAME"), QStringLiteral("姓名"));
    grid->SetColumnWidth(Col("NAME"), 140);
    grid->SetColumnVisible(Col("selected"), false);
    grid->SetColumnGroupIndex(Col("KIND"), 0);
    grid->AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum);
    const QString text = DescribeGridLayout(grid.get(), true, true, QString());

    TQvGrid fresh;
    fresh.SetDataSet(&table);
    ShowOffscreen(fresh, {900, 320});
    ApplyGridLayout(&fresh, Layout(text).get(), true);
    EXPECT_EQ(DescribeGridLayout(&fresh, true, true, QString()), text);
    // DAY was moved to position 0, so the fresh grid's first on-screen column must be DAY as well.
    EXPECT_EQ(fresh.View()->header()->logicalIndex(0), fresh.ColumnOfField(QStringLiteral("DAY")));
    EXPECT_EQ(fresh.ColumnOptions(fresh.ColumnOfField(QStringLiteral("NAME"))).Width, 140);
    EXPECT_EQ(fresh.Model()->GroupColumns(), std::vector<int>({fresh.ColumnOfField(QStringLiteral("KIND"))}));
    // The sum skips the null: 100.5 + 20 + 0.0001 - 7.25 = 113.2501. It is shown bare because the
    // layout here sets no FooterFormat.
    EXPECT_EQ(fresh.FooterTexts(fresh.ColumnOfField(QStringLiteral("AMOUNT"))), QStringList({"113.2501"}));
}

TEST_F(GridLayoutTest, AFieldTheGridNoLongerHasIsSkippedAndTheOthersStillApply)
{
    Apply(Root(QStringLiteral("Fixed=\"1\""),
               Ie(QStringLiteral("Name=\"DAY\" Caption=\"日期\"")) + Ie(QStringLiteral("Name=\"GONE\" Caption=\"没了\"")) +
                   Ie(QStringLiteral("Name=\"NAME\" Caption=\"姓名\" Width=\"150\""))));
    // GONE is skipped, yet the expected order DAY, ID, NAME leaves ID where the skipped element
    // stood, and NAME still gets its caption and width.
    EXPECT_EQ(Order().mid(0, 3), QStringList({"DAY", "ID", "NAME"}));
    EXPECT_EQ(Options("DAY").Caption, QStringLiteral("日期"));
    EXPECT_EQ(Options("NAME").Caption, QStringLiteral("姓名"));
    EXPECT_EQ(Options("NAME").Width, 150);
}

// There are seven elements for six columns; the seventh renames ID.
TEST_F(GridLayoutTest, MoreElementsThanColumnsStopAtTheLastColumnWhenFixed)
{
    // Six columns; the seventh element names a column that exists.
    QString items;
    for (const char* field : {"ID", "NAME", "KIND", "AMOUNT", "selected", "DAY"})
        items += Ie(QStringLiteral("Name=\"%1\" Caption=\"c%1\"").arg(QString::fromLatin1(field)));
    items += Ie(QStringLiteral("Name=\"ID\" Caption=\"seventh\""));
    Apply(Root(QStringLiteral("Fixed=\"1\""), items));
    // When Fixed is 1, applying stops at the sixth element, so ID keeps cID.
    EXPECT_EQ(Options("ID").Caption, QStringLiteral("cID"));
    Apply(Root(QStringLiteral("Fixed=\"\""), items));  // empty: fixed too
    EXPECT_EQ(Options("ID").Caption, QStringLiteral("cID"));
    // With Fixed=0 the seventh element applies as well, giving ID the caption "seventh" and moving
    // it to the last place.
    Apply(Root(QStringLiteral("Fixed=\"0\""), items));
    EXPECT_EQ(Options("ID").Caption, QStringLiteral("seventh"));
    EXPECT_EQ(Order().last(), QStringLiteral("ID"));
    // A view treated as unbound is always fixed and matches by place: ID
    // is last now and takes the sixth element.
    Apply(Root(QStringLiteral("Fixed=\"0\""), items), false);
    const QStringList captions = {"cID", "cNAME", "cKIND", "cAMOUNT", "cselected", "cDAY"};
    for (int place = 0; place < grid->ColumnCount(); ++place)
        EXPECT_EQ(grid->ColumnOptions(grid->View()->header()->logicalIndex(place)).Caption, captions[place]) << place;
    EXPECT_EQ(Options("ID").Caption, QStringLiteral("cDAY"));
}

TEST_F(GridLayoutTest, AnEmptyFlagKeepsTheColumnsSettingZeroSwitchesItOff)
{
    struct Flag {
        const char* attribute;
        // A pointer to member lets one loop read and write each of the five flags through
        // options.*member.
        bool TQvGridColumnOptions::*member;
    };
    const Flag flags[] = {{"Visible", &TQvGridColumnOptions::Visible},
                          {"Sort", &TQvGridColumnOptions::Sorting},
                          {"Move", &TQvGridColumnOptions::Moving},
                          {"Filter", &TQvGridColumnOptions::Filtering},
                          {"Sizing", &TQvGridColumnOptions::Sizing}};
    for (const Flag& flag : flags) {
        for (bool current : {false, true}) {
            TQvGridColumnOptions options = Options("NAME");
            // The flag is first set to the current value, so keeping it can be told apart from
            // switching it.
            options.*flag.member = current;
            grid->SetColumnOptions(Col("NAME"), options);
            const QString name = QString::fromLatin1(flag.attribute);
            // Every element carries a Caption, so only the flag under test varies between the four
            // applies.
            Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"n\" %1=\"\"").arg(name))));
            EXPECT_EQ(Options("NAME").*flag.member, current) << flag.attribute << " empty";
            Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"n\""))));
            EXPECT_EQ(Options("NAME").*flag.member, current) << flag.attribute << " missing";
            Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"n\" %1=\"0\"").arg(name))));
            EXPECT_FALSE(Options("NAME").*flag.member) << flag.attribute << " 0";
            Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"n\" %1=\"1\"").arg(name))));
            EXPECT_TRUE(Options("NAME").*flag.member) << flag.attribute << " 1";
        }
    }
    // Not numbers: the group index is none, the width stays.
    grid->SetColumnWidth(Col("NAME"), 77);
    grid->SetColumnGroupIndex(Col("NAME"), 0);
    Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"\" ByBox=\"x\" Width=\"wide\""))));
    EXPECT_EQ(Options("NAME").GroupIndex, -1);
    EXPECT_EQ(Options("NAME").Width, 77);
    EXPECT_EQ(Options("NAME").Caption, QString());  // an empty caption is a caption
}

TEST_F(GridLayoutTest, CellMergingNeedsTheViewsSwitch)
{
    // KIND merges cells only when the root switch and the item are both 1. NAME's item 0 stays off
    // even with the root switch on.
    Apply(Root(QStringLiteral("CellMerg=\"1\""), Ie(QStringLiteral("Name=\"KIND\" CellMerg=\"1\"")) +
                                                     Ie(QStringLiteral("Name=\"NAME\" CellMerg=\"0\""))));
    EXPECT_TRUE(Options("KIND").CellMerging);
    EXPECT_FALSE(Options("NAME").CellMerging);
    // Root switch 0 overrides KIND's item value of 1.
    Apply(Root(QStringLiteral("CellMerg=\"0\""), Ie(QStringLiteral("Name=\"KIND\" CellMerg=\"1\""))));
    EXPECT_FALSE(Options("KIND").CellMerging);
    // Merging is switched back on first, so the next apply shows that a missing root switch turns
    // it off rather than merely leaving it off.
    Apply(Root(QStringLiteral("CellMerg=\"1\""), Ie(QStringLiteral("Name=\"KIND\" CellMerg=\"1\""))));
    Apply(Root(QString(), Ie(QStringLiteral("Name=\"KIND\""))));  // no switch: off, even when the item says nothing
    EXPECT_FALSE(Options("KIND").CellMerging);
}

// Each case applies a single summary with Footer on and checks the one footer line. With
// FooterFormat 1 the value is wrapped in a label, while 0 or empty shows the bare value.
TEST_F(GridLayoutTest, FooterSummariesGetTheirKindsAndDisplayFormats)
{
    struct Case {
        const char* field;
        const char* attribute;
        const char* footerFormat;
        const char* text;
    };
    // AMOUNT 100.5 + 20 + null + 0.0001 - 7.25; ID 1..5; DAY dates; NAME text.
    const Case cases[] = {
        {"AMOUNT", "F_Sum", "1", "合计(113.2501)"},
        {"AMOUNT", "F_Sum", "0", "113.2501"},
        {"AMOUNT", "F_Average", "1", "平均值(28.3125)"},
        {"ID", "F_Max", "1", "最大值(5)"},
        {"ID", "F_Min", "", "1"},
        {"NAME", "F_Count", "1", "共(5)条"},
        {"NAME", "F_Count", "0", "5"},
        {"DAY", "F_Min", "0", "2024-03-01 08:00:00"},
        // A kind the values cannot take is none: its format shows as it is,
        // or nothing without the layout's formats.
        {"DAY", "F_Sum", "1", "合计(0.######)"},
        {"DAY", "F_Sum", "0", ""},
        // Texts that are no amounts have no sum.
        {"NAME", "F_Sum", "1", ""},
        {"NAME", "F_Max", "1", "最大值(0.######)"},
        {"DAY", "F_Average", "1", "平均值(0.######)"},
    };
    for (const Case& c : cases) {
        // Every case is a fresh apply with one element, so the check on the summary count
        // afterwards proves the previous case's summary was dropped.
        Apply(Root(QStringLiteral("Footer=\"1\" FooterFormat=\"%1\"").arg(QString::fromLatin1(c.footerFormat)),
                   Ie(QStringLiteral("Name=\"%1\" %2=\"1\"").arg(QString::fromLatin1(c.field), QString::fromLatin1(c.attribute)))));
        EXPECT_EQ(grid->FooterTexts(Col(c.field)), QStringList({QString::fromUtf8(c.text)}))
            << c.field << " " << c.attribute << " " << c.footerFormat;
        // Applying starts from no summaries: nothing is left of the last case.
        EXPECT_EQ(grid->FooterSummaries()->Count(), 1);
    }
    // Several kinds on one column, one line each.
    Apply(Root(QStringLiteral("Footer=\"1\" FooterFormat=\"1\""),
               Ie(QStringLiteral("Name=\"ID\" F_Sum=\"1\" F_Average=\"0\" F_Max=\"1\" F_Min=\"1\" F_Count=\"1\""))));
    EXPECT_EQ(grid->FooterTexts(Col("ID")), QStringList({"合计(15)", "最大值(5)", "最小值(1)", "共(5)条"}));
    EXPECT_TRUE(grid->ViewOptions().Footer);
    // More than one line per column comes with the multi-row footer switched on.
    EXPECT_TRUE(grid->ViewOptions().MultiRowFooter);
    // Footer=0 switches the footer off and leaves no summaries at all.
    Apply(Root(QStringLiteral("Footer=\"0\""), Ie(QStringLiteral("Name=\"ID\""))));
    EXPECT_FALSE(grid->ViewOptions().Footer);
    EXPECT_EQ(grid->FooterSummaries()->Count(), 0);
}

TEST_F(GridLayoutTest, GroupsShowTwoLeavesGroupsCollapsedOtherwiseExpanded)
{
    // Counts the group rows the tree view currently shows expanded.
    const auto expandedGroups = [this] {
        int expanded = 0;
        for (const QModelIndex& group : grid->Model()->GroupRows())
            expanded += grid->View()->isExpanded(group) ? 1 : 0;
        return expanded;
    };
    const QString grouped = Ie(QStringLiteral("Name=\"KIND\" ByBox=\"0\""));
    Apply(Root(QStringLiteral("GroupsShow=\"2\""), grouped));
    // KIND's values form two groups, so the collapse checks look at two group rows.
    ASSERT_EQ(grid->Model()->GroupRows().size(), 2);
    EXPECT_EQ(expandedGroups(), 0);
    EXPECT_EQ(grid->ViewOptions().GroupsShow, 2);
    // GroupsShow 1 expands every group.
    Apply(Root(QStringLiteral("GroupsShow=\"1\""), grouped));
    EXPECT_EQ(expandedGroups(), 2);
    // Collapsing first shows that the following apply, which has no GroupsShow, expands the groups
    // and stores 1.
    Apply(Root(QStringLiteral("GroupsShow=\"2\""), grouped));
    Apply(Root(QString(), grouped));
    EXPECT_EQ(expandedGroups(), 2);
    EXPECT_EQ(grid->ViewOptions().GroupsShow, 1);
    // A non-numeric GroupsShow also ends up as 1.
    Apply(Root(QStringLiteral("GroupsShow=\"two\""), grouped));
    EXPECT_EQ(grid->ViewOptions().GroupsShow, 1);
}

TEST_F(GridLayoutTest, ViewSwitchesComeFromTheRoot)
{
    // Indicator="0" still leaves the indicator on when Indicator_Serial is 1. Only the last apply,
    // which sets neither attribute, turns it off.
    Apply(Root(QStringLiteral("Indicator=\"0\" Indicator_Serial=\"1\" GroupBox=\"1\""), QString()));
    EXPECT_TRUE(grid->ViewOptions().Indicator);
    EXPECT_TRUE(grid->ViewOptions().IndicatorSerial);
    // GroupBox=1 also sets group footers to visible-when-expanded and aligns group summaries.
    // GroupBox=0 below reverses both.
    EXPECT_TRUE(grid->ViewOptions().GroupByBox);
    EXPECT_EQ(grid->ViewOptions().GroupFooters, TQvGroupFooters::gfVisibleWhenExpanded);
    EXPECT_TRUE(grid->ViewOptions().GroupSummaryAligned);
    // The check covers the group-by box widget itself, not only the option.
    EXPECT_TRUE(grid->GroupByBox()->isVisible());

    TQvGridViewOptions view = grid->ViewOptions();
    // Auto width is switched on beforehand, so the check below shows that a root without AutoWidth
    // turns it off.
    view.ColumnAutoWidth = true;
    grid->SetViewOptions(view);
    Apply(Root(QStringLiteral("Indicator=\"1\" Indicator_Serial=\"0\" GroupBox=\"0\""), QString()));
    EXPECT_TRUE(grid->ViewOptions().Indicator);
    EXPECT_FALSE(grid->ViewOptions().IndicatorSerial);
    EXPECT_FALSE(grid->ViewOptions().GroupByBox);
    EXPECT_EQ(grid->ViewOptions().GroupFooters, TQvGroupFooters::gfInvisible);
    EXPECT_FALSE(grid->ViewOptions().GroupSummaryAligned);
    EXPECT_FALSE(grid->ViewOptions().ColumnAutoWidth);
    Apply(Root(QString(), QString()));
    EXPECT_FALSE(grid->ViewOptions().Indicator);
}

// A column with a hidden header caption is left out of the description. Applying that description
// therefore keeps the column's caption and visibility, and only an element naming it changes it.
TEST_F(GridLayoutTest, AColumnWithAHiddenHeaderChangesOnlyWhenNamed)
{
    TQvGridColumnOptions kind = Options("KIND");
    kind.HeaderCaptionShown = false;
    kind.Caption = QStringLiteral("类别");
    grid->SetColumnOptions(Col("KIND"), kind);
    const QString text = DescribeGridLayout(grid.get(), true, true, QString());
    EXPECT_FALSE(text.contains(QStringLiteral("Name=\"KIND\"")));
    ApplyGridLayout(grid.get(), Layout(text).get(), true);
    EXPECT_EQ(Options("KIND").Caption, QStringLiteral("类别"));
    EXPECT_TRUE(Options("KIND").Visible);
    Apply(Root(QString(), Ie(QStringLiteral("Name=\"KIND\" Caption=\"种类\" Visible=\"0\""))));
    EXPECT_EQ(Options("KIND").Caption, QStringLiteral("种类"));
    EXPECT_FALSE(Options("KIND").Visible);
}

TEST_F(GridLayoutTest, AutoWidthFitsHeaderAndTheFirstRowsTexts)
{
    // Row 22 (index 21) has the longest name; it is not measured.
    for (int id = 6; id <= 22; ++id)
        AppendRow(table, {id, id == 22 ? "一个很长很长很长很长很长很长的名字" : "短", 0, "1", 0, nullptr});
    // The expected widths are recomputed with the view's own font metrics.
    const QFontMetrics metrics = grid->View()->fontMetrics();
    grid->SetColumnCaption(Col("NAME"), QStringLiteral("姓名"));
    TQvGridColumnOptions id = Options("ID");
    id.Caption = QStringLiteral("一个比数字宽得多的标题");
    id.Sorting = false;
    // ID's caption is wider than any ID value, and sorting is switched off. ID is expected to get
    // only 10 of margin, where NAME gets 30.
    grid->SetColumnOptions(Col("ID"), id);
    TQvGridColumnOptions kind = Options("KIND");
    // KIND cannot be sized, so the automatic width leaves its 33.
    kind.Sizing = false;
    kind.Width = 33;
    grid->SetColumnOptions(Col("KIND"), kind);

    AutoWidthColumns(grid.get());
    int names = metrics.horizontalAdvance(QStringLiteral("姓名"));
    // Rows 0 to 20 are measured: the five standard rows plus ids 6 to 21. The long name sits at
    // row 21 and is left out.
    for (int row = 0; row < 21; ++row)
        names = std::max(names, metrics.horizontalAdvance(grid->Model()->CellDisplayText(row, Col("NAME"))));
    EXPECT_EQ(Options("NAME").Width, names + 30);
    EXPECT_LT(Options("NAME").Width, metrics.horizontalAdvance(QStringLiteral("一个很长很长很长很长很长很长的名字")));
    EXPECT_EQ(Options("ID").Width, metrics.horizontalAdvance(QStringLiteral("一个比数字宽得多的标题")) + 10);
    EXPECT_EQ(Options("KIND").Width, 33);

    // With AutoWidth the stored widths give way to the contents.
    Apply(Root(QStringLiteral("AutoWidth=\"1\""), Ie(QStringLiteral("Name=\"NAME\" Caption=\"姓名\" Width=\"400\""))));
    EXPECT_EQ(Options("NAME").Width, names + 30);
    Apply(Root(QString(), Ie(QStringLiteral("Name=\"NAME\" Caption=\"姓名\" Width=\"400\""))));
    EXPECT_EQ(Options("NAME").Width, 400);
}

TEST_F(GridLayoutTest, BandedColumnsKeepTheirWidthsAndBandsFollowTheirColumns)
{
    // The band options appear to be caption, visibility and a trailing -1. Two bands are made:
    // people holds ID and NAME, money holds only AMOUNT.
    const int people = grid->AddBand({QStringLiteral("人员"), true, -1});
    const int money = grid->AddBand({QStringLiteral("金额"), true, -1});
    for (const auto& [field, band, width] : {std::tuple{"ID", people, 50}, std::tuple{"NAME", people, 90},
                                             std::tuple{"AMOUNT", money, 80}}) {
        TQvGridColumnOptions options = Options(field);
        options.Band = band;
        options.Width = width;
        grid->SetColumnOptions(Col(field), options);
    }
    const QString text = DescribeGridLayout(grid.get(), true, true, QString());
    // Applying the grid's own description three times must leave the widths where they were.
    for (int round = 0; round < 3; ++round)
        ApplyGridLayout(grid.get(), Layout(text).get(), true);
    EXPECT_EQ(Options("ID").Width, 50);
    EXPECT_EQ(Options("NAME").Width, 90);
    // The band's width is the sum of its columns: 50 + 90 = 140.
    EXPECT_EQ(grid->BandWidth(people), 140);

    // Hiding AMOUNT, the only column in money, hides that band, while people stays visible.
    Apply(Root(QString(), Ie(QStringLiteral("Name=\"AMOUNT\" Visible=\"0\""))));
    EXPECT_TRUE(grid->Band(people).Visible);
    EXPECT_FALSE(grid->Band(money).Visible);

    // The automatic width measures a banded column by its band's caption.
    AutoWidthColumns(grid.get());
    const QFontMetrics metrics = grid->View()->fontMetrics();
    int widest = metrics.horizontalAdvance(QStringLiteral("人员"));
    // Only the standard rows exist in this test, so every row is measured.
    for (int row = 0; row < table.RecordCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(grid->Model()->CellDisplayText(row, Col("ID"))));
    // ID is measured against its band's caption 人员 rather than its own caption, with a margin of
    // 30.
    EXPECT_EQ(Options("ID").Width, widest + 30);
}

TEST_F(GridLayoutTest, AddFooterSummaryKeepsOnlyKindsTheValuesCanTake)
{
    struct Case {
        const char* field;
        TQvSummaryKind kind;
        bool useFormat;
        TQvSummaryKind added;
        const char* format;
    };
    // Kinds the values cannot take become skNone: Sum on DAY and Min on NAME. When useFormat is
    // false, numeric kinds get the format 0.###### and the others an empty one. When useFormat is
    // true, the passed "F" is kept.
    const Case cases[] = {
        {"AMOUNT", TQvSummaryKind::skSum, false, TQvSummaryKind::skSum, "0.######"},
        {"ID", TQvSummaryKind::skAverage, false, TQvSummaryKind::skAverage, "0.######"},
        {"DAY", TQvSummaryKind::skMax, false, TQvSummaryKind::skMax, "0.######"},
        {"DAY", TQvSummaryKind::skSum, false, TQvSummaryKind::skNone, ""},
        {"NAME", TQvSummaryKind::skMin, true, TQvSummaryKind::skNone, "F"},
        {"NAME", TQvSummaryKind::skCount, false, TQvSummaryKind::skCount, ""},
        {"NAME", TQvSummaryKind::skCount, true, TQvSummaryKind::skCount, "F"},
    };
    for (const Case& c : cases) {
        // Summaries are cleared before each case, so every case checks exactly one item.
        grid->ClearFooterSummaries();
        AddFooterSummary(grid.get(), Col(c.field), c.kind, QStringLiteral("F"), true, c.useFormat);
        ASSERT_EQ(grid->FooterSummaries()->Count(), 1);
        EXPECT_EQ(grid->FooterSummaries()->Item(0).Kind, c.added) << c.field;
        EXPECT_EQ(grid->FooterSummaries()->Item(0).Format, QString::fromLatin1(c.format)) << c.field;
        // The summary records the column's field name, not its index.
        EXPECT_EQ(grid->FooterSummaries()->Item(0).FieldName, QString::fromLatin1(c.field));
    }
}

} // namespace
