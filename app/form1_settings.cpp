// The main window's remembered settings (with the working palette) and the choice of the
// transparent entry.
#include <QAction>
#include <QMenu>

#include "dialogs.h"
#include "form1.h"

#include "ditheringdialog.h"
#include "panelwidget.h"
#include "settings.h"

namespace vendrix_win {

void Form1::restore_settings()
{
    // Read in this order: the transparent entry and recent files, then folders and geometry, then
    // the palette.
    const settings stored;
    i_transparentEntry = stored.transparentEntry();
    i_recentSources = stored.recentSources();
    fill_recent_menu();
    i_loadSourceDialog.remember_folder_as(QStringLiteral("loadSource"));
    i_saveFinalDialog.remember_folder_as(QStringLiteral("saveFinal"));
    const QByteArray geometry = stored.windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // The palette and its marks as the last window left them.
    if (stored.workingPalette(working_palette())) {
        // The grid and color box are refreshed only when a stored palette was read into the
        // working palette.
        i_palettePanel->invalidate();
        refresh_color_box();
    }
    // Runs even when no palette was stored, because the grid's sub-palettes come from the stored
    // tile settings.
    show_tile_palettes();
    update_actions();
}

void Form1::store_window_state()
{
    settings stored;
    stored.setWindowGeometry(saveGeometry());
    stored.setWorkingPalette(working_palette());
}

void Form1::transparent_pixels_dialog()
{
    // The dialog edits a copy; only an accepted choice reaches setTransparentEntry, which also
    // stores it.
    int entry = i_transparentEntry;
    if (dialogs().transparent_entry_dialog(this, entry))
        setTransparentEntry(entry);
}

void Form1::dithering_strength_dialog()
{
    // Only level and matrix size are edited here; the method stays as stored and is taken from the
    // menu.
    vendrix::dither_options chosen = settings().dithering();
    ditheringdialog dialog(this);
    dialog.setLevel(chosen.i_level);
    dialog.setMatrixSize(chosen.i_matrixSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    chosen.i_level = dialog.level();
    chosen.i_matrixSize = dialog.matrixSize();
    settings().setDithering(chosen);
}

vendrix::dither_options Form1::chosen_dithering() const
{
    vendrix::dither_options chosen = settings().dithering();
    // An unchecked menu leaves the stored method; with several checked, the last in menu order
    // wins.
    for (const QAction* item : i_menuOptionsDithering->actions())
        if (item->isChecked())
            chosen.i_method = static_cast<vendrix::dither_method>(item->data().toInt());
    return chosen;
}

void Form1::setTransparentEntry(int p_entry)
{
    // Values outside 0 to 255 become -1, so 300 gives -1 and 255 is kept.
    i_transparentEntry = p_entry >= 0 && p_entry <= 255 ? p_entry : -1;
    settings().setTransparentEntry(i_transparentEntry);
    i_palettePanel->invalidate();
}

}  // namespace vendrix_win
