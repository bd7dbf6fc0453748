#include "frmMain.h"

void frmMain::CreateCommPort() {}
void frmMain::SetupSerialPort() {}
void frmMain::cmdConnect_Click() {}
void frmMain::MSComm1_OnComm() {}
void frmMain::Timer2_Timer() {}
