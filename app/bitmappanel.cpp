// A scrollable view of one image.
#include "bitmappanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vendrix_win {

bitmappanel::bitmappanel(QWidget* p_parent) : QAbstractScrollArea(p_parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // Where the image does not reach, the view shows the window's face color, so that the edge
    // of a white image stays visible.
    viewport()->setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        // Qt reports a user's action before it applies the new value; note the action there and
        // notify from the value change that follows.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int) { bar_action(bar); });
        connect(bar, &QAbstractSlider::valueChanged, this, [this, bar](int) { bar_value_changed(bar); });
    }
    update_ranges();
}

void bitmappanel::bar_action(QScrollBar* p_bar)
{
    if (p_bar->sliderPosition() == p_bar->value()) {
        // The action leaves the position as it is: nothing follows, so notify now.
        i_pendingUserScroll = nullptr;
        notify_scroll();
    } else {
        i_pendingUserScroll = p_bar;
    }
}

void bitmappanel::bar_value_changed(QScrollBar* p_bar)
{
    viewport()->update();
    if (i_pendingUserScroll == p_bar) {
        i_pendingUserScroll = nullptr;
        notify_scroll();
    }
}

void bitmappanel::notify_scroll()
{
    if (i_OnScroll)
        i_OnScroll(this);
}

void bitmappanel::set_image(const QImage* p_image)
{
    i_image = p_image;
    viewport()->update();
}

void bitmappanel::set_scroll_extent(const QSize& p_extent)
{
    i_extent = QSize(std::max(0, p_extent.width()), std::max(0, p_extent.height()));
    update_ranges();
    viewport()->update();
}

QPoint bitmappanel::scroll_offset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void bitmappanel::set_scroll_position(const QPoint& p_position)
{
    i_pendingUserScroll = nullptr;
    horizontalScrollBar()->setValue(p_position.x());
    verticalScrollBar()->setValue(p_position.y());
}

QSize bitmappanel::client_size() const
{
    return viewport()->size();
}

void bitmappanel::repaint_view()
{
    viewport()->update();
}

namespace {

// An image length in screen pixels at a zoom, held to what a scroll bar can count.
int zoomed(int p_length, int p_zoom)
{
    return int(std::min<std::int64_t>(std::int64_t(p_length) * p_zoom, INT_MAX / 2));
}

// Rounds a client-pixel position down to whole pixels (positions may carry fractions on scaled
// screens).
int floor_div(int p_value, int p_divisor)
{
    return p_value >= 0 ? p_value / p_divisor : -((-p_value + p_divisor - 1) / p_divisor);
}

}  // namespace

void bitmappanel::setZoom(int p_zoom, const QPoint& p_anchor)
{
    if (std::find(std::begin(ZOOM_LEVELS), std::end(ZOOM_LEVELS), p_zoom) == std::end(ZOOM_LEVELS) || p_zoom == i_zoom)
        return;
    // The image point under the anchor, in image pixels with fractions, stays under it.
    const QPoint offset = scroll_offset();
    const double imageX = double(p_anchor.x() + offset.x()) / i_zoom;
    const double imageY = double(p_anchor.y() + offset.y()) / i_zoom;
    i_zoom = p_zoom;
    update_ranges();
    set_scroll_position(
        QPoint(int(std::lround(imageX * i_zoom - p_anchor.x())), int(std::lround(imageY * i_zoom - p_anchor.y()))));
    viewport()->update();
}

QPoint bitmappanel::image_pixel_at(const QPoint& p_client) const
{
    const QPoint offset = scroll_offset();
    return QPoint(floor_div(p_client.x() + offset.x(), i_zoom), floor_div(p_client.y() + offset.y(), i_zoom));
}

void bitmappanel::update_ranges()
{
    const QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, zoomed(i_extent.width(), i_zoom) - client.width()));
    h->setPageStep(std::max(1, client.width()));
    h->setSingleStep(16);
    v->setRange(0, std::max(0, zoomed(i_extent.height(), i_zoom) - client.height()));
    v->setPageStep(std::max(1, client.height()));
    v->setSingleStep(16);
}

void bitmappanel::resizeEvent(QResizeEvent* p_event)
{
    QAbstractScrollArea::resizeEvent(p_event);
    update_ranges();
}

namespace {

// The light checkerboard behind transparent pixels: squares of 8 screen pixels, white and light
// gray, fixed to the image so that they scroll with it.
QBrush checkerboard()
{
    static const QImage tile = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x / 8 + y / 8) % 2 == 1)
                    image.setPixel(x, y, qRgb(204, 204, 204));
        return image;
    }();
    return QBrush(tile);
}

}  // namespace

