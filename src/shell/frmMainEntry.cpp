#include "frmMain.h"

#include <QKeyEvent>

void frmMain::PrepareDataSource() {}
qint64 frmMain::GetNextTicketNo(bool) { return 0; }
void frmMain::LoadProducts() {}
void frmMain::InitEntry() {}
void frmMain::ResetEntry() {}
void frmMain::cmdDT_Click() {}
void frmMain::PushButton2_Click() {}
bool frmMain::ValidateEntry() { return false; }
int frmMain::AddNewProduct(bool) { return -1; }
void frmMain::cmdSave_Click() {}
bool frmMain::txtWeight_KeyPress(QKeyEvent*) { return false; }
bool frmMain::cmbProducts_KeyPress(QKeyEvent*) { return false; }
