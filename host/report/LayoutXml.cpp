/*
 * Converts a ReportLayout to and from its XML form. readLayout drives a LayoutReader that walks a
 * QXmlStreamReader down the tree: Report, then Page, Variable, Query, bands and Data, then groups
 * and rows, then objects. It turns each limit breach, unexpected element or text, and unused
 * attribute into a ReportError that carries the current line and column. writeLayout drives a
 * LayoutWriter that emits the same tree and leaves out many attributes whose value matches the
 * fallback the reader uses when they are absent. paperSize and makeBand supply the defaults the
 * reader falls back on.
 */
#include "report/LayoutXml.h"

#include "report/ReportValue.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace qvreport {

namespace {

// Formats a length with at most two decimals and no trailing zeros, so 12.50 becomes "12.5" and
// 15.00 becomes "15". A value that rounds to "-0.00" trims to "-0" and is returned as "0".
QString lengthText(double value)
{
    QString text = QString::number(value, 'f', 2);
    // The '.' test stops trimming at the decimal point: "100.00" loses its zeros and then its
    // point, and the zeros of the resulting "100" stay.
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// An opaque colour (alpha byte 0xff) is written as six hex digits, and any other as eight digits
// with alpha first. For example, 0xff336699 gives "#336699" and 0x80336699 gives "#80336699".
// Attributes::color reads both forms back to the same value.
QString colorText(Rgba color)
{
    if ((color >> 24) == 0xff)
        return QStringLiteral("#%1").arg(color & 0xffffff, 6, 16, QLatin1Char('0'));
    return QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
}

// Gives the words of the align attribute; readObject accepts the same words.
QString alignText(HAlign align)
{
    switch (align) {
    case HAlign::Left:
        return QStringLiteral("left");
    case HAlign::Center:
        return QStringLiteral("center");
    case HAlign::Right:
        return QStringLiteral("right");
    }
    return QString();
}

QString valignText(VAlign align)
{
    switch (align) {
    case VAlign::Top:
        return QStringLiteral("top");
    case VAlign::Middle:
        return QStringLiteral("middle");
    case VAlign::Bottom:
        return QStringLiteral("bottom");
    }
    return QString();
}

// Gives "all" for BorderAll, "none" for 0, and otherwise the set sides in left, top, right, bottom
// order separated by spaces. For example, BorderLeft|BorderBottom gives "left bottom".
// Attributes::borders parses each of these forms.
QString bordersText(int borders)
{
    if (borders == BorderAll)
        return QStringLiteral("all");
    if (borders == 0)
        return QStringLiteral("none");
    QStringList sides;
    if (borders & BorderLeft)
        sides << QStringLiteral("left");
    if (borders & BorderTop)
        sides << QStringLiteral("top");
    if (borders & BorderRight)
        sides << QStringLiteral("right");
    if (borders & BorderBottom)
        sides << QStringLiteral("bottom");
    return sides.join(u' ');
}

// ---------------------------------------------------------------------------
// Reading

class LayoutReader {
public:
    // Besides the stream reader, only the input's length and whether it is blank are kept, so
    // read() can reject oversized or empty input before parsing starts.
    explicit LayoutReader(const QString& xml) : m_size(xml.size()), m_empty(xml.trimmed().isEmpty()), m_xml(xml) {}

    // Checks size and emptiness first, then requires the first element to be <Report> and reads it
    // whole. It then scans the rest of the stream, so a second top-level element, a DTD or a
    // stream error after </Report> still fails.
    ReportLayout read()
    {
        if (m_size > LayoutLimits::MaxBytes)
            fail(QStringLiteral("报表格式太大（最多 %1 字节）").arg(LayoutLimits::MaxBytes));
        if (m_empty)
            fail(QStringLiteral("报表格式是空的"));
        if (!nextElement())
            fail(QStringLiteral("没有根元素 <Report>"));
        if (m_xml.name() != QLatin1String("Report"))
            fail(QStringLiteral("根元素应为 <Report>，不是 <%1>").arg(m_xml.name()));
        ReportLayout layout = readReport();
        // After readReport returns, the stream stands at </Report>. Comments and whitespace may
        // follow, but no element may.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isStartElement())
                fail(QStringLiteral("<Report> 之后不能再有元素"));
        }
        return layout;
    }

private:
    // Every failure in the reader goes through here, so each message carries the stream's current
    // line and column. It throws and never returns.
    [[noreturn]] void fail(const QString& text) const
    {
        throw ReportError(QStringLiteral("报表格式有误（第%1行第%2列）：%3").arg(m_xml.lineNumber()).arg(m_xml.columnNumber()).arg(text));
    }

    // Called after each readNext. A DTD or an entity reference is refused outright, and any parse
    // error the stream has flagged becomes a ReportError.
    void checkToken()
    {
        if (m_xml.tokenType() == QXmlStreamReader::DTD)
            fail(QStringLiteral("不允许 DTD"));
        if (m_xml.tokenType() == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("不允许实体引用"));
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

    // Moves to the next child element of the current one; false at its end.
    bool nextElement()
    {
        // Each start element the reader accepts passes through here and counts toward MaxElements
        // for the whole document. An end element means the current element has no more children.
        // Non-whitespace text between elements fails, while comments and processing instructions
        // are skipped.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isStartElement()) {
                if (++m_elements > LayoutLimits::MaxElements)
                    fail(QStringLiteral("元素太多（最多 %1 个）").arg(LayoutLimits::MaxElements));
                return true;
            }
            if (m_xml.isEndElement())
                return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("这里不能有文字“%1”").arg(m_xml.text().left(20)));
        }
        // The stream ran out before the matching end tag. checkToken reports the stream's own
        // premature-end error if it has one; otherwise the generic incomplete-document failure
        // follows.
        checkToken();
        fail(QStringLiteral("文档不完整"));
    }

    // The attributes of the current element; every one must be taken.
    class Attributes {
    public:
        // Each attribute value is checked once against MaxTextLength here, so the typed getters
        // below never see an oversized value.
        explicit Attributes(LayoutReader& reader) : m_reader(reader), m_attributes(reader.m_xml.attributes())
        {
            for (const QXmlStreamAttribute& a : m_attributes)
                if (a.value().size() > LayoutLimits::MaxTextLength)
                    m_reader.fail(QStringLiteral("属性 %1 太长").arg(a.name()));
        }

        bool has(const char* name) const { return m_attributes.hasAttribute(QLatin1String(name)); }
        // Marks the name as taken whether or not the attribute is present, so asking for an
        // optional attribute also permits it in finish().
        QString text(const char* name, const QString& fallback = QString())
        {
            m_taken.insert(QLatin1String(name));
            return has(name) ? m_attributes.value(QLatin1String(name)).toString() : fallback;
        }
        QString required(const char* name)
        {
            if (!has(name))
                m_reader.fail(QStringLiteral("<%1> 缺少属性 %2").arg(m_reader.m_xml.name(), QLatin1String(name)));
            return text(name);
        }
        // Parses a number within minimum to MaxLength, and an absent attribute yields fallback.
        // Text that is not a number, infinity, NaN or an out-of-range value fails; for example,
        // h="-1" fails when minimum is 0. The default minimum of -MaxLength lets positions and
        // Line coordinates go negative.
        double length(const char* name, double fallback, double minimum = -LayoutLimits::MaxLength)
        {
            if (!has(name)) {
                m_taken.insert(QLatin1String(name));
                return fallback;
            }
            bool ok = false;
            const double value = text(name).toDouble(&ok);
            if (!ok || !std::isfinite(value) || value < minimum || value > LayoutLimits::MaxLength)
                m_reader.fail(QStringLiteral("属性 %1 的值“%2”应为 %3 到 %4 之间的数")
                                  .arg(QLatin1String(name), text(name), lengthText(minimum), lengthText(LayoutLimits::MaxLength)));
            return value;
        }
        // Accepts true, false, 1 or 0, trimmed and case-insensitive. Only a missing attribute
        // gives fallback; a present but empty value such as bold="" fails like any other unknown
        // word.
        bool flag(const char* name, bool fallback)
        {
            const QString value = text(name).trimmed().toLower();
            if (value.isEmpty() && !has(name))
                return fallback;
            if (value == QLatin1String("true") || value == QLatin1String("1"))
                return true;
            if (value == QLatin1String("false") || value == QLatin1String("0"))
                return false;
            m_reader.fail(QStringLiteral("属性 %1 的值“%2”应为 true 或 false").arg(QLatin1String(name), value));
        }
        // Matches the trimmed, lower-cased value against the given words, so
        // orientation="Landscape" matches "landscape". An absent attribute gives fallback, and no
        // match fails with a message listing the allowed words.
        template <class T>
        T choice(const char* name, T fallback, const QList<std::pair<const char*, T>>& choices)
        {
            if (!has(name)) {
                m_taken.insert(QLatin1String(name));
                return fallback;
            }
            const QString value = text(name).trimmed().toLower();
            QStringList allowed;
            for (const auto& [word, result] : choices) {
                if (value == QLatin1String(word))
                    return result;
                allowed << QLatin1String(word);
            }
            m_reader.fail(QStringLiteral("属性 %1 的值“%2”应为 %3 之一").arg(QLatin1String(name), value, allowed.join(u'、')));
        }
        // Takes "#RRGGBB", made opaque by adding alpha 0xff, or "#AARRGGBB" as written. Any other
        // length or a non-hex digit fails. "#336699" gives 0xff336699, which colorText turns back
        // into "#336699".
        Rgba color(const char* name, Rgba fallback)
        {
            if (!has(name)) {
                m_taken.insert(QLatin1String(name));
                return fallback;
            }
            const QString value = text(name).trimmed();
            bool ok = value.startsWith(u'#') && (value.size() == 7 || value.size() == 9);
            const uint rgb = ok ? value.mid(1).toUInt(&ok, 16) : 0;
            if (!ok)
                m_reader.fail(QStringLiteral("属性 %1 的值“%2”应为 #RRGGBB 或 #AARRGGBB").arg(QLatin1String(name), value));
            return value.size() == 7 ? (0xff000000u | rgb) : rgb;
        }
        // An absent, empty or "none" value gives 0, and "all" gives BorderAll. Otherwise each
        // space-separated word adds its side, so "left  top" gives BorderLeft|BorderTop and a
        // repeated word changes nothing. Any other word fails.
        int borders(const char* name)
        {
            const QString value = text(name).trimmed().toLower();
            if (value.isEmpty() || value == QLatin1String("none"))
                return 0;
            if (value == QLatin1String("all"))
                return BorderAll;
            int sides = 0;
            for (const QString& side : value.split(u' ', Qt::SkipEmptyParts)) {
                if (side == QLatin1String("left"))
                    sides |= BorderLeft;
                else if (side == QLatin1String("top"))
                    sides |= BorderTop;
                else if (side == QLatin1String("right"))
                    sides |= BorderRight;
                else if (side == QLatin1String("bottom"))
                    sides |= BorderBottom;
                else
                    m_reader.fail(QStringLiteral("属性 %1 中的“%2”应为 all、none 或 left top right bottom").arg(QLatin1String(name), side));
            }
            return sides;
        }
        // Fails on an attribute nobody took.
        void finish()
        {
            // Runs after all getters for the element. Any attribute not asked for by name, such as
            // a misspelled one or font on a <Rect>, fails instead of being dropped.
            for (const QXmlStreamAttribute& a : m_attributes)
                if (!m_taken.contains(a.name().toString()))
                    m_reader.fail(QStringLiteral("<%1> 没有属性 %2").arg(m_reader.m_xml.name(), a.name()));
        }

    private:
        LayoutReader& m_reader;
        QXmlStreamAttributes m_attributes;
        // Names passed to any getter, whether the attribute was present or not.
        QSet<QString> m_taken;
    };

    // The text content of the current element (no child elements).
    QString elementText()
    {
        // Gathers all character data, including pieces split by comments or CDATA, until the
        // element's end tag; a child element fails. The running length is capped at twice
        // MaxImageBytes, above the 4/3 growth of Base64, so oversized content stops before all of
        // it is collected. Callers then apply their own limits.
        QString text;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            checkToken();
            if (m_xml.isCharacters()) {
                text += m_xml.text();
                if (text.size() > LayoutLimits::MaxImageBytes * 2)
                    fail(QStringLiteral("元素的内容太长"));
            } else if (m_xml.isStartElement()) {
                // The caller must set m_currentName before calling; it names the enclosing element
                // in this message.
                fail(QStringLiteral("<%1> 中不能有元素 <%2>").arg(m_currentName, m_xml.name()));
            } else if (m_xml.isEndElement()) {
                return text;
            }
        }
        checkToken();
        fail(QStringLiteral("文档不完整"));
    }

    // Requires version as an integer from 1 to CurrentVersion, so a newer format fails instead of
    // being misread. Children may come in any order: Page and each report band at most once, and
    // Variable, Query and Data any number of times. A missing Page leaves layout.page as
    // constructed.
    ReportLayout readReport()
    {
        ReportLayout layout;
        Attributes a(*this);
        const QString version = a.required("version");
        bool ok = false;
        const int number = version.toInt(&ok);
        if (!ok || number < 1)
            fail(QStringLiteral("版本“%1”无效").arg(version));
        if (number > ReportLayout::CurrentVersion)
            fail(QStringLiteral("报表格式的版本 %1 高于本程序能读的版本 %2，请升级程序").arg(number).arg(ReportLayout::CurrentVersion));
        layout.name = a.text("name");
        a.finish();
        bool seenPage = false;
        while (nextElement()) {
            const QString name = m_xml.name().toString();
            if (name == QLatin1String("Page")) {
                once(seenPage, name);
                layout.page = readPage();
            } else if (name == QLatin1String("Variable")) {
                Attributes v(*this);
                VariableDefault variable{v.required("name"), v.text("default")};
                v.finish();
                // Checked after finish(), so an unknown attribute is reported before a blank name.
                if (variable.name.trimmed().isEmpty())
                    fail(QStringLiteral("变量名不能为空"));
                layout.variables.append(variable);
                endEmpty();
            } else if (name == QLatin1String("Query")) {
                Attributes q(*this);
                Query query;
                query.name = q.required("name");
                q.finish();
                if (query.name.trimmed().isEmpty())
                    fail(QStringLiteral("查询名不能为空"));
                // The SQL is the element's text, bounded by MaxTextLength; a child element inside
                // <Query> fails.
                query.sql = limitedText();
                layout.queries.append(query);
            } else if (name == QLatin1String("Title")) {
                readOptionalBand(layout.title, BandKind::Title);
            } else if (name == QLatin1String("PageHeader")) {
                readOptionalBand(layout.pageHeader, BandKind::PageHeader);
            } else if (name == QLatin1String("PageFooter")) {
                readOptionalBand(layout.pageFooter, BandKind::PageFooter);
            } else if (name == QLatin1String("Summary")) {
                readOptionalBand(layout.summary, BandKind::Summary);
            } else if (name == QLatin1String("Data")) {
                // Top-level regions start at depth 1, which forbids masterField and detailField on
                // them.
                layout.data.push_back(readData(1));
            } else {
                unknown();
            }
        }
        return layout;
    }

    // Shared guard for elements allowed once per parent; the flag lives in the caller.
    void once(bool& seen, const QString& name)
    {
        if (seen)
            fail(QStringLiteral("<%1> 只能有一个").arg(name));
        seen = true;
    }

    [[noreturn]] void unknown() { fail(QStringLiteral("未知的元素 <%1>").arg(m_xml.name())); }

    // For elements that must be empty: consumes up to the end tag and fails on a child element,
    // while nextElement fails on non-whitespace text.
    void endEmpty()
    {
        if (nextElement())
            fail(QStringLiteral("这里不能有元素 <%1>").arg(m_xml.name()));
    }

    // Records the element name for elementText's messages before reading, then applies
    // MaxTextLength to the whole text.
    QString limitedText()
    {
        m_currentName = m_xml.name().toString();
        const QString text = elementText();
        if (text.size() > LayoutLimits::MaxTextLength)
            fail(QStringLiteral("<%1> 的内容太长（最多 %2 个字符）").arg(m_currentName).arg(LayoutLimits::MaxTextLength));
        return text;
    }

    // Paper names match case-insensitively, and a missing paper means A4. Custom reads width and
    // height with defaults 210 and 297 and a minimum of 20, while a known paper takes its size
    // from paperSize. Margins default to 15 and must not be negative.
    PageSetup readPage()
    {
        PageSetup page;
        Attributes a(*this);
        page.paper = a.text("paper", QStringLiteral("A4"));
        double width = 0;
        double height = 0;
        if (page.paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
            page.paper = QStringLiteral("Custom");
            width = a.length("width", 210, 20);
            height = a.length("height", 297, 20);
        } else if (!paperSize(page.paper, &width, &height)) {
            fail(QStringLiteral("未知的纸张“%1”（可用 A3、A4、A5、B5、Letter、Custom）").arg(page.paper));
        } else {
            // Taken only so that finish() accepts them; for a standard paper their values are
            // ignored.
            a.text("width");
            a.text("height");
        }
        page.width = width;
        page.height = height;
        page.landscape = a.choice<bool>("orientation", false, {{"portrait", false}, {"landscape", true}});
        page.marginLeft = a.length("left", 15, 0);
        page.marginTop = a.length("top", 15, 0);
        page.marginRight = a.length("right", 15, 0);
        page.marginBottom = a.length("bottom", 15, 0);
        a.finish();
        // Each pair of margins must leave more than 10 of printable extent. For a page width of
        // 210, 15 + 15 = 30 < 200 passes, while 100 + 100 = 200 fails. The bound uses pageWidth()
        // and pageHeight() rather than the stored width and height.
        if (page.marginLeft + page.marginRight >= page.pageWidth() - 10
            || page.marginTop + page.marginBottom >= page.pageHeight() - 10)
            fail(QStringLiteral("页边距太大，纸张上没有可打印的地方"));
        endEmpty();
        return page;
    }

    // A second element for a band already filled fails; otherwise the band is read in place.
    void readOptionalBand(std::optional<Band>& band, BandKind kind)
    {
        if (band)
            fail(QStringLiteral("<%1> 只能有一个").arg(m_xml.name()));
        band = readBand(kind);
    }

    // Starts from makeBand's defaults, so a <Row> without height gets 7. repeat is taken only for
    // data and group headers, and firstPage and lastPage only for the page header and footer, so
    // finish() rejects them on other bands. Each child element becomes one object.
    Band readBand(BandKind kind)
    {
        Band band = makeBand(kind);
        Attributes a(*this);
        band.height = a.length("height", band.height, 0);
        band.pageBreakBefore = a.flag("pageBreakBefore", false);
        band.pageBreakAfter = a.flag("pageBreakAfter", false);
        if (kind == BandKind::DataHeader || kind == BandKind::GroupHeader)
            band.repeatOnNewPage = a.flag("repeat", false);
        if (kind == BandKind::PageHeader || kind == BandKind::PageFooter) {
            band.onFirstPage = a.flag("firstPage", true);
            band.onLastPage = a.flag("lastPage", true);
        }
        band.visibleIf = a.text("visible");
        a.finish();
        while (nextElement()) {
            // Checked before reading the next object, so the count may reach MaxObjectsPerBand but
            // never exceed it.
            if (band.objects.size() >= LayoutLimits::MaxObjectsPerBand)
                fail(QStringLiteral("一个带区最多 %1 个对象").arg(LayoutLimits::MaxObjectsPerBand));
            band.objects.append(readObject());
        }
        return band;
    }

    // The element name picks the kind before attributes are read, and each kind takes only its own
    // attributes, so finish() rejects font on a <Line>. Text and Image read their content, while
    // Line and Rect must be empty.
    ReportObject readObject()
    {
        ReportObject object;
        const QString element = m_xml.name().toString();
        if (element == QLatin1String("Text"))
            object.kind = ObjectKind::Text;
        else if (element == QLatin1String("Line"))
            object.kind = ObjectKind::Line;
        else if (element == QLatin1String("Rect"))
            object.kind = ObjectKind::Rect;
        else if (element == QLatin1String("Image"))
            object.kind = ObjectKind::Image;
        else
            unknown();
        Attributes a(*this);
        object.name = a.text("name");
        object.visibleIf = a.text("visible");
        // A line is stored as its start point plus a signed extent: x1=10 and x2=4 give left 10
        // and width -6. An omitted x2 or y2 defaults to the start point, which gives zero extent.
        if (object.kind == ObjectKind::Line) {
            const double x1 = a.length("x1", 0);
            const double y1 = a.length("y1", 0);
            object.left = x1;
            object.top = y1;
            object.width = a.length("x2", x1) - x1;
            object.height = a.length("y2", y1) - y1;
        } else {
            object.left = a.length("x", 0);
            object.top = a.length("y", 0);
            object.width = a.length("w", 30, 0);
            object.height = a.length("h", 6, 0);
        }
        if (object.kind == ObjectKind::Text) {
            object.font.family = a.text("font", object.font.family);
            // Size must lie between 1 and 300: length() enforces the lower bound and the check
            // below enforces the upper.
            object.font.size = a.length("size", 10, 1);
            if (object.font.size > 300)
                fail(QStringLiteral("字号 %1 太大").arg(object.font.size));
            object.font.bold = a.flag("bold", false);
            object.font.italic = a.flag("italic", false);
            object.font.underline = a.flag("underline", false);
            object.hAlign = a.choice<HAlign>("align", HAlign::Left,
                                             {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}});
            object.vAlign = a.choice<VAlign>("valign", VAlign::Middle,
                                             {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}});
            object.wordWrap = a.flag("wrap", true);
            object.canGrow = a.flag("grow", false);
            object.stretch = a.flag("stretch", false);
            object.format = a.text("format");
            object.padding = a.length("padding", 0.5, 0);
            object.textColor = a.color("color", object.textColor);
        }
        if (object.kind == ObjectKind::Text || object.kind == ObjectKind::Rect) {
            // An absent border means no border on Text but all four sides on Rect; when present,
            // it is read the same way for both. LayoutWriter mirrors this by always writing border
            // for Rect.
            object.borders = a.has("border") || object.kind == ObjectKind::Text ? a.borders("border") : BorderAll;
            // An absent background stays nullopt, which is distinct from any colour value,
            // including a transparent one.
            object.background = a.has("background") ? std::optional<Rgba>(a.color("background", 0)) : std::nullopt;
            // Text takes stretch in its own block above, so reading it here only for Rect keeps
            // each kind taking it once.
            if (object.kind == ObjectKind::Rect)
                object.stretch = a.flag("stretch", false);
        }
        if (object.kind != ObjectKind::Image) {
            object.lineWidth = a.length("lineWidth", 0.2, 0);
            object.lineColor = a.color("lineColor", object.lineColor);
        }
        if (object.kind == ObjectKind::Image) {
            object.imageField = a.text("field");
            object.keepAspect = a.flag("keepAspect", true);
        }
        a.finish();
        if (object.kind == ObjectKind::Text) {
            object.text = limitedText();
        } else if (object.kind == ObjectKind::Image) {
            // Set here because Image content does not go through limitedText.
            m_currentName = element;
            // Base64 is ASCII, so Latin-1 keeps each character as one byte. Surrounding whitespace
            // is trimmed before strict decoding.
            const QByteArray base64 = elementText().toLatin1();
            const QByteArray::FromBase64Result decoded =
                QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("<Image> 的内容不是 Base64"));
            if (decoded.decoded.size() > LayoutLimits::MaxImageBytes)
                fail(QStringLiteral("图片太大（最多 %1 字节）").arg(LayoutLimits::MaxImageBytes));
            object.imageData = decoded.decoded;
        } else {
            endEmpty();
        }
        return object;
    }

    // depth counts nesting from 1 and is checked against MaxDataDepth on entry. A region needs a
    // non-blank dataSet and exactly one <Row>. masterField and detailField must come together and
    // only on nested regions.
    DataRegion readData(int depth)
    {
        if (depth > LayoutLimits::MaxDataDepth)
            fail(QStringLiteral("明细数据最多嵌套 %1 层").arg(LayoutLimits::MaxDataDepth));
        DataRegion region;
        Attributes a(*this);
        region.dataSet = a.required("dataSet");
        region.masterField = a.text("masterField");
        region.detailField = a.text("detailField");
        a.finish();
        if (region.dataSet.trimmed().isEmpty())
            fail(QStringLiteral("<Data> 的 dataSet 不能为空"));
        if (region.masterField.isEmpty() != region.detailField.isEmpty())
            fail(QStringLiteral("masterField 和 detailField 要同时给出"));
        if (depth == 1 && !region.masterField.isEmpty())
            fail(QStringLiteral("只有明细数据（嵌套的 <Data>）才有 masterField"));
        // Child order is enforced: Header before any Group or Row, Groups before Row, and nested
        // Data and Footer after Row. LayoutWriter emits them in this same order.
        bool seenRow = false;
        while (nextElement()) {
            const QString name = m_xml.name().toString();
            if (name == QLatin1String("Header")) {
                if (seenRow || !region.groups.isEmpty())
                    fail(QStringLiteral("<Header> 要写在 <Group> 和 <Row> 之前"));
                readOptionalBand(region.header, BandKind::DataHeader);
            } else if (name == QLatin1String("Group")) {
                if (seenRow)
                    fail(QStringLiteral("<Group> 要写在 <Row> 之前"));
                if (region.groups.size() >= LayoutLimits::MaxGroups)
                    fail(QStringLiteral("一个数据带最多 %1 个分组").arg(LayoutLimits::MaxGroups));
                region.groups.append(readGroup());
            } else if (name == QLatin1String("Row")) {
                once(seenRow, name);
                region.row = readBand(BandKind::DataRow);
            } else if (name == QLatin1String("Data")) {
                if (!seenRow)
                    fail(QStringLiteral("明细 <Data> 要写在 <Row> 之后"));
                region.details.push_back(readData(depth + 1));
            } else if (name == QLatin1String("Footer")) {
                if (!seenRow)
                    fail(QStringLiteral("<Footer> 要写在 <Row> 之后"));
                readOptionalBand(region.footer, BandKind::DataFooter);
            } else {
                unknown();
            }
        }
        if (!seenRow)
            fail(QStringLiteral("<Data dataSet=\"%1\"> 缺少 <Row>").arg(region.dataSet));
        return region;
    }

    // by is required and must not be blank. Header and Footer each appear at most once, and Header
    // must come first when both are present.
    Group readGroup()
    {
        Group group;
        Attributes a(*this);
        group.by = a.required("by");
        a.finish();
        if (group.by.trimmed().isEmpty())
            fail(QStringLiteral("<Group> 的 by 不能为空"));
        while (nextElement()) {
            const QString name = m_xml.name().toString();
            if (name == QLatin1String("Header")) {
                if (group.footer)
                    fail(QStringLiteral("<Header> 要写在 <Footer> 之前"));
                readOptionalBand(group.header, BandKind::GroupHeader);
            } else if (name == QLatin1String("Footer")) {
                readOptionalBand(group.footer, BandKind::GroupFooter);
            } else {
                unknown();
            }
        }
        return group;
    }

    // Character count of the input, which read() compares with MaxBytes.
    qsizetype m_size;
    bool m_empty;
    QXmlStreamReader m_xml;
    // Start elements seen so far across the whole document, not per parent.
    int m_elements = 0;
    // Element name used in elementText's error messages.
    QString m_currentName;
};

