// The main window's sources: files dropped on the window, File > Open Recent, and the save
// dialog's suggestion after a load.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

#include "form1.h"
#include "globals.h"
#include "imagefiletype.h"
#include "settings.h"

namespace vendrix_win {

namespace {

// How a file is stored, told from its first bytes as the bitmap loader tells it; -1 when it is
// none of the image formats (or no file at all: a folder, a device).
int stored_file_type(const QString& p_fileName)
{
    if (!QFileInfo(p_fileName).isFile())
        return -1;
    const std::optional<vendrix::bitmap::FileType> type =
        vendrix::image_file_type_of(QFile::encodeName(p_fileName).toStdString());
    return type ? static_cast<int>(*type) : -1;
}

}  // namespace

void Form1::source_loaded(const QString& p_fileName)
{
    i_sourceTransparency = -1;
    i_opaqueReductionChosen = false;
    if (!g_sourceBitmap.is_created()) {
        i_sourceFileType = -1;
        return;
    }
    const QFileInfo source(p_fileName);
    const QString path = source.absoluteFilePath();
    i_sourceFileType = stored_file_type(path);

    // The load dialog reopens on this file, however it was loaded.
    i_loadSourceDialog.setFileName(path);
    settings stored;
    stored.setFolder(QStringLiteral("loadSource"), source.absolutePath());
    i_recentSources = settings::with_recent_source(i_recentSources, path);
    stored.setRecentSources(i_recentSources);
    fill_recent_menu();

    // Save Final suggests a file beside the source in its format, named after it, never the
    // source itself.
    static const char* const EXTENSIONS[] = {".bmp", ".pcx", ".png"};
    const int fileType = i_sourceFileType >= 0 ? i_sourceFileType : int(vendrix::bitmap::bmp_file);
    i_saveFinalDialog.setFileName(source.absolutePath() + QLatin1Char('/') + source.completeBaseName() +
                                  QStringLiteral("_indexed") + QLatin1String(EXTENSIONS[fileType]));
    i_saveFinalDialog.setFilterIndex(fileType + 1);
}

void Form1::fill_recent_menu()
{
    i_menuFileOpenRecent->clear();
    for (int i = 0; i < i_recentSources.size(); ++i) {
        const QString path = i_recentSources[i];
        QString shown = QDir::toNativeSeparators(path);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = i_menuFileOpenRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        connect(item, &QAction::triggered, this, [this, path] {
            if (load_source(path) == load_failed) {
                // A source that no longer loads leaves the list.
                i_recentSources.removeAll(path);
                settings().setRecentSources(i_recentSources);
                fill_recent_menu();
                update_actions();
            }
        });
    }
}

QString Form1::dropped_file(const QDropEvent& p_event)
{
    // The first local file whose first bytes are those of an image we read: a folder, a text
    // file or anything else is refused as the drag enters.
    const QMimeData* data = p_event.mimeData();
    if (data == nullptr || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && stored_file_type(url.toLocalFile()) >= 0)
            return url.toLocalFile();
    }
    return QString();
}

void Form1::dragEnterEvent(QDragEnterEvent* p_event)
{
    if (dropped_file(*p_event).isEmpty()) {
        p_event->ignore();
        return;
    }
    p_event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* p_event)
{
    const QString fileName = dropped_file(*p_event);
    if (fileName.isEmpty()) {
        p_event->ignore();
        return;
    }
    p_event->acceptProposedAction();
    // Loaded once the drop has ended, so that an error box does not hold up the program the file
    // came from. A drop that fails to load keeps the source there is.
    QMetaObject::invokeMethod(
        this, [this, fileName] { load_source(fileName, true); }, Qt::QueuedConnection);
}

}  // namespace vendrix_win
