/*
 * Keeps one frmPrintReport for each holder window in m_held, keyed by the holder's address, with a
 * QPointer so that a printer deleted along with its holder reads null. printerFor drops those null
 * entries, reuses a printer the holder still holds or makes one as the holder's child, and forgets
 * it as soon as it raises Closed. Both printReport and printTicket go through printerFor, so a
 * window's first print makes its printer. printTicket passes PrintTicket a callback that captures
 * the database, the settings pointer and the record number, not this service.
 */
#include "reports/ReportPrinter.h"

#include "reportengine/ReportRequests.h"
#include "station/Station.h"

#include <QWidget>

#include <iterator>

ReportPrinter::ReportPrinter(const Station& station, QObject* parent)
    : ReportPrinter(station.folder(), station.settings(), station.database(), parent) {}

// Settings is kept as a pointer, so each print reads the operator, unit and decimals as they are
// at that moment; the Settings object must outlive this service and any ticket callbacks still
// waiting.
ReportPrinter::ReportPrinter(const QString& programFolder, const Settings& settings,
                             const StationDatabase& database, QObject* parent)
    : QObject(parent), m_programFolder(programFolder), m_settings(&settings), m_database(database) {
    setObjectName(QStringLiteral("reportPrinter"));
}

// The holders own their printers: a window that outlives the service keeps
// its printer and previews until it closes.
ReportPrinter::~ReportPrinter() = default;

frmPrintReport* ReportPrinter::printerFor(QWidget* holder) {
    // Printers of holders that went away without closing them went with
    // them.
    for (auto entry = m_held.begin(); entry != m_held.end();)
        entry = entry.value() ? std::next(entry) : m_held.erase(entry);
    if (frmPrintReport* held = heldBy(holder))
        return held;
    auto* printer = new frmPrintReport(m_settings, holder, m_database);
    m_held.insert(holder, printer);
    // A printer that closed is forgotten at once, before it is deleted.
    connect(printer, &frmPrintReport::Closed, this, [this, holder, printer] {
        // Only the entry that still names this printer is removed, so a newer printer of the same
        // holder is never dropped.
        if (m_held.value(holder) == printer)
            m_held.remove(holder);
    });
    return printer;
}

frmPrintReport* ReportPrinter::heldBy(const QWidget* holder) const {
    // For an unknown holder, value() gives an empty QPointer, so this returns null.
    return m_held.value(holder).data();
}

void ReportPrinter::closeFor(const QWidget* holder) {
    if (frmPrintReport* printer = heldBy(holder))
        printer->CloseReport();
}

bool ReportPrinter::printReport(QWidget* holder, const ReportRequest& request,
                                ReportDestination destination) {
    frmPrintReport* printer = printerFor(holder);
    // The request replaces the template, parameters and selection the printer held before.
    printer->setRequest(request);
    return printer->PrintReport(destination);
}

Result<> ReportPrinter::printTicket(QWidget* holder, const QString& recNo, TicketPrint which,
                                    ReportDestination destination, const QString& failureAdvice) {
    frmPrintReport* printer = printerFor(holder);
    printer->setFailureAdvice(failureAdvice);
    const Settings* settings = m_settings;
    return PrintTicket(printer, m_programFolder, recNo, which, destination,
                       [database = m_database, settings, recNo](QWidget* over) {
                           RecordTicketPrintOrTell(over, database, settings, recNo);
                       });
}
