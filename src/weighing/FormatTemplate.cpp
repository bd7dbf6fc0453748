#include "FormatTemplate.h"

QString FormatTemplate(const QString& templateText, const QString& value) {
    Q_UNUSED(templateText);
    return value;
}
