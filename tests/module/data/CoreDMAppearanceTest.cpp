// The core data module's share of the module's look, through the real
// package and host: at module start and on settings item 2 the host
// appearance is applied before the editors' button style, the grids' group
// style follows the look-and-feel, and the module's editors take the host
// font.
#include "entry/uModuleEntry.h"
#include "ModuleTestHost.h"

#include "data/CoreDataModule.h"
#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvGridStyles.h"
#include "ui/uQvLookAndFeel.h"
#include "ui/uQvVerticalGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

#include <gtest/gtest.h>

namespace {

// The look-and-feel and editor look are process-wide roots, so they are reset both before the base
// setup and after the base teardown. This gives every test the Office 2003 kind, colour scheme 0
// switched off and the Office 2003 focused button style.
class CoreDMAppearanceTest : public qvtest::ModuleTest {
protected:
    void SetUp() override
    {
        ResetLook();
        qvtest::ModuleTest::SetUp();
    }

    void TearDown() override
    {
        // The package reference is dropped before the base teardown runs.
        plugin = QvPtr<IQVExtention>();
        qvtest::ModuleTest::TearDown();
        ResetLook();
    }

    static void ResetLook()
    {
        TQvLookAndFeel::Root().SetKind(TLookAndFeelKind::lfOffice11);
        TQvLookAndFeel::Root().SetColorScheme(0, false);
        TQvEditorLook::Root().SetFocusedButtonStyle(TEditButtonStyle::Office11);
    }

    void Start(qvtest::TTestHost& host)
    {
        // adopt takes over the reference CreateFiacctPlugin returns. Starting the package must
        // also leave CoreDM set, and later steps rely on both.
        plugin = QvPtr<IQVExtention>::adopt(CreateFiacctPlugin(host.app.get()));
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(CoreDM);
    }

    // Execute with -2 is the settings call. Item 2 applies the button style and look, and item 1
    // applies the font. The result stays -1 if Execute never writes it.
    int32_t ApplySettings(int32_t item)
    {
        QvWide text;
        int32_t result = -1;
        EXPECT_EQ(plugin->Execute(-2, item, text.inout(), &result), S_OK);
        return result;
    }

    QvPtr<IQVExtention> plugin;
};

// The host options are set before the host is built, so module start reads them. Button style 2
// gives the standard kind and Default editor buttons, and a new grid takes the standard painter's
// group colour 212,208,200.
TEST_F(CoreDMAppearanceTest, ModuleStartTakesTheHostLookBeforeTheButtonStyle)
{
    qvhost::HostOptions options;
    options.buttonStyle = 2;  // standard
    options.colorSchemeOn = true;
    options.colorScheme = 2;
    options.font = {QStringLiteral("Serif"), true, 15, 2};
    qvtest::TTestHost host(options);
    Start(host);

    const TQvLookAndFeel& look = TQvLookAndFeel::Root();
    EXPECT_EQ(look.Kind(), TLookAndFeelKind::lfStandard) << "the host appearance ran at module start";
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::Default);
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, QColor(212, 208, 200)) << "the standard painter's group colour";
    EXPECT_EQ(TQvGrid().Styles().Group.Color, QColor(212, 208, 200)) << "a new grid takes the shared style";

    TQvTextEdit editor{TQvEditorProperties()};
    editor.ensurePolished();  // as showing it does
    EXPECT_EQ(editor.font().family(), QStringLiteral("Serif"));
    EXPECT_EQ(editor.font().pointSize(), 15);
    EXPECT_TRUE(editor.font().bold());
}

// The default host gives Office 2003 blue. Code 1 with scheme 2 gives the silver group colours,
// code 3 gives ultra-flat for both the look and the editor buttons, and an unknown code 7 leaves
// both as they were.
TEST_F(CoreDMAppearanceTest, ButtonStyleSettingRecoloursTheGroupStyle)
{
    qvtest::TTestHost host;
    Start(host);
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, ColorFromBGR(14599344)) << "Office 2003, blue scheme";

    host.app->setButtonStyle(1);
    host.app->setColorScheme(true, 2);  // silver
    EXPECT_EQ(ApplySettings(2), erDone);
    EXPECT_EQ(TQvLookAndFeel::Root().ColorScheme(), 2);
    EXPECT_TRUE(TQvLookAndFeel::Root().ColorSchemeOn());
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, QColor(200, 200, 215));
    EXPECT_EQ(TQvGridStyles::Standard().Group.TextColor, QColor(Qt::black));
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::Office11);

    host.app->setButtonStyle(3);
    EXPECT_EQ(ApplySettings(2), erDone);
    EXPECT_EQ(TQvLookAndFeel::Root().Kind(), TLookAndFeelKind::lfUltraFlat);
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::UltraFlat);
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, QColor(212, 208, 200));

    host.app->setButtonStyle(7);  // unknown: neither the look nor the buttons change
    EXPECT_EQ(ApplySettings(2), erDone);
    EXPECT_EQ(TQvLookAndFeel::Root().Kind(), TLookAndFeelKind::lfUltraFlat);
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::UltraFlat);
}

