// A dialog provider that answers from a script, for tests.
#include "scripteddialogs.h"

namespace vendrix_win {

bool scripteddialogs::file_dialog(QWidget*, filedialog& p_dialog)
{
    // Each request is recorded before any answer is looked at, so cancelled and unanswered dialogs
    // are logged too, with the values the dialog opened with.
    i_fileRequests.push_back({p_dialog.kind(), p_dialog.title(), p_dialog.filter(), p_dialog.defaultExtension(),
                              p_dialog.fileName(), p_dialog.filterIndex(), p_dialog.folder()});
    if (i_fileAnswers.empty())
        return false;
    const fileanswer answer = i_fileAnswers.front();
    i_fileAnswers.pop_front();
    // A queued cancel uses up its answer and leaves the dialog's name and filter unchanged.
    if (!answer.i_accepted)
        return false;
    p_dialog.setFileName(answer.i_fileName);
    p_dialog.setFilterIndex(answer.i_filterIndex);
    return true;
}

bool scripteddialogs::color_dialog(QWidget*, QColor& p_color)
{
    i_colorRequests.push_back({p_color});
    if (i_colorAnswers.empty())
        return false;
    const QColor answer = i_colorAnswers.front();
    i_colorAnswers.pop_front();
    // An invalid color, as queued by cancel_color, cancels and leaves p_color unchanged.
    if (!answer.isValid())
        return false;
    p_color = answer;
    return true;
}

QMessageBox::StandardButton scripteddialogs::message_box(QWidget*, const QString& p_text, const QString& p_caption,
                                                         QMessageBox::StandardButtons p_buttons,
                                                         QMessageBox::Icon p_icon)
{
    i_messageBoxes.push_back({p_text, p_caption, p_buttons, p_icon});
    // The default answer is not taken from the queue, so it applies to every unanswered box.
    if (i_messageAnswers.empty())
        return i_defaultMessageAnswer;
    const QMessageBox::StandardButton answer = i_messageAnswers.front();
    i_messageAnswers.pop_front();
    return answer;
}

bool scripteddialogs::transparent_entry_dialog(QWidget*, int& p_entry)
{
    i_entryRequests.push_back(p_entry);
    if (i_entryAnswers.empty())
        return false;
    const int answer = i_entryAnswers.front();
    i_entryAnswers.pop_front();
    // -2 marks a cancel, so -1 can still be accepted as "no entry".
    if (answer == CANCEL_ENTRY)
        return false;
    p_entry = answer;
    return true;
}

}  // namespace vendrix_win
