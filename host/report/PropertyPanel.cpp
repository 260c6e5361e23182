/*
 * Builds and refreshes the designer's property form for whatever the DesignModel has selected: an
 * object, else a band, else the report page setup. rebuild() clears the form and calls one of the
 * build functions; these add rows through the typed row helpers, each pairing an editor with a
 * getter that reads the model and a setter that records one change through editObject, editBand or
 * editLayout. Every row also registers a loader in m_loaders; reload() runs them all to copy model
 * values back into the editors with their signals blocked. A layout change reloads in place when
 * the selection is still the one shown, and rebuilds otherwise.
 */
#include "report/PropertyPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qvreport {

namespace {

// A text editor that hands its text over when it loses the focus.
class CommitTextEdit : public QPlainTextEdit {
public:
    // Called from focusOutEvent before the base handler; when it is empty, losing focus commits
    // nothing.
    std::function<void()> commit;

protected:
    // The commit runs before the base class handles the focus loss, so the edit still reports
    // hasFocus() while committing.
    void focusOutEvent(QFocusEvent* event) override
    {
        if (commit)
            commit();
        QPlainTextEdit::focusOutEvent(event);
    }
};

// Opaque colours are written as six hex digits without the alpha byte; any other alpha keeps all
// eight digits, alpha first. Example: 0xff336699 gives "#336699" and 0x80336699 gives "#80336699".
// No colour gives an empty string.
QString colorText(std::optional<Rgba> color)
{
    if (!color)
        return QString();
    if ((*color >> 24) == 0xff)
        return QStringLiteral("#%1").arg(*color & 0xffffff, 6, 16, QLatin1Char('0'));
    return QStringLiteral("#%1").arg(*color, 8, 16, QLatin1Char('0'));
}

// Blank text is valid and means no colour, so *ok stays true with nullopt. Otherwise the text must
// be '#' followed by 6 or 8 hex digits; anything else sets *ok to false.
std::optional<Rgba> parseColor(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return std::nullopt;
    bool number = false;
    // Parses everything after the first character, whether or not it is '#'; the prefix and the
    // length are checked on the next line.
    const uint value = t.mid(1).toUInt(&number, 16);
    if (!t.startsWith(u'#') || !number || (t.size() != 7 && t.size() != 9)) {
        *ok = false;
        return std::nullopt;
    }
    // Six digits are made opaque by forcing the alpha byte to 0xff, so "#336699" becomes
    // 0xff336699. Eight digits are taken as they stand, alpha included.
    return t.size() == 7 ? (0xff000000u | value) : value;
}

// Preset patterns for the editable display-format combo. The first entry is empty so the user can
// pick no format.
const QStringList Formats = {QString(),           QStringLiteral("0.00"),       QStringLiteral("#,##0.00"),
                             QStringLiteral("0.####"), QStringLiteral("0"),      QStringLiteral("yyyy-MM-dd"),
                             QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy年MM月dd日")};

} // namespace

// The form sits in a resizable, frameless scroll area below the bold title label, so long property
// lists scroll while the title stays in view.
PropertyPanel::PropertyPanel(DesignModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_form = new QFormLayout(m_body);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);
    // A new selection always rebuilds, because a different target needs a different set of rows.
    connect(m_model, &DesignModel::selectionChanged, this, &PropertyPanel::rebuild);
    // After a layout change the same target only needs its values refreshed, which keeps the
    // editors and their focus. A different selection, for instance after an undo moves it, needs
    // new rows.
    connect(m_model, &DesignModel::layoutChanged, this, [this] {
        if (!(m_model->selection() == m_shown))
            rebuild();
        else
            reload();
    });
    // Builds the first form immediately so the panel is filled before any model signal arrives.
    rebuild();
}

void PropertyPanel::setDataSetNames(const QStringList& names)
{
    // The names are read only while the data-row band rows are being built, so the form is rebuilt
    // to offer them.
    m_dataSetNames = names;
    rebuild();
}

QWidget* PropertyPanel::editor(const QString& caption) const
{
    // Editors are keyed by caption, so when two rows share a caption only the last one added is
    // found. Returns null for a caption the current form lacks.
    return m_editors.value(caption);
}

