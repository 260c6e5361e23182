// qviconsgen OUTDIR: writes the host's icons ("I<number>.png"), the busy
// cursor frames ("busy.png", "busy1.png" …) and "qvres.qrc" listing them
// under the resource prefix "/qvres".
#include "QvIconPainter.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// On a null image or a failed write, prints the target path and returns false. The name is
// recorded, relative to dir, only on success, so the resource list names only written files.
bool save(const QImage& image, const QDir& dir, const QString& name, QStringList* files)
{
    if (image.isNull() || !image.save(dir.filePath(name), "PNG")) {
        std::fprintf(stderr, "qviconsgen: cannot write %s\n", qUtf8Printable(dir.filePath(name)));
        return false;
    }
    files->append(name);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qviconsgen OUTDIR\n");
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(dir.path()))
        return 1;
    // Icons are saved at the size of their 32-unit grid, so the scale is 1.
    constexpr int IconSize = 32;
    QStringList files;
    for (const qvicons::IconMeaning& icon : qvicons::iconTable())
        if (!save(qvicons::paintIcon(icon.number, IconSize), dir, QStringLiteral("I%1.png").arg(icon.number), &files))
            return 1;
    // busy.png repeats frame 0; busy1.png … busy8.png then hold frames 0 … 7.
    if (!save(qvicons::paintBusyFrame(0), dir, QStringLiteral("busy.png"), &files))
        return 1;
    for (int i = 0; i < qvicons::BusyFrameCount; ++i)
        if (!save(qvicons::paintBusyFrame(i), dir, QStringLiteral("busy%1.png").arg(i + 1), &files))
            return 1;

    // Written last, from the names save collected; Truncate replaces any older list.
    QFile qrc(dir.filePath(QStringLiteral("qvres.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/qvres\">\n";
    for (const QString& file : files)
        out << "    <file>" << file << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    return 0;
}
