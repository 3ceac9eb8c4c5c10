// A scrollable view of one image.
#include "bitmappanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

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

void bitmappanel::update_ranges()
{
    const QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, i_extent.width() - client.width()));
    h->setPageStep(std::max(1, client.width()));
    h->setSingleStep(16);
    v->setRange(0, std::max(0, i_extent.height() - client.height()));
    v->setPageStep(std::max(1, client.height()));
    v->setSingleStep(16);
}

void bitmappanel::resizeEvent(QResizeEvent* p_event)
{
    QAbstractScrollArea::resizeEvent(p_event);
    update_ranges();
}

void bitmappanel::paintEvent(QPaintEvent*)
{
    if (!i_image || i_image->isNull())
        return;
    QPainter painter(viewport());
    const QPoint offset = scroll_offset();
    painter.drawImage(QPoint(-offset.x(), -offset.y()), *i_image);
}

void bitmappanel::wheelEvent(QWheelEvent* p_event)
{
    QAbstractScrollArea::wheelEvent(p_event);
    if (i_onMouseWheel)
        i_onMouseWheel(this);
}

namespace {

// The viewport pixel under the pointer (positions may carry fractions on scaled screens).
mouseevent view_event(QMouseEvent* p_event, Qt::MouseButtons p_buttons)
{
    return mouseevent{p_buttons, int(std::floor(p_event->position().x())), int(std::floor(p_event->position().y()))};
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
