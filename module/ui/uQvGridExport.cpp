/*
 * Turns what a grid shows into an export table that the table exporter writes as CSV or an xlsx
 * workbook. GridExportTable takes the visible columns in their header order and gives each a
 * TColumnReader that decides how its cells are read. It fills the captions, bands and footer rows
 * at once. Data rows are handed over lazily through a ReadRow callback that shares one TGridRows,
 * which lists the grid's data rows once, when it is built. ExportGridAsked adds a save dialog, a
 * remembered folder, a wait cursor and an error box around this, and AddGridExportEntries puts two
 * menu actions on the grid that call it.
 */
#include "ui/uQvGridExport.h"

#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// How a column's cells are read: as typed from the table, as the texts the
// column shows (image combos, radio and check groups, blobs), or as the
// check box's state.
struct TColumnReader {
    // Typed converts the raw table value by field type, Shown takes the grid model's display text,
    // and Checked reads the source model's check state.
    enum class TWay { Typed, Shown, Checked };
    TWay Way = TWay::Typed;
    // Column is the grid's column index; Field is the table field it maps to through the source
    // model.
    int Column = -1;
    int Field = -1;
    TFieldType Type = TFieldType::ftString;
};

// The blob test sits in the first branch, so a blob column exports shown text whatever its editor.
// A column without an editor counts as a text editor and is read typed unless it is a blob.
TColumnReader ReaderOf(const TQvGrid& grid, int column)
{
    TColumnReader reader;
    reader.Column = column;
    reader.Field = grid.SourceModel()->FieldOfColumn(column);
    reader.Type = grid.DataSet()->Fields(reader.Field).DataType();
    const TQvEditorProperties* editor = grid.ColumnEditor(column);
    const TQvEditorKind kind = editor ? editor->Kind : TQvEditorKind::ekText;
    if (kind == TQvEditorKind::ekImageCombo || kind == TQvEditorKind::ekRadioGroup
        || kind == TQvEditorKind::ekCheckGroup || reader.Type == TFieldType::ftBlob)
        reader.Way = TColumnReader::TWay::Shown;
    else if (kind == TQvEditorKind::ekCheckBox)
        reader.Way = TColumnReader::TWay::Checked;
    return reader;
}

// A null cell becomes an empty cell whatever the field type. A currency cell holds its raw integer
// and is rebuilt with Currency::fromRaw. Dates and times pass on the table's integer value
// unchanged. Every other type, strings included, exports the variant's text.
TQvExportCell TypedCell(TFieldType type, const QVariant& cell)
{
    if (cell.isNull())
        return TQvExportCell::Empty();
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return TQvExportCell::OfInteger(cell.toLongLong());
    case TFieldType::ftCurrency: return TQvExportCell::OfMoney(Currency::fromRaw(cell.toLongLong()));
    case TFieldType::ftFloat: return TQvExportCell::OfFloat(cell.toDouble());
    case TFieldType::ftBoolean: return TQvExportCell::OfBoolean(cell.toBool());
    case TFieldType::ftDate: return TQvExportCell::OfDate(cell.toLongLong());
    case TFieldType::ftDateTime: return TQvExportCell::OfDateTime(cell.toLongLong());
    case TFieldType::ftTime: return TQvExportCell::OfTime(cell.toLongLong());
    default: return TQvExportCell::OfText(cell.toString());
    }
}

// Reads the cells of the grid's rows.
class TGridRows {
public:
    // The row list is collected once, here. Later changes to the grid's grouping, sorting or
    // filters do not reach a TGridRows that already exists. The grid's table and models are kept
    // as raw pointers, so they must outlive this object. m_shown gets one cache per reader, so
    // ShownCell can index it by reader position.
    TGridRows(const TQvGrid& grid, std::vector<TColumnReader> readers)
        : m_table(grid.DataSet()), m_model(grid.Model()), m_source(grid.SourceModel()), m_readers(std::move(readers)),
          m_shown(m_readers.size())
    {
        CollectRows(QModelIndex());
    }

    int Count() const { return static_cast<int>(m_rows.size()); }

