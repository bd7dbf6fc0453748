#include "records/WeighingExport.h"

#include "records/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace {

const QLatin1String CsvSuffix("csv");
const QLatin1String XlsxSuffix("xlsx");
const QString DateTimeText = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Excel counts its dates from 1900; earlier moments go in as text.
constexpr int FirstExcelYear = 1900;

QString weightText(const WeighingRow& row, QChar decimal) {
    if (row.WeightIs == WeighingRow::WeightKind::Text)
        return row.OddWeight;
    if (row.WeightIs == WeighingRow::WeightKind::Null)
        return {};
    QString text = QString::number(row.Weight, 'f', QLocale::FloatingPointShortest);
    if (decimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimal);
    return text;
}

// The moment as text; a stored text that is no date as it is; empty for null.
QString momentText(const WeighingRow& row) {
    if (row.Moment == WeighingRow::OddMoment)
        return row.OddDT;
    return row.dateTime().toString(DateTimeText);
}

// A text a spreadsheet would take for a formula (or, after a tab or a line
// start, for the start of one) gets a leading apostrophe, so it is shown as
// the text it is. Weights that are numbers are not texts and stay as they are.
QString csvText(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString csvField(const QString& text, QChar separator) {
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void appendCsvLine(QString* out, const QStringList& fields, QChar separator) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out->append(separator);
        out->append(csvField(fields.at(i), separator));
    }
    out->append(QLatin1String("\r\n"));
}

Error failedToWrite(const QString& path, const Error& why) {
    return why.prefixed(
        QStringLiteral("Berkas %1 tidak dapat ditulis: ").arg(QDir::toNativeSeparators(path)));
}

// Whether the file ends with a zip archive's closing record (the workbook
// writer adds no comment after it), so a workbook cut short by a write the
// writer did not notice is not taken for a whole one.
bool wholeZip(const QString& path) {
    QFile file(path);
    constexpr qint64 closingRecord = 22;
    if (!file.open(QIODevice::ReadOnly) || file.size() < closingRecord ||
        !file.seek(file.size() - closingRecord))
        return false;
    const QByteArray tail = file.read(closingRecord);
    return tail.size() == closingRecord && tail.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

} // namespace

ExportFormat ExportFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(CsvSuffix, Qt::CaseInsensitive) == 0)
        return ExportFormat::Csv;
    if (suffix.compare(XlsxSuffix, Qt::CaseInsensitive) == 0)
        return ExportFormat::Xlsx;
    return ExportFormat::Unknown;
}

CsvSeparators CsvSeparatorsFor(const QLocale& locale) {
    const QString decimal = locale.decimalPoint();
    const QChar point = decimal.size() == 1 ? decimal.at(0) : QLatin1Char('.');
    return {point == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(','), point};
}

QStringList ExportHeader(const QString& unit) {
    return {QStringLiteral("No. Tiket"), QStringLiteral("Barang"), QStringLiteral("Tanggal"),
            QStringLiteral("Berat (%1)").arg(unit), QStringLiteral("Operator")};
}

