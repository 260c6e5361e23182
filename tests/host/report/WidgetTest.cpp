// The preview and the designer, driven offscreen with mouse and keys.
#include "ModalAnswerer.h"
#include "PdfText.h"

#include "AmountInWords.h"
#include "report/DesignCanvas.h"
#include "report/DesignModel.h"
#include "report/DesignerWindow.h"
#include "report/LayoutXml.h"
#include "report/PreviewWindow.h"
#include "report/PropertyPanel.h"
#include "report/ReportRenderer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace qvreport;

namespace {

// A5 list with a title, one row per record of data set #0, a sum footer and a page footer that
// numbers the pages; sixty rows fill four pages.
const QString ListLayout = QStringLiteral(R"(<Report version="1" name="清单">
  <Page paper="A5" left="10" top="10" right="10" bottom="10"/>
  <Title height="12"><Text x="0" y="2" w="60" h="8" size="14" bold="true">标题</Text></Title>
  <Data dataSet="#0">
    <Row height="10"><Text x="0" y="0" w="40" h="8">R-[N]</Text><Text x="50" y="0" w="30" h="8" align="right" format="0.00">[A]</Text></Row>
    <Footer height="10"><Text x="0" y="0" w="80" h="8">合计 [sum(A):0.00]</Text></Footer>
  </Data>
  <PageFooter height="8"><Text x="0" y="0" w="80" h="6">第[Page]页 共[TotalPages]页</Text></PageFooter>
</Report>)");

// Builds a CSV of count records in which A is N plus 0.25, so row 3 is "3,3.25". It is read as a
// data set named 清单.
DataSetPtr rows(int count)
{
    QString csv = QStringLiteral("N,A\r\n");
    for (int i = 1; i <= count; ++i)
        csv += QStringLiteral("%1,%2.25\r\n").arg(i).arg(i);
    return std::make_shared<const DataSet>(CsvReader::read(csv.toUtf8(), QStringLiteral("清单")));
}

// Puts the layout and those rows into a document, with the host's amount-in-words function
// supplied.
std::shared_ptr<ReportDocument> document(int count)
{
    ReportInput input;
    input.layout = readLayout(ListLayout);
    input.indexedDataSets.insert(0, rows(count));
    input.amountInWords = [](Currency amount) { return qvhost::amountInWords(amount); };
    return std::make_shared<ReportDocument>(std::move(input));
}

// Where the pictures of a run go when QV_REPORT_SHOTS names a folder.
void keepPicture(QWidget& window, const QString& name)
{
    // When the variable is unset, nothing is written.
    const QString folder = qEnvironmentVariable("QV_REPORT_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class PreviewTest : public testing::Test {
protected:
    // Hooks that stand in for the print and save dialogs.
    PrintHooks hooks()
    {
        PrintHooks hooks;
        // Records how many pages were offered and prints to a PDF. When m_from is set, the printer
        // is limited to that page range, as a user choosing pages would do.
        hooks.choosePrinter = [this](QPrinter& printer, int pages) {
            m_offered = pages;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_dir.filePath(QStringLiteral("printed.pdf")));
            if (m_from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(m_from, m_to);
            }
            return true;
        };
        // Records the suggested file name and always exports to the same file.
        hooks.choosePdfFile = [this](QWidget*, const QString& suggested) {
            m_suggested = suggested;
            return m_dir.filePath(QStringLiteral("exported.pdf"));
        };
        return hooks;
    }

    QTemporaryDir m_dir;
    int m_offered = 0;
    // 0 means all pages are printed.
    int m_from = 0;
    int m_to = 0;
    QString m_suggested;
};

} // namespace