    // row runs from 0 to Count()-1, and cells must already hold at least one slot per reader. A
    // Checked cell is true only for Qt::Checked, so a partly checked box exports false.
    void Read(int row, TQvExportRow& cells) const
    {
        const int sourceRow = m_rows[static_cast<size_t>(row)];
        for (size_t i = 0; i < m_readers.size(); ++i) {
            const TColumnReader& reader = m_readers[i];
            switch (reader.Way) {
            case TColumnReader::TWay::Typed: cells[i] = TypedCell(reader.Type, m_table->CellAt(sourceRow, reader.Field)); break;
            case TColumnReader::TWay::Shown: cells[i] = ShownCell(i, sourceRow); break;
            case TColumnReader::TWay::Checked:
                cells[i] = TQvExportCell::OfBoolean(
                    m_source->data(m_source->index(sourceRow, reader.Column), Qt::CheckStateRole).toInt() == Qt::Checked);
                break;
            }
        }
    }

private:
    // A column's shown text, remembered by the cell's value: a column shows
    // few distinct values (the items of its editor).
    TQvExportCell ShownCell(size_t reader, int sourceRow) const
    {
        // Each column remembers at most 4096 values. Integer fields are keyed by number and all
        // others by text. Once a cache is full, later values still get their text but are not
        // stored. For example, a radio-group column whose values are 1, 2 and 3 asks the grid
        // model for its text three times, however many rows it has.
        constexpr qsizetype Remembered = 4096;
        const TColumnReader& column = m_readers[reader];
        const QVariant cell = m_table->CellAt(sourceRow, column.Field);
        if (cell.isNull())
            return TQvExportCell::Empty();
        const bool integer = column.Type == TFieldType::ftInteger || column.Type == TFieldType::ftLargeint;
        TShownTexts& texts = m_shown[reader];
        if (integer) {
            if (const auto found = texts.ByNumber.constFind(cell.toLongLong()); found != texts.ByNumber.constEnd())
                return *found;
        } else if (const auto found = texts.ByText.constFind(cell.toString()); found != texts.ByText.constEnd()) {
            return *found;
        }
        // The text comes from the grid model, so the file matches what the cell shows. An empty
        // text becomes an empty cell, not an empty string.
        const QString text = m_model->CellDisplayText(sourceRow, column.Column);
        const TQvExportCell shown = text.isEmpty() ? TQvExportCell::Empty() : TQvExportCell::OfText(text);
        if (integer && texts.ByNumber.size() < Remembered)
            texts.ByNumber.insert(cell.toLongLong(), shown);
        else if (!integer && texts.ByText.size() < Remembered)
            texts.ByText.insert(cell.toString(), shown);
        return shown;
    }

    // The table rows in the grid's order: group by group, depth first,
    // whether a group is expanded or not; group and footer rows left out.
    void CollectRows(const QModelIndex& parent)
    {
        // The reserve happens only at the top level. Without groups, that count is the number of
        // data rows; with groups, it is only the number of top-level groups.
        const int count = m_model->rowCount(parent);
        if (!parent.isValid())
            m_rows.reserve(static_cast<size_t>(count));
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            // Every group is entered whether or not the view has it expanded, because the model
            // lists a group's children regardless of the view. Footer rows are neither group nor
            // data rows, so they are dropped.
            if (m_model->IsGroupRow(index))
                CollectRows(index);
            else if (m_model->IsDataRow(index))
                m_rows.push_back(m_model->SourceRow(index));
        }
    }

    const TMemTable* m_table;
    const TQvGridModel* m_model;
    const TMemTableModel* m_source;
    struct TShownTexts {
        QHash<qint64, TQvExportCell> ByNumber;
        QHash<QString, TQvExportCell> ByText;
    };

    std::vector<TColumnReader> m_readers;
    std::vector<int> m_rows;
    // The cache is mutable because ShownCell fills it from the const Read.
    mutable std::vector<TShownTexts> m_shown;
};