// Counts the paint events a widget gets: a repaint the platform delivers,
// not a picture taken on demand.
class TPaintCounter : public QObject {
public:
    // The counter filters the widget's events from construction on.
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Processing events first delivers any queued repaint before the count is read. std::exchange
    // returns the count and resets it to 0, so each Take covers only what happened since the last
    // one.
    int Take() { QApplication::processEvents(); return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for anything else.
        m_count += event->type() == QEvent::Paint;
        // Returning false lets every event, paints included, still reach the widget.
        return false;
    }

private:
    int m_count = 0;
};

// A grid grouped by KIND (two group rows) over a small table, shown.
struct TGroupedGrid {
    // Two rows with KIND 0 and 1, grouped on column 0, give two group rows. Own styles, when
    // passed, are set before grouping, and a null pointer leaves the grid on the shared style.
    // Processing events after show lets the grid lay out and paint before any grab.
    explicit TGroupedGrid(const TQvGridStyles* own = nullptr)
    {
        table.AddField(QStringLiteral("KIND"), TFieldType::ftInteger);
        table.Open();
        for (int kind : {0, 1}) {
            table.Append();
            table.FieldByName(QStringLiteral("KIND")).SetAsInteger(kind);
            table.Post();
        }
        grid.SetDataSet(&table);
        if (own)
            grid.SetStyles(*own);
        grid.SetColumnGroupIndex(0, 0);
        grid.resize(300, 160);
        grid.show();
        QApplication::processEvents();
    }
    // The colour painted at the right end of the first group row.
    QColor GroupRowColor()
    {
        QApplication::processEvents();
        const QRect row = grid.View()->visualRect(grid.Model()->index(0, 0));
        return grid.View()->viewport()->grab().toImage().pixelColor(grid.View()->viewport()->width() - 3,
                                                                    row.center().y());
    }
    TMemTable table;
    TQvGrid grid;
};

// Samples the category row the same way: 3 pixels from its right edge, at half its height.
QColor CategoryRowColor(TQvCategoryRow* row)
{
    QApplication::processEvents();
    return row->grab().toImage().pixelColor(row->width() - 3, row->height() / 2);
}

// The shared grid and the property grid's category row follow the scheme change to silver, while
// the grid with its own styles keeps dark red. The paint counters are drained before the change,
// so the later counts come only from the settings call, and the grid with its own styles must get
// no paint at all.
TEST_F(CoreDMAppearanceTest, OpenGridsRepaintWhenTheLookRecoloursTheGroupStyle)
{
    qvtest::TTestHost host;
    Start(host);
    const QColor blue = ColorFromBGR(14599344);
    const QColor silver(200, 200, 215);
    TGroupedGrid shared;
    TQvGridStyles ownStyles = TQvGridStyles::Standard();
    ownStyles.Group = {QColor(Qt::darkRed), QColor(Qt::white)};
    TGroupedGrid own(&ownStyles);
    TQvVerticalGrid properties;
    TQvCategoryRow* category = properties.AddCategory(QStringLiteral("缴款信息"));
    properties.resize(300, 120);
    properties.show();
    ASSERT_EQ(shared.GroupRowColor(), blue);
    ASSERT_EQ(own.GroupRowColor(), QColor(Qt::darkRed));
    ASSERT_EQ(CategoryRowColor(category), blue);
    TPaintCounter sharedPaints(shared.grid.View()->viewport());
    TPaintCounter ownPaints(own.grid.View()->viewport());
    TPaintCounter categoryPaints(category);
    sharedPaints.Take();
    ownPaints.Take();
    categoryPaints.Take();

    host.app->setColorScheme(true, 2);
    ASSERT_EQ(ApplySettings(2), erDone);
    EXPECT_GT(sharedPaints.Take(), 0);
    EXPECT_GT(categoryPaints.Take(), 0);
    EXPECT_EQ(ownPaints.Take(), 0);
    EXPECT_EQ(shared.grid.Styles().Group.Color, silver);
    EXPECT_EQ(shared.GroupRowColor(), silver) << "the open grid repainted";
    EXPECT_EQ(CategoryRowColor(category), silver) << "the open property grid repainted";
    EXPECT_EQ(own.GroupRowColor(), QColor(Qt::darkRed)) << "a grid with styles of its own keeps them";
    EXPECT_EQ(own.grid.Styles().Group.Color, QColor(Qt::darkRed));

    host.app->setButtonStyle(2);  // standard: button-face group rows
    ASSERT_EQ(ApplySettings(2), erDone);
    EXPECT_EQ(shared.GroupRowColor(), QColor(212, 208, 200));
}

