// The main window's zoom: both views at the same number of screen pixels per image pixel.
#include <QAction>
#include <algorithm>
#include <iterator>

#include "bitmappanel.h"
#include "form1.h"

namespace vendrix_win {

namespace {

// The middle of a view's client area.
QPoint middle(const bitmappanel& p_view)
{
    const QSize client = p_view.client_size();
    return QPoint(client.width() / 2, client.height() / 2);
}

// The position of p_zoom in the list of levels (the nearest level below it when it is none).
int level_of(int p_zoom)
{
    const auto* levels = std::begin(bitmappanel::ZOOM_LEVELS);
    const auto* end = std::end(bitmappanel::ZOOM_LEVELS);
    return int(std::upper_bound(levels, end, p_zoom) - levels) - 1;
}

int zoom_at_level(int p_level)
{
    const int last = int(std::size(bitmappanel::ZOOM_LEVELS)) - 1;
    return bitmappanel::ZOOM_LEVELS[std::clamp(p_level, 0, last)];
}

}  // namespace

int Form1::zoom() const
{
    return i_leftBitmapPanel->zoom();
}

void Form1::zoom_in()
{
    set_zoom(zoom_at_level(level_of(zoom()) + 1), i_leftBitmapPanel, middle(*i_leftBitmapPanel));
}

void Form1::zoom_out()
{
    set_zoom(zoom_at_level(level_of(zoom()) - 1), i_leftBitmapPanel, middle(*i_leftBitmapPanel));
}

void Form1::zoom_actual_size()
{
    set_zoom(1, i_leftBitmapPanel, middle(*i_leftBitmapPanel));
}

void Form1::zoom_by_wheel(bitmappanel* p_sender, int p_steps, const QPoint& p_client)
{
    set_zoom(zoom_at_level(level_of(zoom()) + p_steps), p_sender, p_client);
}

void Form1::set_zoom(int p_zoom, bitmappanel* p_anchorView, const QPoint& p_anchor)
{
    if (p_zoom == zoom() || zoom_at_level(level_of(p_zoom)) != p_zoom)
        return;
    bitmappanel* other = p_anchorView == i_leftBitmapPanel ? i_rightBitmapPanel : i_leftBitmapPanel;
    p_anchorView->setZoom(p_zoom, p_anchor);
    other->setZoom(p_zoom, middle(*other));
    // At the same zoom the same scroll position shows the same image position.
    if (i_menuOptionsSimultaneousScrolling->isChecked())
        other->set_scroll_position(p_anchorView->scroll_offset());
    update_actions();
}

}  // namespace vendrix_win
