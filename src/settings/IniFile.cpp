#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QByteArray asciiLower(QByteArray text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

QByteArray trimBlanks(const QByteArray& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

constexpr int MaxValueLength = 254;

} // namespace

QString ReadINI(const QString& section, const QString& key, const QString& file) {
    return ReadINIValue(section, key, file).value;
}

IniValue ReadINIValue(const QString& section, const QString& key, const QString& file) {
    IniValue missing;
    missing.value = QStringLiteral("Error");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return missing;
    const QByteArray wantedSection = asciiLower(section.toUtf8().trimmed());
    const QByteArray wantedKey = asciiLower(key.toUtf8().trimmed());
    const QList<QByteArray> lines = in.readAll().split('\n');
    bool inSection = false;
    bool sectionSeen = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = trimBlanks(line);
        if (line.startsWith('[')) {
            // Only the first section of the name is read.
            if (inSection)
                break;
            int close = line.indexOf(']');
            if (close < 0)
                close = line.size();
            const QByteArray name = asciiLower(trimBlanks(line.mid(1, close - 1)));
            inSection = !sectionSeen && name == wantedSection;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        if (asciiLower(trimBlanks(line.left(equals))) != wantedKey)
            continue;
        QByteArray value = trimBlanks(line.mid(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        IniValue found;
        found.found = true;
        found.value = QString::fromUtf8(value);
        found.cut = found.value.size() > MaxValueLength;
        found.value.truncate(MaxValueLength);
        return found;
    }
    return missing;
}

QByteArray WriteINIText(const QByteArray& fileText, const QByteArray& section,
                        const QByteArray& key, const QByteArray& value) {
    const QByteArray header = "\r\n[" + asciiLower(section) + "]\r";
    const int headerLength = header.size();
    const QByteArray keyPattern = "\n" + asciiLower(key) + "=";

    // The leading CR LF lets a header on the first line match; the trailing
    // "[" makes the search for the next section always succeed.
    QByteArray work = "\r\n" + fileText + "[]";
    const QByteArray lower = asciiLower(work);

    const int headerAt = lower.indexOf(header);
    work.chop(2);
    if (headerAt < 0) {
        work += "\r\n\r\n[" + section + "]\r\n" + key + "=" + value;
    } else {
        const int nextSection = lower.indexOf('[', headerAt + headerLength);
        const int keyAt = lower.indexOf(keyPattern, headerAt);
        if (keyAt < 0 || keyAt > nextSection) {
            // Insert the key as the first line of the section, after the LF
            // that ends the header line.
            const int insertAt = qMin<int>(headerAt + headerLength + 1, work.size());
            work = work.left(insertAt) + key + "=" + value + "\r\n" + work.mid(insertAt);
        } else {
            // Replace the key and its value up to the line's CR (or the end of
            // the text when the line has no line end).
            const int lineEnd = work.indexOf('\r', keyAt);
            const QByteArray rest = lineEnd < 0 ? QByteArray() : work.mid(lineEnd);
            work = work.left(keyAt + 1) + key + "=" + value + rest;
        }
    }
    work.remove(0, 1);
    while (work.contains("\r\n\r\n\r\n"))
        work.replace("\r\n\r\n\r\n", "\r\n\r\n");
    while (!work.isEmpty() && quint8(work.back()) <= 13)
        work.chop(1);
    int start = 0;
    while (start < work.size() && quint8(work.at(start)) <= 13)
        ++start;
    work.remove(0, start);
    return work + "\r\n";
}

bool WriteINI(const QString& section, const QString& key, const QString& value, const QString& file,
              QString* error) {
    return WriteINIKeys(section, {{key, value}}, file, error);
}

bool WriteINIKeys(const QString& section, const QList<QPair<QString, QString>>& keys,
                  const QString& file, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QByteArray text;
    QFile existing(file);
    if (existing.exists()) {
        // A read-only file is made writable first.
        existing.setPermissions(existing.permissions() | QFileDevice::WriteOwner);
        if (!existing.open(QIODevice::ReadOnly))
            return fail(existing.errorString());
        text = existing.readAll();
        existing.close();
    }
    QByteArray rewritten = text;
    for (const auto& [key, value] : keys)
        rewritten = WriteINIText(rewritten, section.toUtf8(), key.toUtf8(), value.toUtf8());

    // Write a temporary file beside it and rename it over the old one, so the
    // file is always either the old or the new text.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    if (out.write(rewritten) != rewritten.size())
        return fail(out.errorString());
    if (!out.commit())
        return fail(out.errorString());
    return true;
}
