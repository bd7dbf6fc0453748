#include "reports/ReportDocument.h"

#include "core/BuildIdentity.h"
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
// Letters up to here are the template's font's own: no fallback font draws
// them, so a text of them is as wide as its letters (pairs aside).
constexpr char16_t OwnLetters = 0x250;
// The share of a line that a text's letters may fill and still be taken as
// fitting without shaping it: pairs of letters set further apart than the
// letters alone stay far below the rest.
constexpr double PairAllowance = 0.9;
// Stands for the number of pages while they are still being counted.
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

// Where a section goes on a page: the rows it shows, its top, and whether it
// is a group heading repeated on a page that goes on with the group.
struct Placement {
    const Section* section = nullptr;
    Scope scope;
    double top = 0;
    bool continued = false;
};

// A font of the template at the measuring resolution.
struct Measure {
    QFont font;
    QFontMetricsF metrics;
    double widest = 0;
    // The width of each letter below OwnLetters, measured when first met (-1
    // until then).
    mutable std::vector<double> letterWidths = std::vector<double>(OwnLetters, -1);
};
// What an element is in this report, the same for every row: whether its
// conditions hold, and for a text its font and the room it has.
struct ElementFacts {
    bool shown = true;
    const Measure* font = nullptr;
    double width = 0; // mm available to the text
    double room = 0;  // measuring pixels available to one line
};

// The day a moment falls on; 0 for a missing or odd one.
qint64 dayOf(MomentKey moment) {
    return moment == WeighingRow::NullMoment || moment == WeighingRow::OddMoment
               ? 0
               : moment / SecondsPerDay;
}

// Lays out the report in two steps: the pagination walks every row once and
// keeps where each section goes; a page's items are made when it is asked
// for. Both steps measure a section the same way, so the pages asked for are
// the pages counted.
class Layouter : public Pages {
public:
    Layouter(const Template& tmpl, std::vector<WeighingRow> rows, const Parameters& parameters,
             const QDateTime& printedAt, std::vector<HistoryNote> notes)
        : m_t(tmpl), m_rows(std::move(rows)), m_notes(std::move(notes)), m_parameters(parameters),
          m_printedAt(printedAt) {
        bool ok = false;
        const int digits =
            parameterValue(parameters, QStringLiteral("pDecDigit")).trimmed().toInt(&ok);
        // More decimals than a scale can show would only print noise.
        m_decimals = ok ? std::clamp(digits, 0, 9) : 0;
        const Section* footer = m_t.section(SectionKind::PageFooter);
        m_bottom = m_t.pageSize.height() - m_t.marginBottom - (footer ? footer->height : 0);
        m_open.resize(m_t.groups.size());
        countRowDecimals();
        // What an element's conditions and font make of it is the same for
        // every row.
        for (const Section& section : m_t.sections) {
            for (const Element& e : section.elements) {
                ElementFacts facts;
                facts.shown = conditionsHold(e, m_parameters);
                if (e.kind == Element::Kind::Text) {
                    facts.font = &measureFont(e.size > 0 ? e.size : m_t.fontSize, e.bold, e.italic);
                    facts.width = e.rect.width() - (e.frame ? 2 : 0);
                    facts.room = facts.width * MeasurePixelsPerMm * LineSlack;
                }
                m_facts.insert(&e, facts);
            }
        }
        groupRows();
    }

    // Walks the rows and decides the pages; false when progress stopped it.
    bool paginate(const ReadProgress& progress) {
        const int rowCount = int(m_rows.size());
        const Scope all{0, rowCount - 1, rowCount == 0 ? -1 : 0};
        m_currentRow = all.row;
        startPage();
        if (rowCount == 0) {
            emitSection(m_t.section(SectionKind::NoData), all);
        } else if (!walkRows(progress)) {
            return false;
        }
        m_openLevels = 0;
        emitSection(m_t.section(SectionKind::ReportFooter), Scope{all.first, all.last, all.last});
        finishPage();
        return true;
    }

    int count() const override { return int(m_pages.size()); }

