// The main window's remembered settings and the choice of the transparent entry.
#include <QAction>
#include <QMenu>

#include "dialogs.h"
#include "form1.h"
#include "panelwidget.h"
#include "settings.h"

namespace vendrix_win {

void Form1::restore_settings()
{
    const settings stored;
    i_transparentEntry = stored.transparentEntry();
    i_recentSources = stored.recentSources();
    fill_recent_menu();
    i_loadSourceDialog.remember_folder_as(QStringLiteral("loadSource"));
    i_saveFinalDialog.remember_folder_as(QStringLiteral("saveFinal"));
    const QByteArray geometry = stored.windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    update_actions();
}

void Form1::store_window_geometry()
{
    settings().setWindowGeometry(saveGeometry());
}

void Form1::transparent_pixels_dialog()
{
    int entry = i_transparentEntry;
    if (dialogs().transparent_entry_dialog(this, entry))
        setTransparentEntry(entry);
}

void Form1::setTransparentEntry(int p_entry)
{
    i_transparentEntry = p_entry >= 0 && p_entry <= 255 ? p_entry : -1;
    settings().setTransparentEntry(i_transparentEntry);
    i_palettePanel->invalidate();
}

}  // namespace vendrix_win
