#pragma once

#include "core/Result.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A report template: a text file that describes the page, the grouping of the
// rows and the sections with their texts and lines. The file format is
// described in the administration guide (docs/administration.md); in short:
//
//   # comment
//   title    "Tiket Penimbangan"
//   page     80 120              (width height in mm, or A4 / A5 [landscape])
//   margins  5 5 5 5             (left top right bottom in mm)
//   font     "DejaVu Sans" 9     (family and size in points)
//   group    day                 (day or product, outer level first)
//   require-rows "message"       (no selected row is an error with that message)
//   source   ledger              (rows: the deletions and reprints of the ledger
//                                 instead of the weighings; default weighings)
//
//   [report-header]              (also page-header, group-header day,
//   height 20                     group-header product, detail, group-footer
//   text 0 0 70 8 center bold size=14 "{?pCompany}"     product, group-footer day,
//   text 0 8 70 6 when=?pDuplicate "DUPLIKAT"             report-footer, page-footer,
//   line 0 10 70 10 width=0.3                             no-data)
//   box 0 0 70 20
//
// Texts hold placeholders: {?name} (a parameter), {tblTransactions.Field},
// {Date(tblTransactions.DT)}, {Time(tblTransactions.DT)}, {Count},
// {Sum(tblTransactions.Weight)}, {Page}, {PageCount}, {Continued}, {PrintDate},
// {Build} (the program's version and the first 8 characters of its SHA-256);
// "{{" writes "{". In a ledger template a row is one deletion or reprint:
// tblTransactions.DT is when it happened, .Operator who did it, the other
// fields those of the weighing; {tblLedger.Kind}, {tblLedger.Unit},
// {tblLedger.Station} and {tblLedger.Reason} add the ledger's own.

namespace Report {

enum class GroupBy { Day, Product };

// Where a report's rows come from.
enum class Source { Weighings, Ledger };

enum class SectionKind {
    ReportHeader,
    PageHeader,
    GroupHeader,
    Detail,
    GroupFooter,
    ReportFooter,
    PageFooter,
    NoData,
};

// One piece of a text: literal text or a placeholder.
struct Piece {
    enum class Kind {
        Literal,
        Parameter, // text = parameter name
        Field,     // text = column name
        DateOf,    // date of DT
        TimeOf,    // time of DT
        Count,
        SumWeight,
        Page,
        PageCount, // number of pages of the report
        Continued, // "(lanjutan)" on a group header repeated on a new page
        PrintDate,
        Build,       // the program's version and the start of its executable's hash
        LedgerField, // text = a ledger column of a history row (Kind, Unit, Station, Reason)
    };
    Kind kind = Kind::Literal;
    QString text;
};

struct Element {
    enum class Kind { Text, Line, Box };
    Kind kind = Kind::Text;
    QRectF rect; // mm, relative to the section's top left; a line runs from topLeft to bottomRight
    QList<Piece> pieces;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    bool italic = false;
    double size = 0;        // points; 0 = the template's font size
    bool frame = false;     // a text with a box around it
    double lineWidth = 0.2; // mm
    // Conditions on parameters, all of which must hold for the element to be
    // drawn: when=?p (p is "True"), unless=?p (p is not "True"), filled=?p (p
    // is not blank), blank=?p (p is blank).
    struct Condition {
        enum class Test { IsTrue, NotTrue, Filled, Blank };
        Test test;
        QString parameter;
    };
    QList<Condition> conditions;
};

struct Section {
    SectionKind kind = SectionKind::Detail;
    int level = -1; // group level for group headers and footers
    double height = 0;
    QList<Element> elements;
};

struct Template {
    QString title;
    QSizeF pageSize = QSizeF(210, 297); // mm
    double marginLeft = 15, marginTop = 15, marginRight = 15, marginBottom = 15;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10;
    QList<GroupBy> groups;
    Source source = Source::Weighings;
    bool requireRows = false;
    QString noRowsMessage;
    QList<Section> sections;

    // The section of that kind (and group level), or nullptr.
    const Section* section(SectionKind kind, int level = -1) const;
};

// Reads a template file. A failure carries a sentence in the program's
// language that names the file: a missing file, one not in UTF-8, the line and
// fault of a broken one, or one that prints no row.
Result<Template> loadTemplate(const QString& path);

// Reads the bytes of a template file as UTF-8 (a byte-order mark is skipped).
// Text in another encoding is refused with the reason.
Result<QString> decodeTemplateText(const QByteArray& bytes);

// Whether the template prints anything for its rows: a text in a detail
// section or in a group header or footer.
bool printsRows(const Template& tmpl);

// Parses template text; a fault names its line.
Result<Template> parseTemplate(const QString& text);

} // namespace Report
