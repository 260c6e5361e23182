// The login context: user values, privileges, resources and the string
// helpers, against the real host services and a privilege service of ours.
#include "FakePrivileges.h"
#include "ModuleTestHost.h"

#include "frame/uCommonUtils.h"
#include "frame/uIApplication.h"
#include "frame/uQvRes.h"
#include "frame/uQvUserInfo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

namespace {

using qvtest::TTestHost;

// Checks what the module's login globals report once it is attached to a test host: QVUserInfo's
// login values, QVPrivileges' answers, CommonUtil's helpers and QvRes's images. The fixture's
// Attach sets the host on QvApplication and then attaches, so tests set login values, register the
// privilege provider or bind a library before Attach, except where the test checks the order
// itself. Privileges come from TFakePrivileges, offered to the host as the "IQVPrivileges"
// extension through TPrivilegeProvider, and the fake counts its CanRun calls. A TResourceLibrary
// hands the module a chosen resource handle, with 1 meaning the test's resource tree and 0 meaning
// none.
class LoginContextTest : public qvtest::ModuleTest {
protected:
    // SetHost has to come before Attach, which reads the services from that host.
    void Attach()
    {
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
    }
    void OfferPrivileges()
    {
        // The provider wraps the fake; the host finds it by the extension name "IQVPrivileges".
        provider = qvtest::TPrivilegeProvider::create(privileges.get());
        host.app->registerExtension(QStringLiteral("IQVPrivileges"), provider.get());
    }

