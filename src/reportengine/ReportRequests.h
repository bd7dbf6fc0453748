#pragma once

#include "db/StationDatabase.h"
#include "reportengine/ReportEngine.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The requests of the program's own reports: what each one hands the engine
// (template, parameters, selection). The printer adds the fixed parameters
// (company, operator, unit, decimals) when it prints.

// The ticket of the weighing recNo, with the template Reports/rptTicket.rpt of
// programFolder: marked as a copy when duplicate, naming its ledger entry and
// that entry's code (both empty for a weighing stored before the ledger).
ReportRequest ticketReportRequest(const QString& programFolder, const QString& recNo,
                                  bool duplicate, const QString& ledgerEntry,
                                  const QString& ledgerCode);

// The reports window's list: its entries, in order.
QStringList dailyReportEntries();
// The template of a list position in programFolder; empty for none.
QString dailyReportTemplate(const QString& programFolder, int position);

// The products the reports' filter offers: those of the product list and of
// the stored weighings. Empty when the database cannot be read: the filter
// then works as typed, and the report itself tells about the database.
QStringList readKnownProducts(const StationDatabase& database);

// The last ledger entry up to the end of lastDay, as a recap names it
// ("#12, kode ABCD-EFGH"); empty when there is none or it cannot be read.
QString lastLedgerEntryText(const StationDatabase& database, const QDate& lastDay);

// A daily report of the template for the days from to to, of the typed
// product (blank: every product). The typed product selects every stored
// code that matches it without regard to case and blanks; the recap ends
// with the last ledger entry of its last day, so the paper pins down the
// record as it stood.
ReportRequest dailyReportRequest(const StationDatabase& database, const QString& templatePath,
                                 const QDate& from, const QDate& to, const QString& product);