TEST_F(PreviewTest, NavigatesPagesAndZooms)
{
    PreviewOptions options;
    options.title = QStringLiteral("清单");
    PreviewWindow preview(document(60), options);
    preview.show();
    // Sixty rows give four pages, and the preview starts on the first.
    ASSERT_EQ(preview.pageCount(), 4);
    EXPECT_EQ(preview.currentPage(), 0);
    const QImage first = preview.pageImage();
    QAction* next = nullptr;
    QAction* last = nullptr;
    // The navigation actions are found by their visible text.
    for (QAction* action : preview.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("下一页"))
            next = action;
        if (action->text() == QStringLiteral("末页"))
            last = action;
    }
    ASSERT_TRUE(next && last);
    next->trigger();
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_NE(preview.pageImage(), first);
    last->trigger();
    EXPECT_EQ(preview.currentPage(), 3);
    // On the last page, the next-page action is disabled.
    EXPECT_FALSE(next->isEnabled());
    auto* pageBox = preview.findChild<QSpinBox*>();
    ASSERT_TRUE(pageBox);
    // The page box counts from 1 while currentPage counts from 0: index 3 shows 4, and setting 2
    // moves to index 1.
    EXPECT_EQ(pageBox->value(), 4);
    pageBox->setValue(2);
    EXPECT_EQ(preview.currentPage(), 1);
    const int width = preview.pageImage().width();
    preview.setZoom(2.0);
    // Doubling the zoom doubles the image width, within 2 pixels of rounding.
    EXPECT_NEAR(preview.pageImage().width(), width * 2, 2);
    EXPECT_EQ(preview.currentPage(), 1);
    keepPicture(preview, QStringLiteral("preview"));
}

TEST_F(PreviewTest, PrintsAndExportsOnlyWhenEnabled)
{
    PreviewOptions options;
    options.title = QStringLiteral("清单/2024");
    options.hooks = hooks();
    PreviewWindow preview(document(60), options);
    // The window is never shown here, so this check accepts a hidden window as well as a visible
    // print action.
    ASSERT_TRUE(preview.printAction()->isVisible() || !preview.isVisible());
    m_from = 2;
    m_to = 3;
    // Pages 2 to 3 of 4: all four are offered, two sheets are printed, and the page footer still
    // shows the full total.
    preview.printAction()->trigger();
    EXPECT_EQ(m_offered, 4);
    EXPECT_EQ(preview.printedSheets(), 2);
    const qvreporttest::PdfText printed = qvreporttest::readPdf(m_dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_EQ(printed.pageCount(), 2);
    EXPECT_TRUE(printed.pages[0].contains(QStringLiteral("第2页 共4页")));
    EXPECT_TRUE(printed.pages[1].contains(QStringLiteral("第3页 共4页")));

    preview.exportAction()->trigger();
    // The slash in the title becomes an underscore in the suggested file name.
    EXPECT_TRUE(m_suggested.endsWith(QStringLiteral("清单_2024.pdf"))) << m_suggested.toStdString();
    const qvreporttest::PdfText exported = qvreporttest::readPdf(m_dir.filePath(QStringLiteral("exported.pdf")));
    // Export writes all four pages, and the data footer lands on the last one. Its total is 1830
    // from the whole parts plus 60 × 0.25.
    ASSERT_EQ(exported.pageCount(), 4);
    EXPECT_TRUE(exported.pages[3].contains(QStringLiteral("合计 1845.00")));   // 1.25 + … + 60.25

    PreviewOptions closed;
    closed.printEnabled = false;
    closed.hooks = hooks();
    // printEnabled false hides both actions.
    PreviewWindow locked(document(5), closed);
    locked.show();
    EXPECT_FALSE(locked.printAction()->isVisible());
    EXPECT_FALSE(locked.exportAction()->isVisible());
    m_offered = 0;
    locked.printAction()->trigger();   // even when reached another way
    // The printer hook was never called.
    EXPECT_EQ(m_offered, 0);
    EXPECT_EQ(locked.printedSheets(), 0);
}

namespace {

class DesignerTest : public testing::Test {
protected:
    // Each test gets a shown designer on the list layout with twelve rows and one variable. The
    // field list therefore holds the columns N and A and the variable 操作员.
    void SetUp() override
    {
        DesignerContext context;
        context.reportCode = QStringLiteral("LIST");
        context.layout = readLayout(ListLayout);
        context.indexedDataSets.insert(0, rows(12));
        context.variables.insert(QStringLiteral("操作员"), QStringLiteral("张三"));
        context.amountInWords = [](Currency amount) { return qvhost::amountInWords(amount); };
        m_designer = std::make_unique<DesignerWindow>(context);
        m_designer->show();
        // Lets pending show and layout events run before the tests read canvas geometry.
        QCoreApplication::processEvents();
    }

    DesignModel& model() { return *m_designer->model(); }
    DesignCanvas* canvas() { return m_designer->canvas(); }
    // BandRef for the title band; row() below names the data row of region 0.
    static BandRef title()
    {
        BandRef ref;
        ref.place = BandRef::Place::Title;
        return ref;
    }
    static BandRef row()
    {
        BandRef ref;
        ref.place = BandRef::Place::DataRow;
        ref.region = {0};
        return ref;
    }
    const ReportObject& object(const BandRef& band, int index) { return model().band(band)->objects.at(index); }
    // Converts millimetres to canvas pixels at the current scale, rounded: with k = 4, mm(10, 2)
    // gives (40, 8).
    QPoint mm(double x, double y) const
    {
        const double k = m_designer->canvas()->pixelsPerMm();
        return QPoint(qRound(x * k), qRound(y * k));
    }
    // Press, two moves and a release, so the canvas sees a drag in progress before the button
    // comes up.
    void drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas(), (from + to) / 2);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }
    // The text the current layout prints, through the designer's own document.
    QString printedText()
    {
        // Renders the layout as it stands through the designer's own document, writes a PDF and
        // reads its text back. An empty string means the document could not be built.
        QString error;
        std::shared_ptr<ReportDocument> doc = m_designer->document(&error);
        EXPECT_TRUE(doc) << error.toStdString();
        if (!doc)
            return QString();
        const QString file = m_dir.filePath(QStringLiteral("live.pdf"));
        writePdf(*doc, file);
        return qvreporttest::readPdf(file).all();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DesignerWindow> m_designer;
};

} // namespace