    TTestHost host;
    // A fresh fake per test, so counts and grants never carry over.
    QvPtr<qvtest::TFakePrivileges> privileges = qvtest::TFakePrivileges::create();
    QvPtr<qvtest::TPrivilegeProvider> provider;
};

TEST_F(LoginContextTest, LoginValuesAndNumbersFromTheHostLibrary)
{
    // Before Attach no library is bound, so values are empty and numbers zero.
    EXPECT_EQ(QVUserInfo::Value(QStringLiteral("EmpName")), QString()) << "no library bound yet";
    EXPECT_EQ(QVUserInfo::EmpId(), 0);
    host.library->setLoginValue(QStringLiteral("Empid"), QStringLiteral("17"));
    host.library->setLoginValue(QStringLiteral("EmpName"), QStringLiteral("张三"));
    host.library->setLoginValue(QStringLiteral("EmpNo"), QStringLiteral("0017"));
    host.library->setLoginValue(QStringLiteral("DeptId"), QStringLiteral("x3"));
    host.library->setLoginValue(QStringLiteral("DeptNo"), QStringLiteral("D03"));
    host.library->setLoginValue(QStringLiteral("DeptName"), QStringLiteral("收费处"));
    // The number keeps its spaces here, yet HostId below reads 5; DeptId's "x3" is not a number
    // and reads 0.
    host.library->setLoginValue(QStringLiteral("HostId"), QStringLiteral(" 5 "));
    // The host's user record: id, code, name and login time.
    host.app->setUser({42, QStringLiteral("zs"), QStringLiteral("张三丰"), QDateTime::currentDateTime()});
    Attach();

    EXPECT_EQ(QVUserInfo::EmpId(), 17);
    EXPECT_EQ(QVUserInfo::EmpName(), QStringLiteral("张三"));
    EXPECT_EQ(QVUserInfo::EmpNo(), QStringLiteral("0017"));
    EXPECT_EQ(QVUserInfo::DeptId(), 0) << "not a number";
    EXPECT_EQ(QVUserInfo::DeptNo(), QStringLiteral("D03"));
    EXPECT_EQ(QVUserInfo::DeptName(), QStringLiteral("收费处"));
    EXPECT_EQ(QVUserInfo::HostId(), 5);
    EXPECT_EQ(QVUserInfo::Value(QString()), QString());
    EXPECT_EQ(QVUserInfo::UserId(), 42);
    EXPECT_EQ(QVUserInfo::UserCode(), QStringLiteral("zs"));
    EXPECT_EQ(QVUserInfo::UserName(), QStringLiteral("张三丰"));
}

TEST_F(LoginContextTest, WithoutServiceEveryAnswerIsNoAndTheHostIsAskedOnce)
{
    Attach();
    ASSERT_TRUE(QVPrivileges);
    EXPECT_FALSE(QVPrivileges->CanRun(4));
    // The first CanRun asked the host and found no service, so Fetched is set.
    EXPECT_TRUE(QVPrivileges->Fetched());
    OfferPrivileges();
    privileges->allowCommand(4, TQVPrivileges::ModuleName);
    // The provider offered after the first ask is never used.
    EXPECT_FALSE(QVPrivileges->CanRun(4)) << "the host is asked only the first time";
    // The fake was never reached.
    EXPECT_EQ(privileges->canRunCalls(), 0);
    EXPECT_FALSE(QVPrivileges->Defined(QStringLiteral("x")));
    EXPECT_FALSE(QVPrivileges->Granted(QStringLiteral("x"), false));
}

TEST_F(LoginContextTest, CanRunAsksForThisModuleOrTheNamedOne)
{
    OfferPrivileges();
    privileges->allowCommand(4, QStringLiteral("Qv.Fiacct"));
    privileges->allowCommand(9, QStringLiteral("QV.Rate"));
    Attach();
    // Without a module name, CanRun asks for this module, Qv.Fiacct.
    EXPECT_TRUE(QVPrivileges->CanRun(4));
    EXPECT_FALSE(QVPrivileges->CanRun(5));
    EXPECT_FALSE(QVPrivileges->CanRun(9));
    EXPECT_TRUE(QVPrivileges->CanRun(9, QStringLiteral("QV.Rate")));
    // Each of the four CanRun calls reaches the service, so answers are not cached.
    EXPECT_EQ(privileges->canRunCalls(), 4);
}

TEST_F(LoginContextTest, GrantedOnlyIfDefinedNeedsTheDefinition)
{
    OfferPrivileges();
    privileges->grant(QStringLiteral("x"));
    privileges->grant(QStringLiteral("y"));
    privileges->define(QStringLiteral("y"));
    Attach();
    // Granted alone does not fetch the service, so it answers no until a CanRun has run.
    EXPECT_FALSE(QVPrivileges->Granted(QStringLiteral("x"), false)) << "the service is fetched by CanRun only";
    QVPrivileges->CanRun(1);
    EXPECT_TRUE(QVPrivileges->Granted(QStringLiteral("x"), false));
    // With the second argument true a grant also needs the name to be defined.
    EXPECT_FALSE(QVPrivileges->Granted(QStringLiteral("x"), true)) << "granted but not defined";
    EXPECT_TRUE(QVPrivileges->Granted(QStringLiteral("y"), true));
    EXPECT_FALSE(QVPrivileges->Granted(QStringLiteral("z"), false));
}

TEST_F(LoginContextTest, ApplyToActionsHidesWhatIsNotGrantedAndTracesInDebug)
{
    OfferPrivileges();
    privileges->grant(QStringLiteral("actSave"));
    host.library->setDebug(true);
    Attach();
    QVPrivileges->CanRun(1);

    QAction save, remove, hidden;
    save.setObjectName(QStringLiteral("actSave"));
    remove.setObjectName(QStringLiteral("actDelete"));
    hidden.setObjectName(QStringLiteral("actSave"));
    hidden.setVisible(false);
    // Visible actions are shown only if granted; an action hidden beforehand is left hidden.
    QVPrivileges->ApplyToActions({&save, &remove, &hidden});
    EXPECT_TRUE(save.isVisible());
    EXPECT_FALSE(remove.isVisible());
    EXPECT_FALSE(hidden.isVisible()) << "hidden at design time stays hidden even when granted";

    const QList<qvhost::LogRecord> trace = host.logged(QStringLiteral("设置权限节点"));
    ASSERT_EQ(trace.size(), 3);
    // Each trace line is the action name, its visibility before, and its grant.
    EXPECT_EQ(trace[0].text, QStringLiteral("actSave:True -> True"));
    EXPECT_EQ(trace[1].text, QStringLiteral("actDelete:True -> False"));
    // The hidden action is logged with its grant True though it stays hidden.
    EXPECT_EQ(trace[2].text, QStringLiteral("actSave:False -> True"));
    EXPECT_EQ(trace[0].source, QStringLiteral("权限"));
}

TEST_F(LoginContextTest, AllInvisibleActionsStayUnchangedAndNoTraceWithoutDebug)
{
    OfferPrivileges();
    privileges->grant(QStringLiteral("a"));
    Attach();
    QVPrivileges->CanRun(1);
    QAction a, b;
    a.setObjectName(QStringLiteral("a"));
    b.setObjectName(QStringLiteral("b"));
    a.setVisible(false);
    b.setVisible(false);
    // With debug off and every action already hidden, nothing changes.
    QVPrivileges->ApplyToActions({&a, &b});
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(host.logged(QStringLiteral("设置权限节点")).isEmpty());
}

TEST(CommonUtilSplit, PiecesBetweenSeparators)
{
    const TCommonUtil util;
    struct Case {
        QString text;
        char separator;
        QStringList pieces;
    };
    const Case cases[] = {
        {QStringLiteral("a;b;"), ';', {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {QStringLiteral("abc"), ';', {QStringLiteral("abc")}},
        {QString(), ';', {}},
        {QStringLiteral("票据,收费,"), ',', {QStringLiteral("票据"), QStringLiteral("收费"), QString()}},
        {QStringLiteral(";x;;y"), ';', {QString(), QStringLiteral("x"), QString(), QStringLiteral("y")}},
        {QStringLiteral("a,b;c"), ';', {QStringLiteral("a,b"), QStringLiteral("c")}},
    };
    // Split keeps empty pieces, a trailing one included, splits only on the given character, and
    // gives an empty list for empty text.
    for (const Case& c : cases)
        EXPECT_EQ(util.Split(c.text, c.separator), c.pieces) << c.text.toStdString();
}

TEST_F(LoginContextTest, AmountTextFromTheHostUnlessAProviderIsSwitchedOn)
{
    Attach();
    ASSERT_TRUE(CommonUtil);
    // Without a switched-on provider the amount text comes from the host.
    EXPECT_EQ(CommonUtil->AmountText(2, 123.45), QStringLiteral("壹佰贰拾叁元肆角伍分"));
    CommonUtil->SetAmountTextProvider([](double value, int style) { return QStringLiteral("%1/%2").arg(value).arg(style); });
    // Installing a provider is not enough; it must also be switched on.
    EXPECT_EQ(CommonUtil->AmountText(2, 123.45), QStringLiteral("壹佰贰拾叁元肆角伍分")) << "installed, not switched on";
    CommonUtil->SetUseAmountTextProvider(true);
    // The provider gets value then style, the reverse of AmountText's arguments, so 1.5 with style
    // 2 gives "1.5/2".
    EXPECT_EQ(CommonUtil->AmountText(2, 1.5), QStringLiteral("1.5/2"));
}

// A host library whose resource module is the test's own resource tree.
class TResourceLibrary : public qvhost::HostLibrary {
public:
    // Builds the library and stores the handle that GetResModule will report.
    static QvPtr<TResourceLibrary> create(QvHandle handle)
    {
        qvhost::LibraryOptions options;
        options.logFile = QStringLiteral("-");
        auto library = QvPtr<TResourceLibrary>::adopt(new TResourceLibrary(options));
        library->m_handle = handle;
        return library;
    }
    HRESULT QV_STDCALL GetResModule(QvHandle* Module) override
    {
        // Writes the stored handle into the caller's out-pointer.
        return guarded([&] { *qvhost::required(Module, "Module") = m_handle; });
    }

private:
    using HostLibrary::HostLibrary;
    QvHandle m_handle = 0;
};

class QvResTest : public qvtest::ModuleTest {
protected:
    // The library must be set on the host app before Attach so QvRes gets its resource module.
    void AttachWithResources(QvHandle handle)
    {
        library = TResourceLibrary::create(handle);
        host.app->setLibrary(library.get());
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
        ASSERT_TRUE(QvRes);
    }
    // Samples the middle pixel; the test icons are solid colours (9001 red, 9002 blue, 9009
    // green).
    static QRgb Centre(const QPixmap& image) { return image.toImage().pixel(image.width() / 2, image.height() / 2); }

    TTestHost host;
    QvPtr<TResourceLibrary> library;
};

TEST_F(QvResTest, IconsAndBitmapsFromTheResourceModule)
{
    // Handle 1 selects the test's own resource tree.
    AttachWithResources(1);
    EXPECT_EQ(QvRes->ResModule(), 1);
    TGraphic icon(TGraphic::gkIcon);
    ASSERT_TRUE(QvRes->LoadNumberedIcon(icon, 9001, 16));
    EXPECT_EQ(icon.Image().size(), QSize(16, 16));
    EXPECT_EQ(Centre(icon.Image()), qRgb(255, 0, 0));

    TGraphic bitmap(TGraphic::gkBitmap);
    ASSERT_TRUE(QvRes->LoadGraphic(bitmap, QStringLiteral("TestBitmap"), 16));
    // The requested size 16 applies to icons; the bitmap keeps 40 by 20.
    EXPECT_EQ(bitmap.Image().size(), QSize(40, 20)) << "a bitmap keeps its own size";

    TGraphic other(TGraphic::gkOther);
    // A graphic of kind gkOther is never loaded from a resource name.
    EXPECT_FALSE(QvRes->LoadGraphic(other, QStringLiteral("TestBitmap"), 16));
    TGraphic missing(TGraphic::gkIcon);
    EXPECT_FALSE(QvRes->LoadNumberedIcon(missing, 9404, 16));
    // A failed load leaves the graphic empty.
    EXPECT_TRUE(missing.Empty());

    // With a resource module a busy cursor is found; an unknown cursor name gives no value.
    EXPECT_TRUE(QvRes->BusyCursor());
    EXPECT_FALSE(QvRes->LoadResCursor(QStringLiteral("nocursor"), false).has_value());
}

TEST_F(QvResTest, FillImageListKeepsPositionsOfMissingIcons)
{
    AttachWithResources(1);
    TImageList list(16, 16);
    // Each id keeps its slot; with fallback 0 the missing 9404 becomes a transparent blank.
    QvRes->FillImageList(list, {9001, 9404, 9002}, 0);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(Centre(list.Image(0)), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(list.Image(1).toImage().pixel(8, 8)), 0) << "a blank, transparent place";
    EXPECT_EQ(Centre(list.Image(2)), qRgb(0, 0, 255));

    TImageList withFallback(24, 24);
    // The missing 9404 takes the fallback 9001, scaled to the list's 24 by 24.
    QvRes->FillImageList(withFallback, {9404, 9009}, 9001);
    ASSERT_EQ(withFallback.Count(), 2);
    EXPECT_EQ(Centre(withFallback.Image(0)), qRgb(255, 0, 0)) << "the fallback icon";
    EXPECT_EQ(withFallback.Image(0).size(), QSize(24, 24));
    EXPECT_EQ(Centre(withFallback.Image(1)), qRgb(0, 255, 0));
}

TEST_F(QvResTest, WithoutResourceModuleEveryImageIsBlank)
{
    // Handle 0 means no resource module, so every load fails.
    AttachWithResources(0);
    EXPECT_FALSE(QvRes->BusyCursor());
    // The wait cursor falls back to Qt's own shape.
    EXPECT_EQ(QvRes->WaitCursor().shape(), Qt::WaitCursor);
    TGraphic icon(TGraphic::gkIcon);
    EXPECT_FALSE(QvRes->LoadNumberedIcon(icon, 9001, 16));
    TImageList list(16, 16);
    // The list still gets one transparent entry per id, even with a fallback given.
    QvRes->FillImageList(list, {9001, 9002}, 9001);
    ASSERT_EQ(list.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(qAlpha(list.Image(i).toImage().pixel(4, 4)), 0);
}

} // namespace