void PropertyPanel::rebuild()
{
    // Removing a row deletes its widgets, and their connections go with them. The loaders and the
    // editor map refer to those widgets, so they are cleared right after.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_loaders.clear();
    m_editors.clear();
    // The selection is recorded here so the layoutChanged handler can tell whether the rows still
    // fit the selection.
    m_shown = m_model->selection();
    if (const ReportObject* object = m_model->selectedObject())
        buildObject(*object);
    else if (const Band* band = m_model->selectedBand())
        buildBand(*band);
    else
        buildReport();
    // Fills the new editors; the build functions only create them.
    reload();
}

void PropertyPanel::reload()
{
    // as_const keeps the implicitly shared list from detaching while it is iterated.
    for (const std::function<void()>& load : std::as_const(m_loaders))
        load();
}

// Each editor gets the caption as its accessible name, is added to the form and is registered for
// editor(). A null loader is allowed, for rows such as buttons that show no model value.
void PropertyPanel::addRow(const QString& caption, QWidget* editor, std::function<void()> load)
{
    // Sets the accessible name so the editor can be found by its caption.
    editor->setAccessibleName(caption);
    m_form->addRow(caption, editor);
    m_editors.insert(caption, editor);
    if (load)
        m_loaders.append(std::move(load));
}

// Does nothing without a selected object. Otherwise the model records one change, described by
// what, and the edit is applied to the object the selection addresses: its band's objects at the
// selection's object index.
void PropertyPanel::editObject(const QString& what, const std::function<void(ReportObject&)>& edit)
{
    if (!m_model->selectedObject())
        return;
    m_model->change(QStringLiteral("修改%1").arg(what), [&](ReportLayout& layout, DesignSelection& selection) {
        edit(DesignModel::bandIn(layout, selection.band)->objects[selection.object]);
    });
}

// Does nothing without a selected band; otherwise the edit is applied to the band the selection's
// BandRef resolves to in the layout being changed.
void PropertyPanel::editBand(const QString& what, const std::function<void(Band&)>& edit)
{
    if (!m_model->selectedBand())
        return;
    m_model->change(QStringLiteral("修改%1").arg(what), [&](ReportLayout& layout, DesignSelection& selection) {
        edit(*DesignModel::bandIn(layout, selection.band));
    });
}

// Needs no selection: every report-level row goes through this and edits the layout itself.
void PropertyPanel::editLayout(const QString& what, const std::function<void(ReportLayout&)>& edit)
{
    m_model->change(QStringLiteral("修改%1").arg(what), [&](ReportLayout& layout, DesignSelection&) { edit(layout); });
}

// The range runs from minimum to 5000 mm with one decimal. Keyboard tracking is off, so
// valueChanged fires when the user commits the value, not on each keystroke.
void PropertyPanel::lengthRow(const QString& caption, std::function<double()> get, std::function<void(double)> set, double minimum)
{
    auto* box = new QDoubleSpinBox(m_body);
    box->setRange(minimum, 5000);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    // The 0.05 tolerance matches the single decimal shown. A stored 12.34 appears as 12.3, and
    // since the difference of 0.04 is below 0.05 no change is recorded just from rounding.
    // Disabled boxes never write back.
    connect(box, &QDoubleSpinBox::valueChanged, this, [box, get, set](double value) {
        if (std::abs(value - get()) >= 0.05 && box->isEnabled())
            set(value);
    });
    // The signals are blocked while the model value is loaded, so a reload never reaches the
    // setter.
    addRow(caption, box, [box, get] {
        const QSignalBlocker blocker(box);
        box->setValue(get());
    });
}

void PropertyPanel::textRow(const QString& caption, std::function<QString()> get, std::function<void(const QString&)> set)
{
    auto* edit = new QLineEdit(m_body);
    // editingFinished fires on Enter or on focus loss, and the setter is called only when the text
    // differs from the model.
    connect(edit, &QLineEdit::editingFinished, this, [edit, get, set] {
        if (edit->text() != get())
            set(edit->text());
    });
    // Leaves a focused field alone, so a reload caused by another edit does not overwrite text the
    // user is still typing.
    addRow(caption, edit, [edit, get] {
        if (!edit->hasFocus())
            edit->setText(get());
    });
}

void PropertyPanel::checkRow(const QString& caption, std::function<bool()> get, std::function<void(bool)> set)
{
    auto* box = new QCheckBox(m_body);
    // Compares with the model first, so a toggle that matches the stored value records no change.
    connect(box, &QCheckBox::toggled, this, [get, set](bool on) {
        if (on != get())
            set(on);
    });
    // Blocking the signal keeps setChecked from firing toggled and writing back during a reload.
    addRow(caption, box, [box, get] {
        const QSignalBlocker blocker(box);
        box->setChecked(get());
    });
}

