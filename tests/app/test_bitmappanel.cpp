// The image views: unscaled painting at the scroll offset, extents, user-only scroll
// notification, simultaneous scrolling, the mouse wheel and focus on mouse move.
#include <QAction>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest>
#include <map>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

QColor stripes(int x, int y)
{
    return ((x / 10 + y / 10) % 2) ? QColor(250, 250, 250) : QColor(10, 20, 30);
}

// Loads a p_width x p_height source and, when p_reduce, reduces it.
void load(Form1& p_window, const QTemporaryDir& p_dir, int p_width, int p_height, bool p_reduce)
{
    const QString path = p_dir.filePath(QStringLiteral("source%1x%2.bmp").arg(p_width).arg(p_height));
    write_bmp24(path, p_width, p_height, stripes);
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.accept_file(path);
    p_window.load_dialog();
    if (p_reduce)
        vendrix_app_test::reduce_colors(p_window);
}

// Drags a scroll bar's thumb as the user does, to p_position.
void drag_thumb(QScrollBar* p_bar, int p_position)
{
    p_bar->setSliderDown(true);
    p_bar->setSliderPosition(p_position);
}

void end_drag(QScrollBar* p_bar)
{
    p_bar->setSliderDown(false);
}

// Counts the scroll notifications of both views while keeping the window's own handlers.
struct scrollcounter {
    std::map<bitmappanel*, int> i_calls;
    scrollcounter(bitmappanel* p_left, bitmappanel* p_right)
    {
        for (bitmappanel* view : {p_left, p_right}) {
            const bitmappanel::delegate_OnScroll original = view->OnScroll();
            view->setOnScroll([this, original](bitmappanel* p_sender) {
                ++i_calls[p_sender];
                original(p_sender);
            });
        }
    }
};

}  // namespace

