#pragma once

#include "reports/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace Report {

// What a row of the history has beyond a weighing's fields, from the ledger.
struct HistoryTexts {
    QString kind; // what happened, in words
    QString unit;
    QString station;
    QString reason;
};

// One transaction as the reports read it.
struct Row {
    QString recNo;
    QString prodCode;
    double weight = 0;
    bool hasWeight = false;
    QDateTime dt;   // invalid when the stored text is not a date
    QString dtText; // the stored text
    QString operatorName;
    std::shared_ptr<const HistoryTexts> history; // a history row's own texts; null otherwise
};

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

struct Document {
    QString title;
    QSizeF pageSize; // mm
    QString fontFamily;
    QList<QList<DrawItem>> pages;
};

// Parameter values by name; names compare without regard to case.
using Parameters = QHash<QString, QString>;
QString parameterValue(const Parameters& parameters, const QString& name);

// Lays out a template over rows that are already in the selection's order
// (date and time, then ticket number); the groups regroup them stably.
// Totals are written with the decimals of the parameter pDecDigit; a single
// weight with at least those and never fewer than it was stored with. Texts
// too long for their width take further lines, and the section grows.
Document layoutReport(const Template& tmpl, QList<Row> rows, const Parameters& parameters,
                      const QDateTime& printedAt);

// The decimals a stored weight has, read to seven significant digits (the
// precision a weight is taken with): 123.5 has 1, 0.25 has 2, 1000 has 0.
int storedDecimals(double weight);

// Paints one page at the given scale (device pixels per millimetre), with the
// page's top left at the painter's origin.
void renderPage(QPainter& painter, const Document& document, int page, double pixelsPerMm);

// Paints the pages first..last (all when last is -1) onto a paged device (a
// PDF writer or a printer) whose page size is already the document's.
bool renderDocument(QPagedPaintDevice& device, const Document& document, QString* error,
                    int first = 0, int last = -1);

// Writes the document to a PDF file.
bool writePdf(const Document& document, const QString& path, QString* error);

} // namespace Report
