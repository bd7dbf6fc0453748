#include "reports/ReportDocument.h"

#include "core/LocaleText.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

namespace Report {

QString parameterValue(const Parameters& parameters, const QString& name) {
    return parameters.value(name.toLower());
}

namespace {

bool isTrue(const Parameters& parameters, const QString& name) {
    return parameterValue(parameters, name)
               .trimmed()
               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool conditionsHold(const Element& e, const Parameters& parameters) {
    for (const Element::Condition& c : e.conditions) {
        bool holds = false;
        switch (c.test) {
        case Element::Condition::Test::IsTrue:
            holds = isTrue(parameters, c.parameter);
            break;
        case Element::Condition::Test::NotTrue:
            holds = !isTrue(parameters, c.parameter);
            break;
        case Element::Condition::Test::Filled:
            holds = !parameterValue(parameters, c.parameter).trimmed().isEmpty();
            break;
        case Element::Condition::Test::Blank:
            holds = parameterValue(parameters, c.parameter).trimmed().isEmpty();
            break;
        }
        if (!holds)
            return false;
    }
    return true;
}

// The rows of one group (or of the whole report): indices first..last.
struct Scope {
    int first = 0;
    int last = -1;
    int row = -1; // the row whose fields are shown; -1 for none
};

// Texts are measured at this resolution and broken into lines once, so that
// the preview, the PDF and the printer show the same lines.
constexpr double MeasurePixelsPerMm = 20;
// Room kept free at the end of a measured line: a device that draws the
// glyphs a little wider must still fit them.
constexpr double LineSlack = 0.97;
// Stands for the number of pages until the last page is laid out.
const QChar PageCountMark(0xE000);

QFont reportFont(const QString& family, double points, bool bold, bool italic, double pixelsPerMm) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, qRound(points * 25.4 / 72.0 * pixelsPerMm)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Breaks a text into lines no wider than width (mm): at blanks where it can,
// inside a word that is wider than a line.
QStringList wrapText(const QString& text, const QFont& font, double width) {
    if (text.isEmpty())
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const double pixels = std::max(1.0, width * MeasurePixelsPerMm * LineSlack);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(pixels);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << text;
    return lines;
}

// A section laid out for one scope: its items relative to the section's top
// left and its height once long texts have taken the lines they need.
struct Measured {
    QList<DrawItem> items;
    double height = 0;
};

// The key that groups a row at a level: its day, or its product.
QStringList groupKeys(const QList<Row>& rows, GroupBy by) {
    QStringList keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) {
        if (by == GroupBy::Product)
            keys.append(r.prodCode);
        else
            keys.append(r.dt.isValid() ? r.dt.date().toString(Qt::ISODate) : r.dtText.left(10));
    }
    return keys;
}

class Layouter {
public:
    Layouter(const Template& tmpl, const QList<Row>& rows, const Parameters& parameters,
             const QDateTime& printedAt)
        : m_t(tmpl), m_rows(rows), m_parameters(parameters), m_printedAt(printedAt) {
        bool ok = false;
        const int digits =
            parameterValue(parameters, QStringLiteral("pDecDigit")).trimmed().toInt(&ok);
        // More decimals than a scale can show would only print noise.
        m_decimals = ok ? std::clamp(digits, 0, 9) : 0;
        m_doc.title = tmpl.title;
        m_doc.pageSize = tmpl.pageSize;
        m_doc.fontFamily = tmpl.fontFamily;
        const Section* footer = tmpl.section(SectionKind::PageFooter);
        m_bottom = tmpl.pageSize.height() - tmpl.marginBottom - (footer ? footer->height : 0);
        m_open.resize(tmpl.groups.size());
        for (GroupBy by : tmpl.groups)
            m_keys.append(groupKeys(rows, by));
    }

