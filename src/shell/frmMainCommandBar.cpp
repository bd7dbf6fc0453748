#include "frmMain.h"

void frmMain::BuildCommandBar() {}
void frmMain::CommandBars_Execute(int) {}
void frmMain::vfrmTranslist_Closed() {}
void frmMain::vfrmReports_Closed() {}
void frmMain::vfrmSetting_Closed() {}
void frmMain::Timer1_Timer() {}
