#pragma once

#include "core/Result.h"
#include "ledger/Ledger.h"
#include "reportengine/ReportTemplate.h"
#include "store/Weighings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace Report {

// A laid-out item on a page, in millimetres from the page's top left.
struct DrawItem {
    Element::Kind kind = Element::Kind::Text;
    QRectF rect;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    bool italic = false;
    double size = 10; // points
    bool frame = false;
    double lineWidth = 0.2;
};

// The pages of a report. They are counted when the report is laid out, and
// the items of a page are placed when the page is shown or printed, so a long
// report opens without placing every row first.
class Pages {
public:
    virtual ~Pages() = default;
    virtual int count() const = 0;
    virtual QList<DrawItem> items(int page) const = 0;
};

struct Document {
    QString title;
    QSizeF pageSize; // mm
    QString fontFamily;
    std::shared_ptr<const Pages> pages;

    int pageCount() const { return pages ? pages->count() : 0; }
    // The items of a page counted from 0; none for a page the report lacks.
    QList<DrawItem> page(int index) const {
        return index >= 0 && index < pageCount() ? pages->items(index) : QList<DrawItem>();
    }
};

// Parameter values by name; names compare without regard to case.
using Parameters = QHash<QString, QString>;
QString parameterValue(const Parameters& parameters, const QString& name);

// Lays out a template over rows that are already in the selection's order
// (date and time, then ticket number); the groups regroup them stably.
// Totals are written with the decimals of the parameter pDecDigit; a single
// weight with at least those and never fewer than it was stored with. Texts
// too long for their width take further lines, and the section grows.
// progress hears of every ProgressRows rows laid out; when it says false the
// layout stops and there is no document. A history's rows come with their
// notes, one per row, which its ledger fields show.
std::optional<Document> layoutReport(const Template& tmpl, std::vector<WeighingRow> rows,
                                     const Parameters& parameters, const QDateTime& printedAt,
                                     const ReadProgress& progress = {},
                                     std::vector<HistoryNote> notes = {});

// The decimals a stored weight has, as it was taken or typed (the shortest
// text that reads back as it, at most nine decimals): 123.5 has 1, 0.25 has
// 2, 1000 has 0, 123456.785 has 3.
int storedDecimals(double weight);

// Paints one page at the given scale (device pixels per millimetre), with the
// page's top left at the painter's origin.
void renderPage(QPainter& painter, const Document& document, int page, double pixelsPerMm);

// Paints the pages first..last (all when last is -1) onto a paged device (a
// PDF writer or a printer) whose page size is already the document's. A
// failure says what the device refused, in a few words.
Result<> renderDocument(QPagedPaintDevice& device, const Document& document, int first = 0,
                        int last = -1);

// Writes the document to a PDF file; a file that cannot be written is
// refused with a sentence that names it, and no half-written file stays.
Result<> writePdf(const Document& document, const QString& path);

} // namespace Report