// A summary of kind skNone exports its display text. Any other kind exports its value, typed by
// the variant's type. Currency is tested before the switch because it is a custom meta type. A
// QDate becomes the milliseconds at the start of its day. For a QDateTime, the column's field type
// chooses the cell kind, so a maximum over an ftDate column exports as a date.
TQvExportCell SummaryCell(TQvGridSummaries& summaries, int item, TFieldType type)
{
    if (summaries.Item(item).Kind == TQvSummaryKind::skNone) {
        const QString text = summaries.DisplayText(item);
        return text.isEmpty() ? TQvExportCell::Empty() : TQvExportCell::OfText(text);
    }
    const QVariant value = summaries.Value(item);
    if (!value.isValid())
        return TQvExportCell::Empty();
    if (value.metaType() == QMetaType::fromType<Currency>())
        return TQvExportCell::OfMoney(value.value<Currency>());
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return TQvExportCell::OfInteger(value.toLongLong());
    case QMetaType::Double: return TQvExportCell::OfFloat(value.toDouble());
    case QMetaType::QDate: return TQvExportCell::OfDate(MSecsFromDateTime(value.toDate().startOfDay()));
    case QMetaType::QTime: return TQvExportCell::OfTime(value.toTime().msecsSinceStartOfDay());
    case QMetaType::QDateTime: {
        const int64_t msecs = MSecsFromDateTime(value.toDateTime());
        if (type == TFieldType::ftDate)
            return TQvExportCell::OfDate(msecs);
        return type == TFieldType::ftTime ? TQvExportCell::OfTime(msecs) : TQvExportCell::OfDateTime(msecs);
    }
    default: return TQvExportCell::OfText(summaries.DisplayText(item));
    }
}

// The footer rows: one per summary of the column with the most, each
// column's summaries in the order they were added.
std::vector<TQvExportRow> FooterRows(const TQvGrid& grid, const std::vector<TColumnReader>& readers)
{
    // There are no footer rows when the footer option is off, when the grid has no summaries, or
    // when the summaries are empty.
    TQvGridSummaries* summaries = grid.FooterSummaries();
    if (!grid.ViewOptions().Footer || !summaries || summaries->Count() == 0)
        return {};
    // items[c] lists the summary indices of column c, and rows becomes the longest such list. For
    // example, if column A has two summaries and column B has one, there are two footer rows, and
    // B's cell in the second row stays empty.
    std::vector<std::vector<int>> items;
    size_t rows = 0;
    for (const TColumnReader& reader : readers) {
        items.push_back(summaries->ItemsOfField(grid.ColumnFieldName(reader.Column)));
        rows = std::max(rows, items.back().size());
    }
    // Each footer row starts with one default cell per reader, so columns with fewer summaries
    // leave gaps.
    std::vector<TQvExportRow> footer(rows, TQvExportRow(readers.size()));
    for (size_t column = 0; column < readers.size(); ++column)
        for (size_t row = 0; row < items[column].size(); ++row)
            footer[row][column] = SummaryCell(*summaries, items[column][row], readers[column].Type);
    return footer;
}