    QList<DrawItem> items(int page) const override {
        if (page < 0 || page >= count())
            return {};
        if (page == m_shownPage)
            return m_shownItems;
        QList<DrawItem> items;
        m_pageNumber = page + 1;
        for (const Placement& placed : m_pages[page]) {
            m_continued = placed.continued;
            const Measured measured = measure(*placed.section, placed.scope);
            const QPointF offset(m_t.marginLeft, placed.top);
            for (DrawItem item : measured.items) {
                item.rect.translate(offset);
                items.append(item);
            }
        }
        m_continued = false;
        // Now the number of pages is known.
        const QString pageCount = QString::number(count());
        for (DrawItem& item : items)
            item.text.replace(PageCountMark, pageCount);
        m_shownPage = page;
        m_shownItems = items;
        return items;
    }

private:
    // Puts the rows in the order of the groups (stably, so each group keeps
    // the selection's order) and keeps each level's key of each row: the rank
    // of its text (the day as "yyyy-MM-dd", or the product) among the texts.
    void groupRows() {
        if (m_t.groups.isEmpty())
            return;
        const int rowCount = int(m_rows.size());
        std::vector<std::vector<int>> keys;
        for (GroupBy by : m_t.groups) {
            QHash<QString, int> numbers;
            QStringList texts;
            std::vector<int> level(rowCount);
            auto number = [&numbers, &texts](const QString& text) {
                auto found = numbers.constFind(text);
                if (found == numbers.constEnd()) {
                    found = numbers.insert(text, int(texts.size()));
                    texts.append(text);
                }
                return *found;
            };
            qint64 day = -1;
            int dayNumber = 0;
            for (int i = 0; i < rowCount; ++i) {
                const WeighingRow& r = m_rows[i];
                if (by == GroupBy::Product) {
                    level[i] = number(r.ProdCode);
                } else if (r.Moment == WeighingRow::OddMoment) {
                    level[i] = number(r.OddDT.left(10));
                } else {
                    // Rows of one day mostly follow each other.
                    if (dayOf(r.Moment) != day) {
                        day = dayOf(r.Moment);
                        dayNumber = number(
                            day == 0 ? QString() : QDate::fromJulianDay(day).toString(Qt::ISODate));
                    }
                    level[i] = dayNumber;
                }
            }
            std::vector<int> byText(texts.size());
            std::iota(byText.begin(), byText.end(), 0);
            std::sort(byText.begin(), byText.end(),
                      [&texts](int a, int b) { return texts[a].compare(texts[b]) < 0; });
            std::vector<int> rank(texts.size());
            for (int r = 0; r < int(byText.size()); ++r)
                rank[byText[r]] = r;
            for (int& key : level)
                key = rank[key];
            keys.push_back(std::move(level));
        }
        auto before = [&keys](int a, int b) {
            for (const std::vector<int>& level : keys) {
                if (level[a] != level[b])
                    return level[a] < level[b];
            }
            return false;
        };
        std::vector<int> order(rowCount);
        std::iota(order.begin(), order.end(), 0);
        // A report grouped by day alone gets its rows in order already.
        if (!std::is_sorted(order.begin(), order.end(), before)) {
            std::stable_sort(order.begin(), order.end(), before);
            std::vector<WeighingRow> sorted;
            sorted.reserve(rowCount);
            for (int i : order)
                sorted.push_back(std::move(m_rows[i]));
            m_rows = std::move(sorted);
            if (!m_notes.empty()) {
                std::vector<HistoryNote> notes;
                notes.reserve(rowCount);
                for (int i : order)
                    notes.push_back(std::move(m_notes[i]));
                m_notes = std::move(notes);
            }
            for (std::vector<int>& level : keys) {
                std::vector<int> ordered;
                ordered.reserve(rowCount);
                for (int i : order)
                    ordered.push_back(level[i]);
                level = std::move(ordered);
            }
        }
        m_keys = std::move(keys);
    }

    int groupKey(int level, int row) const { return m_keys[level][row]; }

