#include "settings/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

constexpr int MaxValueLength = 254;
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray asciiLower(QByteArray text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// One line of the file: its text runs from begin to end, its line end (LF,
// CR LF, or nothing on a last line without one) from end to next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// The lines of a file's bytes, the byte-order mark left out of the first.
class IniLines {
public:
    explicit IniLines(const QByteArray& text) : m_text(text) {
        qsizetype pos = text.startsWith(Utf8Bom) ? Utf8Bom.size() : 0;
        while (pos < text.size()) {
            const qsizetype lf = text.indexOf('\n', pos);
            Line line;
            line.begin = pos;
            if (lf < 0) {
                line.end = line.next = text.size();
            } else {
                line.end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
                line.next = lf + 1;
            }
            m_lines.append(line);
            pos = line.next;
        }
    }

    qsizetype size() const { return m_lines.size(); }
    const Line& at(qsizetype i) const { return m_lines[i]; }
    QByteArray text(qsizetype i) const {
        return m_text.mid(m_lines[i].begin, m_lines[i].end - m_lines[i].begin);
    }

    // The section name of a header line, in lower case; none for other lines.
    std::optional<QByteArray> headerName(qsizetype i) const {
        const QByteArray line = trimBlanks(text(i));
        if (!line.startsWith('['))
            return std::nullopt;
        qsizetype close = line.indexOf(']');
        if (close < 0)
            close = line.size();
        return asciiLower(trimBlanks(line.mid(1, close - 1)));
    }

    // The header line of the first section of the name (lower case), or -1.
    qsizetype findSection(const QByteArray& name) const {
        for (qsizetype i = 0; i < size(); ++i) {
            if (headerName(i) == name)
                return i;
        }
        return -1;
    }

    // The first line of the key (lower case) in the section whose header is
    // line `header`, or -1.
    qsizetype findKey(qsizetype header, const QByteArray& key) const {
        for (qsizetype i = header + 1; i < size() && !headerName(i); ++i) {
            const QByteArray line = text(i);
            const qsizetype equals = line.indexOf('=');
            if (equals >= 0 && asciiLower(trimBlanks(line.left(equals))) == key)
                return i;
        }
        return -1;
    }

    // The line end the file uses: that of its last ended line, CR LF when no
    // line has one.
    QByteArray lineEnd() const {
        for (qsizetype i = size() - 1; i >= 0; --i) {
            if (m_lines[i].next > m_lines[i].end)
                return m_text.mid(m_lines[i].end, m_lines[i].next - m_lines[i].end);
        }
        return QByteArrayLiteral("\r\n");
    }

private:
    const QByteArray& m_text;
    QList<Line> m_lines;
};

QByteArray wantedName(const QString& name) {
    return asciiLower(name.toUtf8().trimmed());
}

// The file's bytes; a Missing error when there is no such file, a Failed one
// (the system's reason as its text) when it cannot be read.
Result<QByteArray> readFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Error{
            in.exists() ? Error::Kind::Failed : Error::Kind::Missing, in.errorString(), {}};
    return in.readAll();
}

// The file ends trimmed of line ends (and tabs) only: any other character
// there belongs to a line that the reader sees.
bool trimmedAtEnds(char c) {
    return c == '\r' || c == '\n' || c == '\t';
}

} // namespace

QString ReadINI(const QString& section, const QString& key, const QString& file) {
    return IniText(ReadINIValue(section, key, file));
}

QString IniText(const Result<IniValue>& read) {
    return read ? read->value : QStringLiteral("Error");
}

Result<IniValue> ReadINIValue(const QString& section, const QString& key, const QString& file) {
    const Result<QByteArray> text = readFile(file);
    if (!text)
        return text.error();
    return ReadINIText(*text, section, key);
}

