// Helpers shared by the application's Qt tests.
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

#include "app_test_support.h"
#include "bitmap.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "progresswindow.h"

namespace vendrix_app_test {

namespace {

// Points the user-scope settings at a folder made once per test program; QTemporaryDir removes
// it with everything in it at exit.
void point_settings_at_scratch()
{
    static QTemporaryDir folder;
    // A function-local static is initialized only on the first call, so setPath runs once per
    // process for both the INI and native formats, and later calls only read the flag.
    static const bool pointed = [] {
        for (QSettings::Format format : {QSettings::IniFormat, QSettings::NativeFormat})
            QSettings::setPath(format, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)pointed;
}

}  // namespace

void scratch_settings()
{
    point_settings_at_scratch();
    // The INI store named Vendrix/Vendrix now lives in the scratch folder because the path was set
    // first; clear() drops every key and sync() writes the emptied file at once.
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vendrix"), QStringLiteral("Vendrix"));
    stored.clear();
    stored.sync();
}

QString settings_file()
{
    point_settings_at_scratch();
    // This uses the same format, scope and names as scratch_settings, so both refer to one file.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vendrix"), QStringLiteral("Vendrix"))
        .fileName();
}

void reset_globals()
{
    using namespace vendrix_win;
    scratch_settings();
    // Both images are emptied before the palettes are reset; the final image's palette is reset in
    // the loop below with the two merger palettes.
    g_sourceBitmap.destroy();
    g_finalBitmap.destroy();
    // Palette assignment copies colors only; the flags are reset one by one.
    for (vendrix::palette* reset : {&g_finalBitmap.i_palette, &g_leftPalette, &g_rightPalette}) {
        *reset = vendrix::palette();
        // After this loop, each entry is "Don't Use", unselected and needs no redraw.
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
            reset->set_unusable(i);
            reset->set_selected(i, false);
            reset->set_redraw_needed(i, false);
        }
    }
}

namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
void put16(QByteArray& p_out, unsigned p_value)
{
    p_out.append(char(p_value & 0xFF));
    p_out.append(char((p_value >> 8) & 0xFF));
}

void put32(QByteArray& p_out, unsigned p_value)
{
    // The low half goes first, so 0x00010002 becomes 02 00 01 00.
    put16(p_out, p_value & 0xFFFF);
    put16(p_out, p_value >> 16);
}

void send(QWidget* p_target, QEvent::Type p_type, const QPoint& p_pos, Qt::MouseButton p_button,
          Qt::MouseButtons p_buttons, Qt::KeyboardModifiers p_modifiers = Qt::NoModifier)
{
    // The global position comes from mapToGlobal, so handlers that read either position agree.
    // sendEvent delivers at once, so the handler has run before this returns.
    QMouseEvent event(p_type, QPointF(p_pos), QPointF(p_target->mapToGlobal(p_pos)), p_button, p_buttons, p_modifiers);
    QCoreApplication::sendEvent(p_target, &event);
}

Qt::MouseButton first_button(Qt::MouseButtons p_buttons)
{
    // Picks the button a press reports in the order left, right, middle. For example, Left|Right
    // gives Left, and no buttons gives NoButton.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (p_buttons & b)
            return b;
    return Qt::NoButton;
}

QPoint panel_pos(vendrix_win::panelwidget* p_panel, const QPoint& p_client)
{
    // Panel client points are shifted past the frame: with a 2-pixel border, client (0, 0) becomes
    // widget (2, 2).
    return p_client + p_panel->contentsRect().topLeft();
}

}  // namespace

