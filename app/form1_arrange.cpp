// The main window's arrangement of palette entries: sorting the selected entries, Select Unused,
// moving an entry by Ctrl+drag or Alt+arrows, the grid's arrow keys, and the highlight option.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSpinBox>
#include <algorithm>
#include <vector>

#include "bitmappanel.h"
#include "entryorder.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "settings.h"

namespace vendrix_win {

// Adds the sort and Select Unused items to the Palette menu, the checkable highlight item to
// Options, and two window-wide actions for Alt+Left and Alt+Right; hook_arrangement_events
// connects all of them, so it needs these objects to exist first.
void Form1::create_arrangement_menus()
{
    i_menuPalette->addSeparator();
    i_menuPaletteSortByHue = i_menuPalette->addAction(QStringLiteral("Sort Selected by &Hue"));
    i_menuPaletteSortByLightness = i_menuPalette->addAction(QStringLiteral("Sort Selected by &Lightness"));
    i_menuPaletteSortByUsage = i_menuPalette->addAction(QStringLiteral("Sort Selected by U&sage"));
    i_menuPalette->addSeparator();
    i_menuPaletteSelectUnused = i_menuPalette->addAction(QStringLiteral("Select &Unused"));

    i_menuOptions->addSeparator();
    i_menuOptionsHighlightSelected = i_menuOptions->addAction(QStringLiteral("Highlight Selected Entries"));
    i_menuOptionsHighlightSelected->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    i_menuOptionsHighlightSelected->setCheckable(true);
    // The check mark starts from the remembered setting.
    i_menuOptionsHighlightSelected->setChecked(settings().highlightSelected());

    // Keys of the whole window that have no menu item.
    i_moveEntryLeftAction = new QAction(this);
    i_moveEntryLeftAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    i_moveEntryRightAction = new QAction(this);
    i_moveEntryRightAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // Actions with no menu item only fire their shortcuts once they are added to a widget, here
    // the whole window.
    addAction(i_moveEntryLeftAction);
    addAction(i_moveEntryRightAction);
}

void Form1::hook_arrangement_events()
{
    connect(i_menuPaletteSortByHue, &QAction::triggered, this, [this] { sort_selected(sort_by_hue); });
    connect(i_menuPaletteSortByLightness, &QAction::triggered, this, [this] { sort_selected(sort_by_lightness); });
    connect(i_menuPaletteSortByUsage, &QAction::triggered, this, [this] { sort_selected(sort_by_usage); });
    connect(i_menuPaletteSelectUnused, &QAction::triggered, this, [this] { select_unused(); });
    // Stores the choice and redraws the final view's palette, so the highlight of selected entries
    // appears or disappears at once.
    connect(i_menuOptionsHighlightSelected, &QAction::toggled, this, [this](bool p_checked) {
        settings().setHighlightSelected(p_checked);
        update_right_bitmap_palette();
    });
    connect(i_moveEntryLeftAction, &QAction::triggered, this, [this] { move_selected_entry(-1); });
    connect(i_moveEntryRightAction, &QAction::triggered, this, [this] { move_selected_entry(1); });
    // Arrow keys reach the grid once it has been clicked.
    i_palettePanel->setFocusPolicy(Qt::ClickFocus);
    // Sends the events of the grid and of both views' viewports through Form1::eventFilter.
    for (QWidget* watched :
         {static_cast<QWidget*>(i_palettePanel), i_leftBitmapPanel->viewport(), i_rightBitmapPanel->viewport()})
        watched->installEventFilter(this);
}

// Collects the places, has the chosen order computed for them, and applies the resulting moves as
// one undoable edit. Example: entries 3, 5 and 7 selected with 5 fixed gives places {3, 7}, so
// entry 5 keeps its index whatever the order.
void Form1::sort_selected(sort_key p_key)
{
    const vendrix::palette& entries = working_palette();
    // The selected entries that may move, in index order: the places the sorted entries fill.
    std::vector<int> places;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i)
        if (entries.is_selected(i) && !entries.is_fixed(i) && i != pinned_entry())
            places.push_back(i);
    switch (p_key) {
    case sort_by_hue:
        move_entries(vendrix::moves_into_places(places, vendrix::entries_by_hue(entries, places)),
                     QStringLiteral("Sort by Hue"));
        break;
    case sort_by_lightness:
        move_entries(vendrix::moves_into_places(places, vendrix::entries_by_lightness(entries, places)),
                     QStringLiteral("Sort by Lightness"));
        break;
    // Usage counts come from the final image, and are all zero without one.
    case sort_by_usage:
        move_entries(vendrix::moves_into_places(places, vendrix::entries_by_usage(entryUsage(), places)),
                     QStringLiteral("Sort by Usage"));
        break;
    }
}

