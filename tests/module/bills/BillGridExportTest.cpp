// The bill management window's grids saved from their popup menus, over a
// real database served by the real host: the file dialog answered, the
// files read back (CSV parsed, the workbook unzipped), and a folder that
// cannot be written reported in the module's message box.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "XlsxReader.h"

#include "bills/QVFiacct_FAA1.h"
#include "data/uMemTableCsv.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"
#include "ui/uQvGridExport.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Header row both exports must start with: the thirteen captions of the range grid's columns, in
// column order. The workbook check reads exactly 13 cells per row to match.
const QStringList RangeCaptions = {"发票代码", "开始号码", "终止号码", "领用人", "当前号码", "剩余数量", "批次",
                                   "性质",     "使用方式", "登记时间", "登记人", "核对人",   "应用场合"};

// Fixture for the export tests. SetUp logs in a bill keeper with commands on program 4. Each test
// issues ranges and opens the bill window. ExportFromMenu drives a grid's popup menu and collects
// what the dialogs showed into offered and messages.
class BillGridExportTest : public qvtest::FinanceWindowTest {
protected:
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        // Stops here when the base fixture skipped the test or failed fatally, since the setup
        // below builds on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every exported file goes into this temporary folder, so it must exist before any export
        // is attempted.
        ASSERT_TRUE(folder.isValid());
        // Bill kinds are seeded first because IssueRanges refers to kind 1.
        rows().billKinds();
        const int department = rows().department(QStringLiteral("D1"), QStringLiteral("收费处"));
        keeper = rows().employee(QStringLiteral("E1"), QStringLiteral("票据员"), department);
        loginAs(keeper, QStringLiteral("票据员"));
        // Commands are granted on program 4, the same program ID that OpenWindow gives the window.
        grantCommand(4, {QStringLiteral("Action_Add"), QStringLiteral("Action_Edit"), QStringLiteral("Action_Delete"),
                         QStringLiteral("Action_Refresh"), QStringLiteral("Action_Close")});
    }

    void TearDown() override
    {
        // The window is destroyed before the base fixture's own teardown runs.
        window.reset();
        FinanceWindowTest::TearDown();
    }

    // Three ranges of the registration bills: a personal one, and two
    // shared ones, one numbered without a prefix (leading zeros) and
    // carrying an invoice code and a batch.
    void IssueRanges()
    {
        const QDate today = QDate::currentDate();
        qvdbtest::FinanceRows::Range range;
        range.kind = 1;
        range.employeeId = keeper;
        range.prefix = QStringLiteral("");  // empty, not null: the column holds no nulls
        range.first = QStringLiteral("000001");
        range.last = QStringLiteral("000100");
        range.issued = today.addDays(-3);
        rows().range(range);
        range.first = QStringLiteral("000101");
        range.last = QStringLiteral("000200");
        // useStyle and applyPlaces set here carry over to the third range, because the same Range
        // value is reused. The first range keeps the helper's defaults, so only the second and
        // third pass the filter on FAA11 = 1.
        range.useStyle = 1;
        range.applyPlaces = QStringLiteral("10100");
        range.issued = today;
        const int coded = rows().range(range);
        // The invoice code (FAA29) and batch (FAA18) are written by SQL on this one row, so among
        // the expected rows only 000101 carries them.
        run(QStringLiteral("UPDATE FAA1 SET FAA29 = ?, FAA18 = ? WHERE FAA01 = ?"),
            {QStringLiteral("044001900111"), QStringLiteral("007"), coded});
        // The prefix becomes part of the shown numbers, so this range appears as GH0201 to GH0300
        // while the other two show their bare zero-padded numbers.
        range.prefix = QStringLiteral("GH");
        range.first = QStringLiteral("0201");
        range.last = QStringLiteral("0300");
        range.applyPlaces = QStringLiteral("11000");
        range.issued = today.addDays(-1);
        rows().range(range);
    }

    TFrmQVFiacct_FAA1& OpenWindow()
    {
        // Assigning a new window destroys any window the fixture already held.
        window = std::make_unique<TFrmQVFiacct_FAA1>();
        window->SetEmbedInHost(false);
        window->SetProgramID(4);
        window->show();
        return *window;
    }

    // Runs an export entry of the grid's popup menu; the file dialog is
    // answered with fileName (what it offered is kept in offered), then
    // any message box with OK (its message kept in messages).
    void ExportFromMenu(TQvGrid& grid, const char* entry, const QString& fileName)
    {
        // Modal windows opened while the action runs go to the queued handlers in turn: first the
        // save dialog, then any message box.
        qvtest::TModalAnswerer answers(host.app.get());
        answers.Then([this, fileName](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files) << "a save dialog, not " << dialog->metaObject()->className();
            // The dialog's preselected file is read before selectFile replaces it. value(0) yields
            // an empty string when nothing was preselected.
            offered = files->selectedFiles().value(0);
            files->selectFile(fileName);
            QMetaObject::invokeMethod(files, "accept");
        });
        answers.Then([this](QWidget* dialog) {
            const auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            // The module's own message boxes give their text. Any other dialog is recorded by its
            // title, so an unexpected window still shows up in messages.
            messages << (box ? box->Message() : dialog->windowTitle());
            static_cast<QDialog*>(dialog)->done(mrOk);
        });
        // The menu returned by PopupMenu is owned here and deleted when the export returns.
        const std::unique_ptr<QMenu> menu(grid.PopupMenu(nullptr));
        QAction* action = nullptr;
        // Entries are matched by object name, not by caption. If several match, the last one wins;
        // if none does, the assertion below ends the helper.
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String(entry))
                action = item;
        ASSERT_TRUE(action) << entry;
        // The export runs inside trigger(), and the dialogs it opens are answered by the handlers
        // above, so offered and messages are filled when it returns.
        action->trigger();
    }

    // The start numbers of the range grid's rows, top down.
    QStringList ShownStartNumbers() const
    {
        // The grid's model may reorder or hide rows, so each view row is mapped back to its
        // dataset row through SourceRow before FAA06 is read.
        const TQvGridModel* model = window->RangeGrid()->Model();
        const int field = window->Ranges().FieldIndex(QStringLiteral("FAA06"));
        QStringList numbers;
        for (int row = 0; row < model->rowCount(); ++row)
            numbers << window->Ranges().CellAt(model->SourceRow(model->index(row, 0)), field).toString();
        return numbers;
    }

    // Same yyyy-MM-dd form the exported texts use for dates.
    QString Today() const { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

    // Employee id of the logged-in keeper, who is also the receiver of every range IssueRanges
    // creates.
    int keeper = 0;
    std::unique_ptr<TFrmQVFiacct_FAA1> window;
    QTemporaryDir folder;
    // offered and messages accumulate over ExportFromMenu calls; a test checking each export on
    // its own clears messages in between.
    QString offered;
    QStringList messages;
};