void write_bmp24(const QString& p_path, int p_width, int p_height, const std::function<QColor(int, int)>& p_pixel)
{
    // Each row is padded to a multiple of 4 bytes. For a width of 5: (120 + 31) / 32 * 4 = 16
    // bytes, 15 of them used.
    const int stride = ((p_width * 24 + 31) / 32) * 4;
    QByteArray out;
    out.append("BM");
    // The file size is the 54-byte header (14 for the file, 40 for the info) plus the rows. A 5 x
    // 5 image gives 54 + 80 = 134.
    put32(out, unsigned(54 + stride * p_height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, unsigned(p_width));
    // A positive height means rows are stored bottom-up, which is why the loop below starts at the
    // last row.
    put32(out, unsigned(p_height));
    put16(out, 1);
    put16(out, 24);
    // Compression 0 means none; the two zeros at the end mean no color table.
    put32(out, 0);
    put32(out, unsigned(stride * p_height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int row = p_height - 1; row >= 0; --row) {
        // The row starts zero-filled, so the padding bytes are zero.
        QByteArray line(stride, '\0');
        for (int x = 0; x < p_width; ++x) {
            const QColor c = p_pixel(x, row);
            // BMP stores each pixel as blue, green, red.
            line[3 * x] = char(c.blue());
            line[3 * x + 1] = char(c.green());
            line[3 * x + 2] = char(c.red());
        }
        out.append(line);
    }
    QFile file(p_path);
    // If the file can't be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly))
        file.write(out);
}

void write_image(const QString& p_path, int p_width, int p_height, const std::function<QColor(int, int)>& p_pixel,
                 int p_fileType, bool p_alpha)
{
    vendrix::bitmap image;
    // create() takes bits per pixel: 32 with alpha, else 24.
    const int bytes = p_alpha ? 4 : 3;
    image.create(p_width, p_height, 8 * bytes);
    image.set_has_alpha(p_alpha);
    for (int y = 0; y < p_height; ++y) {
        // Memory row 0 is the bottom image row.
        std::uint8_t* row = image.pixel_bytes() + std::size_t(p_height - 1 - y) * std::size_t(image.stride());
        for (int x = 0; x < p_width; ++x) {
            const QColor c = p_pixel(x, y);
            // Rows are reached through stride(), not width times bytes, because rows may be
            // padded.
            std::uint8_t* out = row + std::size_t(x) * std::size_t(bytes);
            out[0] = std::uint8_t(c.blue());
            out[1] = std::uint8_t(c.green());
            out[2] = std::uint8_t(c.red());
            if (p_alpha)
                out[3] = std::uint8_t(c.alpha());
        }
    }
    image.save(p_path.toStdString(), vendrix::bitmap::FileType(p_fileType));
}

QByteArray read_file(const QString& p_path)
{
    QFile file(p_path);
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void press(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButtons p_buttons,
           Qt::KeyboardModifiers p_modifiers)
{
    send(p_panel, QEvent::MouseButtonPress, panel_pos(p_panel, p_client), first_button(p_buttons), p_buttons,
         p_modifiers);
}

void move(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButtons p_buttons,
          Qt::KeyboardModifiers p_modifiers)
{
    // A move carries NoButton as its own button; the held buttons go in p_buttons.
    send(p_panel, QEvent::MouseMove, panel_pos(p_panel, p_client), Qt::NoButton, p_buttons, p_modifiers);
}

void release(vendrix_win::panelwidget* p_panel, const QPoint& p_client, Qt::MouseButton p_button,
             Qt::MouseButtons p_buttons, Qt::KeyboardModifiers p_modifiers)
{
    send(p_panel, QEvent::MouseButtonRelease, panel_pos(p_panel, p_client), p_button, p_buttons, p_modifiers);
}

void press(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButtons p_buttons)
{
    // View events go to the viewport, which receives the mouse. Client points are used as given,
    // with no frame offset.
    send(p_view->viewport(), QEvent::MouseButtonPress, p_client, first_button(p_buttons), p_buttons);
}

void move(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButtons p_buttons)
{
    send(p_view->viewport(), QEvent::MouseMove, p_client, Qt::NoButton, p_buttons);
}

void release(vendrix_win::bitmappanel* p_view, const QPoint& p_client, Qt::MouseButton p_button,
             Qt::MouseButtons p_buttons)
{
    send(p_view->viewport(), QEvent::MouseButtonRelease, p_client, p_button, p_buttons);
}

QPoint cell_center(int p_index)
{
    // The grid has 16 cells per row on a 15-pixel pitch, with the middle 11 pixels in. Entry 40
    // gives x = 15 * 8 + 11 = 131 and y = 15 * 2 + 11 = 41.
    return QPoint(15 * (p_index % 16) + 11, 15 * (p_index / 16) + 11);
}

void close_progress_window_when_done(QObject* p_context)
{
    // Once a run finishes, its progress window is closed by clicking its own close button.
    vendrix_win::watch_for_finished_progress_window(
        p_context, [](vendrix_win::progresswindow& p_progress) { p_progress.i_closeButton->click(); });
}

void reduce_colors(vendrix_win::Form1& p_window)
{
    // The watch is armed first, so it is already in place when the run starts.
    close_progress_window_when_done(&p_window);
    p_window.reduce_colors();
}

}  // namespace vendrix_app_test
