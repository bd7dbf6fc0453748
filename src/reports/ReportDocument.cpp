#include "ReportDocument.h"

#include "LocaleText.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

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
        emitSection(m_t.section(SectionKind::ReportFooter), Scope{all.first, all.last, all.last});
        finishPage();
        return m_doc;
    }

private:
    QString groupKey(int level, int row) const {
        const Row& r = m_rows[row];
        if (m_t.groups[level] == GroupBy::Day)
            return r.dt.isValid() ? r.dt.date().toString(Qt::ISODate) : r.dtText.left(10);
        return r.prodCode;
    }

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
        QList<Scope> open(levels);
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
                open[l] = Scope{i, groupEnd(l, i), i};
                // Keep a group header with its first row.
                emitSection(m_t.section(SectionKind::GroupHeader, l), open[l],
                            detail ? detail->height : 0);
            }
            const Scope inner = levels > 0 ? open[levels - 1] : Scope{0, int(m_rows.size()) - 1, i};
            emitSection(detail, Scope{inner.first, inner.last, i});
            // Footers of every group that ends at this row, inner first.
            for (int l = levels - 1; l >= 0; --l) {
                if (open[l].last != i)
                    break;
                emitSection(m_t.section(SectionKind::GroupFooter, l),
                            Scope{open[l].first, open[l].last, i});
            }
        }
    }

    // A new page: the report header on the first page, then the page header.
    void startPage() {
        m_doc.pages.append(QList<DrawItem>());
        m_y = m_t.marginTop;
        const Scope all{0, int(m_rows.size()) - 1, m_currentRow};
        if (m_doc.pages.size() == 1) {
            if (const Section* header = m_t.section(SectionKind::ReportHeader)) {
                place(*header, all, m_y);
                m_y += header->height;
            }
        }
        if (const Section* header = m_t.section(SectionKind::PageHeader)) {
            place(*header, all, m_y);
            m_y += header->height;
        }
        m_contentTop = m_y;
    }

    void finishPage() {
        if (const Section* footer = m_t.section(SectionKind::PageFooter))
            place(*footer, Scope{0, int(m_rows.size()) - 1, m_currentRow}, m_bottom);
    }

    void emitSection(const Section* section, const Scope& scope, double keepWith = 0) {
        if (!section || (section->height <= 0 && section->elements.isEmpty()))
            return;
        if (m_y + section->height + keepWith > m_bottom + 1e-6 && m_y > m_contentTop + 1e-6) {
            finishPage();
            startPage();
        }
        place(*section, scope, m_y);
        m_y += section->height;
    }

    void place(const Section& section, const Scope& scope, double top) {
        QList<DrawItem>& page = m_doc.pages.last();
        const QPointF offset(m_t.marginLeft, top);
        for (const Element& e : section.elements) {
            if (!conditionsHold(e, m_parameters))
                continue;
            DrawItem item;
            item.kind = e.kind;
            item.rect = e.rect.translated(offset);
            item.align = e.align;
            item.bold = e.bold;
            item.italic = e.italic;
            item.size = e.size > 0 ? e.size : m_t.fontSize;
            item.frame = e.frame;
            item.lineWidth = e.lineWidth;
            if (e.kind == Element::Kind::Text)
                item.text = expand(e.pieces, scope);
            page.append(item);
        }
    }

    QString weightText(double weight) const { return QLocale().toString(weight, 'f', m_decimals); }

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
                    text += row->dt.isValid() ? LocaleText::shortDate(row->dt.date()) : row->dtText;
                break;
            case Piece::Kind::TimeOf:
                if (row && row->dt.isValid())
                    text += LocaleText::longTime(row->dt.time());
                break;
            case Piece::Kind::Count:
                text += QLocale().toString(std::max(0, scope.last - scope.first + 1));
                break;
            case Piece::Kind::SumWeight: {
                double sum = 0;
                for (int i = scope.first; i <= scope.last; ++i)
                    sum += m_rows[i].weight;
                text += weightText(sum);
                break;
            }
            case Piece::Kind::Page:
                text += QString::number(m_doc.pages.size());
                break;
            case Piece::Kind::PrintDate:
                text += LocaleText::generalDateTime(m_printedAt);
                break;
            }
        }
        return text;
    }

    QString fieldText(const Row& row, const QString& column) const {
        if (column == QLatin1String("RecNo"))
            return row.recNo;
        if (column == QLatin1String("ProdCode"))
            return row.prodCode;
        if (column == QLatin1String("Operator"))
            return row.operatorName;
        if (column == QLatin1String("Weight"))
            return row.hasWeight ? weightText(row.weight) : QString();
        return row.dt.isValid() ? LocaleText::generalDateTime(row.dt) : row.dtText;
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
};

} // namespace

Document layoutReport(const Template& tmpl, QList<Row> rows, const Parameters& parameters,
                      const QDateTime& printedAt) {
    if (!tmpl.groups.isEmpty()) {
        auto key = [&](const Row& r, GroupBy by) {
            return by == GroupBy::Day
                       ? (r.dt.isValid() ? r.dt.date().toString(Qt::ISODate) : r.dtText.left(10))
                       : r.prodCode;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            for (GroupBy by : tmpl.groups) {
                const int c = key(a, by).compare(key(b, by));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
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
        if (found == fonts.end()) {
            QFont font(document.fontFamily);
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(std::max(1, qRound(item.size * 25.4 / 72.0 * pixelsPerMm)));
            font.setBold(item.bold);
            font.setItalic(item.italic);
            found = fonts.insert(fontKey, font);
        }
        painter.setFont(*found);
        // A frame keeps its text off the lines.
        const QRectF inner = item.frame ? rect.adjusted(pixelsPerMm, 0, -pixelsPerMm, 0) : rect;
        const QString shown = QFontMetricsF(*found, painter.device())
                                  .elidedText(item.text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(item.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

bool renderDocument(QPagedPaintDevice& device, const Document& document, QString* error) {
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("halaman laporan tidak dapat mulai digambar");
        return false;
    }
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    for (int i = 0; i < document.pages.size(); ++i) {
        if (i > 0 && !device.newPage()) {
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