    Document run() {
        const Scope all{0, int(m_rows.size()) - 1, m_rows.isEmpty() ? -1 : 0};
        m_currentRow = all.row;
        startPage();
        if (m_rows.isEmpty()) {
            emitSection(m_t.section(SectionKind::NoData), all);
        } else {
            walkRows();
        }
        m_openLevels = 0;
        emitSection(m_t.section(SectionKind::ReportFooter), Scope{all.first, all.last, all.last});
        finishPage();
        // Now the number of pages is known.
        const QString count = QString::number(m_doc.pages.size());
        for (QList<DrawItem>& page : m_doc.pages) {
            for (DrawItem& item : page)
                item.text.replace(PageCountMark, count);
        }
        return m_doc;
    }

private:
    const QString& groupKey(int level, int row) const { return m_keys[level][row]; }

    // Index of the last row of the group at level that starts at row.
    int groupEnd(int level, int row) const {
        int end = row;
        while (end + 1 < m_rows.size()) {
            bool same = true;
            for (int l = 0; l <= level && same; ++l)
                same = groupKey(l, end + 1) == groupKey(l, row);
            if (!same)
                break;
            ++end;
        }
        return end;
    }

    void walkRows() {
        const int levels = int(m_t.groups.size());
        const Section* detail = m_t.section(SectionKind::Detail);
        for (int i = 0; i < m_rows.size(); ++i) {
            m_currentRow = i;
            // Headers of every group that starts at this row, outer first.
            int changed = levels;
            for (int l = 0; l < levels; ++l) {
                if (i == 0 || groupKey(l, i) != groupKey(l, i - 1)) {
                    changed = l;
                    break;
                }
            }
            for (int l = changed; l < levels; ++l) {
                m_open[l] = Scope{i, groupEnd(l, i), i};
                m_openLevels = l;
                // Keep a group header with its first row.
                emitSection(m_t.section(SectionKind::GroupHeader, l), m_open[l],
                            detail ? detail->height : 0);
            }
            m_openLevels = levels;
            const Scope inner =
                levels > 0 ? m_open[levels - 1] : Scope{0, int(m_rows.size()) - 1, i};
            emitSection(detail, Scope{inner.first, inner.last, i});
            // Footers of every group that ends at this row, inner first.
            for (int l = levels - 1; l >= 0; --l) {
                if (m_open[l].last != i)
                    break;
                m_openLevels = l + 1;
                emitSection(m_t.section(SectionKind::GroupFooter, l),
                            Scope{m_open[l].first, m_open[l].last, i});
                m_openLevels = l;
            }
        }
    }

    // A new page: the report header on the first page, then the page header.
    void startPage() {
        m_doc.pages.append(QList<DrawItem>());
        m_y = m_t.marginTop;
        const Scope all{0, int(m_rows.size()) - 1, m_currentRow};
        if (m_doc.pages.size() == 1) {
            if (const Section* header = m_t.section(SectionKind::ReportHeader))
                m_y += put(measure(*header, all), m_y);
        }
        if (const Section* header = m_t.section(SectionKind::PageHeader))
            m_y += put(measure(*header, all), m_y);
        m_contentTop = m_y;
    }

    // On a page that continues groups, their headers come again, marked by
    // {Continued}, so every page says which day and product it shows.
    void repeatOpenHeaders() {
        m_continued = true;
        for (int l = 0; l < m_openLevels; ++l) {
            if (const Section* header = m_t.section(SectionKind::GroupHeader, l))
                m_y += put(measure(*header, m_open[l]), m_y);
        }
        m_continued = false;
    }

    void finishPage() {
        if (const Section* footer = m_t.section(SectionKind::PageFooter))
            put(measure(*footer, Scope{0, int(m_rows.size()) - 1, m_currentRow}), m_bottom);
    }

    void emitSection(const Section* section, const Scope& scope, double keepWith = 0) {
        if (!section || (section->height <= 0 && section->elements.isEmpty()))
            return;
        Measured measured = measure(*section, scope);
        if (m_y + measured.height + keepWith > m_bottom + 1e-6 && m_y > m_contentTop + 1e-6) {
            finishPage();
            startPage();
            repeatOpenHeaders();
            measured = measure(*section, scope); // {Page} has changed
        }
        m_y += put(measured, m_y);
    }