// A name a file may carry: no path separators or characters the common
// file systems refuse.
QString FileNamePart(QString text)
{
    // Control characters below 32 and the nine listed characters become underscores. The result is
    // trimmed, so a text made only of spaces comes back empty and the caller skips it.
    for (QChar& c : text)
        if (c.unicode() < 32 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    return text.trimmed();
}

QString& LastExportFolder()
{
    // This is a function-local static, so the folder is kept for the life of the process and
    // shared by every grid.
    static QString folder;
    return folder;
}

QString ExportFolder()
{
    // If the remembered folder no longer exists, the documents folder is used, and the home folder
    // when the platform reports no documents folder.
    if (!LastExportFolder().isEmpty() && QFileInfo(LastExportFolder()).isDir())
        return LastExportFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The module window the grid sits in (an embedded window's top level is the
// host's frame).
const QWidget* OwnerWindow(const TQvGrid& grid)
{
    // The search walks up the parents to the first TQvBaseForm. If there is none, it falls back to
    // the grid's top-level window.
    for (const QWidget* widget = grid.parentWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<const TQvBaseForm*>(widget))
            return widget;
    return grid.window();
}

class TWaitCursor {
public:
    // The cursor is restored in the destructor. Leaving the try scope during a throw runs it
    // before the catch shows the message box.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TQvExportTable GridExportTable(const TQvGrid& grid)
{
    TQvExportTable table;
    // The title is set before the checks. A grid without a data set or a model therefore gives a
    // titled table with no columns and no rows.
    table.Title = OwnerWindow(grid)->windowTitle();
    if (!grid.DataSet() || !grid.Model())
        return table;
    std::vector<int> columns;
    for (int column = 0; column < grid.ColumnCount(); ++column)
        if (grid.ColumnOptions(column).Visible)
            columns.push_back(column);
    // columns holds logical indices; sorting them by ColumnPosition puts them in the order the
    // header shows after the user moves columns.
    std::sort(columns.begin(), columns.end(),
              [&grid](int a, int b) { return grid.ColumnPosition(a) < grid.ColumnPosition(b); });

    std::vector<TColumnReader> readers;
    bool banded = false;
    for (int column : columns) {
        const TQvGridColumnOptions options = grid.ColumnOptions(column);
        // A band index outside the grid's bands counts as no band.
        const int band = options.Band >= 0 && options.Band < grid.BandCount() ? options.Band : -1;
        table.Columns.push_back({options.Caption, band, options.Width});
        banded = banded || band >= 0;
        readers.push_back(ReaderOf(grid, column));
    }
    // Bands are listed only when some exported column uses one. In that case every band of the
    // grid is listed, with its parent band.
    if (banded)
        for (int band = 0; band < grid.BandCount(); ++band)
            table.Bands.push_back({grid.Band(band).Caption, grid.Band(band).ParentBand});
    // Footer rows must be built before readers is moved into TGridRows, because the move leaves
    // readers empty.
    table.FooterRows = FooterRows(grid, readers);
    // The shared_ptr keeps the row list alive inside the ReadRow closure after this function
    // returns. Copies of the table share that same list.
    auto rows = std::make_shared<TGridRows>(grid, std::move(readers));
    table.RowCount = rows->Count();
    table.ReadRow = [rows](int row, TQvExportRow& cells) { rows->Read(row, cells); };
    return table;
}

QString GridExportFileName(const TQvGrid& grid, TQvExportFormat format)
{
    QStringList parts;
    // Empty parts are skipped, and the fallback name is used only when both are empty. For
    // example, a window titled "Orders" with a grid named "gridMain" gives "Orders-gridMain.csv".
    for (const QString& part : {OwnerWindow(grid)->windowTitle(), grid.objectName()})
        if (!FileNamePart(part).isEmpty())
            parts << FileNamePart(part);
    if (parts.isEmpty())
        parts << QStringLiteral("导出");
    return parts.join(u'-') + u'.' + ExportFileSuffix(format);
}

void ExportGrid(const TQvGrid& grid, TQvExportFormat format, const QString& fileName)
{
    ExportTable(GridExportTable(grid), format, fileName);
}

QString ExportGridAsked(TQvGrid& grid, TQvExportFormat format)
{
    const bool csv = format == TQvExportFormat::efCsv;
    const QString suffix = ExportFileSuffix(format);
    // The dialog opens in the last export folder, or the default one, with the proposed file name
    // already filled in.
    QString fileName = QFileDialog::getSaveFileName(
        &grid, csv ? QStringLiteral("导出为 CSV") : QStringLiteral("导出为 Excel"),
        QDir(ExportFolder()).filePath(GridExportFileName(grid, format)),
        csv ? QStringLiteral("CSV 文件 (*.csv)") : QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (fileName.isEmpty())
        return {};
    // A missing or different suffix is appended, so "report" becomes "report.xlsx". A suffix that
    // differs only in case, such as "report.XLSX", is kept as typed.
    if (QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        fileName += u'.' + suffix;
    // The folder is remembered before the export runs, so it is updated even when the export
    // fails.
    LastExportFolder() = QFileInfo(fileName).absolutePath();
    // Only Exception is caught here and turned into a message box with an empty result. Any other
    // exception propagates to the caller.
    try {
        const TWaitCursor wait;
        ExportGrid(grid, format, fileName);
    } catch (const Exception& e) {
        MsgBox(QStringLiteral("导出失败。\n%1").arg(e.Message()), QStringLiteral("提示"), MB_OK | MB_ICONERROR);
        return {};
    }
    return fileName;
}

void AddGridExportEntries(TQvGrid& grid)
{
    struct TEntry {
        const char* Name;
        QString Caption;
        TQvExportFormat Format;
    };
    // The object names let other code find these actions in the menu.
    for (const TEntry& entry : {TEntry{"Grid_ExportCsv", QStringLiteral("导出为 CSV..."), TQvExportFormat::efCsv},
                                TEntry{"Grid_ExportExcel", QStringLiteral("导出为 Excel..."), TQvExportFormat::efXlsx}}) {
        QAction* action = grid.GridMenu()->addAction(entry.Caption);
        action->setObjectName(QString::fromLatin1(entry.Name));
        const TQvExportFormat format = entry.Format;
        // The grid is the connection's context object, so the connection ends when the grid is
        // destroyed. The format is captured by value because entry goes out of scope when the loop
        // ends.
        QObject::connect(action, &QAction::triggered, &grid,
                         [&grid, format] { QvGuard([&grid, format] { ExportGridAsked(grid, format); }); });
    }
}
