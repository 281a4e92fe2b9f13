#pragma once
#include "platform/Form.h"

class QPlainTextEdit;

// The user's free notes: the file "Notes" in the program folder in one text box, saved whenever
// the window closes.
class g_frmNotes : public platform::Form
{
    Q_OBJECT
public:
    g_frmNotes();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    static QString NotesFile();

    QPlainTextEdit *Text1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Resize();
    // false when the file could not be read: then closing must not overwrite it
    bool m_bRead = false;
};
