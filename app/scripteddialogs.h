#pragma once
// A dialog provider that answers from a script instead of a person, for tests.
// Every request is recorded; answers are taken from queues in order. With an empty queue a file
// or color dialog or the transparent-entry dialog is cancelled and a message box gets the default
// answer.
#include <deque>
#include <vector>

#include "dialogs.h"

namespace vendrix_win {

class scripteddialogs : public dialogprovider {
public:
    struct fileanswer {
        bool i_accepted;
        QString i_fileName;
        int i_filterIndex;
    };
    struct filerequest {
        filedialog::Kind i_kind;
        QString i_title;
        QString i_filter;
        QString i_defaultExtension;
        QString i_fileName;  // the name the dialog opened with
        int i_filterIndex;   // the filter choice it opened with
        QString i_folder;    // the folder it opened in while it had no name
    };
    struct colorrequest {
        QColor i_initial;
    };
    struct messagebox {
        QString i_text;
        QString i_caption;
        QMessageBox::StandardButtons i_buttons;
        QMessageBox::Icon i_icon;
    };

    // Queue answers.
    void accept_file(const QString& p_fileName, int p_filterIndex = 1)
    {
        i_fileAnswers.push_back({true, p_fileName, p_filterIndex});
    }
    void cancel_file() { i_fileAnswers.push_back({false, QString(), 0}); }
    void accept_color(const QColor& p_color) { i_colorAnswers.push_back(p_color); }
    void cancel_color() { i_colorAnswers.push_back(QColor()); }
    void answer_message(QMessageBox::StandardButton p_answer) { i_messageAnswers.push_back(p_answer); }
    // Answers the transparent-entry dialog with p_entry (-1: none).
    void accept_transparent_entry(int p_entry) { i_entryAnswers.push_back(p_entry); }
    void cancel_transparent_entry() { i_entryAnswers.push_back(CANCEL_ENTRY); }
    // The answer to a message box when no answer is queued (OK by default).
    void set_default_message_answer(QMessageBox::StandardButton p_answer) { i_defaultMessageAnswer = p_answer; }

    // What was asked, in order.
    std::vector<filerequest> i_fileRequests;
    std::vector<colorrequest> i_colorRequests;
    std::vector<messagebox> i_messageBoxes;
    // The entry each transparent-entry dialog opened with.
    std::vector<int> i_entryRequests;

    // Answers still queued (a test may check that all were used).
    std::size_t pending() const
    {
        return i_fileAnswers.size() + i_colorAnswers.size() + i_messageAnswers.size() + i_entryAnswers.size();
    }

    bool file_dialog(QWidget* p_owner, filedialog& p_dialog) override;
    bool color_dialog(QWidget* p_owner, QColor& p_color) override;
    QMessageBox::StandardButton message_box(QWidget* p_owner, const QString& p_text, const QString& p_caption,
                                            QMessageBox::StandardButtons p_buttons, QMessageBox::Icon p_icon) override;
    bool transparent_entry_dialog(QWidget* p_owner, int& p_entry) override;

private:
    static constexpr int CANCEL_ENTRY = -2;

    std::deque<fileanswer> i_fileAnswers;
    std::deque<QColor> i_colorAnswers;  // an invalid color cancels
    std::deque<QMessageBox::StandardButton> i_messageAnswers;
    std::deque<int> i_entryAnswers;  // CANCEL_ENTRY cancels
    QMessageBox::StandardButton i_defaultMessageAnswer = QMessageBox::Ok;
};

}  // namespace vendrix_win
