// The plug-in loader with tiny plug-ins built beside the tests.
#include "HostApplication.h"
#include "PluginLibrary.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>

using namespace qvhost;

namespace {
// Builds the path of a test plug-in variant in the directory given by QV_TEST_PLUGIN_DIR, so "ok"
// becomes qvtest_plugin_ok.so there; the missing-file test below expects "none" to name a file
// that does not exist.
QString plugin(const char* variant)
{
    return QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_%1.so").arg(QLatin1String(variant));
}
} // namespace

TEST(PluginLibrary, LoadsCallsAndUnloads)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("ok"));
    // The host is handed to load so the plug-in can call back into it; on failure the streamed
    // error text tells why the assertion stopped the test.
    ASSERT_TRUE(library.load(host.get())) << library.errorString().toStdString();
    EXPECT_EQ(library.name(), QStringLiteral("Test.Plugin"));

    QString text = QStringLiteral("ignored");
    // Command 1 overwrites the in/out text, so finding something other than "ignored" proves the
    // host pointer reached the plug-in and was used.
    EXPECT_EQ(library.execute(1, 0, &text), 1);
    EXPECT_EQ(text, QStringLiteral("Quorvia"));  // the plug-in asked its host
    EXPECT_EQ(library.execute(2, 0, nullptr), 2);

    // Result 3 comes back as a HostError carrying the host-side message rather than as a return
    // value, so reaching FAIL means nothing was thrown.
    try {
        library.execute(3, 0, nullptr);
        FAIL() << "Result 3 did not raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("命令失败"));
    }
    try {
        library.execute(4, 0, nullptr);  // the plug-in's body throws on its side
        FAIL() << "failure HRESULT did not raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("plug-in body threw"));
    }

    // Unloading leaves the object reusable: isLoaded goes false, execute throws HostError instead
    // of calling into the released library, and load works again.
    library.unload();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_THROW(library.execute(1, 0, nullptr), HostError);
    ASSERT_TRUE(library.load(host.get()));  // loads again after unloading
}

TEST(PluginLibrary, FailedConstructionReportsThePluginsText)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("fails"));
    // A failure inside the plug-in's construction is reported with the plug-in's own text as
    // given, not a generic loader message, and the library stays unloaded.
    EXPECT_FALSE(library.load(host.get()));
    EXPECT_EQ(library.errorString(), QStringLiteral("测试插件初始化失败"));
    EXPECT_FALSE(library.isLoaded());
}

TEST(PluginLibrary, EntryThatThrowsIsCaughtAtTheBoundary)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("throws"));
    EXPECT_FALSE(library.load(host.get()));
    // An exception thrown by the CreateInstance entry is caught before it unwinds into the host,
    // so load returns false with a message naming that entry.
    EXPECT_TRUE(library.errorString().contains(QStringLiteral("CreateInstance threw"))) << library.errorString().toStdString();
}

TEST(PluginLibrary, MissingFileOrExportsAreClearErrors)
{
    auto host = HostApplication::create();
    PluginLibrary missing(plugin("none"));
    EXPECT_FALSE(missing.load(host.get()));
    EXPECT_TRUE(missing.errorString().startsWith(QStringLiteral("无法加载模块"))) << missing.errorString().toStdString();

    // A shared library without the two exports: the Qt Core library itself.
    Dl_info qtCore{};
    // dladdr maps the address of qVersion back to the shared object that contains it, giving the
    // path of the Qt Core library already loaded; zero means no object was found.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&qVersion), &qtCore), 0);
    PluginLibrary noExports(QString::fromLocal8Bit(qtCore.dli_fname));
    EXPECT_FALSE(noExports.load(host.get()));
    // The message names CreateInstance, showing that opening the file worked and the failure came
    // from looking up the export.
    EXPECT_TRUE(noExports.errorString().contains(QStringLiteral("CreateInstance"))) << noExports.errorString().toStdString();
}

// The loader would try "libnone.so" and others for a bare name; the message
// names the file as the user gave it.
TEST(PluginLibrary, AMissingFileIsNamedAsGiven)
{
    auto host = HostApplication::create();
    // A bare name and a relative path with a directory are both tried; each must come back
    // unchanged in the message and in fileName().
    for (const QString& given : {QStringLiteral("none"), QStringLiteral("sub/none.so")}) {
        PluginLibrary missing(given);
        EXPECT_FALSE(missing.load(host.get()));
        EXPECT_EQ(missing.errorString(), QStringLiteral("无法加载模块[%1]: 文件不存在").arg(given));
        EXPECT_EQ(missing.fileName(), given);
    }
}

namespace {
// Where the last loaded segment of an ELF file ends.
qint64 endOfLastSegment(const QByteArray& elf)
{
    // Reads the 64-bit ELF header straight from the buffer, so the buffer must hold at least
    // sizeof(Elf64_Ehdr) bytes; memcpy avoids reading the struct through a misaligned pointer.
    Elf64_Ehdr header{};
    std::memcpy(&header, elf.constData(), sizeof header);
    qint64 end = 0;
    // Program header i sits at e_phoff plus i entry sizes; only PT_LOAD segments are mapped, and
    // the furthest p_offset + p_filesz among them is kept, so segments ending at 0x1200 and 0x5000
    // give 0x5000.
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, elf.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max<qint64>(end, static_cast<qint64>(segment.p_offset + segment.p_filesz));
    }
    return end;
}
} // namespace

// A cut-off copy of a plug-in would kill the process with a bus error inside
// the loader; it is refused with a message before the loader sees it.
TEST(PluginLibrary, ACutOffFileIsRefusedBeforeTheLoaderMapsIt)
{
    QFile whole(plugin("ok"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const qint64 lastSegmentEnd = endOfLastSegment(bytes);
    ASSERT_GT(lastSegmentEnd, 4096);
    QTemporaryDir dir;
    auto host = HostApplication::create();
    // Sizes run from an empty file through part or all of the header to one byte short; the
    // lastSegmentEnd - 1 case leaves the last loaded segment one byte without file data behind it.
    const struct {
        qint64 size;
        const char* why;
    } cuts[] = {{0, "nothing"},
                {10, "part of the header"},
                {64, "only the header"},
                {bytes.size() / 2, "half"},
                {lastSegmentEnd - 1, "one byte short of the last segment"},
                {bytes.size() - 1, "one byte short"}};
    for (const auto& cut : cuts) {
        // Naming each copy by its size keeps the copies apart in the one temporary directory, and
        // the expected message embeds that exact path.
        const QString name = dir.filePath(QStringLiteral("cut-%1.so").arg(cut.size));
        QFile copy(name);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes.left(cut.size));
        copy.close();
        PluginLibrary library(name);
        EXPECT_FALSE(library.load(host.get())) << cut.why;
        EXPECT_TRUE(library.errorString().startsWith(QStringLiteral("无法加载模块[%1]: ").arg(name)))
            << cut.why << ": " << library.errorString().toStdString();
        EXPECT_FALSE(library.isLoaded()) << cut.why;
    }
    // A file that is not ELF at all is refused with its own message, separate from the ones for
    // cut-off copies.
    PluginLibrary notElf(QStringLiteral(QV_SOURCE_SCRIPTS "/86.sql"));
    EXPECT_FALSE(notElf.load(host.get()));
    EXPECT_TRUE(notElf.errorString().contains(QStringLiteral("不是共享库文件"))) << notElf.errorString().toStdString();
}
