/*
 * Builds report requests for the ticket and the daily reports, and reads the database values some
 * requests show. ReportList pairs the caption shown for each daily report with its template.
 * dailyReportEntries and dailyReportTemplate both index this list by position, so a chosen entry
 * and its template stay matched. Each database helper opens its own connection and returns an
 * empty value when the connection or the read fails.
 */
#include "reportengine/ReportRequests.h"

#include "core/LocaleText.h"
#include "core/ProgramPaths.h"
#include "db/Connection.h"
#include "ledger/Ledger.h"
#include "reportengine/ProductFilter.h"

#include <QDateTime>

#include <iterator>

namespace {

// The report list: entry and template, by position.
const struct {
    // The caption shown in the report choice, read as UTF-8.
    const char* entry;
    // The template's path relative to the program folder, read as Latin-1.
    const char* file;
} ReportList[] = {
    {"Rekapitulasi penimbangan harian", "Reports/rptDaily.rpt"},
    {"Laporan penimbangan harian (Barang)", "Reports/rptDByProd.rpt"},
    {"Riwayat (hapus dan cetak ulang)", "Reports/rptHistory.rpt"},
};

} // namespace

ReportRequest ticketReportRequest(const QString& programFolder, const QString& recNo,
                                  bool duplicate, const QString& ledgerEntry,
                                  const QString& ledgerCode) {
    ReportRequest request;
    request.templatePath = joinPath(programFolder, QStringLiteral("Reports/rptTicket.rpt"));
    // pDuplicate is passed as the text "True" or "False", since every parameter value is a string.
    request.parameters = {
        {QStringLiteral("pDuplicate"),
         duplicate ? QStringLiteral("True") : QStringLiteral("False")},
        {QStringLiteral("pLedgerEntry"), ledgerEntry},
        {QStringLiteral("pLedgerCode"), ledgerCode},
    };
    // The ticket number is a value of the selection: it never becomes part
    // of a formula that is read again.
    request.selection = ReportSelection::ticket(recNo);
    return request;
}

QStringList dailyReportEntries() {
    QStringList entries;
    for (const auto& report : ReportList)
        entries << QString::fromUtf8(report.entry);
    return entries;
}

QString dailyReportTemplate(const QString& programFolder, int position) {
    // A position outside the list, such as 3 or -1, gives an empty path.
    if (position < 0 || position >= int(std::size(ReportList)))
        return {};
    return joinPath(programFolder, QString::fromLatin1(ReportList[position].file));
}

// A connection that will not open and a failed read both give an empty list, the same as having no
// products.
QStringList readKnownProducts(const StationDatabase& database) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return {};
    const Result<QStringList> codes = ReadProductCodes(connection.database());
    return codes ? *codes : QStringList();
}

QString lastLedgerEntryText(const StationDatabase& database, const QDate& lastDay) {
    const Connection connection = database.OpenConnection();
    if (!connection.isOpen())
        return {};
    const Result<std::optional<LedgerEntry>> last =
        LastEntryUpTo(connection.database(), QDateTime(lastDay, QTime(23, 59, 59)));
    if (!last || !*last)
        return {};
    // Shows the entry's sequence number and the short code made from its Mac field.
    return QStringLiteral("#%1, kode %2").arg((*last)->Seq).arg(LedgerShortCode((*last)->Mac));
}

ReportRequest dailyReportRequest(const StationDatabase& database, const QString& templatePath,
                                 const QDate& from, const QDate& to, const QString& product) {
    const QString typed = product.trimmed();
    // The known products are read only when a product was typed, so an unfiltered report does not
    // open a connection for them.
    const QStringList known = typed.isEmpty() ? QStringList() : readKnownProducts(database);
    ReportRequest request;
    request.templatePath = templatePath;
    request.parameters = {
        {QStringLiteral("pFilter"), typed},
        {QStringLiteral("pDate1"), LocaleText::shortDateFullYear(from)},
        {QStringLiteral("pDate2"), LocaleText::shortDateFullYear(to)},
        {QStringLiteral("pLedgerLast"), lastLedgerEntryText(database, to)},
    };
    // The typed product and the known codes both go to ProductCodesFor; only what it returns
    // reaches the selection's bound values.
    request.selection = ReportSelection::days(from, to, ProductCodesFor(known, typed));
    return request;
}
