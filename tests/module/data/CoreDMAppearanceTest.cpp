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