// Editors of every kind in a shown, active window.
struct TEditorWindow {
    // One editor is created for each kind from 0 through ekCalc, in kind order, so Editor can
    // index the vector by kind. Passing false leaves the window inactive, which the style test
    // uses to compare against editors that have no focus.
    explicit TEditorWindow(bool activate = true)
    {
        auto* layout = new QVBoxLayout(&window);
        for (int kind = 0; kind <= static_cast<int>(TQvEditorKind::ekCalc); ++kind) {
            TQvEditorProperties properties;
            properties.Kind = static_cast<TQvEditorKind>(kind);
            properties.Items = {QStringLiteral("现金")};
            properties.EditItems = {{0, QStringLiteral("个人"), -1}, {1, QStringLiteral("共用"), -1}};
            editors.push_back(CreateQvEditor(properties, &window));
            layout->addWidget(editors.back());
        }
        window.resize(260, 600);
        window.show();
        if (activate)
            QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    TQvEditor* Editor(TQvEditorKind kind) const { return editors[static_cast<size_t>(kind)]; }

    QWidget window;
    std::vector<TQvEditor*> editors;
};

// Allows up to 4 levels of difference in each channel.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

// Processes pending events before grabbing, so the picture shows the last repaint.
QImage Picture(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage();
}

// The button editor holds the focus, while the date editor's button stands for the editors without
// it. Each case gives a style code, the style expected after applying it, and the button's
// expected top-left pixel.
TEST_F(CoreDMAppearanceTest, ButtonStyleSettingRedrawsTheButtonsOfOpenEditors)
{
    qvtest::TTestHost host;
    Start(host);
    TEditorWindow open;
    TQvEditor* focused = open.Editor(TQvEditorKind::ekButton);
    focused->FocusWidget()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(focused->HasEditorFocus());
    auto* dateEdit = open.Editor(TQvEditorKind::ekDate);
    QWidget* dateButton = dateEdit->findChild<QAbstractButton*>();
    ASSERT_NE(dateButton, nullptr);
    TPaintCounter datePaints(dateButton);
    QAbstractButton* button = static_cast<TQvButtonEdit*>(focused)->Button(0);
    TPaintCounter buttonPaints(button);
    const QPalette palette = button->palette();

    struct TCase {
        int code;
        TEditButtonStyle style;
        QColor corner;  // the button's top-left pixel: its border, or none
    };
    const TQvLookAndFeel& look = TQvLookAndFeel::Root();
    const std::vector<TCase> cases = {
        {2, TEditButtonStyle::Default, palette.color(QPalette::Light)},    // raised bevel
        {0, TEditButtonStyle::Flat, palette.color(QPalette::Dark)},        // thin flat frame
        {3, TEditButtonStyle::UltraFlat, palette.color(QPalette::Base)},   // no frame until hot
        {1, TEditButtonStyle::Office11, QColor()},                         // the scheme's dock gradient
    };
    // Pictures of the editors in each style, in the test's working folder.
    QDir().mkpath(QStringLiteral("editor-output"));
    std::vector<QImage> focusedPictures;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Activation and focus are restored before each case, because the previous case grabbed
        // pictures and built another window.
        QApplication::setActiveWindow(&open.window);
        focused->FocusWidget()->setFocus();
        ASSERT_TRUE(focused->HasEditorFocus());
        datePaints.Take();
        buttonPaints.Take();
        host.app->setButtonStyle(c.code);
        ASSERT_EQ(ApplySettings(2), erDone);
        EXPECT_GT(buttonPaints.Take(), 0) << "the focused editor's button repainted";
        EXPECT_GT(datePaints.Take(), 0) << "an editor without focus repainted";
        EXPECT_EQ(focused->ButtonStyle(), c.style);
        EXPECT_EQ(dateEdit->ButtonStyle(), c.style) << "the look-and-feel took the same code";

        const QImage picture = Picture(button);
        // Office 2003 has no palette colour for its corner, so the expected border is the look's
        // second dock colour darkened to 130.
        const QColor corner = c.corner.isValid() ? c.corner : look.DockColor2().darker(130);
        EXPECT_TRUE(Near(picture.pixelColor(0, 0), corner)) << picture.pixelColor(0, 0).name().toStdString();
        if (c.style == TEditButtonStyle::Office11) {
            EXPECT_TRUE(Near(picture.pixelColor(picture.width() / 2, 1), look.DockColor1()));
        }
        // Each new picture is compared with every earlier one, so no two codes may draw alike.
        for (const QImage& other : focusedPictures)
            EXPECT_NE(picture, other) << "each style draws differently";
        focusedPictures.push_back(picture);
        Picture(&open.window).save(QStringLiteral("editor-output/editors_buttons_%1.png").arg(c.code));

        // New editors draw as the open ones without focus do.
        TEditorWindow later(false);
        // The later window is never activated, so its editors must match the open, unfocused ones
        // pixel for pixel and at the same size.
        for (TQvEditorKind kind : {TQvEditorKind::ekDate, TQvEditorKind::ekCombo, TQvEditorKind::ekImageCombo,
                                   TQvEditorKind::ekSpin}) {
            ASSERT_EQ(later.Editor(kind)->size(), open.Editor(kind)->size());
            EXPECT_EQ(Picture(later.Editor(kind)), Picture(open.Editor(kind))) << static_cast<int>(kind);
        }
    }

