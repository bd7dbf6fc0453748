/*
 * Turns report template text into a Template. loadTemplate reads the file, decodeTemplateText
 * checks the encoding, parseTemplate walks the lines, and printsRows refuses a template that shows
 * nothing per row. The line helpers report a problem by throwing LineFault; parseTemplate catches
 * it and turns it into a failure that names the line, so no helper returns an error itself.
 * Directives set the page and the grouping before any section. A section header opens a section
 * that the following height, text, line and box lines fill, and each text is cut into literal
 * pieces and placeholders.
 */
#include "reportengine/ReportTemplate.h"

#include "reportengine/ReportColumns.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

namespace Report {

// Returns the first match; parseTemplate refuses a second section of the same kind and level, so
// that match is the only one. Sections outside groups keep level -1, the default here.
const Section* Template::section(SectionKind kind, int level) const {
    for (const Section& s : sections) {
        if (s.kind == kind && s.level == level)
            return &s;
    }
    return nullptr;
}

namespace {

// A word of a template line; quoted marks a word written in double quotes, which number refuses
// and which parseElement requires as a text's content.
struct Word {
    QString text;
    bool quoted = false;
};

// The fault of one line, thrown by the helpers and caught in parseTemplate, which adds the line
// number.
struct LineFault {
    QString what;
};

// Splits a line into words; a word in double quotes keeps its blanks and a
// doubled quote inside stands for one quote.
QList<Word> splitWords(const QString& line) {
    // Example: text 0 0 70 8 "Say ""hi""" gives six words, the last one quoted with the text Say
    // "hi". A quote counts only at the start of a word, and the closing quote ends the word even
    // with no blank after it, so "a"b gives two words.
    QList<Word> words;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        Word word;
        if (line.at(i) == QLatin1Char('"')) {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                        word.text += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word.text += line.at(i++);
            }
            // An unclosed quote fails the whole line instead of taking the rest of the line as
            // text.
            if (!closed)
                throw LineFault{QStringLiteral("tanda kutip penutup tidak ada")};
        } else {
            while (i < n && !line.at(i).isSpace())
                word.text += line.at(i++);
        }
        words << word;
    }
    return words;
}

// Accepts only an unquoted finite number from 0 to 10000, so a negative position or a quoted "5"
// is refused; what names the value in the message.
double number(const Word& w, const char* what) {
    bool ok = false;
    const double v = w.text.toDouble(&ok);
    if (!ok || w.quoted || !std::isfinite(v) || v < 0 || v > 10000)
        throw LineFault{QStringLiteral("%1 harus berupa angka (mm), bukan \"%2\"")
                            .arg(QLatin1String(what), w.text)};
    return v;
}

