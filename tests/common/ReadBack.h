#pragma once

// Reading back what the program wrote, by readers of its own: a CSV text, an
// XLSX workbook (Python's openpyxl), a PDF file (pdftotext).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The records of a CSV text, split by an independent reader: fields
// separated by separator, quoted fields with doubled quotes, records ending
// in CR LF outside quotes.
inline QList<QStringList> ParseCsv(const QString& text, QChar separator) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// The cells of an XLSX workbook's first sheet as openpyxl reads them: one
// array per row, each cell ["text", v], ["number", v], ["date", "yyyy-mm-dd
// hh:mm:ss"], ["formula", text, stored value] or ["empty"].
inline QJsonDocument ReadXlsx(const QString& path, QString* error) {
    static const char* script = R"(
import datetime, json, sys
import openpyxl
formulas = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
values = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
out = []
for row, stored in zip(formulas.iter_rows(), values.iter_rows()):
    cells = []
    for cell, value in zip(row, stored):
        v = cell.value
        if isinstance(v, datetime.datetime):
            cells.append(["date", v.strftime("%Y-%m-%d %H:%M:%S")])
        elif isinstance(v, bool) or v is None:
            cells.append(["empty"] if v is None else ["bool", v])
        elif isinstance(v, (int, float)):
            cells.append(["number", v])
        elif cell.data_type == "f":
            cells.append(["formula", v, value.value])
        else:
            cells.append(["text", v])
    out.append(cells)
print(json.dumps(out))
)";
    QProcess python;
    // Debian's own interpreter, which has Debian's openpyxl.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromLocal8Bit(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// The text of a PDF file as pdftotext reads it, blanks squeezed.
inline QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(process.readAllStandardError()));
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    text.replace(blanks, QStringLiteral(" "));
    return text;
}