    // Appends measured items to the current page at top; returns the height.
    double put(const Measured& measured, double top) {
        QList<DrawItem>& page = m_doc.pages.last();
        const QPointF offset(m_t.marginLeft, top);
        for (DrawItem item : measured.items) {
            item.rect.translate(offset);
            page.append(item);
        }
        return measured.height;
    }

    Measured measure(const Section& section, const Scope& scope) const {
        struct Placed {
            DrawItem item;
            QStringList lines;
            double lineHeight = 0;
            double extra = 0; // height added below the element by its further lines
        };
        QList<Placed> placed;
        for (const Element& e : section.elements) {
            if (!conditionsHold(e, m_parameters))
                continue;
            Placed p;
            DrawItem& item = p.item;
            item.kind = e.kind;
            item.rect = e.rect;
            item.align = e.align;
            item.bold = e.bold;
            item.italic = e.italic;
            item.size = e.size > 0 ? e.size : m_t.fontSize;
            item.frame = e.frame;
            item.lineWidth = e.lineWidth;
            if (e.kind == Element::Kind::Text) {
                item.text = expand(e.pieces, scope);
                const Measure& font = measureFont(item.size, item.bold, item.italic);
                const double width = item.rect.width() - (item.frame ? 2 : 0);
                const double room = width * MeasurePixelsPerMm * LineSlack;
                // Most texts are short: their widest possible width settles it
                // (for letters the template's font has itself).
                const bool ownLetters = std::all_of(item.text.cbegin(), item.text.cend(),
                                                    [](QChar c) { return c.unicode() < 0x250; });
                // A text that fits keeps no list of lines.
                if (!(ownLetters && item.text.size() * font.widest <= room) &&
                    font.metrics.horizontalAdvance(item.text) > room)
                    p.lines = wrapText(item.text, font.font, width);
                if (p.lines.size() > 1) {
                    p.lineHeight = font.metrics.lineSpacing() / MeasurePixelsPerMm;
                    const double h = item.rect.height();
                    p.extra =
                        std::max(0.0, (h - p.lineHeight) / 2 + p.lines.size() * p.lineHeight - h);
                }
            }
            placed << p;
        }
        Measured out;
        double grown = 0;
        for (const Placed& p : placed) {
            // Everything below a text that took more lines moves down with it.
            double shift = 0;
            for (const Placed& above : placed) {
                if (above.extra > 0 && above.item.rect.bottom() <= p.item.rect.top() + 1e-6)
                    shift = std::max(shift, above.extra);
            }
            grown = std::max(grown, shift + p.extra);
            if (p.lines.size() <= 1) {
                DrawItem item = p.item;
                item.rect.translate(0, shift);
                out.items << item;
                continue;
            }
            const QRectF r = p.item.rect;
            double y = r.top() + shift + std::max(0.0, (r.height() - p.lineHeight) / 2);
            for (const QString& line : p.lines) {
                DrawItem item = p.item;
                item.frame = false;
                item.text = line;
                item.rect = QRectF(r.left(), y, r.width(), p.lineHeight);
                out.items << item;
                y += p.lineHeight;
            }
            if (p.item.frame) {
                DrawItem box = p.item;
                box.kind = Element::Kind::Box;
                box.text.clear();
                box.rect = QRectF(r.left(), r.top() + shift, r.width(), r.height() + p.extra);
                out.items << box;
            }
        }
        out.height = section.height + grown;
        return out;
    }

    // A font of the template at the measuring resolution, made once.
    struct Measure {
        QFont font;
        QFontMetricsF metrics;
        double widest = 0;
    };
    const Measure& measureFont(double size, bool bold, bool italic) const {
        const auto key = std::make_tuple(size, bold, italic);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end()) {
            const QFont font = reportFont(m_t.fontFamily, size, bold, italic, MeasurePixelsPerMm);
            const QFontMetricsF metrics(font);
            found = m_fonts.emplace(key, Measure{font, metrics, metrics.maxWidth()}).first;
        }
        return found->second;
    }

