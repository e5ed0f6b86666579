/*
 * Lists reported texts and runs typed script lines, keeping the command box's list as a history.
 * Keys reach the box through eventFilter(), which sends Tab to completeCommand() and Enter to
 * execute(). The completion counter links repeated Tab presses and goes back to 0 on any other key
 * except Enter.
 */
#include "editor/DlgProgress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "engine/support/Console.h"
#include "game/Game.h"
#include "game/script/Scripter.h"

CDlgProgress::CDlgProgress(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Console");
    setModal(false);
    output = new QListWidget(this);
    output->setObjectName("output");
    commandBox = new QComboBox(this);
    commandBox->setObjectName("command");
    commandBox->setEditable(true);
    // The box must not add entries by itself, because execute() keeps the history free of
    // duplicates and in order.
    commandBox->setInsertPolicy(QComboBox::NoInsert);
    commandBox->lineEdit()->setMaxLength(kMaxCommandLength);
    // The filter watches the box and its inner line edit, as either may receive the key press.
    commandBox->installEventFilter(this);
    commandBox->lineEdit()->installEventFilter(this);
    executeButton = new QPushButton("Execute", this);
    executeButton->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(output, 0, 0, 1, 2);
    layout->addWidget(commandBox, 1, 0);
    layout->addWidget(executeButton, 1, 1);
    layout->setColumnStretch(0, 1);
    connect(executeButton, &QPushButton::clicked, this, &CDlgProgress::execute);
    resize(480, 320);
}

void CDlgProgress::step(const std::string& text)
{
    output->addItem(QString::fromLatin1(text.c_str()));
    output->scrollToBottom();
    // Texts reported during a long operation show before it ends.
    output->repaint();
}

void CDlgProgress::execute()
{
    const QString text = commandBox->currentText();
    if (text.isEmpty())
        return;
    // Runs backwards, so that removing an entry doesn't shift those still to be checked.
    for (int i = commandBox->count() - 1; i >= 0; --i)
        if (commandBox->itemText(i) == text)
            commandBox->removeItem(i);
    commandBox->insertItem(0, text);
    const std::string command = text.toLatin1().toStdString();
    step(command);
    commandBox->setCurrentIndex(-1);
    commandBox->clearEditText();
    // Without a game or scripter the command is still listed and remembered, but nothing runs.
    if (CGame* game = CGame::instance())
        if (CScripter* scripter = game->getScripter())
            scripter->execute(command, "");
}

// Tab on the engine console's line with the counter, which then counts on.
void CDlgProgress::completeCommand()
{
    CEngine* engine = CEngine::instance();
    CConsole* console = engine ? engine->getConsole() : nullptr;
    if (!console)
        return;
    const std::string completed = console->completeLine(commandBox->currentText().toLatin1().toStdString(), completionCounter);
    const QString text = QString::fromLatin1(completed.c_str());
    commandBox->setEditText(text);
    // Selects the last character but one: with 6 characters, the one at position 4. A shorter text
    // than 2 would give a negative start.
    if (text.size() > 1)
        commandBox->lineEdit()->setSelection(int(text.size()) - 2, 1);
    ++completionCounter;
}

bool CDlgProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab) {
        completeCommand();
        // Consuming the key keeps Tab from moving the focus; for Enter below, it keeps the default
        // button from running the command a second time.
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        execute();
        return true;
    }
    completionCounter = 0;
    return QDialog::eventFilter(watched, event);
}
