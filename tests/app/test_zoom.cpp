// The zoom of the image views: its steps and bounds, the keys, Ctrl+wheel around the pointer,
// nearest-neighbour painting, and picking, scrolling and extents in image pixels at zoom 4.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

// Entry i of the fixed palette; the source is painted in these colors, so it reduces to known
// indices.
QColor entry_color(int p_index)
{
    return QColor(p_index, 255 - p_index, p_index / 2);
}

// The entry that pixel (x, y) of the test source shows: neighbours differ by 1 across and by 3
// down, so an error of one pixel either way shows.
int index_at(int x, int y)
{
    return (x + 3 * y) % 256;
}

void fix_palette()
{
    for (int i = 0; i < 256; ++i) {
        const QColor c = entry_color(i);
        g_finalBitmap.i_palette.i_colors[i] =
            vendrix::color(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
        g_finalBitmap.i_palette.set_fixed(i);
    }
}

void load(Form1& p_window, const QString& p_path, int p_width, int p_height)
{
    write_bmp24(p_path, p_width, p_height, [](int x, int y) { return entry_color(index_at(x, y)); });
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.accept_file(p_path);
    p_window.load_dialog();
}

void wheel(bitmappanel* p_view, const QPoint& p_client, int p_delta, Qt::KeyboardModifiers p_modifiers)
{
    const QPointF pos(p_client);
    QWheelEvent event(pos, p_view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, p_delta), Qt::NoButton,
                      p_modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(p_view->viewport(), &event);
}

void show_active(Form1& p_window)
{
    p_window.show();
    p_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p_window));
}

}  // namespace