    // A weight as the reports show it: decimals is the least number of
    // decimals; a single weighing keeps every decimal it was stored with.
    QString weightText(double weight, bool asStored) const {
        const int decimals = asStored ? std::max(m_decimals, storedDecimals(weight)) : m_decimals;
        return m_locale.toString(weight, 'f', decimals);
    }

    QString expand(const QList<Piece>& pieces, const Scope& scope) const {
        QString text;
        const Row* row = scope.row >= 0 && scope.row < m_rows.size() ? &m_rows[scope.row] : nullptr;
        for (const Piece& p : pieces) {
            switch (p.kind) {
            case Piece::Kind::Literal:
                text += p.text;
                break;
            case Piece::Kind::Parameter:
                text += parameterValue(m_parameters, p.text);
                break;
            case Piece::Kind::Field:
                if (row)
                    text += fieldText(*row, p.text);
                break;
            case Piece::Kind::DateOf:
                if (row)
                    text += row->dt.isValid() ? LocaleText::shortDateFullYear(row->dt.date())
                                              : row->dtText;
                break;
            case Piece::Kind::TimeOf:
                if (row && row->dt.isValid())
                    text += row->dt.time().toString(m_timeFormat);
                break;
            case Piece::Kind::Count:
                text += m_locale.toString(std::max(0, scope.last - scope.first + 1));
                break;
            case Piece::Kind::SumWeight: {
                double sum = 0;
                for (int i = scope.first; i <= scope.last; ++i)
                    sum += m_rows[i].weight;
                text += weightText(sum, false);
                break;
            }
            case Piece::Kind::Page:
                text += QString::number(m_doc.pages.size());
                break;
            case Piece::Kind::PageCount:
                text += PageCountMark;
                break;
            case Piece::Kind::Continued:
                if (m_continued)
                    text += QStringLiteral("(lanjutan)");
                break;
            case Piece::Kind::PrintDate:
                text += fullDateTime(m_printedAt);
                break;
            }
        }
        return text;
    }

    static QString fullDateTime(const QDateTime& moment) {
        if (moment.time() == QTime(0, 0))
            return LocaleText::shortDateFullYear(moment.date());
        return LocaleText::shortDateFullYear(moment.date()) + QLatin1Char(' ') +
               LocaleText::longTime(moment.time());
    }

    QString fieldText(const Row& row, const QString& column) const {
        if (column == QLatin1String("RecNo"))
            return row.recNo;
        if (column == QLatin1String("ProdCode"))
            return row.prodCode;
        if (column == QLatin1String("Operator"))
            return row.operatorName;
        if (column == QLatin1String("Weight"))
            return row.hasWeight ? weightText(row.weight, true) : QString();
        if (column != QLatin1String("DT"))
            return historyText(row, column);
        return row.dt.isValid() ? fullDateTime(row.dt) : row.dtText;
    }

    static QString historyText(const Row& row, const QString& column) {
        if (!row.history)
            return QString();
        const HistoryTexts& h = *row.history;
        return column == QLatin1String("Kind")      ? h.kind
               : column == QLatin1String("Unit")    ? h.unit
               : column == QLatin1String("Station") ? h.station
                                                    : h.reason;
    }

    const Template& m_t;
    const QList<Row>& m_rows;
    const Parameters& m_parameters;
    QDateTime m_printedAt;
    int m_decimals = 0;
    Document m_doc;
    double m_y = 0;
    double m_contentTop = 0;
    double m_bottom = 0;
    int m_currentRow = -1;
    mutable std::map<std::tuple<double, bool, bool>, Measure> m_fonts;
    // The regional settings, read once for the whole report.
    const QLocale m_locale;
    const QString m_timeFormat = LocaleText::longTimeFormat();
    QList<QStringList> m_keys; // each group level's key of each row
    QList<Scope> m_open;       // the scope of each group level last opened
    int m_openLevels = 0;      // group levels that go on past a page break
    bool m_continued = false;
};

} // namespace

