// The main window's status line: what the pointer is over in the palette grid or in a view.
#include <QStatusBar>

#include "form1.h"
#include "globals.h"

namespace vendrix_win {

namespace {

// The separator between the parts of an entry's description.
const QString DASH = QStringLiteral(" \u2014 ");

QString rgb_text(const vendrix::color& p_color)
{
    return QStringLiteral("%1, %2, %3").arg(p_color.i_red).arg(p_color.i_green).arg(p_color.i_blue);
}

QString mark_text(const vendrix::palette& p_palette, int p_entry)
{
    if (p_palette.is_open(p_entry))
        return QStringLiteral("Available");
    if (p_palette.is_fixed(p_entry))
        return QStringLiteral("Don't Change");
    return QStringLiteral("Don't Use");
}

}  // namespace

const vendrix::entry_usage& Form1::entryUsage()
{
    // The worker owns the final image while a reduction runs: the counts of before it stand.
    if (!i_entryUsage && !i_reductionRunning)
        i_entryUsage = vendrix::count_entry_usage(g_finalBitmap);
    if (!i_entryUsage)
        i_entryUsage = vendrix::entry_usage{};
    return *i_entryUsage;
}

QString Form1::entry_status(int p_entry)
{
    const vendrix::palette* entries = i_palettePanelInterface.shownPalette();
    if (!entries || p_entry < 0 || p_entry >= vendrix::palette::NUM_ENTRIES)
        return QString();
    QString text = QStringLiteral("Entry %1: ").arg(p_entry) + rgb_text(entries->i_colors[p_entry]);
    // Pixel counts only when there is a final image to count in.
    if (g_finalBitmap.is_created() && !i_reductionRunning) {
        const std::uint64_t pixels = entryUsage()[p_entry];
        const double total = double(g_finalBitmap.width()) * double(g_finalBitmap.height());
        const double percent = total > 0 ? 100.0 * double(pixels) / total : 0.0;
        text += DASH + QStringLiteral("%1 pixels (%2 %)").arg(pixels).arg(percent, 0, 'f', 1);
    }
    return text + DASH + mark_text(*entries, p_entry);
}

QString Form1::source_pixel_status(int p_x, int p_y) const
{
    return QStringLiteral("%1, %2: ").arg(p_x).arg(p_y) + rgb_text(g_sourceBitmap.color_at(p_x, p_y));
}

QString Form1::final_pixel_status(int p_x, int p_y) const
{
    const int entry = g_finalBitmap.index_at(p_x, p_y);
    return QStringLiteral("%1, %2: entry %3 (").arg(p_x).arg(p_y).arg(entry) +
           rgb_text(g_finalBitmap.i_palette.i_colors[entry]) + QStringLiteral(")");
}

void Form1::show_status(const QString& p_text)
{
    if (p_text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(p_text);
}

}  // namespace vendrix_win
