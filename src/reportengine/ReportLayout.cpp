#include "reportengine/FieldText.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportFont.h"
#include "reportengine/RowGrouping.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

// Pagination and measuring: where each section of a report goes on which
// page, and how a section's texts break into lines.

namespace Report {

namespace {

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

// Lays out the report in two steps: the pagination walks every row once and
// keeps where each section goes; a page's items are made when it is asked
// for. Both steps measure a section the same way, so the pages asked for are
// the pages counted.
class Layouter : public Pages {
public:
    Layouter(const Template& tmpl, GroupedRows rows, const Parameters& parameters,
             const QDateTime& printedAt)
        : m_t(tmpl), m_rows(std::move(rows)), m_texts(m_rows, parameters, printedAt) {
        const Section* footer = m_t.section(SectionKind::PageFooter);
        m_bottom = m_t.pageSize.height() - m_t.marginBottom - (footer ? footer->height : 0);
        m_open.resize(m_t.groups.size());
        // What an element's conditions and font make of it is the same for
        // every row.
        for (const Section& section : m_t.sections) {
            for (const Element& e : section.elements) {
                ElementFacts facts;
                facts.shown = conditionsHold(e, parameters);
                if (e.kind == Element::Kind::Text) {
                    facts.font = &measureFont(e.size > 0 ? e.size : m_t.fontSize, e.bold, e.italic);
                    facts.width = e.rect.width() - (e.frame ? 2 : 0);
                    facts.room = facts.width * MeasurePixelsPerMm * LineSlack;
                }
                m_facts.insert(&e, facts);
            }
        }
    }

    // Walks the rows and decides the pages; false when progress stopped it.
    bool paginate(const ReadProgress& progress) {
        const int rowCount = m_rows.size();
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
        if (page == m_shown.page)
            return m_shown.items;
        QList<DrawItem> items;
        for (const Placement& placed : m_pages[size_t(page)]) {
            const Measured measured =
                measure(*placed.section, placed.scope, PageContext{page + 1, placed.continued});
            const QPointF offset(m_t.marginLeft, placed.top);
            for (DrawItem item : measured.items) {
                item.rect.translate(offset);
                items.append(item);
            }
        }
        // Now the number of pages is known.
        const QString pageCount = QString::number(count());
        for (DrawItem& item : items)
            item.text.replace(PageCountMark, pageCount);
        m_shown = ShownPage{page, items};
        return items;
    }

private:
    // Where the pagination stands: the page being filled, and whether the
    // sections placed now are headings repeated on it.
    PageContext here() const { return PageContext{int(m_pages.size()), m_repeating}; }

    bool walkRows(const ReadProgress& progress) {
        const int levels = int(m_t.groups.size());
        const int rowCount = m_rows.size();
        const Section* detail = m_t.section(SectionKind::Detail);
        for (int i = 0; i < rowCount; ++i) {
            m_currentRow = i;
            // Headers of every group that starts at this row, outer first.
            int changed = levels;
            for (int l = 0; l < levels; ++l) {
                if (i == 0 || m_rows.key(l, i) != m_rows.key(l, i - 1)) {
                    changed = l;
                    break;
                }
            }
            for (int l = changed; l < levels; ++l) {
                m_open[l] = Scope{i, m_rows.groupEnd(l, i), i};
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
        m_y = m_t.marginTop;
        const Scope all{0, m_rows.size() - 1, m_currentRow};
        if (m_pages.size() == 1)
            place(m_t.section(SectionKind::ReportHeader), all);
        place(m_t.section(SectionKind::PageHeader), all);
        m_contentTop = m_y;
    }

    // On a page that continues groups, their headers come again, marked by
    // {Continued}, so every page says which day and product it shows.
    void repeatOpenHeaders() {
        m_repeating = true;
        for (int l = 0; l < m_openLevels; ++l)
            place(m_t.section(SectionKind::GroupHeader, l), m_open[l]);
        m_repeating = false;
    }

    void finishPage() {
        if (const Section* footer = m_t.section(SectionKind::PageFooter))
            m_pages.back().push_back(
                Placement{footer, Scope{0, m_rows.size() - 1, m_currentRow}, m_bottom, false});
    }

    // Puts a section at the present height of the page, whatever room is left.
    void place(const Section* section, const Scope& scope) {
        if (section)
            put(section, scope, heightOf(*section, scope, here()));
    }

    void put(const Section* section, const Scope& scope, double height) {
        m_pages.back().push_back(Placement{section, scope, m_y, m_repeating});
        m_y += height;
    }

    void emitSection(const Section* section, const Scope& scope, double keepWith = 0) {
        if (!section || (section->height <= 0 && section->elements.isEmpty()))
            return;
        double height = heightOf(*section, scope, here());
        if (m_y + height + keepWith > m_bottom + 1e-6 && m_y > m_contentTop + 1e-6) {
            finishPage();
            startPage();
            repeatOpenHeaders();
            height = heightOf(*section, scope, here()); // {Page} has changed
        }
        put(section, scope, height);
    }

    // The height measure() gives, without placing the items: a section whose
    // texts all fit their width keeps its own height.
    double heightOf(const Section& section, const Scope& scope, const PageContext& page) const {
        for (const Element& e : section.elements) {
            const ElementFacts& facts = m_facts[&e];
            if (e.kind != Element::Kind::Text || !facts.shown)
                continue;
            if (!fits(m_texts.expand(e.pieces, scope, page), facts))
                return measure(section, scope, page).height;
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

    Measured measure(const Section& section, const Scope& scope, const PageContext& page) const {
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
                item.text = m_texts.expand(e.pieces, scope, page);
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

    const Template m_t;
    const GroupedRows m_rows;
    const FieldTexts m_texts; // reads m_rows
    std::vector<std::vector<Placement>> m_pages;
    double m_y = 0;
    double m_contentTop = 0;
    double m_bottom = 0;
    int m_currentRow = -1;
    bool m_repeating = false; // placing the open groups' headers again on a new page
    std::map<std::tuple<double, bool, bool>, Measure> m_fonts;
    QHash<const Element*, ElementFacts> m_facts;
    QList<Scope> m_open;  // the scope of each group level last opened
    int m_openLevels = 0; // group levels that go on past a page break
    // The page laid out last: a preview paints it again and again.
    struct ShownPage {
        int page = -1;
        QList<DrawItem> items;
    };
    mutable ShownPage m_shown;
};

} // namespace

std::optional<Document> layoutReport(const Template& tmpl, std::vector<WeighingRow> rows,
                                     const Parameters& parameters, const QDateTime& printedAt,
                                     const ReadProgress& progress, std::vector<HistoryNote> notes) {
    auto layouter = std::make_shared<Layouter>(
        tmpl, groupRows(tmpl.groups, std::move(rows), std::move(notes)), parameters, printedAt);
    if (!layouter->paginate(progress))
        return std::nullopt;
    Document document;
    document.title = tmpl.title;
    document.pageSize = tmpl.pageSize;
    document.fontFamily = tmpl.fontFamily;
    document.pages = std::move(layouter);
    return document;
}

} // namespace Report