TEST_P(BillGridExportTest, RangeGridSavesItsFilteredRowsInOrderAsCsvAndAsWorkbook)
{
    IssueRanges();
    OpenWindow();
    TQvGrid& grid = *window->RangeGrid();
    // All three ranges are loaded before filtering, so any row missing afterwards was removed by
    // the filter.
    ASSERT_EQ(window->Ranges().RecordCount(), 3);
    grid.SetColumnFilter(grid.ColumnOfField(QStringLiteral("FAA11")), QVariant(1));  // 使用方式: 共用
    // The test does not fix the grid's order. It reads the order back, and every later row check
    // follows it; the set check only pins which rows remain.
    const QStringList order = ShownStartNumbers();
    ASSERT_EQ(QSet<QString>(order.begin(), order.end()), (QSet<QString>{"000101", "GH0201"}));
    const TFieldType issuedType = window->Ranges().FieldByName(QStringLiteral("FAA12")).DataType();
    ASSERT_TRUE(issuedType == TFieldType::ftDate || issuedType == TFieldType::ftDateTime);
    // Whether the registration time carries " 00:00:00" depends on the type the backend reports
    // for FAA12: ftDateTime adds it, ftDate does not.
    const QString midnight = issuedType == TFieldType::ftDateTime ? QStringLiteral(" 00:00:00") : QString();
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // Keyed by start number so each exported row can be matched to the row shown at its position.
    // Both remaining counts are 100, since 000101 to 000200 and GH0201 to GH0300 each hold 100
    // bills.
    const std::map<QString, QStringList> expected = {
        {"000101", {"044001900111", "000101", "000200", "收费员", "", "100", "007", "普通", "共用", Today() + midnight,
                    "", "", "挂号;预交款"}},
        {"GH0201", {"", "GH0201", "GH0300", "收费员", "", "100", "", "普通", "共用", yesterday + midnight, "", "",
                    "挂号;门诊"}},
    };

    // CSV: offered under the window's caption and the grid's name.
    const QString csv = folder.filePath(QStringLiteral("领用记录"));  // the suffix is added
    ExportFromMenu(grid, "Grid_ExportCsv", csv);
    // The offered name is the window caption, a hyphen and the grid's object name, followed by the
    // format's suffix.
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("票据管理-RangeGrid.csv"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    QFile file(csv + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must start with the UTF-8 byte order mark. mid(3) cuts it off before parsing, so
    // the first caption compares cleanly.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = TMemTableCsv::Read(bytes.mid(3));
    // One header record plus one record per shown row, so the filtered-out personal range is not
    // written.
    ASSERT_EQ(records.size(), 1 + order.size());
    EXPECT_EQ(records[0], RangeCaptions);
    for (qsizetype i = 0; i < order.size(); ++i)
        EXPECT_EQ(records[i + 1], expected.at(order[i])) << "row " << i + 1;

    // The workbook: typed cells.
    const QString workbook = folder.filePath(QStringLiteral("领用记录.xlsx"));
    ExportFromMenu(grid, "Grid_ExportExcel", workbook);
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("票据管理-RangeGrid.xlsx"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(workbook);
    EXPECT_EQ(sheet.Name, QStringLiteral("票据管理"));
    EXPECT_EQ(sheet.RowValues(0, 13), RangeCaptions);
    ASSERT_EQ(sheet.RowCount, 1 + order.size());
    // Workbook dates are day counts from 1899-12-30: 1900-01-01 would be 2. Today's count is
    // computed the same way.
    const int days = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        QStringList values = expected.at(order[i]);
        // Column 9 holds the registration date as that count. 000101 was issued today and GH0201
        // yesterday, hence days and days - 1.
        values[9] = QString::number(order[i] == u"000101" ? days : days - 1);  // 登记时间: a day number
        EXPECT_EQ(sheet.RowValues(row, 13), values) << "row " << row;
        // Type "s" (shared string) or "inlineStr" both mark text cells, which keep leading zeros
        // such as those in 000101.
        EXPECT_TRUE(sheet.At(row, 1).Type == u"s" || sheet.At(row, 1).Type == u"inlineStr") << "bill numbers are texts";
        // A cell without a type attribute is numeric in the sheet's XML.
        EXPECT_TRUE(sheet.At(row, 5).Type.isEmpty()) << "the remaining count is a number";
        // A number format starting with yyyy-mm-dd is what makes the day counts display as dates.
        EXPECT_TRUE(sheet.At(row, 9).NumberFormat.startsWith(QStringLiteral("yyyy-mm-dd")))
            << sheet.At(row, 9).NumberFormat.toStdString();
    }
}

TEST_P(BillGridExportTest, AFolderThatCannotBeWrittenShowsTheFileAndReasonAndLeavesNoFile)
{
    IssueRanges();
    OpenWindow();
    // The folder's listing is taken before the exports, so the final comparison shows that neither
    // failed attempt left a partial or temporary file.
    const QString unwritable = qvtest::UnwritableFolder(folder.path());
    const QStringList before = QDir(unwritable).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const char* entry : {"Grid_ExportCsv", "Grid_ExportExcel"}) {
        // messages accumulates across calls, so it is emptied for each format.
        messages.clear();
        const QString file = unwritable + (entry == QLatin1String("Grid_ExportCsv") ? QStringLiteral("/票据.csv")
                                                                                     : QStringLiteral("/票据.xlsx"));
        ExportFromMenu(*window->RangeGrid(), entry, file);
        ASSERT_EQ(messages.size(), 1) << entry;
        // Only the fixed failure text with the full path is compared. Whatever follows the colon
        // is the system's reason.
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("导出失败。\n无法写入文件“%1”：").arg(file)))
            << messages[0].toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(QDir(unwritable).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before) << "nothing left behind";
    // Owner permissions are given back to the "readonly" entry so the temporary folder can be
    // removed with its contents.
    QFile::setPermissions(folder.filePath(QStringLiteral("readonly")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_P(BillGridExportTest, UsageGridWritesItsBandsOverTheirColumns)
{
    IssueRanges();
    OpenWindow();
    // Locate makes 000101 the current record, and its FAA01 is then read from that record.
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA06"), QStringLiteral("000101")));
    const int range = window->Ranges().FieldByName(QStringLiteral("FAA01")).AsInteger();
    // One bill used and one written off (102 to 102) give the usage grid something to total.
    rows().billUse(range, QStringLiteral("000101"), 1, keeper);
    rows().writeOff(range, 102, 102, keeper);
    // After the ranges are read again, 000101 is located again so the usage rows belong to it.
    window->ReloadRanges();
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA06"), QStringLiteral("000101")));
    ASSERT_GT(window->Usage().RecordCount(), 0);

    const QString workbook = folder.filePath(QStringLiteral("使用记录.xlsx"));
    // ExportGrid writes straight to the given path, with no menu or dialog.
    ExportGrid(*window->UsageGrid(), TQvExportFormat::efXlsx, workbook);
    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(workbook);
    // Two bands, each merged across four columns (B to E and F to I), with column A left for the
    // person.
    EXPECT_EQ(sheet.Merges, (QStringList{"B1:E1", "F1:I1"}));
    // A band caption sits only in the first cell of its merge; the other cells of that header row
    // stay empty.
    EXPECT_EQ(sheet.RowValues(0, 9), (QStringList{"", "使用", "", "", "", "回收", "", "", ""}));
    EXPECT_EQ(sheet.RowValues(1, 9),
              (QStringList{"使用人", "正常", "重打", "报损", "总数", "退单", "补打", "补打回收", "总数"}));
    const QStringList last = sheet.RowValues(sheet.RowCount - 1, 9);
    EXPECT_EQ(last.first(), QStringLiteral("合计"));
    // One normal use plus one write-off gives the 使用 total 1 + 0 + 1 = 2, with nothing recovered.
    // The counts are compared as plain digits, which numeric cells read back as.
    EXPECT_EQ(last.mid(1), (QStringList{"1", "0", "1", "2", "0", "0", "0", "0"})) << "counts as numbers";
}

// Runs every test once for each database backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(BillGridExportTest);

} // namespace