// Does nothing without a final image or while a reduction runs. Otherwise every entry with a zero
// pixel count is passed as selected, and the color box keeps its entry.
void Form1::select_unused()
{
    if (!g_finalBitmap.is_created() || i_reductionRunning)
        return;
    const vendrix::entry_usage& usage = entryUsage();
    // One flag per entry: true when no pixel of the final image uses it.
    bool unused[vendrix::palette::NUM_ENTRIES];
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i)
        unused[i] = usage[i] == 0;
    i_palettePanelInterface.select_entries(unused);
    selection_changed(false);
}

// Guards: the same index twice, an index outside 0 to NUM_ENTRIES - 1, or a running reduction.
// Example: Alt+Right on the last entry gives p_b = NUM_ENTRIES, so nothing happens.
void Form1::swap_entries(int p_a, int p_b)
{
    const int last = vendrix::palette::NUM_ENTRIES - 1;
    if (p_a == p_b || p_a < 0 || p_b < 0 || p_a > last || p_b > last || i_reductionRunning)
        return;
    // The entry of transparent pixels stays where the final image has it.
    if (p_a == pinned_entry() || p_b == pinned_entry())
        return;
    move_entries(vendrix::swap_moves(p_a, p_b), QStringLiteral("Move Entry"));
    // The selection and the color box go with the moved entry.
    i_palettePanelInterface.select_range(p_b, p_b);
    selection_changed(true);
}

// Acts only when exactly one entry is selected. Finding a second one returns at once, and with
// none nothing moves.
void Form1::move_selected_entry(int p_step)
{
    const vendrix::palette& entries = working_palette();
    int selected = -1;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        if (!entries.is_selected(i))
            continue;
        if (selected >= 0)
            return;  // more than one entry selected
        selected = i;
    }
    if (selected >= 0)
        swap_entries(selected, selected + p_step);
}

// Returns true when it handled the key. Any other key, Ctrl or Alt combinations (Alt+arrows move
// entries instead), or a grid with no palette shown return false, leaving the key to other
// handlers.
bool Form1::i_palettePanel_KeyPress(const QKeyEvent& p_key)
{
    int step = 0;
    switch (p_key.key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -16; break;
    case Qt::Key_Down: step = 16; break;
    default: return false;
    }
    // The keypad flag is dropped so keypad arrows act like the main arrows.
    const Qt::KeyboardModifiers modifiers = p_key.modifiers() & ~Qt::KeypadModifier;
    if ((modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) || !i_palettePanelInterface.shownPalette())
        return false;
    // The first arrow press with nothing selected only selects the color box's entry and does not
    // step.
    if (i_palettePanelInterface.selectedLength() == 0) {
        // Nothing selected yet: the color box's entry is selected first.
        const int current = i_colorIndexNumber->value();
        i_palettePanelInterface.select_range(current, current);
    } else {
        // The new end is clamped. Example: last selected 250 with Down gives 266, clamped to 255.
        // Without Shift the anchor equals the end, so one entry is selected.
        const int end = std::clamp(i_palettePanelInterface.lastIndexSelected() + step, 0, 255);
        const int anchor = modifiers == Qt::ShiftModifier ? i_palettePanelInterface.selectionAnchor() : end;
        i_palettePanelInterface.select_range(anchor, end);
    }
    selection_changed(true);
    return true;
}

}  // namespace vendrix_win