Result<IniValue> ReadINIText(const QByteArray& fileText, const QString& section,
                             const QString& key) {
    const IniLines lines(fileText);
    const qsizetype header = lines.findSection(wantedName(section));
    const qsizetype line = header < 0 ? -1 : lines.findKey(header, wantedName(key));
    if (line < 0)
        return Error{Error::Kind::Missing,
                     QStringLiteral("%1 tidak ada di bagian [%2]").arg(key, section),
                     {}};
    const QByteArray text = lines.text(line);
    QByteArray value = trimBlanks(text.mid(text.indexOf('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    IniValue result;
    result.value = DecodeText(value, DetectTextEncoding(fileText));
    result.cut = result.value.size() > MaxValueLength;
    result.value.truncate(MaxValueLength);
    return result;
}

QByteArray WriteINIText(const QByteArray& fileText, const QByteArray& section,
                        const QByteArray& key, const QByteArray& value) {
    const IniLines lines(fileText);
    const QByteArray lineEnd = lines.lineEnd();
    const QByteArray keyLine = key + "=" + value;
    QByteArray work;
    const qsizetype header = lines.findSection(asciiLower(section));
    if (header < 0) {
        // A new section at the end, after one blank line.
        work = fileText;
        while (!work.isEmpty() && (work.back() == '\r' || work.back() == '\n'))
            work.chop(1);
        work += lineEnd + lineEnd + "[" + section + "]" + lineEnd + keyLine;
    } else if (const qsizetype line = lines.findKey(header, asciiLower(key)); line < 0) {
        // The key becomes the section's first line, ended like its header.
        const Line& h = lines.at(header);
        if (h.next > h.end)
            work = fileText.left(h.next) + keyLine + fileText.mid(h.end, h.next - h.end) +
                   fileText.mid(h.next);
        else
            work = fileText + lineEnd + keyLine;
    } else {
        // The key's line is replaced up to its own line end, whatever that is.
        const Line& l = lines.at(line);
        work = fileText.left(l.begin) + keyLine + fileText.mid(l.end);
    }
    // Runs of blank lines shrink to one; the ends lose their line ends.
    while (work.contains("\r\n\r\n\r\n"))
        work.replace("\r\n\r\n\r\n", "\r\n\r\n");
    while (!work.isEmpty() && trimmedAtEnds(work.back()))
        work.chop(1);
    qsizetype start = 0;
    while (start < work.size() && trimmedAtEnds(work.at(start)))
        ++start;
    work.remove(0, start);
    return work + lineEnd;
}

Result<> WriteINI(const QString& section, const QString& key, const QString& value,
                  const QString& file) {
    return WriteINIKeys(section, {{key, value}}, file);
}

Result<> WriteINIKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                      const QString& file) {
    QByteArray text;
    QFile existing(file);
    if (existing.exists()) {
        // A read-only file is made writable first.
        existing.setPermissions(existing.permissions() | QFileDevice::WriteOwner);
        const Result<QByteArray> read = readFile(file);
        if (!read)
            return read.error();
        text = *read;
    }
    // Written in the encoding the file already has.
    const TextEncoding encoding = DetectTextEncoding(text);
    QByteArray rewritten = text;
    for (const auto& [key, value] : keys) {
        QByteArray keyBytes;
        QByteArray valueBytes;
        QChar refused;
        if (!EncodeText(key, encoding, &keyBytes, &refused) ||
            !EncodeText(value, encoding, &valueBytes, &refused))
            return Error{Error::Kind::Invalid,
                         QStringLiteral("karakter \"%1\" tidak dapat disimpan dalam kode %2")
                             .arg(refused, TextEncodingName(encoding)),
                         {}};
        rewritten = WriteINIText(rewritten, section.toUtf8(), keyBytes, valueBytes);
    }

    // A temporary file beside it is renamed over the old one, so the file is
    // always either the old or the new text. A folder that takes no new file
    // while the file itself is writable gets the file rewritten in place.
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return Failure(out.errorString());
    if (out.write(rewritten) != rewritten.size())
        return Failure(out.errorString());
    if (!out.commit())
        return Failure(out.errorString());
    return Done{};
}

TextEncoding IniFileEncoding(const QString& file) {
    const Result<QByteArray> text = readFile(file);
    return DetectTextEncoding(text ? *text : QByteArray());
}

QStringList UnlandedKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                         const QString& file) {
    const Result<QByteArray> read = readFile(file);
    const QByteArray text = read ? *read : QByteArray();
    QStringList unlanded;
    for (const auto& [key, value] : keys) {
        const Result<IniValue> landed = ReadINIText(text, section, key);
        if (!landed || landed->value != value)
            unlanded << key;
    }
    return unlanded;
}
