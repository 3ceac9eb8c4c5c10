// The main window's color box, mark buttons, grid wiring and picking from the two image views.
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "bitmappanel.h"
#include "displayimage.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"

namespace vendrix_win {

namespace {

// Keeps i_colorBoxUpdating set for its lifetime and restores the earlier value after, so that
// nested programmatic writes of the fields never reach the palette.
class colorboxupdate {
public:
    explicit colorboxupdate(bool& p_flag) : i_flag(p_flag), i_previous(p_flag) { i_flag = true; }
    ~colorboxupdate() { i_flag = i_previous; }
    colorboxupdate(const colorboxupdate&) = delete;
    colorboxupdate& operator=(const colorboxupdate&) = delete;

private:
    bool& i_flag;
    bool i_previous;
};

// Image pixel under a view position, when the position lies in the view's client area and over
// the image.
bool pixel_under(const bitmappanel& p_view, const vendrix::bitmap& p_bitmap, const mouseevent& e, int& p_x, int& p_y)
{
    const QSize client = p_view.client_size();
    if (e.i_x < 0 || e.i_y < 0 || e.i_x >= client.width() || e.i_y >= client.height())
        return false;
    // At any zoom, the image pixel shown at the position.
    const QPoint pixel = p_view.image_pixel_at(QPoint(e.i_x, e.i_y));
    p_x = pixel.x();
    p_y = pixel.y();
    return p_x >= 0 && p_y >= 0 && p_x < p_bitmap.width() && p_y < p_bitmap.height();
}

}  // namespace

void Form1::set_preview_color(const vendrix::color& p_color)
{
    QPalette colors = i_colorPreviewPanel->palette();
    colors.setColor(QPalette::Window, QColor(p_color.i_red, p_color.i_green, p_color.i_blue));
    i_colorPreviewPanel->setPalette(colors);
}

void Form1::set_color_fields(const vendrix::color& p_color)
{
    colorboxupdate updating(i_colorBoxUpdating);
    i_colorRedNumber->setValue(p_color.i_red);
    i_colorGreenNumber->setValue(p_color.i_green);
    i_colorBlueNumber->setValue(p_color.i_blue);
}

void Form1::i_colorIndexNumber_ValueChanged(int p_value)
{
    vendrix::palette* colors = i_palettePanelInterface.shownPalette();
    if (!colors || p_value < 0 || p_value >= vendrix::palette::NUM_ENTRIES)
        return;
    const vendrix::color c = colors->i_colors[p_value];
    set_color_fields(c);
    set_preview_color(c);
}

void Form1::color_component_changed(int p_channel, int p_value)
{
    vendrix::palette* colors = i_palettePanelInterface.shownPalette();
    const int i = i_colorIndexNumber->value();
    // While the worker owns the working palette, nothing writes it (reduce_colors commits the
    // fields before the run).
    if (!colors || i < 0 || i >= vendrix::palette::NUM_ENTRIES || i_colorBoxUpdating || i_reductionRunning)
        return;
    edit(QStringLiteral("Color Change"), edit_colors,
         [colors, i, p_channel, p_value] { colors->i_colors[i][p_channel] = std::uint8_t(p_value); });
}

void Form1::color_value_changed(int p_colorIndex, const vendrix::color& p_currentColor)
{
    // The argument may refer to the palette entry itself; take a copy first.
    const vendrix::color c = p_currentColor;
    set_preview_color(c);
    set_color_fields(c);
    if (vendrix::palette* shown = i_palettePanelInterface.shownPalette())
        shown->set_redraw_needed(p_colorIndex, true);
    i_palettePanelInterface.minimal_invalidate(*i_palettePanel);
    update_right_bitmap_palette();
}

void Form1::update_right_bitmap_palette()
{
    // The working palette is the worker's while a reduction runs.
    if (i_rightBitmap.isNull() || i_reductionRunning)
        return;
    set_color_table(i_rightBitmap, working_palette(), g_finalBitmap.transparent_index());
    if (i_menuOptionsHighlightSelected->isChecked())
        dim_unselected_entries(i_rightBitmap, working_palette());
    i_rightBitmapPanel->repaint_view();
}

void Form1::update_color_box(const vendrix::color& p_currentColor, int p_currentIndex)
{
    const vendrix::color c = p_currentColor;
    colorboxupdate updating(i_colorBoxUpdating);
    set_preview_color(c);
    i_colorIndexNumber->setValue(p_currentIndex);
    i_colorRedNumber->setValue(c.i_red);
    i_colorGreenNumber->setValue(c.i_green);
    i_colorBlueNumber->setValue(c.i_blue);
    // The index field's handler may have shown the entry's own color; the box shows c.
    set_preview_color(c);
}

void Form1::color_dialog()
{
    const int i = i_colorIndexNumber->value();
    vendrix::color& entry = working_palette().i_colors[i];
    QColor chosen(entry.i_red, entry.i_green, entry.i_blue);
    if (!dialogs().color_dialog(this, chosen))
        return;
    edit(QStringLiteral("Color Change"), edit_colors, [&entry, chosen] {
        entry = vendrix::color(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()), std::uint8_t(chosen.blue()));
    });
}

bool Form1::picker_on() const
{
    return i_menuActionsColorPicker->isChecked();
}

void Form1::set_picker_on(bool p_on)
{
    // The button and the menu item toggle themselves when clicked; both then show the mode.
    i_menuActionsColorPicker->setChecked(p_on);
    i_pickerButton->setChecked(p_on);
}