    // Index of the last row of the group at level that starts at row.
    int groupEnd(int level, int row) const {
        int end = row;
        while (end + 1 < int(m_rows.size())) {
            bool same = true;
            for (int l = 0; l <= level && same; ++l)
                same = groupKey(l, end + 1) == groupKey(l, row);
            if (!same)
                break;
            ++end;
        }
        return end;
    }

    bool walkRows(const ReadProgress& progress) {
        const int levels = int(m_t.groups.size());
        const int rowCount = int(m_rows.size());
        const Section* detail = m_t.section(SectionKind::Detail);
        for (int i = 0; i < rowCount; ++i) {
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
            const Scope inner = levels > 0 ? m_open[levels - 1] : Scope{0, rowCount - 1, i};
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
            if (progress && (i + 1) % ProgressRows == 0 && !progress(i + 1))
                return false;
        }
        return true;
    }

    // A new page: the report header on the first page, then the page header.
    void startPage() {
        m_pages.emplace_back();
        m_pageNumber = int(m_pages.size());
        m_y = m_t.marginTop;
        const Scope all{0, int(m_rows.size()) - 1, m_currentRow};
        if (m_pages.size() == 1)
            place(m_t.section(SectionKind::ReportHeader), all);
        place(m_t.section(SectionKind::PageHeader), all);
        m_contentTop = m_y;
    }

    // On a page that continues groups, their headers come again, marked by
    // {Continued}, so every page says which day and product it shows.
    void repeatOpenHeaders() {
        m_continued = true;
        for (int l = 0; l < m_openLevels; ++l)
            place(m_t.section(SectionKind::GroupHeader, l), m_open[l]);
        m_continued = false;
    }

    void finishPage() {
        if (const Section* footer = m_t.section(SectionKind::PageFooter))
            m_pages.back().push_back(
                Placement{footer, Scope{0, int(m_rows.size()) - 1, m_currentRow}, m_bottom, false});
    }

    // Puts a section at the present height of the page, whatever room is left.
    void place(const Section* section, const Scope& scope) {
        if (section)
            put(section, scope, heightOf(*section, scope));
    }

    void put(const Section* section, const Scope& scope, double height) {
        m_pages.back().push_back(Placement{section, scope, m_y, m_continued});
        m_y += height;
    }

    void emitSection(const Section* section, const Scope& scope, double keepWith = 0) {
        if (!section || (section->height <= 0 && section->elements.isEmpty()))
            return;
        double height = heightOf(*section, scope);
        if (m_y + height + keepWith > m_bottom + 1e-6 && m_y > m_contentTop + 1e-6) {
            finishPage();
            startPage();
            repeatOpenHeaders();
            height = heightOf(*section, scope); // {Page} has changed
        }
        put(section, scope, height);
    }

    // The height measure() gives, without placing the items: a section whose
    // texts all fit their width keeps its own height.
    double heightOf(const Section& section, const Scope& scope) const {
        for (const Element& e : section.elements) {
            const ElementFacts& facts = m_facts[&e];
            if (e.kind != Element::Kind::Text || !facts.shown)
                continue;
            if (!fits(expand(e.pieces, scope), facts))
                return measure(section, scope).height;
        }
        return section.height;
    }

