#pragma once
// The seam through which every dialog the user answers is shown: file dialogs, the color dialog
// and message boxes. The application uses the Qt dialogs; tests install a scripted provider
// (scripteddialogs.h) so that no person has to answer.
#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace vendrix_win {

// A file dialog's settings and its last answer. The owner keeps one object per dialog and
// reuses it, so the dialog reopens with its last file name and filter choice.
class filedialog {
public:
    enum Kind { open_file, save_file };

    // p_filter is a list of "Text|pattern" pairs separated by "|"; choices count from 1.
    filedialog(Kind p_kind, const QString& p_title, const QString& p_filter, const QString& p_defaultExtension);

    // Shows the dialog through the installed provider. True when the user confirmed; then
    // fileName() and filterIndex() hold the answer.
    bool show(QWidget* p_owner);

    Kind kind() const { return i_kind; }
    const QString& title() const { return i_title; }
    const QString& filter() const { return i_filter; }
    const QString& defaultExtension() const { return i_defaultExtension; }
    const QString& fileName() const { return i_fileName; }
    void setFileName(const QString& p_fileName) { i_fileName = p_fileName; }
    int filterIndex() const { return i_filterIndex; }
    void setFilterIndex(int p_filterIndex) { i_filterIndex = p_filterIndex; }
    // The folder the dialog opens in while it has no file name.
    const QString& folder() const { return i_folder; }
    void setFolder(const QString& p_folder) { i_folder = p_folder; }
    // Makes the dialog remember its folder between runs under the settings name p_name: the
    // folder stored there becomes folder() now, and each confirmed answer stores its folder.
    void remember_folder_as(const QString& p_name);

    // The filter as Qt name filters: "Text (pattern pattern)", one per choice, in order.
    QStringList qt_name_filters() const;

private:
    Kind i_kind;
    QString i_title;
    QString i_filter;
    QString i_defaultExtension;
    QString i_fileName;
    int i_filterIndex = 1;
    QString i_folder;
    QString i_folderSetting;
};

// The 1-based position in p_filters of the name filter a QFileDialog reports as selected, whether
// it reports the whole filter or only its name; 0 when it matches none.
int name_filter_choice(const QStringList& p_filters, const QString& p_selected);

class dialogprovider {
public:
    virtual ~dialogprovider() = default;

    // Shows an open-file or save-file dialog for p_dialog (kind, title, filter, default extension,
    // last file name and filter choice). On OK stores the chosen path and 1-based filter choice in
    // p_dialog and returns true; on anything else leaves p_dialog alone and returns false.
    virtual bool file_dialog(QWidget* p_owner, filedialog& p_dialog) = 0;

    // Shows the color dialog starting at p_color (any color allowed, custom colors open).
    // On OK stores the chosen color and returns true.
    virtual bool color_dialog(QWidget* p_owner, QColor& p_color) = 0;

    // Shows a modal message box and returns the button that answered it.
    virtual QMessageBox::StandardButton message_box(QWidget* p_owner, const QString& p_text, const QString& p_caption,
                                                    QMessageBox::StandardButtons p_buttons,
                                                    QMessageBox::Icon p_icon) = 0;

    // Asks which palette entry transparent source pixels become, starting at p_entry (-1: none).
    // On OK stores the answer (0..255 or -1) and returns true.
    virtual bool transparent_entry_dialog(QWidget* p_owner, int& p_entry) = 0;
};

// The Qt dialogs: QFileDialog (non-native), QColorDialog, QMessageBox and transparentdialog.
class qtdialogprovider : public dialogprovider {
public:
    bool file_dialog(QWidget* p_owner, filedialog& p_dialog) override;
    bool color_dialog(QWidget* p_owner, QColor& p_color) override;
    QMessageBox::StandardButton message_box(QWidget* p_owner, const QString& p_text, const QString& p_caption,
                                            QMessageBox::StandardButtons p_buttons, QMessageBox::Icon p_icon) override;
    bool transparent_entry_dialog(QWidget* p_owner, int& p_entry) override;
};

// The provider in use process-wide; the Qt provider unless another one is installed.
dialogprovider& dialogs();
// Installs p_provider (null: the Qt provider again) and returns the one it replaces.
dialogprovider* set_dialogs(dialogprovider* p_provider);

// Installs a provider for the lifetime of this object and restores the previous one after.
class scopeddialogs {
public:
    explicit scopeddialogs(dialogprovider& p_provider) : i_previous(set_dialogs(&p_provider)) {}
    ~scopeddialogs() { set_dialogs(i_previous); }
    scopeddialogs(const scopeddialogs&) = delete;
    scopeddialogs& operator=(const scopeddialogs&) = delete;

private:
    dialogprovider* i_previous;
};

// An error message box with an OK button, the way every caught error record is shown:
// p_firstLine, the simple message, "\n\nDebug:\n" and the debug text.
void show_error_box(QWidget* p_owner, const QString& p_firstLine, const std::string& p_simpleMessage,
                    const std::string& p_debugMessage, const QString& p_caption);

}  // namespace vendrix_win