void Form1::mark_selected(void (vendrix::palette::*p_setter)(int), QRadioButton* p_clicked)
{
    for (QRadioButton* radio : {i_markUnusableRadio, i_markFixedRadio, i_markOpenRadio})
        radio->setChecked(radio == p_clicked);
    vendrix::palette* colors = i_palettePanelInterface.shownPalette();
    if (!colors)
        return;
    edit(QStringLiteral("Marks"), edit_marks, [colors, p_setter] {
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i)
            if (colors->is_selected(i))
                (colors->*p_setter)(i);
    });
}

void Form1::i_palettePanel_MouseDown(const mouseevent& e)
{
    // Ctrl with the left button picks up an entry to move; the selection stays as it is.
    if (e.left_only() && (e.i_modifiers & Qt::ControlModifier) && i_palettePanelInterface.shownPalette()) {
        i_entryDragFrom = palettepanelinterface::hit_test(e.i_x, e.i_y);
        return;
    }
    i_entryDragFrom = -1;
    i_palettePanelInterface.mouse_down(e);
}

void Form1::i_palettePanel_MouseMove(const mouseevent& e)
{
    const int hovered = palettepanelinterface::cell_at(e.i_x, e.i_y);
    show_status(hovered >= 0 ? entry_status(hovered) : QString());
    if (i_entryDragFrom >= 0)
        return;
    i_palettePanelInterface.mouse_move(e);
    if (i_palettePanelInterface.redrawNeeded())
        i_palettePanelInterface.minimal_invalidate(*i_palettePanel);
    if (e.left_only() && i_palettePanelInterface.lastIndexSelected() != i_colorIndexNumber->value())
        i_colorIndexNumber->setValue(i_palettePanelInterface.lastIndexSelected());
    // The highlight follows the drag; the mark buttons wait for the release.
    if (e.left_only() && i_menuOptionsHighlightSelected->isChecked())
        update_right_bitmap_palette();
}

void Form1::i_palettePanel_MouseUp(const mouseevent& e)
{
    if (i_entryDragFrom >= 0) {
        const int from = i_entryDragFrom;
        i_entryDragFrom = -1;
        if (e.i_buttons == Qt::MouseButtons(Qt::LeftButton))
            swap_entries(from, palettepanelinterface::hit_test(e.i_x, e.i_y));
        return;
    }
    i_palettePanelInterface.mouse_up(e);
    if (i_palettePanelInterface.redrawNeeded())
        i_palettePanelInterface.minimal_invalidate(*i_palettePanel);
    if (e.i_buttons == Qt::MouseButtons(Qt::LeftButton) &&
        i_palettePanelInterface.lastIndexSelected() != i_colorIndexNumber->value())
        i_colorIndexNumber->setValue(i_palettePanelInterface.lastIndexSelected());
    selection_changed(false);
}

void Form1::pick_color_left_panel(const mouseevent& e)
{
    if (!e.left_only() || !picker_on() || !g_sourceBitmap.is_created())
        return;
    int x = 0, y = 0;
    if (!pixel_under(*i_leftBitmapPanel, g_sourceBitmap, e, x, y))
        return;
    update_color_box(g_sourceBitmap.color_at(x, y), i_colorIndexNumber->value());
}

void Form1::i_leftBitmapPanel_MouseMove(const mouseevent& e)
{
    i_leftBitmapPanel->setFocus(Qt::MouseFocusReason);
    int x = 0, y = 0;
    const bool over = g_sourceBitmap.is_created() && pixel_under(*i_leftBitmapPanel, g_sourceBitmap, e, x, y);
    show_status(over ? source_pixel_status(x, y) : QString());
    pick_color_left_panel(e);
}

void Form1::i_leftBitmapPanel_MouseUp(const mouseevent& e)
{
    if (e.i_buttons != Qt::MouseButtons(Qt::LeftButton) || !picker_on() || !g_sourceBitmap.is_created())
        return;
    vendrix::color& entry = working_palette().i_colors[i_colorIndexNumber->value()];
    const vendrix::color picked(std::uint8_t(i_colorRedNumber->value()), std::uint8_t(i_colorGreenNumber->value()),
                                std::uint8_t(i_colorBlueNumber->value()));
    edit(QStringLiteral("Picked Color"), edit_colors, [&entry, picked] { entry = picked; });
}

void Form1::pick_color_right_panel(const mouseevent& e)
{
    if (!e.left_only() || !picker_on() || !g_finalBitmap.is_created())
        return;
    int x = 0, y = 0;
    if (!pixel_under(*i_rightBitmapPanel, g_finalBitmap, e, x, y))
        return;
    const int i = g_finalBitmap.index_at(x, y);
    update_color_box(working_palette().i_colors[i], i);
}

void Form1::i_rightBitmapPanel_MouseMove(const mouseevent& e)
{
    i_rightBitmapPanel->setFocus(Qt::MouseFocusReason);
    int x = 0, y = 0;
    const bool over =
        g_finalBitmap.is_created() && !i_reductionRunning && pixel_under(*i_rightBitmapPanel, g_finalBitmap, e, x, y);
    show_status(over ? final_pixel_status(x, y) : QString());
    mark_tile_under_pointer(over, x, y);
    pick_color_right_panel(e);
}

}  // namespace vendrix_win
