#include "core/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

bool installProgramTranslations(QCoreApplication& application) {
    // Lives as long as the application that uses it.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/translations/qtbase_id.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