class test_bitmappanel : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void small_image_has_no_scroll_bars()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, dir, 100, 100, false);
        QCoreApplication::processEvents();
        bitmappanel* view = window.i_leftBitmapPanel;
        QCOMPARE(view->scroll_extent(), QSize(100, 100));
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QCOMPARE(view->scroll_offset(), QPoint(0, 0));
        // Drawn unscaled at the top-left corner; the area beyond shows the background.
        const QImage shown = view->viewport()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(5, 5)), stripes(5, 5));
        QCOMPARE(QColor(shown.pixel(15, 5)), stripes(15, 5));
        QCOMPARE(QColor(shown.pixel(99, 99)), stripes(99, 99));
        QCOMPARE(shown.pixel(150, 150), view->viewport()->palette().color(view->viewport()->backgroundRole()).rgb());
    }

    // Beyond a white image the view shows the window's face color, not white, so the image's edge
    // stays visible.
    void background_is_the_face_color()
    {
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage white(20, 20, QImage::Format_RGB32);
        white.fill(Qt::white);
        window.i_leftBitmap = white;
        window.i_leftBitmapPanel->set_scroll_extent(white.size());
        const QImage shown = window.i_leftBitmapPanel->viewport()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(10, 10)), QColor(Qt::white));
        QCOMPARE(QColor(shown.pixel(100, 100)), window.palette().color(QPalette::Button));
        QVERIFY(QColor(shown.pixel(100, 100)) != QColor(Qt::white));
    }

    void large_image_scrolls_to_its_last_row()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, dir, 700, 900, false);
        QCoreApplication::processEvents();
        bitmappanel* view = window.i_leftBitmapPanel;
        QVERIFY(view->horizontalScrollBar()->isVisible());
        QVERIFY(view->verticalScrollBar()->isVisible());
        QScrollBar* bar = view->verticalScrollBar();
        drag_thumb(bar, bar->maximum());
        end_drag(bar);
        const QSize client = view->client_size();
        QCOMPARE(view->scroll_offset().y(), 900 - client.height());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 700 - client.width());
        // The image's last row sits at the bottom edge.
        const QImage shown = view->viewport()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(3, client.height() - 1)), stripes(3, 899));
        QCOMPARE(QColor(shown.pixel(3, client.height() - 11)), stripes(3, 889));
    }

    void simultaneous_scrolling()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, dir, 700, 900, true);
        // The modal progress window of the reduction took the activation; give it back.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;
        scrollcounter counter(left, right);

        // The right view follows while the thumb is still being dragged.
        drag_thumb(left->horizontalScrollBar(), 40);
        drag_thumb(left->verticalScrollBar(), 300);
        QCOMPARE(left->scroll_offset(), QPoint(40, 300));
        QCOMPARE(right->scroll_offset(), QPoint(40, 300));
        end_drag(left->horizontalScrollBar());
        end_drag(left->verticalScrollBar());
        // Positions set by the synchronisation never call back.
        QCOMPARE(counter.i_calls[right], 0);
        QVERIFY(counter.i_calls[left] >= 2);

        // A page click on the right view's bar moves the left view.
        right->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(left->scroll_offset(), right->scroll_offset());
        QVERIFY(right->scroll_offset().y() > 300);

        // Positions set by the program notify nobody.
        const int before = counter.i_calls[left] + counter.i_calls[right];
        left->set_scroll_position(QPoint(0, 0));
        right->verticalScrollBar()->setValue(10);
        QCOMPARE(counter.i_calls[left] + counter.i_calls[right], before);
        QCOMPARE(right->scroll_offset(), QPoint(right->scroll_offset().x(), 10));

        // Unchecked: independent; checking again does not align them until the next scroll.
        window.i_menuOptionsSimultaneousScrolling->trigger();
        QVERIFY(!window.i_menuOptionsSimultaneousScrolling->isChecked());
        left->set_scroll_position(QPoint(0, 0));
        right->set_scroll_position(QPoint(0, 0));
        drag_thumb(left->verticalScrollBar(), 200);
        end_drag(left->verticalScrollBar());
        QCOMPARE(right->scroll_offset(), QPoint(0, 0));
        window.i_menuOptionsSimultaneousScrolling->trigger();
        QCOMPARE(right->scroll_offset(), QPoint(0, 0));
        QCOMPARE(left->scroll_offset(), QPoint(0, 200));
        drag_thumb(left->verticalScrollBar(), 210);
        end_drag(left->verticalScrollBar());
        QCOMPARE(right->scroll_offset(), QPoint(0, 210));
    }

    void the_other_view_scrolls_only_as_far_as_it_can()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, dir, 700, 900, false);
        QCoreApplication::processEvents();
        drag_thumb(window.i_leftBitmapPanel->verticalScrollBar(), 300);
        end_drag(window.i_leftBitmapPanel->verticalScrollBar());
        // The right view is empty and stays at (0, 0).
        QCOMPARE(window.i_leftBitmapPanel->scroll_offset(), QPoint(0, 300));
        QCOMPARE(window.i_rightBitmapPanel->scroll_offset(), QPoint(0, 0));
    }

    void wheel_and_focus()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        load(window, dir, 700, 900, true);
        // The modal progress window of the reduction took the activation; give it back.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;

        // Moving the pointer over a view gives it the keyboard focus.
        move(right, QPoint(50, 50), Qt::NoButton);
        QVERIFY(right->hasFocus());
        move(left, QPoint(50, 50), Qt::NoButton);
        QVERIFY(left->hasFocus());
        move(right, QPoint(50, 50), Qt::NoButton);

        const QPointF pos(50, 50);
        QWheelEvent wheel(pos, right->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(right->viewport(), &wheel);
        QVERIFY(right->scroll_offset().y() > 0);
        QCOMPARE(left->scroll_offset(), right->scroll_offset());
    }
};

QTEST_MAIN(test_bitmappanel)
#include "test_bitmappanel.moc"
