/*
 * Returns a path to save to, either from QFileDialog or, in test mode, from a queue of prepared
 * paths without opening any dialog. In test mode each caption is recorded in g_asked. answerNext
 * fills the queue, asked returns the recorded captions, and clear empties both. When the queue is
 * empty, the answer is an empty path.
 */
#include "widgets/FileDialog.h"
#include "widgets/TestSeams.h"

#include <QFileDialog>
#include <QQueue>
#include <QStringList>

namespace FileDialog {
namespace {
bool g_testMode = false;
QQueue<QString> g_answers;
QStringList g_asked;
} // namespace

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, QString* selectedFilter) {
    if (g_testMode) {
        g_asked << caption;
        if (selectedFilter)
            *selectedFilter = filter.section(QLatin1String(";;"), 0, 0);
        return g_answers.isEmpty() ? QString() : g_answers.dequeue();
    }
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter, selectedFilter);
}

void setTestMode(bool on) {
    g_testMode = on;
}
void answerNext(const QString& path) {
    g_answers.enqueue(path);
}
QStringList asked() {
    return g_asked;
}
void clear() {
    g_answers.clear();
    g_asked.clear();
}

} // namespace FileDialog