// A field of the ledger that a history template shows beside the weighing's.
QString ledgerColumnName(const QString& reference) {
    // Matches the prefix and the field without regard to case and returns the field spelled as in
    // the list, so tblledger.kind gives Kind; any other name gives an empty string.
    static const QString table = QStringLiteral("tblLedger.");
    if (!reference.startsWith(table, Qt::CaseInsensitive))
        return {};
    const QString field = reference.mid(table.size());
    for (const char* column : {"Kind", "Unit", "Station", "Reason"}) {
        if (field.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return QLatin1String(column);
    }
    return {};
}

// Tries the forms in a fixed order: a ?name parameter, the fixed words in any case, the Sum, Date
// and Time calls, a plain column, then a ledger column; anything else fails the line. A lone ? is
// not a parameter and falls through to the later tests.
Piece placeholder(const QString& inner) {
    Piece p;
    const QString name = inner.trimmed();
    if (name.startsWith(QLatin1Char('?')) && name.size() > 1) {
        p.kind = Piece::Kind::Parameter;
        p.text = name.mid(1);
        return p;
    }
    auto is = [&](const char* word) {
        return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // call yields the trimmed argument when the name is written as that function's call, fn(...),
    // and an empty string otherwise.
    auto call = [&](const char* fn) -> QString {
        const QString prefix = QLatin1String(fn) + QLatin1Char('(');
        if (name.startsWith(prefix, Qt::CaseInsensitive) && name.endsWith(QLatin1Char(')')))
            return name.mid(prefix.size(), name.size() - prefix.size() - 1).trimmed();
        return QString();
    };
    if (is("Count")) {
        p.kind = Piece::Kind::Count;
        return p;
    }
    if (is("Page")) {
        p.kind = Piece::Kind::Page;
        return p;
    }
    if (is("PageCount")) {
        p.kind = Piece::Kind::PageCount;
        return p;
    }
    if (is("Continued")) {
        p.kind = Piece::Kind::Continued;
        return p;
    }
    if (is("PrintDate")) {
        p.kind = Piece::Kind::PrintDate;
        return p;
    }
    if (is("Build")) {
        p.kind = Piece::Kind::Build;
        return p;
    }
    // Sum, Date and Time are taken only on the column that ReportTable::columnOf maps to Weight or
    // DT; the same call on any other column falls through to the plain-name tests.
    if (ReportTable::columnOf(call("Sum")) == QLatin1String("Weight")) {
        p.kind = Piece::Kind::SumWeight;
        return p;
    }
    if (ReportTable::columnOf(call("Date")) == QLatin1String("DT")) {
        p.kind = Piece::Kind::DateOf;
        return p;
    }
    if (ReportTable::columnOf(call("Time")) == QLatin1String("DT")) {
        p.kind = Piece::Kind::TimeOf;
        return p;
    }
    // A name that ReportTable::columnOf maps to a column becomes a field, stored under the name
    // columnOf returns.
    const QString column = ReportTable::columnOf(name);
    if (!column.isEmpty()) {
        p.kind = Piece::Kind::Field;
        p.text = column;
        return p;
    }
    const QString ledgerColumn = ledgerColumnName(name);
    if (!ledgerColumn.isEmpty()) {
        p.kind = Piece::Kind::LedgerField;
        p.text = ledgerColumn;
        return p;
    }
    throw LineFault{QStringLiteral("isian {%1} tidak dikenal").arg(inner)};
}

// Example: "No. {?pRecNo} {{x}" gives Literal "No. ", Parameter pRecNo and Literal " {x}". A lone
// closing brace stays literal, and braces do not nest, because a placeholder ends at the next
// closing brace.
QList<Piece> parsePieces(const QString& text) {
    QList<Piece> pieces;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{')) {
                literal += c;
                i += 2;
                continue;
            }
            const int close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0)
                throw LineFault{QStringLiteral("kurung kurawal penutup \"}\" tidak ada")};
            // Pending literal text is flushed before the placeholder so the pieces keep the order
            // in which they were written.
            if (!literal.isEmpty()) {
                pieces << Piece{Piece::Kind::Literal, literal};
                literal.clear();
            }
            pieces << placeholder(text.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        literal += c;
        ++i;
    }
    if (!literal.isEmpty())
        pieces << Piece{Piece::Kind::Literal, literal};
    return pieces;
}

// Options of a text, line or box: words after the coordinates.
void applyOption(Element& e, const Word& w) {
    // A word without = is a flag and one with = is a key and a value; the key is compared in lower
    // case and the value kept as written.
    const QString word = w.text;
    const int eq = word.indexOf(QLatin1Char('='));
    const QString key = (eq < 0 ? word : word.left(eq)).toLower();
    const QString value = eq < 0 ? QString() : word.mid(eq + 1);
    // Alignment and style flags apply only to texts; on a line or box a bare word such as bold
    // falls through to the unknown-option fault at the end.
    if (e.kind == Element::Kind::Text && eq < 0) {
        if (key == QLatin1String("left"))
            e.align = Qt::AlignLeft;
        else if (key == QLatin1String("center"))
            e.align = Qt::AlignHCenter;
        else if (key == QLatin1String("right"))
            e.align = Qt::AlignRight;
        else if (key == QLatin1String("bold"))
            e.bold = true;
        else if (key == QLatin1String("italic"))
            e.italic = true;
        else if (key == QLatin1String("frame"))
            e.frame = true;
        else
            throw LineFault{QStringLiteral("pilihan \"%1\" tidak dikenal").arg(word)};
        return;
    }
    // size= is for texts only and must be from 1 to 200 points; leaving it out keeps 0, the
    // template's font size.
    if (e.kind == Element::Kind::Text && key == QLatin1String("size")) {
        bool ok = false;
        e.size = value.toDouble(&ok);
        if (!ok || e.size < 1 || e.size > 200)
            throw LineFault{QStringLiteral("ukuran huruf \"%1\" tidak sah").arg(value)};
        return;
    }
    // width= is taken by every kind, texts included, and must be from 0 to 20 mm.
    if (key == QLatin1String("width")) {
        bool ok = false;
        e.lineWidth = value.toDouble(&ok);
        if (!ok || e.lineWidth < 0 || e.lineWidth > 20)
            throw LineFault{QStringLiteral("tebal garis \"%1\" tidak sah").arg(value)};
        return;
    }
    static const struct {
        const char* key;
        Element::Condition::Test test;
    } tests[] = {{"when", Element::Condition::Test::IsTrue},
                 {"unless", Element::Condition::Test::NotTrue},
                 {"filled", Element::Condition::Test::Filled},
                 {"blank", Element::Condition::Test::Blank}};
    // when, unless, filled and blank need a parameter written as ?name. The name is stored without
    // the question mark, and each condition is appended, so one element may carry several.
    for (const auto& t : tests) {
        if (key == QLatin1String(t.key)) {
            if (!value.startsWith(QLatin1Char('?')) || value.size() < 2)
                throw LineFault{
                    QStringLiteral("%1= membutuhkan nama parameter, misalnya %1=?pDuplicate")
                        .arg(key)};
            e.conditions << Element::Condition{t.test, value.mid(1)};
            return;
        }
    }
    throw LineFault{QStringLiteral("pilihan \"%1\" tidak dikenal").arg(word)};
}

Element parseElement(const QList<Word>& words) {
    Element e;
    // The caller passes only lines whose first word is text, line or box, so the final fallback to
    // Box covers box.
    const QString kind = words[0].text.toLower();
    e.kind = kind == QLatin1String("text")   ? Element::Kind::Text
             : kind == QLatin1String("line") ? Element::Kind::Line
                                             : Element::Kind::Box;
    if (words.size() < 5)
        throw LineFault{QStringLiteral("%1 membutuhkan empat angka posisi").arg(words[0].text)};
    const double a = number(words[1], "posisi");
    const double b = number(words[2], "posisi");
    const double c = number(words[3], "posisi");
    const double d = number(words[4], "posisi");
    if (e.kind == Element::Kind::Line)
        e.rect = QRectF(QPointF(a, b), QPointF(c, d));
    else
        e.rect = QRectF(a, b, c, d);
    int last = words.size();
    // A text needs a sixth word, its quoted content, as the last word. Options are the words
    // between the fourth number and that content; for a line or box they are every word after the
    // numbers.
    if (e.kind == Element::Kind::Text) {
        if (!words.last().quoted || words.size() < 6)
            throw LineFault{
                QStringLiteral("text membutuhkan isi dalam tanda kutip di akhir baris")};
        e.pieces = parsePieces(words.last().text);
        last -= 1;
    }
    for (int i = 5; i < last; ++i)
        applyOption(e, words[i]);
    return e;
}

Section parseSectionHeader(const QString& line, const QList<GroupBy>& groups) {
    // Strips the brackets and collapses blanks, so [ group-header  day ] gives the parts
    // group-header and day.
    const QStringList parts = line.mid(1, line.size() - 2).simplified().split(QLatin1Char(' '));
    const QString name = parts.value(0).toLower();
    Section s;
    static const struct {
        const char* name;
        SectionKind kind;
    } kinds[] = {
        {"report-header", SectionKind::ReportHeader}, {"page-header", SectionKind::PageHeader},
        {"group-header", SectionKind::GroupHeader},   {"detail", SectionKind::Detail},
        {"group-footer", SectionKind::GroupFooter},   {"report-footer", SectionKind::ReportFooter},
        {"page-footer", SectionKind::PageFooter},     {"no-data", SectionKind::NoData}};
    bool known = false;
    for (const auto& k : kinds) {
        if (name == QLatin1String(k.name)) {
            s.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        throw LineFault{QStringLiteral("bagian [%1] tidak dikenal").arg(parts.value(0))};
    const bool grouped = s.kind == SectionKind::GroupHeader || s.kind == SectionKind::GroupFooter;
    // Group headers and footers need exactly one group name and every other section none; the
    // second test refuses three or more parts of any kind.
    if (grouped != (parts.size() == 2) || parts.size() > 2)
        throw LineFault{
            grouped ? QStringLiteral("bagian [%1] membutuhkan nama kelompok (day atau product)")
                          .arg(name)
                    : QStringLiteral("bagian [%1] tidak memakai nama kelompok").arg(name)};
    if (grouped) {
        const QString group = parts[1].toLower();
        const GroupBy by =
            group == QLatin1String("day") ? GroupBy::Day
            : group == QLatin1String("product")
                ? GroupBy::Product
                : throw LineFault{QStringLiteral("kelompok \"%1\" tidak dikenal").arg(parts[1])};
        // The level is the group's place among the group lines declared so far, with the first one
        // declared as 0, the outer level; a group used before its group line is refused.
        s.level = int(groups.indexOf(by));
        if (s.level < 0)
            throw LineFault{QStringLiteral("kelompok \"%1\" belum dinyatakan dengan baris group")
                                .arg(parts[1])};
    }
    return s;
}

// The check that no section has started comes before the key, so once sections have begun, even an
// unknown word gets that fault.
void parseDirective(Template& t, const QList<Word>& words, bool sectionsStarted) {
    const QString key = words[0].text.toLower();
    // needs checks the exact count of values after the key.
    auto needs = [&](int count) {
        if (words.size() != count + 1)
            throw LineFault{
                QStringLiteral("%1 membutuhkan %2 nilai").arg(words[0].text).arg(count)};
    };
    if (sectionsStarted)
        throw LineFault{
            QStringLiteral("\"%1\" harus ditulis sebelum bagian pertama").arg(words[0].text)};
    if (key == QLatin1String("title")) {
        needs(1);
        t.title = words[1].text;
    } else if (key == QLatin1String("page")) {
        const QString first = words.value(1).text.toUpper();
        const bool landscape =
            words.size() == 3 &&
            words[2].text.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
        // A4 is 210 by 297 mm and A5 is 148 by 210, both upright, and landscape swaps them. Any
        // other first word is read as a width and a height, each at least 20 mm.
        if (first == QLatin1String("A4") || first == QLatin1String("A5")) {
            if (words.size() > 3 || (words.size() == 3 && !landscape))
                throw LineFault{QStringLiteral("page A4 atau A5 hanya boleh diikuti landscape")};
            t.pageSize = first == QLatin1String("A4") ? QSizeF(210, 297) : QSizeF(148, 210);
            if (landscape)
                t.pageSize.transpose();
        } else {
            needs(2);
            t.pageSize =
                QSizeF(number(words[1], "lebar halaman"), number(words[2], "tinggi halaman"));
            if (t.pageSize.width() < 20 || t.pageSize.height() < 20)
                throw LineFault{QStringLiteral("halaman paling kecil 20 x 20 mm")};
        }
    } else if (key == QLatin1String("margins")) {
        needs(4);
        t.marginLeft = number(words[1], "margin");
        t.marginTop = number(words[2], "margin");
        t.marginRight = number(words[3], "margin");
        t.marginBottom = number(words[4], "margin");
    } else if (key == QLatin1String("font")) {
        needs(2);
        t.fontFamily = words[1].text;
        t.fontSize = number(words[2], "ukuran huruf");
        if (t.fontSize < 1 || t.fontSize > 200)
            throw LineFault{QStringLiteral("ukuran huruf tidak sah")};
    } else if (key == QLatin1String("group")) {
        needs(1);
        const QString g = words[1].text.toLower();
        if (g != QLatin1String("day") && g != QLatin1String("product"))
            throw LineFault{QStringLiteral("kelompok \"%1\" tidak dikenal (day atau product)")
                                .arg(words[1].text)};
        const GroupBy by = g == QLatin1String("day") ? GroupBy::Day : GroupBy::Product;
        // The order of the group lines sets the nesting levels, and each group may be declared
        // once.
        if (t.groups.contains(by))
            throw LineFault{QStringLiteral("kelompok \"%1\" sudah dinyatakan").arg(words[1].text)};
        t.groups << by;
    } else if (key == QLatin1String("source")) {
        needs(1);
        const QString source = words[1].text.toLower();
        if (source != QLatin1String("weighings") && source != QLatin1String("ledger"))
            throw LineFault{QStringLiteral("sumber \"%1\" tidak dikenal (weighings atau ledger)")
                                .arg(words[1].text)};
        t.source = source == QLatin1String("ledger") ? Source::Ledger : Source::Weighings;
    } else if (key == QLatin1String("require-rows")) {
        // The message given is the one shown when no row is selected.
        needs(1);
        t.requireRows = true;
        t.noRowsMessage = words[1].text;
    } else {
        throw LineFault{QStringLiteral("kata \"%1\" tidak dikenal").arg(words[0].text)};
    }
}

} // namespace

// Refuses text that starts with a UTF-16 byte-order mark or holds any zero byte. It then checks
// each line on its own so the failure can name the first line that is not valid UTF-8, and decodes
// the whole text only once every line has passed.
Result<QString> decodeTemplateText(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3); // a UTF-8 byte-order mark is fine
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") || data.contains('\0'))
        return Failure(QStringLiteral("tersimpan sebagai UTF-16"));
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A fresh decoder for each line, so hasError reports that line alone.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(lines[i]);
        if (decoder.hasError())
            return Failure(QStringLiteral("baris %1 berisi huruf yang bukan UTF-8").arg(i + 1));
    }
    return QString::fromUtf8(data);
}

