// A plain panel that forwards its paint and mouse events.
#include "panelwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace vendrix_win {

panelwidget::panelwidget(QWidget* p_parent) : QFrame(p_parent)
{
    // Mouse moves are reported with or without a button held.
    setMouseTracking(true);
}

void panelwidget::set_single_border(bool p_border)
{
    if (p_border) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void panelwidget::invalidate(const QRect& p_rect)
{
    emit invalidated(p_rect);
    update(p_rect.translated(contentsRect().topLeft()));
}

void panelwidget::invalidate()
{
    update();
}

void panelwidget::paintEvent(QPaintEvent* p_event)
{
    QFrame::paintEvent(p_event);
    if (!i_onPaint)
        return;
    QPainter painter(this);
    const QPoint origin = contentsRect().topLeft();
    painter.setClipRect(contentsRect());
    painter.translate(origin);
    i_onPaint(painter, p_event->rect().translated(-origin));
}

mouseevent panelwidget::client_event(QMouseEvent* p_event, Qt::MouseButtons p_buttons) const
{
    // The pixel under the pointer (positions may carry fractions on scaled screens).
    const QPoint origin = contentsRect().topLeft();
    return mouseevent{p_buttons, int(std::floor(p_event->position().x())) - origin.x(),
                      int(std::floor(p_event->position().y())) - origin.y(), p_event->modifiers()};
}

void panelwidget::mousePressEvent(QMouseEvent* p_event)
{
    if (i_onMouseDown)
        i_onMouseDown(client_event(p_event, p_event->buttons()));
}

void panelwidget::mouseMoveEvent(QMouseEvent* p_event)
{
    if (i_onMouseMove)
        i_onMouseMove(client_event(p_event, p_event->buttons()));
}

void panelwidget::mouseReleaseEvent(QMouseEvent* p_event)
{
    if (i_onMouseUp)
        i_onMouseUp(client_event(p_event, p_event->button()));
    // The double click is reported once its second click is complete, after the release.
    if (i_doubleClickPending && p_event->button() == Qt::LeftButton) {
        i_doubleClickPending = false;
        if (i_onDoubleClick)
            i_onDoubleClick();
    }
}

void panelwidget::keyPressEvent(QKeyEvent* p_event)
{
    if (!i_onKeyPress || !i_onKeyPress(*p_event))
        QFrame::keyPressEvent(p_event);
}

void panelwidget::mouseDoubleClickEvent(QMouseEvent* p_event)
{
    // Qt reports the second press of a double click only here; it still counts as a press.
    if (i_onMouseDown)
        i_onMouseDown(client_event(p_event, p_event->buttons()));
    if (p_event->button() == Qt::LeftButton)
        i_doubleClickPending = true;
}

}  // namespace vendrix_win
