/*
 * Keeps the user's notes file in one plain-text box. Form_Load creates the file when it is absent
 * and reads it, and resizing keeps the box filling the window. Form_Unload writes the box back
 * only when the read succeeded, then has a loaded main window refresh its notes status.
 */
#include "app/g_frmNotes.h"

#include "app/mdlFunctions.h"
#include "app/mdlSetFormIcon32.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QPlainTextEdit>

g_frmNotes::g_frmNotes()
{
    SetCaption(QStringLiteral("Notes"));
    SetUpSizeableWindow(8115 - 120, 5445 - 420,
                        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                            | Qt::WindowCloseButtonHint);
    Text1 = new QPlainTextEdit(this);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QString g_frmNotes::NotesFile()
{
    return platform::ProgramFolder() + QStringLiteral("Notes");
}

void g_frmNotes::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("document_music"), false);
    Text1->move(0, 0);
    // The box is sized to the window before centring; resizeEvent keeps it that size afterwards.
    Form_Resize();
    CenterOnScreen();

    QFile file(NotesFile());
    if (!file.exists()) {
        // a first start: the notes begin as an empty file
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return;
    // Every return above leaves m_bRead false, so an unreadable file is never replaced by the
    // empty box.
    m_bRead = true;
    // the file holds the text and one closing line break
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Lone carriage returns become line breaks only after the pairs were folded. So "a\r\nb\r"
    // becomes "a\nb\n", and once the closing break is chopped it becomes "a\nb".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    Text1->setPlainText(text);
}

void g_frmNotes::resizeEvent(QResizeEvent *event)
{
    platform::Form::resizeEvent(event);
    Form_Resize();
}

void g_frmNotes::Form_Resize()
{
    Text1->resize(width(), height());
}

void g_frmNotes::Form_Unload(bool &)
{
    if (m_bRead)
        mdlFunctions::WriteTextFile(Text1->toPlainText(), NotesFile());
    if (frmMain *main = platform::Forms::loaded<frmMain>())
        main->ShowNotesStatus();
}