void bitmappanel::paintEvent(QPaintEvent*)
{
    if (!i_image || i_image->isNull())
        return;
    // Only the image pixels in sight are drawn, each as a zoom x zoom square.
    const QPoint offset = scroll_offset();
    const QSize client = viewport()->size();
    const int left = std::clamp(offset.x() / i_zoom, 0, i_image->width());
    const int top = std::clamp(offset.y() / i_zoom, 0, i_image->height());
    const int right = std::clamp((offset.x() + client.width() + i_zoom - 1) / i_zoom, left, i_image->width());
    const int bottom = std::clamp((offset.y() + client.height() + i_zoom - 1) / i_zoom, top, i_image->height());
    if (right <= left || bottom <= top)
        return;
    const QRect source(left, top, right - left, bottom - top);
    const QRect target(left * i_zoom - offset.x(), top * i_zoom - offset.y(), source.width() * i_zoom,
                       source.height() * i_zoom);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (i_image->hasAlphaChannel()) {
        painter.setBrushOrigin(-offset.x(), -offset.y());
        painter.fillRect(target, checkerboard());
    }
    painter.drawImage(target, i_image->copy(source));
    if (i_tileSize.isEmpty() || i_zoom < TILE_GRID_ZOOM)
        return;
    // The tile grid, one line along each tile edge in sight, and the marked tile outlined.
    painter.setPen(QColor(255, 255, 255, 110));
    const int tileW = i_tileSize.width();
    const int tileH = i_tileSize.height();
    for (int x = (left + tileW - 1) / tileW * tileW; x <= right; x += tileW)
        painter.drawLine(x * i_zoom - offset.x(), target.top(), x * i_zoom - offset.x(), target.bottom());
    for (int y = (top + tileH - 1) / tileH * tileH; y <= bottom; y += tileH)
        painter.drawLine(target.left(), y * i_zoom - offset.y(), target.right(), y * i_zoom - offset.y());
    if (!i_markedTile.isEmpty()) {
        painter.setPen(QPen(QColor(255, 220, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(i_markedTile.x() * i_zoom - offset.x(), i_markedTile.y() * i_zoom - offset.y(),
                         i_markedTile.width() * i_zoom, i_markedTile.height() * i_zoom);
    }
}

void bitmappanel::set_tile_grid(const QSize& p_tileSize)
{
    if (p_tileSize == i_tileSize)
        return;
    i_tileSize = p_tileSize;
    i_markedTile = QRect();
    viewport()->update();
}

void bitmappanel::set_marked_tile(const QRect& p_tile)
{
    if (p_tile == i_markedTile)
        return;
    i_markedTile = p_tile;
    viewport()->update();
}

void bitmappanel::wheelEvent(QWheelEvent* p_event)
{
    if ((p_event->modifiers() & Qt::ControlModifier) && i_onZoomWheel) {
        // One step per notch of 120; smaller deltas add up until they make one.
        i_zoomWheelRest += p_event->angleDelta().y();
        const int steps = i_zoomWheelRest / 120;
        i_zoomWheelRest -= steps * 120;
        p_event->accept();
        if (steps != 0) {
            const QPointF position = p_event->position();
            i_onZoomWheel(this, steps, QPoint(int(std::floor(position.x())), int(std::floor(position.y()))));
        }
        return;
    }
    QAbstractScrollArea::wheelEvent(p_event);
    if (i_onMouseWheel)
        i_onMouseWheel(this);
}

namespace {

// The viewport pixel under the pointer (positions may carry fractions on scaled screens).
mouseevent view_event(QMouseEvent* p_event, Qt::MouseButtons p_buttons)
{
    return mouseevent{p_buttons, int(std::floor(p_event->position().x())), int(std::floor(p_event->position().y())),
                      p_event->modifiers()};
}

}  // namespace

void bitmappanel::mousePressEvent(QMouseEvent* p_event)
{
    if (i_onMouseDown)
        i_onMouseDown(view_event(p_event, p_event->buttons()));
}

void bitmappanel::mouseMoveEvent(QMouseEvent* p_event)
{
    if (i_onMouseMove)
        i_onMouseMove(view_event(p_event, p_event->buttons()));
}

void bitmappanel::mouseReleaseEvent(QMouseEvent* p_event)
{
    if (i_onMouseUp)
        i_onMouseUp(view_event(p_event, p_event->button()));
}

void bitmappanel::mouseDoubleClickEvent(QMouseEvent* p_event)
{
    // The second press of a double click is a press like any other here.
    mousePressEvent(p_event);
}

}  // namespace vendrix_win
