/*
 * Draws laid-out pages whose coordinates are in millimetres. renderPage scales each item's
 * rectangle by pixelsPerMm and draws lines, boxes, frames and single-line texts, eliding any text
 * that is too wide. renderDocument opens a painter on a paged device, takes pixelsPerMm from the
 * device's logical DPI, and draws a range of pages, starting a new device page between them.
 * writePdf first probes the path, then draws into a 600 dpi PDF writer with the document's exact
 * page size and no margins, and deletes the file if drawing fails.
 */
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportFont.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

// Drawing laid-out pages: onto any painter, a paged device, or a PDF file.

namespace Report {

void renderPage(QPainter& painter, const Document& document, int page, double pixelsPerMm) {
    // An out-of-range page draws nothing. save and restore leave the caller's pen, brush, font and
    // hints as they were.
    if (page < 0 || page >= document.pageCount())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // At 600 dpi, pixelsPerMm is 600 / 25.4 ≈ 23.62, so a rectangle 10 mm from the left starts at
    // about 236.2 px.
    auto px = [pixelsPerMm](const QRectF& mm) {
        return QRectF(mm.x() * pixelsPerMm, mm.y() * pixelsPerMm, mm.width() * pixelsPerMm,
                      mm.height() * pixelsPerMm);
    };
    // Fonts by style and size, made once per page.
    QHash<QString, QFont> fonts;
    const QList<DrawItem> items = document.page(page);
    for (const DrawItem& item : items) {
        QPen pen(Qt::black);
        // A line width of 0.2 mm gives about 4.7 px at 600 dpi. A width of 0 still draws, at the
        // 0.5 px floor.
        pen.setWidthF(std::max(item.lineWidth * pixelsPerMm, 0.5));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF rect = px(item.rect);
        if (item.kind == Element::Kind::Line) {
            // A line runs along its rectangle's diagonal, so a horizontal rule is a rectangle of
            // zero height.
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            continue;
        }
        if (item.kind == Element::Kind::Box || item.frame)
            painter.drawRect(rect);
        if (item.kind != Element::Kind::Text || item.text.isEmpty())
            continue;
        // Fonts are cached by size, bold and italic. The family is the same for the whole
        // document.
        const QString fontKey =
            QStringLiteral("%1/%2/%3").arg(item.size).arg(item.bold).arg(item.italic);
        auto found = fonts.find(fontKey);
        if (found == fonts.end())
            found = fonts.insert(fontKey, reportFont(document.fontFamily, item.size, item.bold,
                                                     item.italic, pixelsPerMm));
        painter.setFont(*found);
        // A frame keeps its text off the lines.
        const QRectF inner = item.frame ? rect.adjusted(pixelsPerMm, 0, -pixelsPerMm, 0) : rect;
        // The layout has already broken long texts into lines. A line still too wide on this
        // device is cut with an ellipsis, because TextSingleLine never wraps.
        const QString shown = QFontMetricsF(*found, painter.device())
                                  .elidedText(item.text, Qt::ElideRight, inner.width());
        painter.drawText(inner, int(item.align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

Result<> renderDocument(QPagedPaintDevice& device, const Document& document, int first, int last) {
    // A negative or too large last means the last page. With no pages, last becomes -1 and nothing
    // is drawn. first is not clamped; renderPage skips pages out of range.
    if (last < 0 || last >= document.pageCount())
        last = document.pageCount() - 1;
    QPainter painter;
    if (!painter.begin(&device))
        return Failure(QStringLiteral("halaman laporan tidak dapat mulai digambar"));
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    for (int i = first; i <= last; ++i) {
        // begin already opened the first page, so newPage is called only between pages. The
        // painter is ended before the failure is returned.
        if (i > first && !device.newPage()) {
            painter.end();
            return Failure(QStringLiteral("halaman baru tidak dapat dibuat"));
        }
        renderPage(painter, document, i, pixelsPerMm);
    }
    if (!painter.end())
        return Failure(QStringLiteral("laporan tidak dapat diselesaikan"));
    return {};
}

Result<> writePdf(const Document& document, const QString& path) {
    {
        // QPdfWriter reports an unwritable file only through a failed begin;
        // try the file first for a clearer reason.
        QFile probe(path);
        // Opening for writing creates or empties the file. The block closes it before the writer
        // opens the same path.
        if (!probe.open(QIODevice::WriteOnly))
            return Failure(QStringLiteral("Berkas PDF \"%1\" tidak dapat ditulis: %2.")
                               .arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Brevan"));
    writer.setResolution(600);
    // ExactMatch keeps the template's millimetre size instead of rounding it to a standard paper
    // size.
    writer.setPageSize(
        QPageSize(document.pageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (const Result<> drawn = renderDocument(writer, document); !drawn) {
        // The file is removed because the probe or the writer may already have created it.
        QFile::remove(path); // no half-written PDF is left behind
        return Failure(QStringLiteral("Berkas PDF \"%1\" tidak dapat dibuat: %2.")
                           .arg(path, drawn.error().text));
    }
    return {};
}

} // namespace Report
