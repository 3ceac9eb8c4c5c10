// The dialog seam and its Qt provider.
#include "dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>

#include "settings.h"
#include "transparentdialog.h"

namespace vendrix_win {

filedialog::filedialog(Kind p_kind, const QString& p_title, const QString& p_filter, const QString& p_defaultExtension)
    : i_kind(p_kind), i_title(p_title), i_filter(p_filter), i_defaultExtension(p_defaultExtension)
{
}

bool filedialog::show(QWidget* p_owner)
{
    if (!dialogs().file_dialog(p_owner, *this))
        return false;
    if (!i_folderSetting.isEmpty())
        settings().setFolder(i_folderSetting, QFileInfo(i_fileName).absolutePath());
    return true;
}

void filedialog::remember_folder_as(const QString& p_name)
{
    i_folderSetting = p_name;
    i_folder = settings().folder(p_name);
}

QStringList filedialog::qt_name_filters() const
{
    QStringList result;
    const QStringList parts = i_filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" means every file; on this platform a name need not contain a dot.
            const QString trimmed = pattern.trimmed();
            patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

namespace {

// The name a file dialog shows for a filter when it hides the pattern details: the text before
// the final "(patterns)", with its white space simplified.
QString shown_filter_name(const QString& p_filter)
{
    const qsizetype open = p_filter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !p_filter.endsWith(QLatin1Char(')')))
        return p_filter.simplified();
    return p_filter.left(open).simplified();
}

// The extension a filter names when it names exactly one ("pcx" for "PCX files (*.pcx)"), else
// an empty text.
QString single_extension(const QString& p_filter)
{
    const qsizetype open = p_filter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !p_filter.endsWith(QLatin1Char(')')))
        return QString();
    // The patterns, separated by spaces.
    const QString patterns = p_filter.mid(open + 1, p_filter.size() - open - 2).trimmed();
    const QString extension = patterns.startsWith(QLatin1String("*.")) ? patterns.mid(2) : QString();
    if (extension.contains(QLatin1Char(' ')) || extension.contains(QLatin1Char('*')))
        return QString();
    return extension;
}

// A file dialog in which a name typed without an extension takes the one of the chosen file type,
// so that a PCX file is not named .bmp; a choice of several types or of all files takes the
// given default.
class typedfiledialog : public QFileDialog {
public:
    typedfiledialog(QWidget* p_owner, const QString& p_title, const QString& p_defaultExtension)
        : QFileDialog(p_owner, p_title), i_defaultExtension(p_defaultExtension)
    {
    }

protected:
    void accept() override
    {
        // The filter as it was given: the dialog may report only its shown name.
        const QStringList filters = nameFilters();
        const int choice = name_filter_choice(filters, selectedNameFilter());
        const QString extension = choice > 0 ? single_extension(filters[choice - 1]) : QString();
        setDefaultSuffix(extension.isEmpty() ? i_defaultExtension : extension);
        QFileDialog::accept();
    }

private:
    QString i_defaultExtension;
};

}  // namespace

int name_filter_choice(const QStringList& p_filters, const QString& p_selected)
{
    // The dialog may return the filter as given or, with its details hidden, only its name.
    qsizetype chosen = p_filters.indexOf(p_selected);
    for (qsizetype i = 0; chosen < 0 && i < p_filters.size(); ++i) {
        if (shown_filter_name(p_filters[i]) == p_selected.simplified())
            chosen = i;
    }
    return chosen >= 0 ? int(chosen) + 1 : 0;
}

bool qtdialogprovider::file_dialog(QWidget* p_owner, filedialog& p_dialog)
{
    typedfiledialog dialog(p_owner, p_dialog.title(), p_dialog.defaultExtension());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The filter texts already name their patterns; do not show them a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const bool saving = p_dialog.kind() == filedialog::save_file;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = p_dialog.qt_name_filters();
    dialog.setNameFilters(filters);
    if (p_dialog.filterIndex() >= 1 && p_dialog.filterIndex() <= filters.size())
        dialog.selectNameFilter(filters[p_dialog.filterIndex() - 1]);
    if (!p_dialog.fileName().isEmpty()) {
        const QFileInfo info(p_dialog.fileName());
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    } else if (!p_dialog.folder().isEmpty()) {
        dialog.setDirectory(p_dialog.folder());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    p_dialog.setFileName(dialog.selectedFiles().first());
    const int chosen = name_filter_choice(filters, dialog.selectedNameFilter());
    p_dialog.setFilterIndex(chosen > 0 ? chosen : 1);
    return true;
}

bool qtdialogprovider::color_dialog(QWidget* p_owner, QColor& p_color)
{
    QColorDialog dialog(p_color, p_owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    p_color = dialog.selectedColor();
    return true;
}

QMessageBox::StandardButton qtdialogprovider::message_box(QWidget* p_owner, const QString& p_text,
                                                          const QString& p_caption,
                                                          QMessageBox::StandardButtons p_buttons,
                                                          QMessageBox::Icon p_icon)
{
    QMessageBox box(p_icon, p_caption, p_text, p_buttons, p_owner);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

bool qtdialogprovider::transparent_entry_dialog(QWidget* p_owner, int& p_entry)
{
    transparentdialog dialog(p_owner);
    dialog.setEntry(p_entry);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    p_entry = dialog.entry();
    return true;
}

namespace {

qtdialogprovider& qt_provider()
{
    static qtdialogprovider provider;
    return provider;
}

dialogprovider* g_dialogProvider = nullptr;

}  // namespace

dialogprovider& dialogs()
{
    return g_dialogProvider ? *g_dialogProvider : qt_provider();
}

dialogprovider* set_dialogs(dialogprovider* p_provider)
{
    dialogprovider* previous = g_dialogProvider;
    g_dialogProvider = p_provider;
    return previous;
}

void show_error_box(QWidget* p_owner, const QString& p_firstLine, const std::string& p_simpleMessage,
                    const std::string& p_debugMessage, const QString& p_caption)
{
    const QString text = p_firstLine + QString::fromStdString(p_simpleMessage) + QStringLiteral("\n\nDebug:\n") +
                         QString::fromStdString(p_debugMessage);
    dialogs().message_box(p_owner, text, p_caption, QMessageBox::Ok, QMessageBox::Critical);
}

}  // namespace vendrix_win
