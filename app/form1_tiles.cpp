// The main window's tile sub-palettes: the dialog, the sub-palettes on the grid, and the tile
// grid with the pointed tile's sub-palette on the final view.
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "settings.h"
#include "tilepalettesdialog.h"

namespace vendrix_win {

void Form1::tile_palettes_dialog()
{
    tilepalettesdialog dialog(this);
    dialog.setChoice(settings().tilePalettes());
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings().setTilePalettes(dialog.choice());
    show_tile_palettes();
}

void Form1::show_tile_palettes()
{
    // The grid shows the sub-palettes of the final image while there is one made with them, else
    // those chosen for the next reduction.
    const bool finalTiles = g_finalBitmap.is_created() && i_finalTiles.tiles();
    const vendrix::hardware_options shown = finalTiles ? i_finalTiles : settings().tilePalettes();
    i_palettePanelInterface.setSubPalettes(shown.i_tilePalettes, shown.i_paletteSize);
    i_rightBitmapPanel->set_tile_grid(finalTiles ? QSize(i_finalTiles.i_tileWidth, i_finalTiles.i_tileHeight)
                                                 : QSize());
    i_palettePanel->invalidate();
}

void Form1::mark_tile_under_pointer(bool p_over, int p_x, int p_y)
{
    const bool shown = p_over && i_finalTiles.tiles() && g_finalBitmap.is_created() &&
                       g_finalBitmap.bits_per_pixel() == 8 && i_rightBitmapPanel->zoom() >= bitmappanel::TILE_GRID_ZOOM;
    QRect tile;
    int subPalette = -1;
    if (shown) {
        const int width = i_finalTiles.i_tileWidth;
        const int height = i_finalTiles.i_tileHeight;
        tile = QRect(p_x / width * width, p_y / height * height, width, height);
        subPalette = g_finalBitmap.index_at(p_x, p_y) / i_finalTiles.i_paletteSize;
    }
    i_rightBitmapPanel->set_marked_tile(tile);
    if (subPalette != i_palettePanelInterface.markedSubPalette()) {
        i_palettePanelInterface.setMarkedSubPalette(subPalette);
        i_palettePanel->invalidate();
    }
}

}  // namespace vendrix_win
