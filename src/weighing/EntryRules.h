#pragma once

#include <QChar>
#include <QString>

// The characters the weight box accepts when typed: "-", ".", ",", the digits
// 0 to 9 and backspace. It looks at single characters only, not at where they
// go or how often.
bool WeightCharacterPasses(QChar c);

// Messages of the entry check.
inline const QString ProductMissingMessage = QStringLiteral("Barang tidak boleh kosong");
inline const QString WeightMissingMessage = QStringLiteral("Berat tidak boleh kosong");
inline const QString InvalidEntryTitle = QStringLiteral("Invalid Entry");

// The message that stops a save, or an empty text when the entry may be
// saved. The product is checked first, on its untrimmed text; the weight
// passes when the number at the start of its trimmed text, read with "." as
// the decimal point, is greater than 0 (so "12,5" passes as 12, ",5" does not).
QString EntryProblem(const QString& productText, const QString& weightText);

// The weight box's text as the number the operator sees, read with the
// regional decimal separator (no thousands separators). False when the text
// is not such a number.
bool ParseWeight(const QString& text, double* value);