QByteArray CsvBytes(const std::vector<WeighingRow>& rows, const QString& unit,
                    const QLocale& locale) {
    const CsvSeparators separators = CsvSeparatorsFor(locale);
    QString text;
    appendCsvLine(&text, ExportHeader(unit), separators.field);
    for (const WeighingRow& row : rows) {
        const QString weight = row.WeightIs == WeighingRow::WeightKind::Text
                                   ? csvText(row.OddWeight)
                                   : weightText(row, separators.decimal);
        appendCsvLine(&text,
                      {csvText(row.RecNo), csvText(row.ProdCode), csvText(momentText(row)), weight,
                       csvText(row.Operator)},
                      separators.field);
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

Result<> WriteCsvFile(const QString& path, const std::vector<WeighingRow>& rows,
                      const QString& unit, const QLocale& locale) {
    OutputFile file(path);
    Result<> written = file.open();
    if (written)
        written = file.write(CsvBytes(rows, unit, locale));
    if (written)
        written = file.commit();
    if (!written)
        return failedToWrite(path, written.error());
    return {};
}

QString XlsxCellText(const QString& text) {
    if (text.size() <= XlsxCellLimit)
        return text;
    // Cut before the mark, never between the two halves of a character
    // beyond the first 65,536.
    qsizetype keep = XlsxCellLimit - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

Result<> WriteXlsxFile(const QString& path, const std::vector<WeighingRow>& rows,
                       const QString& unit) {
    // The workbook writer writes the temporary file by its name; it takes
    // the target's name only once it is whole and on the disk.
    OutputFile part(path);
    if (const Result<> opened = part.open(); !opened)
        return failedToWrite(path, opened.error());
    const QString partPath = part.temporaryPath();
    const QByteArray partName = QFile::encodeName(partPath);
    lxw_workbook* workbook = workbook_new(partName.constData());
    if (!workbook)
        return failedToWrite(path, Failure(QStringLiteral("buku kerja tidak dapat dibuat.")));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Transaksi");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* moment = workbook_add_format(workbook);
    format_set_num_format(moment, "yyyy-mm-dd hh:mm:ss");
    worksheet_set_column(sheet, 0, 0, 10, nullptr);
    worksheet_set_column(sheet, 1, 1, 24, nullptr);
    worksheet_set_column(sheet, 2, 2, 20, nullptr);
    worksheet_set_column(sheet, 3, 4, 12, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_error failure = LXW_NO_ERROR;
    const auto note = [&failure](lxw_error result) {
        if (failure == LXW_NO_ERROR)
            failure = result;
    };
    const auto writeText = [&](lxw_row_t row, lxw_col_t column, const QString& text,
                               lxw_format* format) {
        if (!text.isEmpty())
            note(worksheet_write_string(sheet, row, column, XlsxCellText(text).toUtf8().constData(),
                                        format));
    };
    const QStringList header = ExportHeader(unit);
    for (qsizetype column = 0; column < header.size(); ++column)
        writeText(0, lxw_col_t(column), header.at(column), bold);

    lxw_row_t row = 1;
    double total = 0;
    for (const WeighingRow& weighing : rows) {
        writeText(row, 0, weighing.RecNo, nullptr);
        writeText(row, 1, weighing.ProdCode, nullptr);
        const QDateTime when = weighing.dateTime();
        if (when.isValid() && when.date().year() >= FirstExcelYear) {
            const QDate date = when.date();
            const QTime time = when.time();
            lxw_datetime value{date.year(), date.month(),  date.day(),
                               time.hour(), time.minute(), double(time.second())};
            note(worksheet_write_datetime(sheet, row, 2, &value, moment));
        } else {
            writeText(row, 2, momentText(weighing), nullptr);
        }
        if (weighing.WeightIs == WeighingRow::WeightKind::Number) {
            note(worksheet_write_number(sheet, row, 3, weighing.Weight, nullptr));
            total += weighing.Weight;
        } else {
            writeText(row, 3, weighing.OddWeight, nullptr);
        }
        writeText(row, 4, weighing.Operator, nullptr);
        ++row;
    }
    // The total as a formula, with its value stored so that readers which do
    // not calculate see it too.
    writeText(row, 0, QStringLiteral("Jumlah"), bold);
    const QByteArray sum =
        rows.empty() ? QByteArrayLiteral("=0") : QStringLiteral("=SUM(D2:D%1)").arg(row).toLatin1();
    note(worksheet_write_formula_num(sheet, row, 3, sum.constData(), bold, total));

    const lxw_error closed = workbook_close(workbook);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR)
        return failedToWrite(path, Failure(QString::fromUtf8(lxw_strerror(failure))));
    if (!wholeZip(partPath))
        return failedToWrite(path, Failure(QStringLiteral("buku kerja tidak tertulis utuh.")));
    if (const Result<> committed = part.commit(); !committed)
        return failedToWrite(path, committed.error());
    return {};
}

Result<ExportedRows> ExportWeighings(const StationDatabase& database, const QDate& first,
                                     const QDate& last, const QString& path, const QString& unit,
                                     const QLocale& locale) {
    const QString where = QDir::toNativeSeparators(path);
    const auto fail = [&where](const Error& why) {
        return why.prefixed(QStringLiteral("Ekspor gagal; berkas %1 tidak ditulis.\n").arg(where));
    };
    const ExportFormat format = ExportFormatOf(path);
    if (format == ExportFormat::Unknown)
        return fail(
            Failure(QStringLiteral("Jenis berkas tidak dikenal: pakai akhiran .csv atau .xlsx.")));
    const Result<std::vector<WeighingRow>> read = LoadWeighingsOfDays(database, first, last);
    if (!read)
        return fail(read.error());
    const std::vector<WeighingRow>& rows = read.value();
    const Result<> written = format == ExportFormat::Csv ? WriteCsvFile(path, rows, unit, locale)
                                                         : WriteXlsxFile(path, rows, unit);
    if (!written)
        return fail(written.error());
    return ExportedRows{int(rows.size()), QStringLiteral("Ekspor selesai: %1 transaksi ditulis "
                                                         "ke %2.")
                                              .arg(rows.size())
                                              .arg(where)};
}
