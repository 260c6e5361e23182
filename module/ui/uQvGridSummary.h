// Footer summaries of a grid over a memory table: sum, minimum, maximum,
// count and average of a field over the table's visible rows.
//
// The values are computed lazily, once, when a footer first asks for them,
// and then kept up to date from the table's row signals: an inserted or
// removed row adds or takes away its own cells, an edit of the current row
// adds the difference to the cells remembered for that row.  Only changes the
// summaries cannot follow (a reset, a change of another row, losing the
// current minimum or maximum) mark them for one new pass at the next request.
#pragma once

#include "data/uMemTable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// The grid's numbering of summary kinds; kept in stored layouts.
enum class TQvSummaryKind { skNone = 0, skSum = 1, skMin = 2, skMax = 3, skCount = 4, skAverage = 5 };

// Whether a summary kind can be computed over a field type: sum and average
// over numbers and texts (a money column the database handed over as text:
// its cells are read as exact amounts), minimum and maximum over numbers and
// dates, count over any.
bool SummaryKindAllowed(TQvSummaryKind kind, TFieldType type);

// A display format such as "合计:0.00" or "共(0)条": the number pattern is
// the first run of 0 # . , characters; the texts around it are kept.
struct TQvSummaryFormat {
    QString Prefix;
    QString Pattern;
    QString Suffix;
    static TQvSummaryFormat Parse(const QString& format);
};

struct TQvSummaryItem {
    QString FieldName;
    TQvSummaryKind Kind = TQvSummaryKind::skNone;
    QString Format;  // empty: the value as plain text
};

class TQvSummaryAccumulator {
public:
    TQvSummaryAccumulator(TQvSummaryKind kind, TFieldType type) : m_kind(kind), m_type(type) {}

    void Reset();
    void Add(const QVariant& cell);
    // False when the accumulator cannot take the cell away by itself (the
    // lost cell was the minimum or maximum); it must then be rebuilt.
    bool Remove(const QVariant& cell);
    // The summary: Currency for money sums, minimums, maximums and averages
    // and for sums and averages of texts, qlonglong for integer sums, double
    // for floats and integer averages, a QDateTime for dates, int for counts;
    // invalid when there is no value or a text that is no amount.
    QVariant Value() const;
    QString DisplayText(const QString& format) const;

private:
    bool IsExact() const;
    bool SumsText() const;

    TQvSummaryKind m_kind;
    TFieldType m_type;
    qint64 m_count = 0;
    qint64 m_exactSum = 0;   // integers, money raw units, date milliseconds
    double m_floatSum = 0;
    qint64 m_notAmounts = 0; // texts that are no amount (a sum of texts)
    QVariant m_extreme;      // the minimum or maximum cell
};

class TQvGridSummaries : public QObject {
    Q_OBJECT
public:
    explicit TQvGridSummaries(QObject* parent = nullptr);

    void SetTable(TMemTable* table);
    TMemTable* Table() const { return m_table; }
    // Counts only the table rows the filter lets through (the rows a
    // filtered grid shows); without one, every row.
    using TRowFilter = std::function<bool(int row)>;
    void SetRowFilter(TRowFilter filter);

    // Adds an item; a kind the field type cannot take is kept as none.
    int Add(const TQvSummaryItem& item);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    const TQvSummaryItem& Item(int index) const { return m_items[static_cast<size_t>(index)].Item; }
    // The items on one field, in the order they were added.
    std::vector<int> ItemsOfField(const QString& fieldName) const;

    QVariant Value(int index);
    // The footer text: the value in the item's format, or for an item of
    // kind none its format text itself.
    QString DisplayText(int index);
    // Full passes over the rows made so far.
    int ComputeCount() const { return m_computeCount; }

signals:
    void Changed();

private:
    struct TEntry {
        TQvSummaryItem Item;
        int Field = -1;
        TQvSummaryAccumulator Accumulator;
    };

    void EnsureComputed();
    void MarkDirty();
    void ResolveFields();
    void AddRow(int row);
    bool RemoveRow(int row);
    void RememberRow(int row);
    void OnRowInserted(int row);
    void OnRowAboutToBeRemoved(int row);
    void OnRowChanged(int row);
    void OnCurrentChanged(int row);

    bool Counted(int row) const { return !m_rowFilter || m_rowFilter(row); }

    QPointer<TMemTable> m_table;
    TRowFilter m_rowFilter;
    std::vector<TEntry> m_items;
    bool m_dirty = true;
    int m_computeCount = 0;
    int m_rememberedRow = -1;
    std::vector<QVariant> m_rememberedCells;  // per item: the cell of the remembered row
};