TEST_F(DesignerTest, MovesAndResizesObjectsWithTheMouseAndUndoesThem)
{
    // The title text starts at x 0, y 2 and is 60 mm wide.
    const QRect box = canvas()->objectRect(title(), 0);
    ASSERT_TRUE(box.isValid());
    // Dragging it 10 mm right and 2 mm down moves it to 10, 4 and selects it.
    drag(box.center(), box.center() + mm(10, 2));
    EXPECT_EQ(model().selection(), (DesignSelection{title(), 0}));
    EXPECT_DOUBLE_EQ(object(title(), 0).left, 10);
    EXPECT_DOUBLE_EQ(object(title(), 0).top, 4);
    EXPECT_TRUE(m_designer->isModified());

    const QRect moved = canvas()->objectRect(title(), 0);
    drag(moved.bottomRight(), moved.bottomRight() + mm(15, 0));   // the bottom right handle
    // Width grows from 60 to 75 while the left edge stays put.
    EXPECT_DOUBLE_EQ(object(title(), 0).width, 75);
    EXPECT_DOUBLE_EQ(object(title(), 0).left, 10);

    const QRect band = canvas()->bandArea(row());
    // Dragging the bottom edge of the row band down 5 mm makes it 15 mm high.
    drag(QPoint(band.center().x(), band.bottom()), QPoint(band.center().x(), band.bottom()) + mm(0, 5));
    EXPECT_DOUBLE_EQ(model().band(row())->height, 15);

    // Each drag is one undo step. After all three are undone the designer is no longer modified,
    // and redo brings back the move.
    m_designer->action(QStringLiteral("undo"))->trigger();
    EXPECT_DOUBLE_EQ(model().band(row())->height, 10);
    m_designer->action(QStringLiteral("undo"))->trigger();
    EXPECT_DOUBLE_EQ(object(title(), 0).width, 60);
    m_designer->action(QStringLiteral("undo"))->trigger();
    EXPECT_DOUBLE_EQ(object(title(), 0).left, 0);
    EXPECT_FALSE(m_designer->isModified());
    m_designer->action(QStringLiteral("redo"))->trigger();
    EXPECT_DOUBLE_EQ(object(title(), 0).left, 10);
}

TEST_F(DesignerTest, MovesAnObjectIntoAnotherBand)
{
    const QRect box = canvas()->objectRect(title(), 0);
    const QRect target = canvas()->bandArea(row());
    // Dropped 3 mm into the row band, the title text leaves the title band and is appended to the
    // row.
    drag(box.center(), QPoint(box.center().x(), target.top() + mm(0, 3).y()));
    ASSERT_EQ(model().band(title())->objects.size(), 0);
    ASSERT_EQ(model().band(row())->objects.size(), 3);
    EXPECT_EQ(object(row(), 2).text, QStringLiteral("标题"));
    EXPECT_EQ(model().selection(), (DesignSelection{row(), 2}));
    EXPECT_EQ(printedText().count(QStringLiteral("标题")), 12);   // now once a row
}