// The getter and setter work on the item index, so the order of choices must match the order the
// model's values are mapped to.
void PropertyPanel::choiceRow(const QString& caption, const QStringList& choices, std::function<int()> get, std::function<void(int)> set)
{
    auto* box = new QComboBox(m_body);
    box->addItems(choices);
    // activated is emitted only for a choice the user makes, not for setCurrentIndex in the
    // loader.
    connect(box, &QComboBox::activated, this, [get, set](int index) {
        if (index != get())
            set(index);
    });
    addRow(caption, box, [box, get] {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(get());
    });
}

// optional decides whether an empty field is allowed, meaning no colour.
void PropertyPanel::colorRow(const QString& caption, bool optional, std::function<std::optional<Rgba>()> get,
                             std::function<void(std::optional<Rgba>)> set)
{
    auto* edit = new QLineEdit(m_body);
    edit->setPlaceholderText(optional ? QStringLiteral("无（#RRGGBB）") : QStringLiteral("#RRGGBB"));
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, get, set, optional] {
        bool ok = false;
        const std::optional<Rgba> color = parseColor(edit->text(), &ok);
        // Text that does not parse, or an empty field on a row that needs a colour, puts the
        // model's colour back into the field and warns the user. No change is recorded.
        if (!ok || (!optional && !color)) {
            edit->setText(colorText(get()));
            QMessageBox::warning(this, QStringLiteral("报表设计"), QStringLiteral("颜色要写成 #RRGGBB"));
            return;
        }
        // Equal colours are not written back, so leaving the field unchanged records no change.
        if (color != get())
            set(color);
    });
    // As in textRow, the field is not overwritten while it has focus.
    addRow(caption, edit, [edit, get] {
        if (!edit->hasFocus())
            edit->setText(colorText(get()));
    });
}

void PropertyPanel::buildReport()
{
    m_title->setText(QStringLiteral("报表"));
    // Returns a reference into the model's current layout on every call, so the getters always
    // read the live page setup, not a copy made at build time.
    const auto page = [this]() -> const PageSetup& { return m_model->layout().page; };
    textRow(QStringLiteral("名称"), [this] { return m_model->layout().name; },
            [this](const QString& v) { editLayout(QStringLiteral("名称"), [&](ReportLayout& l) { l.name = v; }); });
    const QStringList papers = {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5"),
                                QStringLiteral("Letter"), QStringLiteral("Custom")};
    // A paper name missing from the list gives -1 from indexOf, which is clamped to 0. For
    // example, a layout whose paper is "Legal" shows the first entry, "A3".
    choiceRow(QStringLiteral("纸张"), papers, [page, papers] { return std::max(0, static_cast<int>(papers.indexOf(page().paper))); },
              [this, papers](int index) {
                  editLayout(QStringLiteral("纸张"), [&](ReportLayout& l) {
                      l.page.paper = papers.at(index);
                      double w = 0;
                      double h = 0;
                      // The width and height are replaced only when paperSize knows the chosen
                      // name; otherwise the current size stays.
                      if (paperSize(l.page.paper, &w, &h)) {
                          l.page.width = w;
                          l.page.height = h;
                      }
                  });
              });
    choiceRow(QStringLiteral("方向"), {QStringLiteral("纵向"), QStringLiteral("横向")}, [page] { return page().landscape ? 1 : 0; },
              [this](int index) { editLayout(QStringLiteral("方向"), [&](ReportLayout& l) { l.page.landscape = index == 1; }); });
    // Typing a width or height marks the paper as "Custom", so the paper combo no longer names a
    // standard size that no longer matches. The minimum here is 20 mm.
    lengthRow(QStringLiteral("纸宽"), [page] { return page().width; },
              [this](double v) { editLayout(QStringLiteral("纸宽"), [&](ReportLayout& l) { l.page.paper = QStringLiteral("Custom"); l.page.width = v; }); }, 20);
    lengthRow(QStringLiteral("纸高"), [page] { return page().height; },
              [this](double v) { editLayout(QStringLiteral("纸高"), [&](ReportLayout& l) { l.page.paper = QStringLiteral("Custom"); l.page.height = v; }); }, 20);
    // Margins may be as small as 0 mm.
    lengthRow(QStringLiteral("左边距"), [page] { return page().marginLeft; },
              [this](double v) { editLayout(QStringLiteral("左边距"), [&](ReportLayout& l) { l.page.marginLeft = v; }); }, 0);
    lengthRow(QStringLiteral("上边距"), [page] { return page().marginTop; },
              [this](double v) { editLayout(QStringLiteral("上边距"), [&](ReportLayout& l) { l.page.marginTop = v; }); }, 0);
    lengthRow(QStringLiteral("右边距"), [page] { return page().marginRight; },
              [this](double v) { editLayout(QStringLiteral("右边距"), [&](ReportLayout& l) { l.page.marginRight = v; }); }, 0);
    lengthRow(QStringLiteral("下边距"), [page] { return page().marginBottom; },
              [this](double v) { editLayout(QStringLiteral("下边距"), [&](ReportLayout& l) { l.page.marginBottom = v; }); }, 0);
    // The button only emits editQueriesRequested; another part of the program opens the query
    // editor. The row has no loader.
    auto* queries = new QPushButton(QStringLiteral("查询与变量..."), m_body);
    connect(queries, &QPushButton::clicked, this, &PropertyPanel::editQueriesRequested);
    addRow(QStringLiteral("数据"), queries, nullptr);
}