    // Whether a text takes one line of its width.
    static bool fits(const QString& text, const ElementFacts& facts) {
        // Most texts are short and in letters the template's font has
        // itself: the sum of their letters' widths settles it, with room to
        // spare for pairs of letters set further apart. Only a text near its
        // width is shaped and measured.
        const Measure& font = *facts.font;
        double sum = 0;
        for (const QChar c : text) {
            if (c.unicode() >= OwnLetters)
                return font.metrics.horizontalAdvance(text) <= facts.room;
            double& width = font.letterWidths[c.unicode()];
            if (width < 0)
                width = font.metrics.horizontalAdvance(c);
            sum += width;
        }
        return sum <= facts.room * PairAllowance || text.size() * font.widest <= facts.room ||
               font.metrics.horizontalAdvance(text) <= facts.room;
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
            const ElementFacts& facts = m_facts[&e];
            if (!facts.shown)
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
                // A text that fits keeps no list of lines.
                if (!fits(item.text, facts))
                    p.lines = wrapText(item.text, facts.font->font, facts.width);
                if (p.lines.size() > 1) {
                    p.lineHeight = facts.font->metrics.lineSpacing() / MeasurePixelsPerMm;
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
    const Measure& measureFont(double size, bool bold, bool italic) {
        const auto key = std::make_tuple(size, bold, italic);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end()) {
            const QFont font = reportFont(m_t.fontFamily, size, bold, italic, MeasurePixelsPerMm);
            const QFontMetricsF metrics(font);
            found = m_fonts.emplace(key, Measure{font, metrics, metrics.maxWidth()}).first;
        }
        return found->second;
    }

    // A single weighing's weight as the reports show it: at least DecDigit
    // decimals, and every decimal it was stored with.
    QString weightText(double weight) const {
        return m_locale.toString(weight, 'f', std::max(m_decimals, storedDecimals(weight)));
    }

    // The sum of the scope's weights, with as many decimals as the most
    // precise of them shows (and at least DecDigit): a total rounded below its
    // rows would disagree with them.
    QString sumText(const Scope& scope) const {
        double sum = 0;
        int decimals = m_decimals;
        for (int i = scope.first; i <= scope.last; ++i) {
            sum += m_rows[i].Weight;
            decimals = std::max(decimals, int(m_rowDecimals[size_t(i)]));
        }
        return m_locale.toString(sum, 'f', decimals);
    }

    // The decimals each row's weight shows with (0 for a row without a
    // number); weighings share few weights, so each is measured once.
    void countRowDecimals() {
        QHash<double, quint8> known;
        m_rowDecimals.resize(m_rows.size(), 0);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const WeighingRow& row = m_rows[i];
            if (row.WeightIs != WeighingRow::WeightKind::Number)
                continue;
            auto found = known.constFind(row.Weight);
            if (found == known.constEnd())
                found = known.insert(row.Weight, quint8(storedDecimals(row.Weight)));
            m_rowDecimals[i] = *found;
        }
    }

    // A single weighing's weight; weighings share few weights, so each is
    // written once.
    const QString& storedWeightText(double weight) const {
        auto found = m_weightTexts.constFind(weight);
        if (found == m_weightTexts.constEnd())
            found = m_weightTexts.insert(weight, weightText(weight));
        return *found;
    }

    const QString& dateText(MomentKey moment) const {
        const qint64 day = dayOf(moment);
        auto found = m_dateTexts.constFind(day);
        if (found == m_dateTexts.constEnd())
            found =
                m_dateTexts.insert(day, LocaleText::shortDateFullYear(QDate::fromJulianDay(day)));
        return *found;
    }

    const QString& timeText(MomentKey moment) const {
        if (m_timeTexts.empty())
            m_timeTexts.resize(SecondsPerDay);
        QString& text = m_timeTexts[moment % SecondsPerDay];
        if (text.isNull())
            text = QTime::fromMSecsSinceStartOfDay(int(moment % SecondsPerDay) * 1000)
                       .toString(m_timeFormat);
        return text;
    }

    static bool hasMoment(const WeighingRow& row) {
        return row.Moment != WeighingRow::NullMoment && row.Moment != WeighingRow::OddMoment;
    }

