#pragma once
// A scrollable view of one image at 1, 2, 3, 4, 6, 8, 12 or 16 screen pixels per image pixel
// (nearest neighbour), with a sunken border. Transparent pixels of the image show a light
// checkerboard. Scroll positions are in screen pixels; extents and picked pixels in image pixels.
// OnScroll is called after the user scrolled it with a scroll bar (or the wheel or keys acting on
// the bars), never after a position set by the program, so views can follow each other without
// calling themselves back.
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>

#include "mouseevent.h"

namespace vendrix_win {

class bitmappanel : public QAbstractScrollArea {
    Q_OBJECT
public:
    using delegate_OnScroll = std::function<void(bitmappanel* p_sender)>;

    explicit bitmappanel(QWidget* p_parent = nullptr);

    delegate_OnScroll OnScroll() const { return i_OnScroll; }
    void setOnScroll(const delegate_OnScroll& p_OnScroll) { i_OnScroll = p_OnScroll; }

    // The image shown (not owned; the host keeps it alive and calls set_image again, or
    // repaint_view, after changing it). Null shows nothing.
    void set_image(const QImage* p_image);
    const QImage* image() const { return i_image; }

    // The scrollable extent in image pixels: the image size, or 0 x 0 without an image. The
    // scroll bars cover it at the zoom.
    void set_scroll_extent(const QSize& p_extent);
    QSize scroll_extent() const { return i_extent; }

    // Screen pixels per image pixel, one of ZOOM_LEVELS.
    static constexpr int ZOOM_LEVELS[] = {1, 2, 3, 4, 6, 8, 12, 16};
    int zoom() const { return i_zoom; }
    // Shows the image at p_zoom (one of ZOOM_LEVELS), keeping the image point under client
    // position p_anchor where it is, as far as the scroll range allows. Never calls OnScroll.
    void setZoom(int p_zoom, const QPoint& p_anchor);
    // The image pixel under client position p_client at the current scroll position and zoom; it
    // may lie outside the image.
    QPoint image_pixel_at(const QPoint& p_client) const;

    // How far the extent is scrolled out of sight to the left and to the top (h, v >= 0).
    QPoint scroll_offset() const;
    // Sets the scroll position, held inside the current range. Never calls OnScroll.
    void set_scroll_position(const QPoint& p_position);

    // Client area (inside the border and the scroll bars).
    QSize client_size() const;

    // Repaints the visible image.
    void repaint_view();

    // The tile grid drawn over the image at zoom TILE_GRID_ZOOM and more: the tile size, or an
    // empty size for none; and the tile outlined as the one pointed at (empty for none).
    static constexpr int TILE_GRID_ZOOM = 4;
    void set_tile_grid(const QSize& p_tileSize);
    void set_marked_tile(const QRect& p_tile);
    QRect marked_tile() const { return i_markedTile; }

    std::function<void(const mouseevent& e)> i_onMouseDown;
    std::function<void(const mouseevent& e)> i_onMouseMove;
    std::function<void(const mouseevent& e)> i_onMouseUp;
    std::function<void(bitmappanel* p_sender)> i_onMouseWheel;
    // The wheel turned with Ctrl held over client position p_client: p_steps notches away from
    // the user (positive) or towards the user (negative). Such a turn does not scroll.
    std::function<void(bitmappanel* p_sender, int p_steps, const QPoint& p_client)> i_onZoomWheel;

protected:
    void paintEvent(QPaintEvent* p_event) override;
    void resizeEvent(QResizeEvent* p_event) override;
    void wheelEvent(QWheelEvent* p_event) override;
    void mousePressEvent(QMouseEvent* p_event) override;
    void mouseMoveEvent(QMouseEvent* p_event) override;
    void mouseReleaseEvent(QMouseEvent* p_event) override;
    void mouseDoubleClickEvent(QMouseEvent* p_event) override;

private:
    void update_ranges();
    void bar_action(QScrollBar* p_bar);
    void bar_value_changed(QScrollBar* p_bar);
    void notify_scroll();

    delegate_OnScroll i_OnScroll;
    const QImage* i_image = nullptr;
    QSize i_extent{0, 0};
    QSize i_tileSize;
    QRect i_markedTile;
    int i_zoom = 1;
    // Wheel turn with Ctrl held not yet a whole notch (high-resolution wheels and touch pads).
    int i_zoomWheelRest = 0;
    // A user action on a scroll bar that will move it; the move that follows notifies.
    QScrollBar* i_pendingUserScroll = nullptr;
};

}  // namespace vendrix_win