void PropertyPanel::buildBand(const Band& band)
{
    // The band's address is fixed when the form is built. Data-set, master/detail and group rows
    // use it, not the live selection, to find their region and group.
    const BandRef ref = m_model->selection().band;
    m_title->setText(QStringLiteral("带区：%1").arg(bandKindCaption(band.kind)));
    // Reads the band the model has selected at call time, not the band passed in; the panel is
    // rebuilt whenever the selection changes.
    const auto current = [this]() -> const Band& { return *m_model->selectedBand(); };
    lengthRow(QStringLiteral("高度"), [current] { return current().height; },
              [this](double v) { editBand(QStringLiteral("带区高度"), [&](Band& b) { b.height = std::max(0.0, v); }); }, 0);
    if (band.kind == BandKind::DataRow) {
        // The combo is editable, so a data set not in m_dataSetNames can be typed in. Only
        // activated is connected, so typed text takes effect when the user confirms it.
        auto* box = new QComboBox(m_body);
        box->setEditable(true);
        box->addItems(m_dataSetNames);
        const auto region = [this, ref]() { return m_model->region(ref.region); };
        connect(box, &QComboBox::activated, this, [this, box, region, ref] {
            // Nothing is written when the region cannot be found, when the text is unchanged, or
            // when the trimmed text is empty, so a data set can be renamed but never cleared here.
            if (region() && box->currentText() != region()->dataSet && !box->currentText().trimmed().isEmpty())
                m_model->change(QStringLiteral("修改数据集"), [&](ReportLayout& l, DesignSelection&) {
                    DesignModel::regionIn(l, ref.region)->dataSet = box->currentText().trimmed();
                });
        });
        addRow(QStringLiteral("数据集"), box, [box, region] {
            const QSignalBlocker blocker(box);
            box->setCurrentText(region() ? region()->dataSet : QString());
        });
        // The master and detail link fields are shown only when the region path has more than one
        // step, that is, for a region nested in another.
        if (ref.region.size() > 1) {
            textRow(QStringLiteral("主表字段"), [region] { return region() ? region()->masterField : QString(); },
                    [this, ref](const QString& v) {
                        m_model->change(QStringLiteral("修改主表字段"),
                                        [&](ReportLayout& l, DesignSelection&) { DesignModel::regionIn(l, ref.region)->masterField = v.trimmed(); });
                    });
            textRow(QStringLiteral("明细字段"), [region] { return region() ? region()->detailField : QString(); },
                    [this, ref](const QString& v) {
                        m_model->change(QStringLiteral("修改明细字段"),
                                        [&](ReportLayout& l, DesignSelection&) { DesignModel::regionIn(l, ref.region)->detailField = v.trimmed(); });
                    });
        }
    }
    if (band.kind == BandKind::GroupHeader || band.kind == BandKind::GroupFooter) {
        textRow(QStringLiteral("分组条件"),
                [this, ref] {
                    const DataRegion* r = m_model->region(ref.region);
                    // The getter checks that the group index is still in range and shows empty
                    // text otherwise.
                    return r && ref.group < r->groups.size() ? r->groups.at(ref.group).by : QString();
                },
                [this, ref](const QString& v) {
                    // An empty condition is ignored, so a group always keeps a condition.
                    if (v.trimmed().isEmpty())
                        return;
                    m_model->change(QStringLiteral("修改分组条件"),
                                    [&](ReportLayout& l, DesignSelection&) { DesignModel::regionIn(l, ref.region)->groups[ref.group].by = v.trimmed(); });
                });
    }
    // Repeat-on-each-page applies only to data and group headers.
    if (band.kind == BandKind::DataHeader || band.kind == BandKind::GroupHeader)
        checkRow(QStringLiteral("每页重复"), [current] { return current().repeatOnNewPage; },
                 [this](bool on) { editBand(QStringLiteral("每页重复"), [&](Band& b) { b.repeatOnNewPage = on; }); });
    // Page header and footer bands get first-page and last-page toggles; every other band kind
    // gets page-break-before and page-break-after instead.
    if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter) {
        checkRow(QStringLiteral("首页打印"), [current] { return current().onFirstPage; },
                 [this](bool on) { editBand(QStringLiteral("首页打印"), [&](Band& b) { b.onFirstPage = on; }); });
        checkRow(QStringLiteral("末页打印"), [current] { return current().onLastPage; },
                 [this](bool on) { editBand(QStringLiteral("末页打印"), [&](Band& b) { b.onLastPage = on; }); });
    } else {
        checkRow(QStringLiteral("之前换页"), [current] { return current().pageBreakBefore; },
                 [this](bool on) { editBand(QStringLiteral("之前换页"), [&](Band& b) { b.pageBreakBefore = on; }); });
        checkRow(QStringLiteral("之后换页"), [current] { return current().pageBreakAfter; },
                 [this](bool on) { editBand(QStringLiteral("之后换页"), [&](Band& b) { b.pageBreakAfter = on; }); });
    }
    // Every band kind gets this visibility condition, stored trimmed.
    textRow(QStringLiteral("显示条件"), [current] { return current().visibleIf; },
            [this](const QString& v) { editBand(QStringLiteral("显示条件"), [&](Band& b) { b.visibleIf = v.trimmed(); }); });
}

