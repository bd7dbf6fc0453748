#pragma once

#include "core/Result.h"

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

// The weight box's text as a number, read the one way the entry check and
// the save both use: blanks around it ignored, an optional leading "-",
// digits and at most one regional decimal separator (",5" under a decimal
// comma is 0.5). Anything else ("+", a thousands separator, the other
// separator, an exponent) makes it no number.
bool ParseWeight(const QString& text, double* value);

// Checks an entry before a save: the weight to store, or the message that
// stops the save. The product is checked first; a product of blanks only is
// no product. The weight must be a number greater than 0: a missing, zero or
// negative weight, or a text without digits, gives "Berat tidak boleh
// kosong"; digits that do not make a number under the regional separator
// are told as such, with the separator to use.
Result<double> CheckEntry(const QString& productText, const QString& weightText);