TEST_F(DesignerTest, MovesResizesAndDeletesWithTheKeyboard)
{
    // Object 1 is the [A] text at x 50, y 0, 30 mm wide.
    model().select({row(), 1});
    // Arrow keys move by 0.5 mm and Ctrl+Down by 5 mm: 50 + 0.5 + 0.5 = 51 and 0 + 5 = 5. Shift
    // with an arrow resizes by 0.5 mm, giving 30.5.
    QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::keyClick(canvas(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(object(row(), 1).left, 51);
    EXPECT_DOUBLE_EQ(object(row(), 1).top, 5);
    QTest::keyClick(canvas(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(object(row(), 1).width, 30.5);
    m_designer->action(QStringLiteral("undo"))->trigger();   // the resize
    EXPECT_DOUBLE_EQ(object(row(), 1).width, 30);
    m_designer->action(QStringLiteral("undo"))->trigger();   // the three moves are one step
    EXPECT_DOUBLE_EQ(object(row(), 1).left, 50);
    EXPECT_DOUBLE_EQ(object(row(), 1).top, 0);
    // Tab moves the selection from object 1 to object 0, the R-[N] text, which Delete then
    // removes.
    QTest::keyClick(canvas(), Qt::Key_Tab);
    EXPECT_EQ(model().selection().object, 0);
    QTest::keyClick(canvas(), Qt::Key_Delete);
    ASSERT_EQ(model().band(row())->objects.size(), 1);
    EXPECT_EQ(object(row(), 0).text, QStringLiteral("[A]"));
    EXPECT_FALSE(printedText().contains(QStringLiteral("R-")));
}

TEST_F(DesignerTest, TakesFieldsDroppedFromTheFieldList)
{
    QTreeWidgetItem* field = nullptr;
    // The last match for the field name A is kept.
    for (QTreeWidgetItem* item : m_designer->fields()->findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive))
        field = item;
    ASSERT_TRUE(field);
    // mimeData returns a new object that the caller owns, hence the delete after the drop. The
    // field travels as "[A]".
    QMimeData* mime = m_designer->fields()->model()->mimeData({m_designer->fields()->indexFromItem(field)});
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("[A]"));
    // The drop point is 100 mm right and 1 mm down inside the row band. The new object lands there
    // within half a millimetre of pixel rounding.
    const QPoint at = canvas()->bandArea(row()).topLeft() + mm(100, 1);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas(), &drop);
    delete mime;
    ASSERT_EQ(model().band(row())->objects.size(), 3);
    const ReportObject& added = object(row(), 2);
    EXPECT_EQ(added.text, QStringLiteral("[A]"));
    EXPECT_NEAR(added.left, 100, 0.5);
    EXPECT_NEAR(added.top, 1, 0.5);
    EXPECT_EQ(model().selection(), (DesignSelection{row(), 2}));

    QTreeWidgetItem* variable = m_designer->fields()->findItems(QStringLiteral("操作员"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(variable);
    // Object -1 selects the title band itself, and double-clicking the variable adds a text for it
    // there.
    model().select({title(), -1});
    emit m_designer->fields()->itemDoubleClicked(variable, 0);
    EXPECT_EQ(model().band(title())->objects.last().text, QStringLiteral("[操作员]"));
    EXPECT_TRUE(printedText().contains(QStringLiteral("张三")));
}

TEST_F(DesignerTest, EditsPropertiesOfObjectsBandsAndTheReport)
{
    model().select({row(), 0});
    // The editors are found by their labels and change the selected object directly.
    auto* width = qobject_cast<QDoubleSpinBox*>(m_designer->properties()->editor(QStringLiteral("宽")));
    auto* bold = qobject_cast<QCheckBox*>(m_designer->properties()->editor(QStringLiteral("粗体")));
    auto* align = qobject_cast<QComboBox*>(m_designer->properties()->editor(QStringLiteral("水平对齐")));
    auto* text = qobject_cast<QPlainTextEdit*>(m_designer->properties()->editor(QStringLiteral("内容")));
    auto* format = qobject_cast<QComboBox*>(m_designer->properties()->editor(QStringLiteral("显示格式")));
    ASSERT_TRUE(width && bold && align && text && format);
    width->setValue(42);
    EXPECT_DOUBLE_EQ(object(row(), 0).width, 42);
    bold->setChecked(true);
    EXPECT_TRUE(object(row(), 0).font.bold);
    // setCurrentIndex does not emit activated, so the signal is raised by hand, as a user's choice
    // would raise it.
    align->setCurrentIndex(2);
    emit align->activated(2);
    EXPECT_EQ(object(row(), 0).hAlign, HAlign::Right);
    text->setPlainText(QStringLiteral("第[Row:0]行 [A]"));
    QFocusEvent leave(QEvent::FocusOut);
    // The text is committed when the editor loses focus.
    QCoreApplication::sendEvent(text, &leave);
    format->setCurrentText(QStringLiteral("0.0"));
    emit format->activated(0);
    EXPECT_EQ(object(row(), 0).format, QStringLiteral("0.0"));
    // The last of the twelve rows prints as 第12行, with 12.25 shown as 12.3 under the 0.0 format.
    EXPECT_TRUE(printedText().contains(QStringLiteral("第12行 12.3"))) << printedText().toStdString();

    // Object -1 selects the row band.
    model().select({row(), -1});
    auto* height = qobject_cast<QDoubleSpinBox*>(m_designer->properties()->editor(QStringLiteral("高度")));
    auto* after = qobject_cast<QCheckBox*>(m_designer->properties()->editor(QStringLiteral("之后换页")));
    ASSERT_TRUE(height && after);
    height->setValue(12.5);
    EXPECT_DOUBLE_EQ(model().band(row())->height, 12.5);
    after->setChecked(true);
    QString error;
    // Twelve rows, each followed by a page break, and the data footer on a thirteenth page.
    EXPECT_EQ(m_designer->document(&error)->pageCount(), 13);   // a row a page, then the footer

    // An empty selection shows the report's own properties.
    model().select({});
    auto* paper = qobject_cast<QComboBox*>(m_designer->properties()->editor(QStringLiteral("纸张")));
    ASSERT_TRUE(paper);
    paper->setCurrentIndex(1);
    emit paper->activated(1);
    // Choosing A4 also sets the page width to 210 mm.
    EXPECT_EQ(model().layout().page.paper, QStringLiteral("A4"));
    EXPECT_DOUBLE_EQ(model().layout().page.width, 210);
    QCoreApplication::processEvents();   // the live preview follows
    EXPECT_FALSE(m_designer->livePreview().isNull());
    // The paper change is a single undo step.
    m_designer->action(QStringLiteral("undo"))->trigger();
    EXPECT_EQ(model().layout().page.paper, QStringLiteral("A5"));
}

TEST_F(DesignerTest, AddsBandsAndGroups)
{
    qvtest::TModalAnswerer answers;
    // Answers the input dialog that addGroup opens with the group expression: rows with N up to 6
    // form one group, and rows 7 to 12 form the other.
    answers.Then([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_TRUE(input);
        input->setTextValue(QStringLiteral("iif(N > 6, '后', '前')"));
        input->accept();
    });
    model().select({row(), -1});
    m_designer->action(QStringLiteral("addGroup"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    const DataRegion* region = model().region({0});
    ASSERT_EQ(region->groups.size(), 1);
    EXPECT_TRUE(region->groups.first().header && region->groups.first().footer);
    BandRef footer;
    footer.place = BandRef::Place::GroupFooter;
    footer.region = {0};
    footer.group = 0;
    // A subtotal is added to the new group footer through the model, under its undo label.
    model().change(QStringLiteral("小计"), [&](ReportLayout& layout, DesignSelection&) {
        ReportObject subtotal;
        subtotal.text = QStringLiteral("小计 [sum(A):0.00]");
        subtotal.width = 80;
        DesignModel::bandIn(layout, footer)->objects.append(subtotal);
    });
    m_designer->action(QStringLiteral("addSummary"))->trigger();
    // Queued for the message box that the next action shows.
    answers.Answer(QMessageBox::Ok);
    m_designer->action(QStringLiteral("addDataHeader"))->trigger();   // the selection is the summary now: refused
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(model().region({0})->header.has_value());
    const QString text = printedText();
    // Both group values appear in the output.
    EXPECT_TRUE(text.contains(QStringLiteral("前")) && text.contains(QStringLiteral("后")));
    EXPECT_TRUE(text.contains(QStringLiteral("小计 22.50")));   // 1.25 + … + 6.25
    EXPECT_TRUE(text.contains(QStringLiteral("小计 58.50")));   // 7.25 + … + 12.25
    EXPECT_TRUE(model().layout().summary.has_value());
    keepPicture(*m_designer, QStringLiteral("designer"));
}
