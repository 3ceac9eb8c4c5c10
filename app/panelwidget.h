#pragma once
// A plain panel: an optional one-pixel border around a client area whose paint and mouse events
// are handed to callbacks in client coordinates. Hosts use it for palette grids and color swatches.
#include <QFrame>
#include <functional>

#include "mouseevent.h"

namespace vendrix_win {

class panelwidget : public QFrame {
    Q_OBJECT
public:
    explicit panelwidget(QWidget* p_parent = nullptr);

    // A single-line border; the client area shrinks by one pixel on each side.
    void set_single_border(bool p_border);

    // Repaints the client rectangle p_rect (client coordinates) and reports it by invalidated().
    void invalidate(const QRect& p_rect);
    // Repaints the whole panel.
    void invalidate();

    // Client area size (inside the border).
    QSize client_size() const { return contentsRect().size(); }

    std::function<void(QPainter& p_graphics, const QRect& p_clipRect)> i_onPaint;
    std::function<void(const mouseevent& e)> i_onMouseDown;
    std::function<void(const mouseevent& e)> i_onMouseMove;
    std::function<void(const mouseevent& e)> i_onMouseUp;
    std::function<void()> i_onDoubleClick;
    // A key pressed while the panel has the focus; true when the callback used it.
    std::function<bool(const QKeyEvent& p_key)> i_onKeyPress;

signals:
    // A client rectangle was invalidated through invalidate(rect).
    void invalidated(const QRect& p_rect);

protected:
    void paintEvent(QPaintEvent* p_event) override;
    void mousePressEvent(QMouseEvent* p_event) override;
    void mouseMoveEvent(QMouseEvent* p_event) override;
    void mouseReleaseEvent(QMouseEvent* p_event) override;
    void mouseDoubleClickEvent(QMouseEvent* p_event) override;
    void keyPressEvent(QKeyEvent* p_event) override;

private:
    mouseevent client_event(QMouseEvent* p_event, Qt::MouseButtons p_buttons) const;

    bool i_doubleClickPending = false;
};

}  // namespace vendrix_win