// ---------------------------------------------------------------------------
// Writing

class LayoutWriter {
public:
    // Writes into the caller's string with two-space indentation.
    explicit LayoutWriter(QString* text) : m_xml(text) { m_xml.setAutoFormatting(true); m_xml.setAutoFormattingIndent(2); }

    // Always stamps the current version. Sections come out in the fixed order Page, Variables,
    // Queries, PageHeader, Title, Data regions, Summary, PageFooter; the reader accepts any order.
    // Page is always written, even for an unchanged setup.
    void write(const ReportLayout& layout)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("Report"));
        m_xml.writeAttribute(QStringLiteral("version"), QString::number(ReportLayout::CurrentVersion));
        if (!layout.name.isEmpty())
            m_xml.writeAttribute(QStringLiteral("name"), layout.name);
        writePage(layout.page);
        for (const VariableDefault& variable : layout.variables) {
            // default is written even when empty, unlike the optional attributes elsewhere.
            m_xml.writeEmptyElement(QStringLiteral("Variable"));
            m_xml.writeAttribute(QStringLiteral("name"), variable.name);
            m_xml.writeAttribute(QStringLiteral("default"), variable.value);
        }
        for (const Query& query : layout.queries) {
            m_xml.writeStartElement(QStringLiteral("Query"));
            m_xml.writeAttribute(QStringLiteral("name"), query.name);
            m_xml.writeCharacters(query.sql);
            m_xml.writeEndElement();
        }
        writeBand(QStringLiteral("PageHeader"), layout.pageHeader);
        writeBand(QStringLiteral("Title"), layout.title);
        for (const DataRegion& region : layout.data)
            writeData(region);
        writeBand(QStringLiteral("Summary"), layout.summary);
        writeBand(QStringLiteral("PageFooter"), layout.pageFooter);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    // Always written through lengthText, so after a write a value carries at most two decimals.
    void length(const char* name, double value) { m_xml.writeAttribute(QLatin1String(name), lengthText(value)); }
    // Written only when it differs from the fallback the reader uses for that attribute, so an
    // omitted flag reads back as the same value.
    void flag(const char* name, bool value, bool fallback)
    {
        if (value != fallback)
            m_xml.writeAttribute(QLatin1String(name), value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Empty strings are omitted; the reader's text() gives an empty string for a missing
    // attribute.
    void text(const char* name, const QString& value)
    {
        if (!value.isEmpty())
            m_xml.writeAttribute(QLatin1String(name), value);
    }

    // width and height are written only for Custom, since a standard paper gets its size from
    // paperSize on reading. Orientation and all four margins are always written.
    void writePage(const PageSetup& page)
    {
        m_xml.writeEmptyElement(QStringLiteral("Page"));
        m_xml.writeAttribute(QStringLiteral("paper"), page.paper);
        if (page.paper == QLatin1String("Custom")) {
            length("width", page.width);
            length("height", page.height);
        }
        m_xml.writeAttribute(QStringLiteral("orientation"), page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        length("left", page.marginLeft);
        length("top", page.marginTop);
        length("right", page.marginRight);
        length("bottom", page.marginBottom);
    }

    // An absent optional band produces no element.
    void writeBand(const QString& element, const std::optional<Band>& band)
    {
        if (band)
            writeBand(element, *band);
    }

    // Height is always written. repeat, firstPage and lastPage appear only on the band kinds whose
    // reader takes them, since finish() would reject them elsewhere.
    void writeBand(const QString& element, const Band& band)
    {
        m_xml.writeStartElement(element);
        length("height", band.height);
        flag("pageBreakBefore", band.pageBreakBefore, false);
        flag("pageBreakAfter", band.pageBreakAfter, false);
        if (band.kind == BandKind::DataHeader || band.kind == BandKind::GroupHeader)
            flag("repeat", band.repeatOnNewPage, false);
        if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter) {
            flag("firstPage", band.onFirstPage, true);
            flag("lastPage", band.onLastPage, true);
        }
        text("visible", band.visibleIf);
        for (const ReportObject& object : band.objects)
            writeObject(object);
        m_xml.writeEndElement();
    }

    // Follows readObject attribute by attribute. Font, size, padding, colours and line width are
    // left out when they equal the value in a default-constructed ReportObject. Flags and
    // alignments are left out when they equal the reader's fallbacks.
    void writeObject(const ReportObject& o)
    {
        // Built once and only compared against.
        static const ReportObject defaults;
        const QString element = o.kind == ObjectKind::Text   ? QStringLiteral("Text")
                                : o.kind == ObjectKind::Line ? QStringLiteral("Line")
                                : o.kind == ObjectKind::Rect ? QStringLiteral("Rect")
                                                             : QStringLiteral("Image");
        m_xml.writeStartElement(element);
        text("name", o.name);
        if (o.kind == ObjectKind::Line) {
            length("x1", o.left);
            length("y1", o.top);
            // Converts back to end points: left 10 with width -6 gives x2 4.
            length("x2", o.left + o.width);
            length("y2", o.top + o.height);
        } else {
            length("x", o.left);
            length("y", o.top);
            length("w", o.width);
            length("h", o.height);
        }
        if (o.kind == ObjectKind::Text) {
            if (o.font.family != defaults.font.family)
                m_xml.writeAttribute(QStringLiteral("font"), o.font.family);
            if (o.font.size != defaults.font.size)
                length("size", o.font.size);
            flag("bold", o.font.bold, false);
            flag("italic", o.font.italic, false);
            flag("underline", o.font.underline, false);
            if (o.hAlign != HAlign::Left)
                m_xml.writeAttribute(QStringLiteral("align"), alignText(o.hAlign));
            if (o.vAlign != VAlign::Middle)
                m_xml.writeAttribute(QStringLiteral("valign"), valignText(o.vAlign));
            flag("wrap", o.wordWrap, true);
            flag("grow", o.canGrow, false);
            flag("stretch", o.stretch, false);
            text("format", o.format);
            if (o.padding != defaults.padding)
                length("padding", o.padding);
            if (o.textColor != defaults.textColor)
                m_xml.writeAttribute(QStringLiteral("color"), colorText(o.textColor));
        }
        if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Rect) {
            // Rect always carries border because an absent one reads back as all sides. Text omits
            // it when zero because an absent one reads back as none.
            if (o.borders != 0 || o.kind == ObjectKind::Rect)
                m_xml.writeAttribute(QStringLiteral("border"), bordersText(o.borders));
            if (o.background)
                m_xml.writeAttribute(QStringLiteral("background"), colorText(*o.background));
            if (o.kind == ObjectKind::Rect)
                flag("stretch", o.stretch, false);
        }
        if (o.kind != ObjectKind::Image) {
            if (o.lineWidth != defaults.lineWidth)
                length("lineWidth", o.lineWidth);
            if (o.lineColor != defaults.lineColor)
                m_xml.writeAttribute(QStringLiteral("lineColor"), colorText(o.lineColor));
        }
        if (o.kind == ObjectKind::Image) {
            text("field", o.imageField);
            flag("keepAspect", o.keepAspect, true);
        }
        // Written after the kind-specific attributes; the reader looks attributes up by name, so
        // their order does not matter.
        text("visible", o.visibleIf);
        // Text content is escaped by the stream writer, and image bytes go out as one Base64 run.
        if (o.kind == ObjectKind::Text)
            m_xml.writeCharacters(o.text);
        else if (o.kind == ObjectKind::Image)
            m_xml.writeCharacters(QString::fromLatin1(o.imageData.toBase64()));
        m_xml.writeEndElement();
    }

    // Child order matches what readData enforces: Header, Groups, Row, nested Data, Footer.
    void writeData(const DataRegion& region)
    {
        m_xml.writeStartElement(QStringLiteral("Data"));
        m_xml.writeAttribute(QStringLiteral("dataSet"), region.dataSet);
        text("masterField", region.masterField);
        text("detailField", region.detailField);
        writeBand(QStringLiteral("Header"), region.header);
        for (const Group& group : region.groups) {
            m_xml.writeStartElement(QStringLiteral("Group"));
            m_xml.writeAttribute(QStringLiteral("by"), group.by);
            writeBand(QStringLiteral("Header"), group.header);
            writeBand(QStringLiteral("Footer"), group.footer);
            m_xml.writeEndElement();
        }
        writeBand(QStringLiteral("Row"), region.row);
        for (const DataRegion& detail : region.details)
            writeData(detail);
        writeBand(QStringLiteral("Footer"), region.footer);
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

} // namespace

// Builds a fresh reader for each call. Any fault throws ReportError, so no partial layout is
// returned.
ReportLayout readLayout(const QString& xml)
{
    return LayoutReader(xml).read();
}

QString writeLayout(const ReportLayout& layout)
{
    QString text;
    LayoutWriter(&text).write(layout);
    return text;
}

// Matches case-insensitively against five named papers and gives the width and height, with the
// short side first. For example, "a4" gives 210 by 297. The outputs are written only on a match;
// on false they are left untouched.
bool paperSize(const QString& paper, double* width, double* height)
{
    static const QList<std::tuple<QString, double, double>> sizes = {
        {QStringLiteral("A3"), 297, 420}, {QStringLiteral("A4"), 210, 297}, {QStringLiteral("A5"), 148, 210},
        {QStringLiteral("B5"), 176, 250}, {QStringLiteral("Letter"), 215.9, 279.4}};
    for (const auto& [name, w, h] : sizes) {
        if (name.compare(paper, Qt::CaseInsensitive) == 0) {
            *width = w;
            *height = h;
            return true;
        }
    }
    return false;
}

// Gives the default height per kind, which readBand passes as the fallback when a band has no
// height attribute. For example, a DataRow band without one gets 7 and a Summary band gets 12.
Band makeBand(BandKind kind)
{
    Band band;
    band.kind = kind;
    switch (kind) {
    case BandKind::Title:
        band.height = 20;
        break;
    case BandKind::PageHeader:
    case BandKind::PageFooter:
        band.height = 10;
        break;
    case BandKind::Summary:
        band.height = 12;
        break;
    case BandKind::DataHeader:
    case BandKind::GroupHeader:
    case BandKind::GroupFooter:
    case BandKind::DataFooter:
        band.height = 8;
        break;
    case BandKind::DataRow:
        band.height = 7;
        break;
    }
    return band;
}

// Display captions for band kinds; a value outside the listed kinds gives an empty string.
QString bandKindCaption(BandKind kind)
{
    switch (kind) {
    case BandKind::Title:
        return QStringLiteral("报表标题");
    case BandKind::PageHeader:
        return QStringLiteral("页眉");
    case BandKind::PageFooter:
        return QStringLiteral("页脚");
    case BandKind::Summary:
        return QStringLiteral("报表合计");
    case BandKind::DataHeader:
        return QStringLiteral("数据头");
    case BandKind::DataRow:
        return QStringLiteral("数据");
    case BandKind::DataFooter:
        return QStringLiteral("数据脚");
    case BandKind::GroupHeader:
        return QStringLiteral("分组头");
    case BandKind::GroupFooter:
        return QStringLiteral("分组脚");
    }
    return QString();
}

} // namespace qvreport
