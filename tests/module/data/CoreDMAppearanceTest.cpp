// The core data module's share of the module's look, through the real
// package and host: at module start and on settings item 2 the host
// appearance is applied before the editors' button style, the grids' group
// style follows the look-and-feel, and the module's editors take the host
// font.
#include "ModuleTestHost.h"

#include <data/CoreDataModule.h>
#include <frame/uCaseCore.h>
#include <frame/uIApplication.h>
#include <ui/uQvEditors.h>
#include <ui/uQvGrid.h>
#include <ui/uQvGridStyles.h>
#include <ui/uQvLookAndFeel.h>
#include <ui/uQvVerticalGrid.h>

#include <QApplication>
#include <QImage>

#include <utility>

#include <gtest/gtest.h>

namespace {

class CoreDMAppearanceTest : public qvtest::ModuleTest {
protected:
    void SetUp() override
    {
        ResetLook();
        qvtest::ModuleTest::SetUp();
    }

    void TearDown() override
    {
        plugin = QvPtr<IQVExtention>();
        qvtest::ModuleTest::TearDown();
        ResetLook();
    }

    static void ResetLook()
    {
        TQvLookAndFeel::Root().SetKind(TLookAndFeelKind::lfOffice11);
        TQvLookAndFeel::Root().SetColorScheme(0, false);
    }

    void Start(qvtest::TTestHost& host)
    {
        plugin = QvPtr<IQVExtention>::adopt(CreatePlugin(host.app.get()));
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(CoreDM);
    }

    int32_t ApplySettings(int32_t item)
    {
        QvWide text;
        int32_t result = -1;
        EXPECT_EQ(plugin->Execute(-2, item, text.inout(), &result), S_OK);
        return result;
    }

    QvPtr<IQVExtention> plugin;
};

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
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Take() { QApplication::processEvents(); return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_count += event->type() == QEvent::Paint;
        return false;
    }

private:
    int m_count = 0;
};

// A grid grouped by KIND (two group rows) over a small table, shown.
struct TGroupedGrid {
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

QColor CategoryRowColor(TQvCategoryRow* row)
{
    QApplication::processEvents();
    return row->grab().toImage().pixelColor(row->width() - 3, row->height() / 2);
}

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

TEST_F(CoreDMAppearanceTest, AFreedCoreDMNoLongerFollowsTheLook)
{
    qvtest::TTestHost host;
    Start(host);
    plugin = QvPtr<IQVExtention>();
    qvtest::ModuleTest::TearDown();
    TQvLookAndFeel::Root().SetColorScheme(1, true);  // would reach a freed CoreDM
    EXPECT_EQ(TQvGridStyles::Standard().Group.Color, ColorFromBGR(14599344));
    qvtest::ModuleTest::SetUp();
}

} // namespace
