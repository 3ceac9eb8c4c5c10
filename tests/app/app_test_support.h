#pragma once
// Helpers shared by the application's Qt tests: a fresh process-wide state, scratch files,
// small BMP fixtures written byte by byte, and mouse events in a control's client pixels.
#include <QApplication>
#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

class QWidget;

namespace vendrix_win {
class Form1;
class panelwidget;
class bitmappanel;
}  // namespace vendrix_win

namespace vendrix_app_test {

// Runs p_action on the next modal dialog of type T that shows, from inside its exec(); the watch
// ends with p_context.
template <typename T>
void when_modal(QObject* p_context, std::function<void(T&)> p_action)
{
    auto* timer = new QTimer(p_context);
    QObject::connect(timer, &QTimer::timeout, p_context, [timer, p_action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        p_action(*dialog);
    });
    timer->start(10);
}

// Puts the process-wide state back to program start: no source, no final image, a new working
// palette, saved, merger palettes black, and no remembered settings (see scratch_settings).
void reset_globals();

// Points the settings of every QSettings in the user's scope (Vendrix's and Qt's own) at a
// temporary folder of this test program, removed when it ends, and empties Vendrix's settings
// there. The user's real settings are never read or written by a test.
void scratch_settings();
// The file that holds Vendrix's settings under scratch_settings().
QString settings_file();

// Writes an uncompressed 24-bit BMP of p_width x p_height whose pixel (x, y), counted from the
// top-left corner, has the color p_pixel(x, y).
void write_bmp24(const QString& p_path, int p_width, int p_height, const std::function<QColor(int, int)>& p_pixel);

// Writes a p_width x p_height image through the core's writers: a PNG with alpha (32 bits) when
// p_alpha, else 24 bits, as p_fileType (vendrix::bitmap::FileType). Pixel (x, y), counted from the
// top-left corner, has the color and alpha of p_pixel(x, y).
void write_image(const QString& p_path, int p_width, int p_height, const std::function<QColor(int, int)>& p_pixel,
                 int p_fileType, bool p_alpha = false);

// Runs Reduce Colors on p_window and closes the progress window as soon as the run is done.
void reduce_colors(vendrix_win::Form1& p_window);
// Arms the same closing for a reduction started some other way (a click on the button).
void close_progress_window_when_done(QObject* p_context);

// Reads a whole file.
QByteArray read_file(const QString& p_path);

// Mouse events in client pixels (inside the border) of a panel or a view.
// Press and move send p_buttons as the buttons held; release sends p_button as the released one
// and p_buttons as those still held. On a panel, p_modifiers are the keys held with the event.
void press(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButtons p_buttons = Qt::LeftButton,
           Qt::KeyboardModifiers p_modifiers = Qt::NoModifier);
void move(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButtons p_buttons = Qt::LeftButton,
          Qt::KeyboardModifiers p_modifiers = Qt::NoModifier);
void release(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButton p_button = Qt::LeftButton,
             Qt::MouseButtons p_buttons = Qt::NoButton, Qt::KeyboardModifiers p_modifiers = Qt::NoModifier);
void press(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButtons p_buttons = Qt::LeftButton);
void move(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButtons p_buttons = Qt::LeftButton);
void release(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButton p_button = Qt::LeftButton,
             Qt::MouseButtons p_buttons = Qt::NoButton);

// Client position of the middle of palette grid cell p_index.
QPoint cell_center(int p_index);

}  // namespace vendrix_app_test