class test_zoom : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void steps_and_bounds()
    {
        Form1 window;
        QCOMPARE(window.zoom(), 1);
        QVERIFY(!window.i_menuOptionsZoomOut->isEnabled());
        QVERIFY(!window.i_menuOptionsActualSize->isEnabled());
        const QList<int> upward{2, 3, 4, 6, 8, 12, 16, 16};
        for (int expected : upward) {
            window.i_menuOptionsZoomIn->trigger();
            QCOMPARE(window.zoom(), expected);
            QCOMPARE(window.i_leftBitmapPanel->zoom(), expected);
            QCOMPARE(window.i_rightBitmapPanel->zoom(), expected);
        }
        QVERIFY(!window.i_menuOptionsZoomIn->isEnabled());
        QVERIFY(window.i_menuOptionsZoomOut->isEnabled());
        for (int expected : {12, 8, 6, 4, 3, 2, 1, 1}) {
            window.i_menuOptionsZoomOut->trigger();
            QCOMPARE(window.zoom(), expected);
            QCOMPARE(window.i_rightBitmapPanel->zoom(), expected);
        }
        window.zoom_in();
        window.zoom_in();
        window.i_menuOptionsActualSize->trigger();
        QCOMPARE(window.zoom(), 1);
        // Only the listed levels are taken.
        window.set_zoom(5, window.i_leftBitmapPanel, QPoint());
        window.set_zoom(32, window.i_leftBitmapPanel, QPoint());
        QCOMPARE(window.zoom(), 1);
    }

    void menu_items_and_keys()
    {
        Form1 window;
        // Under Options, after Simultaneous Scrolling, with the platform's zoom keys.
        const QList<QAction*> options = window.i_menuOptions->actions();
        QVERIFY(options.indexOf(window.i_menuOptionsZoomIn) >
                options.indexOf(window.i_menuOptionsSimultaneousScrolling));
        QCOMPARE(window.i_menuOptionsZoomIn->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(window.i_menuOptionsZoomOut->shortcut(), QKeySequence(QKeySequence::ZoomOut));
        QCOMPARE(window.i_menuOptionsActualSize->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        QCOMPARE(window.i_menuOptionsZoomIn->text(), QStringLiteral("Zoom &In"));
        QCOMPARE(window.i_menuOptionsZoomOut->text(), QStringLiteral("Zoom &Out"));
        QCOMPARE(window.i_menuOptionsActualSize->text(), QStringLiteral("&Actual Size"));

        show_active(window);
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 2);
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 3);
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 2);
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 4);
        // The keys work with the focus in a number field too.
        window.i_colorRedNumber->setFocus();
        QTest::keyClick(window.i_colorRedNumber, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 1);
        QCOMPARE(window.i_colorRedNumber->value(), 0);
    }

    // At zoom 4 each image pixel is a 4 x 4 square, without smoothing.
    void painting_is_nearest_neighbour()
    {
        QTemporaryDir dir;
        Form1 window;
        show_active(window);
        load(window, dir.filePath(QStringLiteral("small.bmp")), 20, 10);
        window.zoom_in();
        window.zoom_in();
        window.zoom_in();
        QCOMPARE(window.zoom(), 4);
        QCoreApplication::processEvents();
        bitmappanel* view = window.i_leftBitmapPanel;
        // The extent stays in image pixels; the bars are not needed for 80 x 40 screen pixels.
        QCOMPARE(view->scroll_extent(), QSize(20, 10));
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        const QImage shown = view->viewport()->grab().toImage();
        for (const QPoint& screen : {QPoint(0, 0), QPoint(3, 3), QPoint(4, 0), QPoint(7, 4), QPoint(79, 39)}) {
            const QColor expected = entry_color(index_at(screen.x() / 4, screen.y() / 4));
            QCOMPARE(QColor(shown.pixel(screen)), expected);
        }
        // Beyond the image the background shows.
        QCOMPARE(shown.pixel(80, 10), view->viewport()->palette().color(view->viewport()->backgroundRole()).rgb());
    }

    void picking_and_scrolling_at_zoom_4()
    {
        QTemporaryDir dir;
        fix_palette();
        Form1 window;
        for (int i = 0; i < 256; ++i)
            g_finalBitmap.i_palette.set_fixed(i);
        show_active(window);
        load(window, dir.filePath(QStringLiteral("large.bmp")), 700, 900);
        reduce_colors(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (int i = 0; i < 3; ++i)
            window.zoom_in();
        QCOMPARE(window.zoom(), 4);
        QCoreApplication::processEvents();
        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;

        // Extents in image pixels; the bars cover four screen pixels per image pixel.
        QCOMPARE(left->scroll_extent(), QSize(700, 900));
        QCOMPARE(left->horizontalScrollBar()->maximum(), 4 * 700 - left->client_size().width());
        QCOMPARE(left->verticalScrollBar()->maximum(), 4 * 900 - left->client_size().height());

        // A user's scroll of one view takes the other to the same image position.
        QScrollBar* h = left->horizontalScrollBar();
        QScrollBar* v = left->verticalScrollBar();
        h->setSliderDown(true);
        h->setSliderPosition(400);
        h->setSliderDown(false);
        v->setSliderDown(true);
        v->setSliderPosition(1000);
        v->setSliderDown(false);
        QCOMPARE(left->scroll_offset(), QPoint(400, 1000));
        QCOMPARE(right->scroll_offset(), QPoint(400, 1000));
        QCOMPARE(left->image_pixel_at(QPoint(0, 0)), QPoint(100, 250));
        QCOMPARE(right->image_pixel_at(QPoint(0, 0)), QPoint(100, 250));
        const QImage shown = right->viewport()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(0, 0)), entry_color(index_at(100, 250)));
        QCOMPARE(QColor(shown.pixel(4, 0)), entry_color(index_at(101, 250)));
        QCOMPARE(QColor(shown.pixel(3, 7)), entry_color(index_at(100, 251)));

        // Picking: client (10, 21) shows image pixel ((400 + 10) / 4, (1000 + 21) / 4).
        window.i_pickerButton->click();
        const int pickedIndex = index_at(102, 255);
        press(left, QPoint(10, 21));
        release(left, QPoint(10, 21));
        const QColor picked = entry_color(pickedIndex);
        QCOMPARE(window.i_colorRedNumber->value(), picked.red());
        QCOMPARE(window.i_colorGreenNumber->value(), picked.green());
        QCOMPARE(window.i_colorBlueNumber->value(), picked.blue());
        press(right, QPoint(11, 22));
        QCOMPARE(window.i_colorIndexNumber->value(), pickedIndex);

        // Beyond the image nothing is picked: the far corner of a view scrolled to its end.
        h->setSliderDown(true);
        h->setSliderPosition(h->maximum());
        h->setSliderDown(false);
        const QSize client = left->client_size();
        QCOMPARE(left->image_pixel_at(QPoint(client.width() - 1, 0)).x(), 699);
        press(right, QPoint(client.width() - 1, 0));
        QCOMPARE(window.i_colorIndexNumber->value(), index_at(699, (1000) / 4));
    }

    void ctrl_wheel_zooms_around_the_pointer()
    {
        QTemporaryDir dir;
        fix_palette();
        Form1 window;
        for (int i = 0; i < 256; ++i)
            g_finalBitmap.i_palette.set_fixed(i);
        show_active(window);
        load(window, dir.filePath(QStringLiteral("large.bmp")), 700, 900);
        reduce_colors(window);
        QCoreApplication::processEvents();
        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;
        left->set_scroll_position(QPoint(100, 200));
        const QPoint pointer(50, 60);
        QCOMPARE(left->image_pixel_at(pointer), QPoint(150, 260));

        for (int expected : {2, 3, 4, 6}) {
            wheel(left, pointer, 120, Qt::ControlModifier);
            QCOMPARE(window.zoom(), expected);
            QCOMPARE(right->zoom(), expected);
            QCOMPARE(left->image_pixel_at(pointer), QPoint(150, 260));
            // Simultaneous scrolling keeps the other view on the same image position.
            QCOMPARE(right->scroll_offset(), left->scroll_offset());
        }
        wheel(left, pointer, -240, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 3);
        QCOMPARE(left->image_pixel_at(pointer), QPoint(150, 260));
        // Half notches add up.
        wheel(left, pointer, -60, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 3);
        wheel(left, pointer, -60, Qt::ControlModifier);
        QCOMPARE(window.zoom(), 2);

        // Without Ctrl the wheel scrolls, at the zoom it has.
        const QPoint before = left->scroll_offset();
        wheel(left, pointer, -120, Qt::NoModifier);
        QCOMPARE(window.zoom(), 2);
        QVERIFY(left->scroll_offset().y() > before.y());
        QCOMPARE(left->scroll_offset().x(), before.x());
    }
};

QTEST_MAIN(test_zoom)
#include "test_zoom.moc"
