// The host's resource tree: the 36 standard icons, the busy cursor frames,
// the handle of library slot 20 and the program icons of ".Programs".
#include "HostResources.h"
#include "app/HostSession.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

using namespace qvhost;

namespace {

// True when any pixel is more than half opaque, so a fully transparent image counts as blank.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128)
                return true;
    return false;
}

TEST(HostResources, EveryStandardIconLoadsAsADistinctImage)
{
    // Registering the resource data makes paths under ResourceRoot readable; only here is the
    // return value asserted.
    ASSERT_NE(registerHostResources(), 0);
    const QList<int> numbers = standardIconNumbers();
    ASSERT_EQ(numbers.size(), 36);
    EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()).size(), 36);
    QSet<QByteArray> pictures;
    for (int number : numbers) {
        const QImage icon(ResourceRoot + QStringLiteral("I%1.png").arg(number));
        ASSERT_FALSE(icon.isNull()) << number;
        EXPECT_EQ(icon.size(), QSize(32, 32)) << number;
        EXPECT_TRUE(hasInk(icon)) << number;
        // The raw pixel bytes serve as a picture's identity, so two icons count as the same only
        // when every byte matches.
        pictures.insert(QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 36);  // no two meanings share a picture
    // A number outside the standard list has no icon.
    EXPECT_TRUE(QImage(ResourceRoot + QStringLiteral("I9999.png")).isNull());
}

TEST(HostResources, BusyCursorHasAnimatedFrames)
{
    registerHostResources();
    const QImage still(ResourceRoot + QStringLiteral("busy.png"));
    ASSERT_FALSE(still.isNull());
    QImage previous;
    for (int frame = 1; frame <= BusyCursorFrames; ++frame) {
        const QImage image(ResourceRoot + QStringLiteral("busy%1.png").arg(frame));
        ASSERT_FALSE(image.isNull()) << frame;
        EXPECT_TRUE(hasInk(image));
        // Each frame must differ from the one before it; the first frame is compared against a
        // null image.
        EXPECT_NE(image, previous) << frame;  // it moves
        previous = image;
    }
    // The still cursor is the same picture as the first frame.
    EXPECT_EQ(still, QImage(ResourceRoot + QStringLiteral("busy1.png")));
}

TEST(HostResources, SessionLibraryAnswersTheResourceModuleAndProgramIcons)
{
    SessionOptions options;
    options.library.logFile = QStringLiteral("-");
    HostSession session(options);
    QvHandle module = 0;
    // The session library answers a nonzero handle for its resource module.
    ASSERT_EQ(session.library().GetResModule(&module), S_OK);
    EXPECT_NE(module, 0);

    // Each number is asked for through ".Programs"; the answer is "1;N", and N must name a
    // standard icon that loads.
    for (int command : {4, 21, 23, 33, 36, 37}) {
        QString answer;
        ASSERT_TRUE(session.library().runCommand(QStringLiteral(".Programs Qv.Fiacct;%1").arg(command), &answer)) << command;
        const QStringList parts = answer.split(QLatin1Char(';'));
        ASSERT_EQ(parts.size(), 2) << answer.toStdString();
        EXPECT_EQ(parts[0], QStringLiteral("1"));
        EXPECT_FALSE(QImage(ResourceRoot + QStringLiteral("I%1.png").arg(parts[1])).isNull()) << command;
    }
}

} // namespace