int storedDecimals(double weight) {
    if (weight == 0 || !std::isfinite(weight))
        return 0;
    // Seven significant digits, as a weight is taken and stored.
    const int magnitude = int(std::floor(std::log10(std::fabs(weight))));
    const int most = std::clamp(6 - magnitude, 0, 9);
    QString text = QString::number(weight, 'f', most);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    const int point = int(text.indexOf(QLatin1Char('.')));
    return point < 0 ? 0 : int(text.size()) - point - 1;
}

Document layoutReport(const Template& tmpl, QList<Row> rows, const Parameters& parameters,
                      const QDateTime& printedAt) {
    if (!tmpl.groups.isEmpty()) {
        // The keys are made once per row, not once per comparison.
        QList<QStringList> keys;
        for (GroupBy by : tmpl.groups)
            keys.append(groupKeys(rows, by));
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            for (const QStringList& level : keys) {
                const int c = level[a].compare(level[b]);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        QList<Row> sorted;
        sorted.reserve(rows.size());
        for (int i : order)
            sorted.append(std::move(rows[i]));
        rows = std::move(sorted);
    }
    Layouter layouter(tmpl, rows, parameters, printedAt);
    return layouter.run();
}

void renderPage(QPainter& painter, const Document& document, int page, double pixelsPerMm) {
    if (page < 0 || page >= document.pages.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    auto px = [pixelsPerMm](const QRectF& mm) {
        return QRectF(mm.x() * pixelsPerMm, mm.y() * pixelsPerMm, mm.width() * pixelsPerMm,
                      mm.height() * pixelsPerMm);
    };
    // Fonts by style and size, made once per page.
    QHash<QString, QFont> fonts;
    for (const DrawItem& item : document.pages[page]) {
        QPen pen(Qt::black);
        pen.setWidthF(std::max(item.lineWidth * pixelsPerMm, 0.5));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF rect = px(item.rect);
        if (item.kind == Element::Kind::Line) {
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            continue;
        }
        if (item.kind == Element::Kind::Box || item.frame)
            painter.drawRect(rect);
        if (item.kind != Element::Kind::Text || item.text.isEmpty())
            continue;
        const QString fontKey =
            QStringLiteral("%1/%2/%3").arg(item.size).arg(item.bold).arg(item.italic);
        auto found = fonts.find(fontKey);
        if (found == fonts.end())
            found = fonts.insert(fontKey, reportFont(document.fontFamily, item.size, item.bold,
                                                     item.italic, pixelsPerMm));
        painter.setFont(*found);
        // A frame keeps its text off the lines.
        const QRectF inner = item.frame ? rect.adjusted(pixelsPerMm, 0, -pixelsPerMm, 0) : rect;
        const QString shown = QFontMetricsF(*found, painter.device())
                                  .elidedText(item.text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(item.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

bool renderDocument(QPagedPaintDevice& device, const Document& document, QString* error, int first,
                    int last) {
    if (last < 0 || last >= document.pages.size())
        last = int(document.pages.size()) - 1;
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("halaman laporan tidak dapat mulai digambar");
        return false;
    }
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    for (int i = first; i <= last; ++i) {
        if (i > first && !device.newPage()) {
            if (error)
                *error = QStringLiteral("halaman baru tidak dapat dibuat");
            painter.end();
            return false;
        }
        renderPage(painter, document, i, pixelsPerMm);
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("laporan tidak dapat diselesaikan");
        return false;
    }
    return true;
}

bool writePdf(const Document& document, const QString& path, QString* error) {
    {
        // QPdfWriter reports an unwritable file only through a failed begin;
        // try the file first for a clearer reason.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("Berkas PDF \"%1\" tidak dapat ditulis: %2.")
                             .arg(path, probe.errorString());
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Brevan"));
    writer.setResolution(600);
    writer.setPageSize(
        QPageSize(document.pageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QString fault;
    if (!renderDocument(writer, document, &fault)) {
        QFile::remove(path); // no half-written PDF is left behind
        if (error)
            *error = QStringLiteral("Berkas PDF \"%1\" tidak dapat dibuat: %2.").arg(path, fault);
        return false;
    }
    return true;
}

} // namespace Report
