#pragma once

class QCoreApplication;

// Installs the Indonesian texts of Qt's own dialogs, boxes and menus (button
// captions, the file and print dialogs, the line edit's menu), compiled from
// resources/translations into the program. Call once, right after the
// application object is made, for the window and the command line alike.
// False when the translation could not be loaded (the texts stay English).
bool installProgramTranslations(QCoreApplication& application);
