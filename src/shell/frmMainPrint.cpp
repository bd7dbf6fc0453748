#include "shell/frmMain.h"

#include "reports/TicketPrinter.h"
#include "settings/AppSettings.h"

// Prints the ticket of a transaction that has just been stored: to the
// printer when PrintTo is 0, to the screen otherwise. The transaction stays
// stored whatever happens here; a failed print says where to reprint it.
bool frmMain::PrintTicket(const QString& recNo) {
    frmPrintReport* printer = m_ticketPrinter.printer(stationDatabase());
    printer->setFailureAdvice(
        QStringLiteral(
            "Transaksi %1 sudah tersimpan. Tiketnya dapat dicetak ulang dari \"Daftar Transaksi\".")
            .arg(recNo));
    // A ticket that reaches a printer is recorded; a record that fails is
    // told over the window it was printed from.
    const Settings* settings = this->settings();
    return ::PrintTicket(printer, programFolder(), recNo, TicketPrint::AfterSave,
                         appSettings().PrintTo == PrintToCode::Printer ? frmPrintReport::ToPrinter
                                                                       : frmPrintReport::ToScreen,
                         [database = stationDatabase(), settings, recNo](QWidget* over) {
                             RecordTicketPrintOrTell(over, database, settings, recNo);
                         })
        .ok();
}

// Closes the ticket printer when the main window closes.
void frmMain::CloseTicketPrinter() {
    m_ticketPrinter.close();
}

frmPrintReport* frmMain::ticketPrinter() const {
    return m_ticketPrinter.current();
}