// Only text elements count: a detail section with nothing but lines or boxes still prints no row.
// The report and page headers and footers and no-data are not looked at.
bool printsRows(const Template& tmpl) {
    for (const Section& s : tmpl.sections) {
        if (s.kind != SectionKind::Detail && s.kind != SectionKind::GroupHeader &&
            s.kind != SectionKind::GroupFooter)
            continue;
        for (const Element& e : s.elements) {
            if (e.kind == Element::Kind::Text)
                return true;
        }
    }
    return false;
}

// Lines are trimmed, and blank ones and those starting with # are skipped. A LineFault ends the
// parse with the line's number, counted from 1 over all lines, skipped ones included.
Result<Template> parseTemplate(const QString& text) {
    Template t;
    const QStringList lines = text.split(QLatin1Char('\n'));
    Section* current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        try {
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']')))
                    throw LineFault{QStringLiteral("nama bagian harus diakhiri \"]\"")};
                // The section gets the groups declared so far, so a group-header needs its group
                // line above it.
                Section s = parseSectionHeader(line, t.groups);
                if (t.section(s.kind, s.level))
                    throw LineFault{QStringLiteral("bagian %1 sudah ada").arg(line)};
                t.sections << s;
                // current points at the newest section, and later height, text, line and box lines
                // add to it until the next header. While it is null those lines are refused.
                current = &t.sections.last();
                continue;
            }
            const QList<Word> words = splitWords(line);
            const QString key = words[0].text.toLower();
            if (key == QLatin1String("height")) {
                if (!current)
                    throw LineFault{QStringLiteral("height harus berada di dalam sebuah bagian")};
                if (words.size() != 2)
                    throw LineFault{QStringLiteral("height membutuhkan satu nilai")};
                current->height = number(words[1], "tinggi");
            } else if (key == QLatin1String("text") || key == QLatin1String("line") ||
                       key == QLatin1String("box")) {
                if (!current)
                    throw LineFault{QStringLiteral("%1 harus berada di dalam sebuah bagian")
                                        .arg(words[0].text)};
                current->elements << parseElement(words);
            } else {
                // Any other word is a directive; passing whether a section is open makes a
                // directive written after the first section fail.
                parseDirective(t, words, current != nullptr);
            }
        } catch (const LineFault& fault) {
            return Failure(QStringLiteral("baris %1: %2").arg(i + 1).arg(fault.what));
        }
    }
    // Example: page 80 120 with margins of 5 leaves 110 mm. A report header of 20, a page header
    // of 10 and a page footer of 10 take 40, so a detail of 80 mm fails, because 40 + 80 exceeds
    // 110.
    const double usableWidth = t.pageSize.width() - t.marginLeft - t.marginRight;
    const double usableHeight = t.pageSize.height() - t.marginTop - t.marginBottom;
    double fixedHeight = 0;
    // The first page carries the report header, the page header and footer
    // and must still hold the tallest other section.
    for (SectionKind k :
         {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::PageFooter}) {
        if (const Section* s = t.section(k))
            fixedHeight += s->height;
    }
    double tallest = 0;
    // tallest covers every other section: group sections, detail, report footer and no-data.
    for (const Section& s : t.sections) {
        if (s.kind != SectionKind::ReportHeader && s.kind != SectionKind::PageHeader &&
            s.kind != SectionKind::PageFooter)
            tallest = std::max(tallest, s.height);
    }
    if (usableWidth <= 0 || usableHeight <= 0 || fixedHeight + tallest > usableHeight)
        return Failure(QStringLiteral("bagian-bagian laporan tidak muat pada halaman"));
    return t;
}