    // Focused and not: the look-and-feel alone changes the editors without
    // the focus; the focus leaving gives the button the look-and-feel's style.
    QApplication::setActiveWindow(&open.window);
    focused->FocusWidget()->setFocus();
    ASSERT_TRUE(focused->HasEditorFocus());
    // The last case applied code 1, Office 2003. Changing only the look's kind alters the
    // unfocused date editor at once, while the focused button keeps Office 2003.
    TQvLookAndFeel::Root().SetKind(TLookAndFeelKind::lfUltraFlat);
    EXPECT_EQ(focused->ButtonStyle(), TEditButtonStyle::Office11);
    EXPECT_EQ(dateEdit->ButtonStyle(), TEditButtonStyle::UltraFlat);
    EXPECT_TRUE(Near(Picture(dateButton).pixelColor(0, 0), palette.color(QPalette::Base)));
    dateButton->setAttribute(Qt::WA_UnderMouse);  // as the mouse coming over it does
    EXPECT_TRUE(Near(Picture(dateButton).pixelColor(0, 0), palette.color(QPalette::Highlight)))
        << "an ultra-flat button shows its frame while hot";
    dateButton->setAttribute(Qt::WA_UnderMouse, false);
    buttonPaints.Take();
    // Moving the focus to the text editor repaints the button, which now takes the look's
    // ultra-flat style: its corner shows the Base colour with no frame.
    open.Editor(TQvEditorKind::ekText)->FocusWidget()->setFocus();
    EXPECT_GT(buttonPaints.Take(), 0);
    EXPECT_EQ(focused->ButtonStyle(), TEditButtonStyle::UltraFlat);
    EXPECT_EQ(Picture(button).pixelColor(0, 0), palette.color(QPalette::Base));
}

// Item 1 applies the host font. Both the window open during the change and one made afterwards
// must carry Serif, 15 points, bold, on each editor and on its focus widget.
TEST_F(CoreDMAppearanceTest, FontSettingReachesEveryEditorKind)
{
    qvtest::TTestHost host;
    Start(host);
    TEditorWindow open;
    host.app->setFont({QStringLiteral("Serif"), true, 15, 2});
    ASSERT_EQ(ApplySettings(1), erDone);
    QApplication::processEvents();
    TEditorWindow later;
    for (const TEditorWindow* window : {&open, &later})
        for (TQvEditor* editor : window->editors) {
            SCOPED_TRACE(editor->metaObject()->className());
            for (QWidget* part : {static_cast<QWidget*>(editor), editor->FocusWidget()}) {
                EXPECT_EQ(part->font().family(), QStringLiteral("Serif"));
                EXPECT_EQ(part->font().pointSize(), 15);
                EXPECT_TRUE(part->font().bold());
            }
        }
}

TEST_F(CoreDMAppearanceTest, AFreedCoreDMNoLongerFollowsTheLook)
{
    qvtest::TTestHost host;
    Start(host);
    plugin = QvPtr<IQVExtention>();
    // The module is torn down by hand while the test runs. A later scheme change must not reach
    // the freed CoreDM, so the group colour stays Office 2003 blue.
    qvtest::ModuleTest::TearDown();
    TQvLookAndFeel::Root().SetColorScheme(1, true);  // would reach a freed CoreDM
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, ColorFromBGR(14599344));
    // Setting up again gives the fixture's TearDown a module to tear down.
    qvtest::ModuleTest::SetUp();
}

} // namespace