void PropertyPanel::buildObject(const ReportObject& object)
{
    // The title caption is picked by the kind's integer value, so this list must follow the order
    // of ObjectKind.
    static const QStringList kinds = {QStringLiteral("文本"), QStringLiteral("线条"), QStringLiteral("矩形"), QStringLiteral("图片")};
    m_title->setText(QStringLiteral("对象：%1").arg(kinds.at(static_cast<int>(object.kind))));
    const auto current = [this]() -> const ReportObject& { return *m_model->selectedObject(); };
    textRow(QStringLiteral("名称"), [current] { return current().name; },
            [this](const QString& v) { editObject(QStringLiteral("名称"), [&](ReportObject& o) { o.name = v.trimmed(); }); });
    // For lines the same four fields mean the start point and the horizontal and vertical extent.
    // The extents may go down to -5000 mm because a line can run left or up from its start.
    const bool line = object.kind == ObjectKind::Line;
    lengthRow(line ? QStringLiteral("起点X") : QStringLiteral("左"), [current] { return current().left; },
              [this](double v) { editObject(QStringLiteral("位置"), [&](ReportObject& o) { o.left = v; }); });
    lengthRow(line ? QStringLiteral("起点Y") : QStringLiteral("上"), [current] { return current().top; },
              [this](double v) { editObject(QStringLiteral("位置"), [&](ReportObject& o) { o.top = v; }); });
    lengthRow(line ? QStringLiteral("横向长度") : QStringLiteral("宽"), [current] { return current().width; },
              [this](double v) { editObject(QStringLiteral("大小"), [&](ReportObject& o) { o.width = v; }); }, line ? -5000 : 0);
    lengthRow(line ? QStringLiteral("纵向长度") : QStringLiteral("高"), [current] { return current().height; },
              [this](double v) { editObject(QStringLiteral("大小"), [&](ReportObject& o) { o.height = v; }); }, line ? -5000 : 0);
    if (object.kind == ObjectKind::Text) {
        // Tab moves the focus instead of inserting a tab, so leaving the field with Tab commits it
        // through focusOutEvent.
        auto* text = new CommitTextEdit;
        text->setParent(m_body);
        text->setTabChangesFocus(true);
        text->setFixedHeight(70);
        text->commit = [this, text, current] {
            // Checks again that an object is selected, because the focus can be lost after the
            // selection has already changed.
            if (m_model->selectedObject() && text->toPlainText() != current().text)
                editObject(QStringLiteral("文本"), [&](ReportObject& o) { o.text = text->toPlainText(); });
        };
        addRow(QStringLiteral("内容"), text, [text, current] {
            // Replaces the text only when it differs and the editor is not focused, so the cursor
            // and any text still being typed are kept.
            if (!text->hasFocus() && text->toPlainText() != current().text)
                text->setPlainText(current().text);
        });
        auto* family = new QFontComboBox(m_body);
        // Any font the combo reports, including one reached by typing, becomes the family when it
        // differs from the stored one.
        connect(family, &QFontComboBox::currentFontChanged, this, [this, current](const QFont& font) {
            if (font.family() != current().font.family)
                editObject(QStringLiteral("字体"), [&](ReportObject& o) { o.font.family = font.family(); });
        });
        addRow(QStringLiteral("字体"), family, [family, current] {
            const QSignalBlocker blocker(family);
            family->setCurrentFont(QFont(current().font.family));
        });
        auto* size = new QDoubleSpinBox(m_body);
        size->setRange(1, 300);
        size->setDecimals(1);
        size->setKeyboardTracking(false);
        // The same 0.05 tolerance as lengthRow keeps the one-decimal display from recording
        // changes caused only by rounding.
        connect(size, &QDoubleSpinBox::valueChanged, this, [this, current](double v) {
            if (std::abs(v - current().font.size) >= 0.05)
                editObject(QStringLiteral("字号"), [&](ReportObject& o) { o.font.size = v; });
        });
        addRow(QStringLiteral("字号"), size, [size, current] {
            const QSignalBlocker blocker(size);
            size->setValue(current().font.size);
        });
        checkRow(QStringLiteral("粗体"), [current] { return current().font.bold; },
                 [this](bool on) { editObject(QStringLiteral("粗体"), [&](ReportObject& o) { o.font.bold = on; }); });
        checkRow(QStringLiteral("斜体"), [current] { return current().font.italic; },
                 [this](bool on) { editObject(QStringLiteral("斜体"), [&](ReportObject& o) { o.font.italic = on; }); });
        checkRow(QStringLiteral("下划线"), [current] { return current().font.underline; },
                 [this](bool on) { editObject(QStringLiteral("下划线"), [&](ReportObject& o) { o.font.underline = on; }); });
        choiceRow(QStringLiteral("水平对齐"), {QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")},
                  [current] { return static_cast<int>(current().hAlign); },
                  [this](int i) { editObject(QStringLiteral("对齐"), [&](ReportObject& o) { o.hAlign = static_cast<HAlign>(i); }); });
        choiceRow(QStringLiteral("垂直对齐"), {QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")},
                  [current] { return static_cast<int>(current().vAlign); },
                  [this](int i) { editObject(QStringLiteral("对齐"), [&](ReportObject& o) { o.vAlign = static_cast<VAlign>(i); }); });
        checkRow(QStringLiteral("自动换行"), [current] { return current().wordWrap; },
                 [this](bool on) { editObject(QStringLiteral("换行"), [&](ReportObject& o) { o.wordWrap = on; }); });
        checkRow(QStringLiteral("自动增高"), [current] { return current().canGrow; },
                 [this](bool on) { editObject(QStringLiteral("自动增高"), [&](ReportObject& o) { o.canGrow = on; }); });
        checkRow(QStringLiteral("随带区拉伸"), [current] { return current().stretch; },
                 [this](bool on) { editObject(QStringLiteral("随带区拉伸"), [&](ReportObject& o) { o.stretch = on; }); });
        auto* format = new QComboBox(m_body);
        format->setEditable(true);
        format->addItems(Formats);
        // Both signals are connected: editingFinished covers typed patterns and activated covers
        // picking a preset. The untrimmed text is compared with the stored format, and the trimmed
        // text is stored.
        connect(format->lineEdit(), &QLineEdit::editingFinished, this, [this, format, current] {
            if (format->currentText() != current().format)
                editObject(QStringLiteral("格式"), [&](ReportObject& o) { o.format = format->currentText().trimmed(); });
        });
        connect(format, &QComboBox::activated, this, [this, format, current] {
            if (format->currentText() != current().format)
                editObject(QStringLiteral("格式"), [&](ReportObject& o) { o.format = format->currentText().trimmed(); });
        });
        addRow(QStringLiteral("显示格式"), format, [format, current] {
            const QSignalBlocker blocker(format);
            format->setCurrentText(current().format);
        });
        // This row is not optional, so colorRow never passes an empty value here and *c always
        // holds a colour.
        colorRow(QStringLiteral("文字颜色"), false, [current] { return std::optional<Rgba>(current().textColor); },
                 [this](std::optional<Rgba> c) { editObject(QStringLiteral("文字颜色"), [&](ReportObject& o) { o.textColor = *c; }); });
    }
    if (object.kind == ObjectKind::Text || object.kind == ObjectKind::Rect) {
        // Each side is one bit of the borders mask. Checking a box ORs the bit in and unchecking
        // clears it with AND-NOT, leaving the other sides as they are.
        const QList<std::pair<QString, int>> sides = {{QStringLiteral("左边框"), BorderLeft}, {QStringLiteral("上边框"), BorderTop},
                                                      {QStringLiteral("右边框"), BorderRight}, {QStringLiteral("下边框"), BorderBottom}};
        for (const auto& [caption, side] : sides) {
            const int bit = side;
            checkRow(caption, [current, bit] { return (current().borders & bit) != 0; },
                     [this, bit](bool on) { editObject(QStringLiteral("边框"), [&](ReportObject& o) { o.borders = on ? o.borders | bit : o.borders & ~bit; }); });
        }
        // The background is the only optional colour here: an empty field stores no background.
        colorRow(QStringLiteral("背景"), true, [current] { return current().background; },
                 [this](std::optional<Rgba> c) { editObject(QStringLiteral("背景"), [&](ReportObject& o) { o.background = c; }); });
    }
    // Line width and line colour apply to text, line and rectangle objects, but not to images.
    if (object.kind != ObjectKind::Image) {
        lengthRow(QStringLiteral("线宽"), [current] { return current().lineWidth; },
                  [this](double v) { editObject(QStringLiteral("线宽"), [&](ReportObject& o) { o.lineWidth = std::max(0.0, v); }); }, 0);
        colorRow(QStringLiteral("线条颜色"), false, [current] { return std::optional<Rgba>(current().lineColor); },
                 [this](std::optional<Rgba> c) { editObject(QStringLiteral("线条颜色"), [&](ReportObject& o) { o.lineColor = *c; }); });
    }
    if (object.kind == ObjectKind::Image) {
        textRow(QStringLiteral("图片字段"), [current] { return current().imageField; },
                [this](const QString& v) { editObject(QStringLiteral("图片字段"), [&](ReportObject& o) { o.imageField = v.trimmed(); }); });
        checkRow(QStringLiteral("保持比例"), [current] { return current().keepAspect; },
                 [this](bool on) { editObject(QStringLiteral("保持比例"), [&](ReportObject& o) { o.keepAspect = on; }); });
        auto* load = new QPushButton(QStringLiteral("选择图片文件..."), m_body);
        connect(load, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
            if (file.isEmpty())
                return;
            QFile in(file);
            QImage check;
            // A file that cannot be opened, that is larger than 2 MiB (2,097,152 bytes), or that
            // QImage cannot decode is rejected with a warning, and nothing is stored.
            if (!in.open(QIODevice::ReadOnly) || in.size() > 2 * 1024 * 1024 || !check.loadFromData(in.readAll())) {
                QMessageBox::warning(this, QStringLiteral("报表设计"), QStringLiteral("无法使用这个图片（最大 2 MB 的 PNG、JPEG 或 BMP）"));
                return;
            }
            // The first readAll was used only to check that the image decodes and left the file at
            // its end, so the file is rewound and read again for the bytes to store.
            in.seek(0);
            const QByteArray bytes = in.readAll();
            // The raw file bytes are stored, not the decoded image.
            editObject(QStringLiteral("图片"), [&](ReportObject& o) { o.imageData = bytes; });
        });
        addRow(QStringLiteral("图片"), load, nullptr);
    }
    // Every object kind gets the visibility condition last, stored trimmed.
    textRow(QStringLiteral("显示条件"), [current] { return current().visibleIf; },
            [this](const QString& v) { editObject(QStringLiteral("显示条件"), [&](ReportObject& o) { o.visibleIf = v.trimmed(); }); });
}

} // namespace qvreport