// Checks run in order: a regular file, opening it, a size of at most 1 MiB, UTF-8, parsing, then
// printing of rows. Each failure wraps the inner reason in a sentence that names the path.
Result<Template> loadTemplate(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return Failure(
            QStringLiteral("Berkas laporan \"%1\" tidak ditemukan. Pastikan folder Reports di "
                           "samping program berisi berkas laporan ini.")
                .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Berkas laporan \"%1\" tidak dapat dibaca: %2.")
                           .arg(path, file.errorString()));
    // Templates are small; a huge file is not a template.
    if (file.size() > 1024 * 1024)
        return Failure(
            QStringLiteral("Berkas laporan \"%1\" terlalu besar untuk sebuah templat laporan.")
                .arg(path));
    const Result<QString> text = decodeTemplateText(file.readAll());
    if (!text)
        return Failure(QStringLiteral("Berkas laporan \"%1\" bukan teks UTF-8 (%2). Simpan berkas "
                                      "itu sebagai UTF-8 (misalnya di Notepad: Save As, Encoding "
                                      "UTF-8), lalu cetak lagi.")
                           .arg(path, text.error().text));
    Result<Template> parsed = parseTemplate(*text);
    if (!parsed)
        return Failure(QStringLiteral("Berkas laporan \"%1\" rusak (%2). Perbaiki berkas itu atau "
                                      "pasang kembali berkas aslinya.")
                           .arg(path, parsed.error().text));
    if (!printsRows(*parsed))
        return Failure(QStringLiteral("Berkas laporan \"%1\" tidak mencetak data penimbangan: "
                                      "tidak ada bagian [detail], [group-header] atau "
                                      "[group-footer] yang berisi text. Lengkapi berkas itu atau "
                                      "pasang kembali berkas aslinya.")
                           .arg(path));
    return parsed;
}

} // namespace Report
