#include "shell/frmMain.h"

#include "reports/ReportPrinter.h"
#include "settings/AppSettings.h"

// Prints the ticket of a transaction that has just been stored: to the
// printer when PrintTo is 0, to the screen otherwise. The transaction stays
// stored whatever happens here; a failed print says where to reprint it. A
// ticket that reaches a printer is recorded; a record that fails is told over
// the window it was printed from.
bool frmMain::PrintTicket(const QString& recNo) {
    return m_printer
        .printTicket(this, recNo, TicketPrint::AfterSave,
                     appSettings().PrintTo == PrintToCode::Printer ? frmPrintReport::ToPrinter
                                                                   : frmPrintReport::ToScreen,
                     QStringLiteral("Transaksi %1 sudah tersimpan. Tiketnya dapat dicetak ulang "
                                    "dari \"Daftar Transaksi\".")
                         .arg(recNo))
        .ok();
}

// Closes the ticket printer when the main window closes.
void frmMain::CloseTicketPrinter() {
    m_printer.closeFor(this);
}

frmPrintReport* frmMain::ticketPrinter() const {
    return m_printer.heldBy(this);
}
