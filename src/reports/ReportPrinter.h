#pragma once

#include "core/Result.h"
#include "db/StationDatabase.h"
#include "reports/TicketPrinter.h"
#include "reports/frmPrintReport.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class Settings;
class Station;
struct ReportRequest;

// The station's report printing, made once for the program (main() makes it
// from the opened station; tests and benches make one the same way) and
// handed by reference to every window that prints. It is no window.
//
// A window prints by asking it, naming itself as the holder. The service
// keeps one report printer (a frmPrintReport) for each holder: made at the
// holder's first print as the holder's child, so its progress, messages and
// preview windows show over the window that printed, and the previews stay
// usable while that window is modal. The holder closes its printer as it
// closes (closeFor), which closes its previews and raises the printer's
// Closed; a closed printer is forgotten at once and the holder's next print
// makes a new one.
class ReportPrinter : public QObject {
    Q_OBJECT
public:
    // Prints with the station's settings and database, the templates of its
    // folder.
    explicit ReportPrinter(const Station& station, QObject* parent = nullptr);
    // Prints with these: the folder holding Reports/, the settings read at
    // each print (the operator, the unit, the decimals), the database.
    ReportPrinter(const QString& programFolder, const Settings& settings,
                  const StationDatabase& database, QObject* parent = nullptr);
    ~ReportPrinter() override;

    const QString& programFolder() const { return m_programFolder; }
    const Settings& settings() const { return *m_settings; }
    const StationDatabase& database() const { return m_database; }

    // The report printer of holder, made now when it holds none.
    frmPrintReport* printerFor(QWidget* holder);
    // The report printer of holder while it holds one (null otherwise).
    frmPrintReport* heldBy(const QWidget* holder) const;
    // Closes the report printer of holder and its previews, if it holds one.
    void closeFor(const QWidget* holder);

    // Prints one of the program's reports for holder. False when it did not
    // print; the printer has told the operator why (a cancel says nothing).
    bool printReport(QWidget* holder, const ReportRequest& request, ReportDestination destination);

    // Prints the ticket of a transaction for holder (see PrintTicket). A
    // ticket that reaches a printer, at once or later from its preview, is
    // recorded in the name of the operator of that moment, and a record that
    // fails is told over the window it was printed from. failureAdvice ends
    // the message of a failed print (empty: none).
    Result<> printTicket(QWidget* holder, const QString& recNo, TicketPrint which,
                         ReportDestination destination, const QString& failureAdvice = QString());

private:
    QString m_programFolder;
    const Settings* m_settings = nullptr;
    StationDatabase m_database;
    QHash<const QWidget*, QPointer<frmPrintReport>> m_held;
};
