#include "settings/DatabaseSection.h"

#include "settings/IniFile.h"

#include <QFile>

DatabaseSection DatabaseSection::read(const QString& settingsFile) {
    DatabaseSection section;
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return section;
    const QByteArray text = file.readAll();
    for (const char* key : DatabaseSectionKeys) {
        const Result<IniValue> found = ReadINIText(text, DatabaseSectionTitle, QLatin1String(key));
        if (found)
            section.m_values.insert(QLatin1String(key), found->value);
    }
    return section;
}
