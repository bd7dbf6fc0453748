#include "frmMain.h"

bool frmMain::PrintTicket(const QString&) { return false; }
void frmMain::CloseTicketPrinter() {}
void frmMain::vfrmPrintReport_Closed() {}