    QString expand(const QList<Piece>& pieces, const Scope& scope) const {
        QString text;
        const WeighingRow* row =
            scope.row >= 0 && scope.row < int(m_rows.size()) ? &m_rows[scope.row] : nullptr;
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
                    text += hasMoment(*row) ? dateText(row->Moment) : row->OddDT;
                break;
            case Piece::Kind::TimeOf:
                if (row && hasMoment(*row))
                    text += timeText(row->Moment);
                break;
            case Piece::Kind::Count:
                text += m_locale.toString(std::max(0, scope.last - scope.first + 1));
                break;
            case Piece::Kind::SumWeight:
                text += sumText(scope);
                break;
            case Piece::Kind::Page:
                text += QString::number(m_pageNumber);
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
            case Piece::Kind::Build:
                text += BuildText();
                break;
            case Piece::Kind::LedgerField:
                if (scope.row >= 0 && scope.row < int(m_notes.size()))
                    text += ledgerText(m_notes[scope.row], p.text);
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

    QString fieldText(const WeighingRow& row, const QString& column) const {
        if (column == QLatin1String("RecNo"))
            return row.RecNo;
        if (column == QLatin1String("ProdCode"))
            return row.ProdCode;
        if (column == QLatin1String("Operator"))
            return row.Operator;
        if (column == QLatin1String("Weight")) {
            switch (row.WeightIs) {
            case WeighingRow::WeightKind::Number:
                return storedWeightText(row.Weight);
            case WeighingRow::WeightKind::Text:
                return row.OddWeight; // as stored: it is no number
            case WeighingRow::WeightKind::Null:
                break;
            }
            return QString();
        }
        return hasMoment(row) ? fullDateTime(row.dateTime()) : row.OddDT;
    }

    static QString ledgerText(const HistoryNote& note, const QString& column) {
        if (column == QLatin1String("Kind"))
            return note.kind == LedgerEntry::Kind::Delete     ? QStringLiteral("Hapus")
                   : note.kind == LedgerEntry::Kind::Reprint  ? QStringLiteral("Cetak ulang")
                   : note.kind == LedgerEntry::Kind::Restore  ? QStringLiteral("Pemulihan")
                   : note.kind == LedgerEntry::Kind::Settings ? QStringLiteral("Pengaturan")
                                                              : LedgerKindText(note.kind);
        return column == QLatin1String("Unit")      ? note.Unit
               : column == QLatin1String("Station") ? note.Station
                                                    : note.Reason;
    }

    const Template m_t;
    std::vector<WeighingRow> m_rows;
    std::vector<HistoryNote> m_notes; // a history's notes, one per row; empty otherwise
    const Parameters m_parameters;
    const QDateTime m_printedAt;
    int m_decimals = 0;
    std::vector<quint8> m_rowDecimals; // each row's own decimals
    std::vector<std::vector<Placement>> m_pages;
    double m_y = 0;
    double m_contentTop = 0;
    double m_bottom = 0;
    int m_currentRow = -1;
    std::map<std::tuple<double, bool, bool>, Measure> m_fonts;
    QHash<const Element*, ElementFacts> m_facts;
    // The regional settings, read once for the whole report.
    const QLocale m_locale;
    const QString m_timeFormat = LocaleText::longTimeFormat();
    std::vector<std::vector<int>> m_keys; // each group level's key of each row
    QList<Scope> m_open;                  // the scope of each group level last opened
    int m_openLevels = 0;                 // group levels that go on past a page break
    // What the texts being measured stand on: the page and whether the
    // section is a repeated heading.
    mutable int m_pageNumber = 0;
    mutable bool m_continued = false;
    // Texts written once and shown many times.
    mutable QHash<double, QString> m_weightTexts;
    mutable QHash<qint64, QString> m_dateTexts;
    mutable std::vector<QString> m_timeTexts;
    // The page laid out last: a preview paints it again and again.
    mutable int m_shownPage = -1;
    mutable QList<DrawItem> m_shownItems;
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

std::optional<Document> layoutReport(const Template& tmpl, std::vector<WeighingRow> rows,
                                     const Parameters& parameters, const QDateTime& printedAt,
                                     const ReadProgress& progress, std::vector<HistoryNote> notes) {
    auto layouter =
        std::make_shared<Layouter>(tmpl, std::move(rows), parameters, printedAt, std::move(notes));
    if (!layouter->paginate(progress))
        return std::nullopt;
    Document document;
    document.title = tmpl.title;
    document.pageSize = tmpl.pageSize;
    document.fontFamily = tmpl.fontFamily;
    document.pages = std::move(layouter);
    return document;
}

void renderPage(QPainter& painter, const Document& document, int page, double pixelsPerMm) {
    if (page < 0 || page >= document.pageCount())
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
    const QList<DrawItem> items = document.page(page);
    for (const DrawItem& item : items) {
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
    if (last < 0 || last >= document.pageCount())
        last = document.pageCount() - 1;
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
